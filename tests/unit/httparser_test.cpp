/*
 * Tests the parsing of HTTP responses as plain text, without a connection. The main entry is
 * parse_http_header, whose code says how the session goes on: 0 for a complete body, 8 for one
 * still incomplete, 3 for none at all, and others for redirects, challenges and errors. It also
 * leaves cookies, authentication type and digest data in globals, so tests call reset_session
 * before they rely on them. Challenge parsing, chunk decoding and line reading are then tested
 * directly.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/httparser.h"

namespace {

// The parser adds to these globals from one response to the next, as a real session needs. Tests
// that skip this step on purpose check what is carried over.
void reset_session() {
    memset(cookie_jar, 0, sizeof cookie_jar);
    cookie_flag = 0;
    cookie_form = 0;
    cookie_version = 0;
    http_auth_type = 0;
    chunked_flag = 0;
    memset(&acs_digest_info, 0, sizeof acs_digest_info);
}

// Adds the line ends and the blank line. Cases about a broken header spell out their text instead.
std::string response(const std::string &status, const std::vector<std::string> &headers,
                     const std::string &body) {
    std::string r = status + "\r\n";
    for (const std::string &h : headers) r += h + "\r\n";
    return r + "\r\n" + body;
}

// Counts up to the first entry without a name, which assumes that the jar is filled from the front
// without gaps. The bound is tested first, so a full jar is not read past its end.
int cookies_in_jar() {
    int n = 0;
    while (n < MAX_COOKIE_NUM && cookie_jar[n].name[0] != '\0') ++n;
    return n;
}

TEST(HttpResponse, StatusHeaderAndBodyTable) {
    const std::string xml = "text/xml; charset=utf-8";
    // Exactly 10 bytes including the newline, to match the Content-Length used with it.
    const std::string body10 = "<a>12</a>\n";
    // A length equal to the buffer size is already too much, since the header needs room as well.
    const std::string big_length = std::to_string(HTTP_MSG_BUF_SIZE);
    // Neighbouring cases mark the borders. A chunk size line of "0a" starts with a zero but
    // announces ten bytes, so it must not be taken for the empty body that "0" means.
    const struct {
        const char *what;
        std::string text;
        int code;
    } cases[] = {
        {"complete 200", response("HTTP/1.1 200 OK", {"Content-Type: " + xml, "Content-Length: 10"}, body10), 0},
        {"text/html accepted", response("HTTP/1.1 200 OK", {"content-type: text/html", "Content-Length: 10"}, body10), 0},
        {"200 without length", response("HTTP/1.1 200 OK", {"Content-Type: " + xml}, body10), 0},
        {"incomplete body", response("HTTP/1.1 200 OK", {"Content-Type: " + xml, "Content-Length: 512"}, std::string(300, 'x')), 8},
        {"204", response("HTTP/1.1 204 No Content", {}, ""), 3},
        {"200 length 0", response("HTTP/1.1 200 OK", {"Content-Length: 0"}, ""), 3},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 9},
        {"empty text", "", 9},
        {"status line only, no LF", "HTTP/1.1 200 OK", 9},
        {"header not ended by a newline", "HTTP/1.1 200 OK\r\nContent-Type: text/xml", 9},
        {"301", response("HTTP/1.1 301 Moved Permanently", {"Location: http://x/"}, ""), 9},
        {"302", response("HTTP/1.1 302 Found", {"Location: http://x/"}, ""), 9},
        {"307 with Location", response("HTTP/1.1 307 Temporary Redirect", {"Location: http://x/"}, ""), 2},
        {"307 without Location", response("HTTP/1.1 307 Temporary Redirect", {"Content-Length: 0"}, ""), 9},
        {"500", response("HTTP/1.1 500 Internal Server Error", {}, ""), 6},
        {"404", response("HTTP/1.1 404 Not Found", {}, ""), 6},
        {"soap+xml", response("HTTP/1.1 200 OK", {"Content-Type: application/soap+xml", "Content-Length: 10"}, body10), 4},
        {"length line without blank line", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", 7},
        {"length beyond the buffer", response("HTTP/1.1 200 OK", {"Content-Length: " + big_length}, ""), 9},
        {"negative length", response("HTTP/1.1 200 OK", {"Content-Length: -5"}, body10), 9},
        {"chunked complete", response("HTTP/1.1 200 OK", {"Content-Type: " + xml, "Transfer-Encoding: chunked"}, "5\r\nhello\r\n0\r\n\r\n"), 0},
        {"chunked last chunk missing", response("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "5\r\nhello\r\n"), 8},
        {"chunked nothing yet", response("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, ""), 8},
        {"chunked empty body", response("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "0\r\n\r\n"), 3},
        {"chunk of 0x0a bytes is no empty body", response("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "0a\r\n0123456789\r\n0\r\n\r\n"), 0},
        {"401 Basic", response("HTTP/1.1 401 Unauthorized", {"WWW-Authenticate: Basic realm=\"acs\""}, ""), 1},
        {"401 Negotiate", response("HTTP/1.1 401 Unauthorized", {"WWW-Authenticate: Negotiate"}, ""), 9},
        {"401 without challenge", response("HTTP/1.1 401 Unauthorized", {"Content-Length: 0"}, ""), 9},
    };
    for (const auto &c : cases) {
        // Without this, a chunked flag or cookie from one case could change the code of the next.
        reset_session();
        EXPECT_EQ(parse_http_header(c.text.c_str()), c.code) << c.what;
    }
}

TEST(HttpResponse, IncompleteThenComplete) {
    reset_session();
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                       "Content-Length: 512\r\n\r\n";
    std::string text = head + std::string(300, 'a');
    EXPECT_EQ(parse_http_header(text.c_str()), 8);
    // 300 bytes and 212 more make the announced 512. The whole text is parsed again from the
    // start, so the first call must not have altered it.
    text += std::string(212, 'b');
    EXPECT_EQ(parse_http_header(text.c_str()), 0);
}

TEST(HttpResponse, DigestChallengeFillsTheRecord) {
    reset_session();
    // The digest covers the request path, and the parser copies it from here into the record.
    strcpy(acs_path, "/acs");
    std::string text = response("HTTP/1.1 401 Unauthorized",
                                {"WWW-Authenticate: Digest realm=\"acs\", nonce=\"4f2a\", qop=\"auth\""},
                                "");
    EXPECT_EQ(parse_http_header(text.c_str()), 1);
    // The type separates the two schemes, since the return code is 1 for both: 1 stands for Basic
    // and 2 for Digest.
    EXPECT_EQ(http_auth_type, 2);
    EXPECT_STREQ(acs_digest_info.realm, "acs");
    EXPECT_STREQ(acs_digest_info.nonce, "4f2a");
    EXPECT_STREQ(acs_digest_info.qop, "auth");
    EXPECT_STREQ(acs_digest_info.algorithm, "");
    EXPECT_STREQ(acs_digest_info.nc, "00000001");
    EXPECT_STREQ(acs_digest_info.method, "POST");
    EXPECT_STREQ(acs_digest_info.uri, "/acs");
    ASSERT_EQ(strlen(acs_digest_info.cnonce), 32u);
    // Copied, because the next challenge overwrites the array in the record.
    const std::string first_cnonce = acs_digest_info.cnonce;

    // Every challenge draws its own client nonce; algorithm and opaque are
    // kept for the answer, other parameters ignored.
    text = response("HTTP/1.1 401 Unauthorized",
                    {"WWW-Authenticate: Digest realm=\"r2\", nonce=\"n2\", opaque=\"o\", "
                     "algorithm=\"MD5\", stale=false"},
                    "");
    EXPECT_EQ(parse_http_header(text.c_str()), 1);
    EXPECT_STREQ(acs_digest_info.realm, "r2");
    EXPECT_STREQ(acs_digest_info.algorithm, "MD5");
    EXPECT_STREQ(acs_digest_info.opaque, "o");
    // The first challenge had a qop and this one has none. The empty field shows that old values
    // are cleared and not mixed into the new record.
    EXPECT_STREQ(acs_digest_info.qop, "");
    EXPECT_NE(first_cnonce, acs_digest_info.cnonce);
}

// algorithm is a bare token in RFC 2617 and opaque a quoted text; either
// spelling is echoed. realm, nonce and qop are taken quoted only.
TEST(HttpResponse, DigestAlgorithmAndOpaqueSpellings) {
    const struct {
        const char *challenge;
        const char *algorithm, *opaque, *realm;
    } cases[] = {
        // apache2 with mod_auth_digest tracking its clients
        {"Digest realm=\"acs\", nonce=\"ZLQnwd5iBgA=2aafcab4\", algorithm=MD5, "
         "opaque=\"786a9a1506f9041f\", qop=\"auth\"", "MD5", "786a9a1506f9041f", "acs"},
        {"Digest realm=\"acs\", nonce=\"n\", algorithm=MD5-sess, opaque=abc", "MD5-sess", "abc", "acs"},
        {"Digest realm=\"acs\", nonce=\"n\", opaque=\"\"", "", "", "acs"},
        {"Digest realm=acs, nonce=\"n\"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.challenge);
        reset_session();
        // An unquoted realm is left out but does not fail the challenge, so the last case still
        // returns 1.
        EXPECT_EQ(parse_auth_info(c.challenge, &acs_digest_info), 1);
        EXPECT_STREQ(acs_digest_info.algorithm, c.algorithm);
        EXPECT_STREQ(acs_digest_info.opaque, c.opaque);
        EXPECT_STREQ(acs_digest_info.realm, c.realm);
    }
    // An opaque that does not fit is refused like the other fields: a cut one
    // would never be accepted.
    reset_session();
    // 200 characters are one too many for a field that also needs its terminator.
    const std::string opaque(200, 'o');
    EXPECT_EQ(parse_auth_info(("Digest nonce=\"n\", opaque=\"" + opaque + "\"").c_str(),
                              &acs_digest_info), 9);
}

TEST(HttpResponse, DigestQopListAndOverlongFields) {
    reset_session();
    digest_auth_info r;
    memset(&r, 0, sizeof r);
    // The comma inside the quoted realm must not end the parameter. From the qop list the plain
    // "auth" is chosen although it comes second.
    EXPECT_EQ(parse_auth_info("Digest realm=\"a,b\", qop=\"auth-int,auth\", nonce=\"x\"", &r), 1);
    EXPECT_STREQ(r.realm, "a,b");
    EXPECT_STREQ(r.qop, "auth");
    EXPECT_STREQ(r.nonce, "x");

    memset(&r, 0, sizeof r);
    EXPECT_EQ(parse_auth_info("Digest qop=\"auth-int\", nonce=\"x\"", &r), 1);
    // With no alternative on offer, auth-int is kept as it stands.
    EXPECT_STREQ(r.qop, "auth-int");

    // Fields that do not fit the record are refused, not cut.
    reset_session();
    // Realm and nonce have different limits. A realm of 100 characters is refused, while a nonce
    // of 199 still fits and one of 200 does not.
    std::string realm(100, 'r');
    EXPECT_EQ(parse_auth_info(("Digest realm=\"" + realm + "\", nonce=\"x\"").c_str(), &r), 9);
    std::string nonce(199, 'n');
    EXPECT_EQ(parse_auth_info(("Digest realm=\"r\", nonce=\"" + nonce + "\"").c_str(), &r), 1);
    EXPECT_EQ(strlen(r.nonce), 199u);
    nonce += 'n';
    EXPECT_EQ(parse_auth_info(("Digest realm=\"r\", nonce=\"" + nonce + "\"").c_str(), &r), 9);

    // Cleared so that the 1 checked below comes from this call. Leading blanks and lower case are
    // accepted for Basic.
    http_auth_type = 0;
    EXPECT_EQ(parse_auth_info("  basic realm=\"x\"", &r), 1);
    EXPECT_EQ(http_auth_type, 1);
    EXPECT_EQ(parse_auth_info("digest realm=\"x\"", &r), 9);  // "Digest" is matched as written
    // A refused challenge leaves the type found before it untouched.
    EXPECT_EQ(http_auth_type, 1);
}

TEST(HttpCookies, JarTable) {
    // An entry is replaced when name, path and domain all agree, and added otherwise. Unknown
    // attributes are skipped, while a cookie named like an attribute is an error.
    const struct {
        const char *what;
        std::vector<std::string> headers;  // one response per header line
        // One code for each header line, with 0 for an accepted cookie.
        std::vector<int> codes;
        int entries;
    } cases[] = {
        {"same cookie twice", {"Set-Cookie: a=1; Path=/", "Set-Cookie: a=2; Path=/"}, {0, 0}, 1},
        {"other path", {"Set-Cookie: a=1; Path=/", "Set-Cookie: a=1; Path=/x"}, {0, 0}, 2},
        {"path compared without case", {"Set-Cookie: a=1; Path=/X", "Set-Cookie: a=2; path=/x"}, {0, 0}, 1},
        {"other domain", {"Set-Cookie: a=1; Domain=d1", "Set-Cookie: a=1; Domain=d2"}, {0, 0}, 2},
        {"HttpOnly ignored", {"Set-Cookie: a=1; HttpOnly"}, {0}, 1},
        {"SameSite ignored", {"Set-Cookie: session=1; SameSite=Lax"}, {0}, 1},
        {"Max-Age, Secure, expires ignored",
         {"Set-Cookie: s=1; Max-Age=60; Secure; expires=Wed,09Jun202110:18:14GMT"}, {0}, 1},
        {"reserved name refused", {"Set-Cookie: Path=1"}, {7}, 0},
        {"reserved name without case", {"Set-Cookie: PATH=1"}, {7}, 0},
        {"reserved name compared whole", {"Set-Cookie: Pathway=1", "Set-Cookie: versions=2"}, {0, 0}, 2},
        {"no '='", {"Set-Cookie: abc"}, {7}, 0},
        {"empty value without attributes", {"Set-Cookie: a="}, {7}, 0},
        {"empty value with attributes", {"Set-Cookie: a=; Path=/"}, {0}, 1},
        {"Set-Cookie2 list", {"Set-Cookie2: a=1; Version=1, b=2; Version=1"}, {0}, 2},
        {"Set-Cookie2 quoted comma", {"Set-Cookie2: a=\"x,y\"; Version=\"1\""}, {0}, 1},
        {"Set-Cookie2 open quote", {"Set-Cookie2: a=\"x; Version=1"}, {7}, 0},
        {"cookies kept before a failure", {"Set-Cookie2: a=1, Domain=2"}, {7}, 1},
    };
    for (const auto &c : cases) {
        // Once per case and not per response, because the cases with two headers need the jar left
        // by the first.
        reset_session();
        for (size_t i = 0; i < c.headers.size(); ++i) {
            std::string text = response("HTTP/1.1 200 OK", {c.headers[i], "Content-Length: 0"}, "");
            int expected = c.codes[i] == 0 ? 3 : c.codes[i];  // an accepted cookie leaves the 204-like result
            EXPECT_EQ(parse_http_header(text.c_str()), expected) << c.what << " #" << i;
        }
        EXPECT_EQ(cookies_in_jar(), c.entries) << c.what;
        // Set even when the cookie was refused, so it tells that a cookie header was seen and not
        // that one was stored.
        EXPECT_EQ(cookie_flag, 1) << c.what;
    }
}

TEST(HttpCookies, FieldsFormAndVersion) {
    reset_session();
    std::string text = response("HTTP/1.1 200 OK",
                                {"Set-Cookie2: sid=42; Version=1; Path=/acs; Domain=.acs.example; Port=\"7547\"",
                                 "Content-Length: 0"},
                                "");
    EXPECT_EQ(parse_http_header(text.c_str()), 3);
    // Set-Cookie2 gives form 0 and Set-Cookie form 1, as the second response below shows.
    EXPECT_EQ(cookie_form, 0);
    EXPECT_EQ(cookie_version, 1);
    EXPECT_STREQ(cookie_jar[0].name, "sid");
    EXPECT_STREQ(cookie_jar[0].value, "42");
    EXPECT_STREQ(cookie_jar[0].path, "/acs");
    EXPECT_STREQ(cookie_jar[0].domain, ".acs.example");
    // The quotes stay part of the port, unlike those of the digest fields.
    EXPECT_STREQ(cookie_jar[0].port, "\"7547\"");

    // Set-Cookie switches the form; blanks are dropped everywhere; the first
    // Path counts.
    text = response("HTTP/1.1 200 OK", {"Set-Cookie: JSESSIONID = a b c; Path=/p1; Path=/p2",
                                        "Content-Length: 0"}, "");
    EXPECT_EQ(parse_http_header(text.c_str()), 3);
    EXPECT_EQ(cookie_form, 1);
    // The jar is not reset between the responses, so the new cookie takes the second place behind
    // sid.
    EXPECT_STREQ(cookie_jar[1].name, "JSESSIONID");
    EXPECT_STREQ(cookie_jar[1].value, "abc");
    EXPECT_STREQ(cookie_jar[1].path, "/p1");
    // The attribute is missing in this header, and the domain of the first cookie must not show up
    // here.
    EXPECT_STREQ(cookie_jar[1].domain, "");
}

TEST(HttpCookies, TwentyEntriesThenOverflow) {
    reset_session();
    for (int i = 0; i < MAX_COOKIE_NUM; ++i) {
        std::string text = response("HTTP/1.1 200 OK",
                                    {"Set-Cookie: c" + std::to_string(i) + "=v", "Content-Length: 0"}, "");
        // Stops at the first failure, since the checks after the loop need every entry in its
        // place.
        ASSERT_EQ(parse_http_header(text.c_str()), 3) << i;
    }
    EXPECT_EQ(cookies_in_jar(), 20);
    std::string text = response("HTTP/1.1 200 OK", {"Set-Cookie: c5=new", "Content-Length: 0"}, "");
    EXPECT_EQ(parse_http_header(text.c_str()), 3);  // replacing still works in a full jar
    // Same name and no path or domain, so c5 is overwritten where it was, at index 5.
    EXPECT_STREQ(cookie_jar[5].value, "new");
    // A new name needs a twenty-first place. It is refused with 7, and no older cookie gives way.
    text = response("HTTP/1.1 200 OK", {"Set-Cookie: c20=v", "Content-Length: 0"}, "");
    EXPECT_EQ(parse_http_header(text.c_str()), 7);
}

TEST(HttpChunked, RewritesTheBodyInPlace) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Sizes are hexadecimal: "A" announces ten bytes and "0B" eleven. In the second case 5, 1 and
    // 10 bytes join to 16, and the extension after the semicolon is ignored.
    const struct {
        const char *what;
        std::string body;
        int rc;
        std::string result;
    } cases[] = {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", 0, "hello"},
        {"chunks and extension", "5;x=1\r\nhello\r\n1\r\n \r\nA\r\n0123456789\r\n0\r\n\r\n", 0, "hello 0123456789"},
        {"upper-case size", "0B\r\nhello world\r\n0\r\n", 0, "hello world"},
        {"data longer than size", "3\r\nhello\r\n0\r\n\r\n", -1, ""},
        {"size beyond the text", "50\r\nhello\r\n0\r\n\r\n", -1, ""},
        {"size line too long", "00000005\r\nhello\r\n0\r\n\r\n", -1, ""},
        {"size not hex", "zz\r\nhello\r\n0\r\n\r\n", -1, ""},
        {"no last chunk", "5\r\nhello\r\n", -1, ""},
    };
    for (const auto &c : cases) {
        std::string text = head + c.body;
        // The function writes into its argument, so it gets a copy that can be changed. A vector
        // adds no terminator of its own, hence the extra byte.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        // Set as the header parser would leave it. It must be cleared on failure too, or the next
        // response would be taken for chunked.
        chunked_flag = 1;
        EXPECT_EQ(dechunk_http_body(buf.data()), c.rc) << c.what;
        EXPECT_EQ(chunked_flag, 0) << c.what;
        // On failure only the code counts, as the text may have been partly rewritten by then.
        if (c.rc == 0) {
            // The header stays in front unchanged, including its Transfer-Encoding line. Only the
            // part after the blank line is replaced.
            EXPECT_EQ(std::string(buf.data()), head + c.result) << c.what;
        }
    }
    // There is no header here. The only blank line is the one that ends the chunks, so no chunk
    // data follows it.
    char no_header[] = "5\r\nhello\r\n0\r\n\r\n";
    EXPECT_EQ(dechunk_http_body(no_header), -1);
}

TEST(HttpResponse, GetLineLimits) {
    char out[1024];
    // The result is the length without the line end, which is not copied either.
    EXPECT_EQ(get_line(out, sizeof out, "abc\r\ndef"), 3);
    EXPECT_STREQ(out, "abc");
    // The buffer of 1024 holds 1023 characters and the terminator. One more gives 0 and not a
    // shortened line. Neither text has a newline, so the end of the text also ends a line.
    std::string fits(1023, 'x'), too_long(1024, 'x');
    EXPECT_EQ(get_line(out, sizeof out, fits.c_str()), 1023);
    EXPECT_EQ(get_line(out, sizeof out, too_long.c_str()), 0);
}

}  // namespace
