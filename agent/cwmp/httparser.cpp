/*
 * Turns the text of one HTTP response from the ACS into a numeric result for the session handler
 * and leaves what it learned in globals. parse_http_header reads the status line, then walks the
 * header lines, passing challenges to parse_auth_info and cookies through parse_cookie to
 * cookie_jar. When a body is still incomplete, the handler appends the next piece and parses the
 * whole text again from the start, so header side effects must tolerate repetition. If
 * chunked_flag is set after a successful parse, dechunk_http_body has to run before the body is
 * read. The globals are used without a lock here.
 */
#include "cwmp/httparser.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" {

cookie_entry cookie_jar[MAX_COOKIE_NUM];
short cookie_flag = 0;
// 0 after a Set-Cookie2 line, 1 after an accepted Set-Cookie line; the later header in a response
// decides.
short cookie_form = 0;
// One value for the whole jar, taken from the last Version attribute read, not kept per cookie.
uint16_t cookie_version = 0;
int cookie_discard = 0;
// 0 none, 1 Basic, 2 Digest. The handler treats a nonzero value as meaning that the next request
// carries credentials, and keeps it across an authentication retry.
int http_auth_type = 0;
digest_auth_info acs_digest_info;
int chunked_flag = 0;

}  // extern "C"

namespace {

const int kLineSize = 1024;

// Names an ACS may not give a cookie: they are the attributes' names.
const char *const kReservedCookieNames[] = {"Comment", "CommentURL", "Discard", "Domain",
                                            "Max-Age", "Path",       "Port",    "Secure",
                                            "Version", "expires"};

// Attributes that are read past without effect.
const char *const kIgnoredAttributes[] = {"Comment", "CommentURL", "Max-Age",
                                          "Secure",  "expires",    "HTTPOnly"};

// HTTP header names are case-insensitive, so "content-length:" has to match as well.
bool starts_with_nocase(const char *text, const char *prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Copies [begin, begin + len) into a field of the given width; false when it
// does not fit (a cut value would be a wrong one).
bool copy_span(char *field, size_t width, const char *begin, size_t len) {
    // One byte is kept for the terminator: a width of 5 accepts at most four characters.
    if (len >= width) return false;
    memcpy(field, begin, len);
    field[len] = '\0';
    return true;
}

// Splits the status line into version, code and the first word of the reason.
bool split_status_line(const char *line, char *version, char *code, char *reason) {
    // The widths repeat the array sizes declared in parse_http_header, so both places must change
    // together. "HTTP/1.1 401 Unauthorized" fills all three; a line with fewer than three words is
    // refused.
    struct token {
        char *out;
        size_t width;
    } tokens[3] = {{version, 10}, {code, 5}, {reason, 64}};
    const char *p = line;
    for (token &t : tokens) {
        while (*p == ' ') ++p;
        const char *start = p;
        while (*p != '\0' && *p != ' ') ++p;
        size_t len = static_cast<size_t>(p - start);
        if (len == 0 || !copy_span(t.out, t.width, start, len)) return false;
    }
    return true;
}

// The qop a challenge offers as a list: "auth" when listed (no caller can
// hash the request body), else the first entry.
std::string choose_qop(const std::string &offered) {
    std::string first;
    size_t pos = 0;
    // Using <= gives the text after the last comma its own pass. For "auth-int, auth" the first
    // pass remembers "auth-int" and the second returns "auth".
    while (pos <= offered.size()) {
        size_t comma = offered.find(',', pos);
        if (comma == std::string::npos) comma = offered.size();
        std::string item = offered.substr(pos, comma - pos);
        while (!item.empty() && is_blank(item.front())) item.erase(0, 1);
        while (!item.empty() && is_blank(item.back())) item.pop_back();
        if (item == "auth") return item;
        if (first.empty()) first = item;
        pos = comma + 1;
    }
    return first;
}

// Name, domain and path together identify a cookie, and a match is overwritten. That keeps a
// response parsed several times, as its pieces arrive, from filling the jar with copies. Returns 7
// when there is neither a match nor a free slot.
int store_cookie(const cookie_entry &c) {
    int slot = -1;
    for (int i = 0; i < MAX_COOKIE_NUM && slot < 0; ++i) {
        const cookie_entry &e = cookie_jar[i];
        if (e.name[0] != '\0' && strcmp(e.name, c.name) == 0 && strcmp(e.domain, c.domain) == 0 &&
            strcasecmp(e.path, c.path) == 0)
            slot = i;
    }
    // Runs only without a match, because slot is otherwise already set. An empty name marks a free
    // slot.
    for (int i = 0; i < MAX_COOKIE_NUM && slot < 0; ++i) {
        if (cookie_jar[i].name[0] == '\0') slot = i;
    }
    if (slot < 0) {
        LOG("handler", 4, "MAX COOKIE NUM is overflow\n");
        return 7;
    }
    cookie_jar[slot] = c;
    return 0;
}

}  // namespace

// Copies up to the first CR, LF or terminator and does not move the caller's position. Returns the
// length, so 0 stands for an empty line as well as for one that does not fit; a size of 1024 takes
// 1023 characters.
extern "C" int get_line(char *out, int size, const char *text) {
    int i = 0;
    while (text[i] != '\0' && text[i] != '\r' && text[i] != '\n') {
        if (i >= size - 1) {
            LOG("handler", 0, "over size, i= %d\n", i);
            out[0] = '\0';
            return 0;
        }
        out[i] = text[i];
        ++i;
    }
    out[i] = '\0';
    return i;
}

// Returns 1 when the challenge was accepted, else 9. The caller must zero info first, since a
// parameter missing from the challenge leaves its field untouched.
extern "C" int parse_auth_info(const char *value, digest_auth_info *info) {
    const char *v = value;
    while (is_blank(*v)) ++v;

    if (strncmp(v, "Digest", 6) == 0) {
        // algorithm and opaque are echoed whether or not the server quoted
        // them (RFC 2617 writes algorithm as a bare token).
        struct wanted {
            const char *name;
            char *field;
            size_t width;
            bool bare_too;
        } fields[] = {
            {"realm", info->realm, sizeof info->realm, false},
            {"qop", info->qop, sizeof info->qop, false},
            {"nonce", info->nonce, sizeof info->nonce, false},
            {"algorithm", info->algorithm, sizeof info->algorithm, true},
            {"opaque", info->opaque, sizeof info->opaque, true},
        };
        const char *p = v + 6;
        while (*p != '\0') {
            while (is_blank(*p)) ++p;
            // A parameter ends at the next comma outside quotes.
            const char *end = p;
            // Tracking quotes keeps qop="auth,auth-int" in one piece instead of cutting it at the
            // inner comma.
            bool quoted = false;
            while (*end != '\0' && (quoted || *end != ',')) {
                if (*end == '"') quoted = !quoted;
                ++end;
            }
            const char *last = end;
            while (last > p && is_blank(last[-1])) --last;
            std::string param(p, static_cast<size_t>(last - p));
            for (wanted &w : fields) {
                // The match is anchored at the parameter's start, so a longer name that merely
                // ends in "nonce" is not taken for nonce.
                const std::string prefix = std::string(w.name) + "=";
                if (param.compare(0, prefix.size(), prefix) != 0) continue;
                std::string text = param.substr(prefix.size());
                if (!text.empty() && text[0] == '"') {
                    // The text runs to the closing quote, the parameter's last character.
                    text = text.size() > 1 ? text.substr(1, text.size() - 2) : std::string();
                } else if (!w.bare_too) {
                    continue;
                }
                // The field pointer identifies the qop entry; the offered list is reduced to one
                // value before the width check.
                if (w.field == info->qop) text = choose_qop(text);
                if (!copy_span(w.field, w.width, text.data(), text.size())) {
                    LOG("handler", 1, "Digest challenge field %s too long, refused\n", w.name);
                    return 9;
                }
            }
            // Without a comma, p stays on the terminator, which ends the outer loop.
            p = *end == ',' ? end + 1 : end;
        }
        if (gen_digest_cnonce(info->cnonce) != 0) return 9;
        // The nonce count is eight hex digits and starts at 1 for a new nonce.
        strcpy_s(info->nc, "00000001", sizeof info->nc);
        strcpy_s(info->method, "POST", sizeof info->method);
        // Forces a terminator so that the copy below cannot read beyond acs_path, which must
        // already hold the path of the request URL.
        acs_path[sizeof acs_path - 1] = '\0';
        strcpy_s(info->uri, acs_path, sizeof info->uri);
        // Set last, so a Digest challenge refused above leaves the previous type in force.
        http_auth_type = 2;
        return 1;
    }
    if (strncmp(v, "Basic", 5) == 0 || strncmp(v, "basic", 5) == 0) {
        LOG("handler", 3, " #################### auth type = Basic \n");
        http_auth_type = 1;
        return 1;
    }
    return 9;
}

// Parses one cookie into scratch and stores it; 0, or 7 when refused. parse_cookie has already
// removed the blanks. "id=7;Path=/a" gives name "id", value "7" and path "/a".
extern "C" int get_set_cookie2(const char *cookie, cookie_entry *scratch) {
    const char *eq = strchr(cookie, '=');
    if (eq == nullptr) return 7;
    const char *semi = strchr(eq + 1, ';');
    const char *value_end = semi != nullptr ? semi : eq + 1 + strlen(eq + 1);
    // An empty value is refused only when nothing follows: "a=" fails, while "a=;Path=/" is kept
    // with an empty value.
    if (semi == nullptr && value_end == eq + 1) return 7;

    memset(scratch, 0, sizeof *scratch);
    size_t name_len = static_cast<size_t>(eq - cookie);
    if (name_len == 0 || !copy_span(scratch->name, sizeof scratch->name, cookie, name_len)) {
        LOG("handler", 1, "doesn't have cookie name!\n");
        return 7;
    }
    for (const char *reserved : kReservedCookieNames) {
        if (strcasecmp(scratch->name, reserved) == 0) {
            LOG("handler", 1, "doesn't have cookie name!\n");
            return 7;
        }
    }
    if (!copy_span(scratch->value, sizeof scratch->value, eq + 1,
                   static_cast<size_t>(value_end - (eq + 1)))) {
        LOG("handler", 1, "Set-cookie/Set-cookie2 format error!\n");
        return 7;
    }

    // p stands on the semicolon before the next attribute, or is null when none is left.
    const char *p = semi;
    while (p != nullptr) {
        ++p;  // past ';'
        const char *next = strchr(p, ';');
        std::string attr(p, next != nullptr ? static_cast<size_t>(next - p) : strlen(p));
        size_t aeq = attr.find('=');
        // Without '=' the position is npos and substr takes the whole text, so a bare "Secure"
        // becomes a name with an empty value.
        std::string aname = attr.substr(0, aeq);
        std::string aval = aeq == std::string::npos ? std::string() : attr.substr(aeq + 1);
        p = next;

        if (strcasecmp(aname.c_str(), "Version") == 0) {
            // Three characters keep the number at 999 or below, which fits the 16-bit field.
            cookie_version = static_cast<uint16_t>(atoi32(aval.substr(0, 3).c_str()));
            continue;
        }
        char *field = nullptr;
        size_t width = 0;
        if (strcasecmp(aname.c_str(), "Domain") == 0) {
            field = scratch->domain;
            width = sizeof scratch->domain;
        } else if (strcasecmp(aname.c_str(), "Path") == 0) {
            field = scratch->path;
            width = sizeof scratch->path;
        } else if (strcasecmp(aname.c_str(), "Port") == 0) {
            field = scratch->port;
            width = sizeof scratch->port;
        }
        if (field != nullptr) {
            if (field[0] != '\0') continue;  // the first occurrence counts
            if (!copy_span(field, width, aval.data(), aval.size())) {
                LOG("handler", 1, "Set-cookie/Set-cookie2 format error!\n");
                return 7;
            }
            continue;
        }
        if (strcasecmp(aname.c_str(), "Discard") == 0) {
            cookie_discard = 1;
            continue;
        }
        bool known = false;
        for (const char *ignored : kIgnoredAttributes) {
            if (strcasecmp(aname.c_str(), ignored) == 0) {
                LOG("handler", 4, "Ignoring    %s \n", ignored);
                known = true;
                break;
            }
        }
        // Attributes newer than this client (SameSite, Priority, ...) must not
        // cost the session.
        if (!known) LOG("handler", 4, "Ignoring unknown cookie attribute %.64s\n", aname.c_str());
    }
    // The jar is touched only here, so a cookie refused halfway leaves it unchanged.
    return store_cookie(*scratch);
}

// Splits a comma-separated list into cookies, with an even quote count meaning outside quotes. In
// a="1,2",b=3 the opening quote raises the count to 3, so the inner comma is passed over; the
// closing one returns it to 2, and the next comma ends the first cookie.
extern "C" int parse_Set_Cookie2(const char *value) {
    size_t len = strlen(value);
    int quotes = 2;
    size_t start = 0;
    int handed = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = value[i];
        if (c == '"') {
            char next = value[i + 1];
            if (isalnum(static_cast<unsigned char>(next)))
                ++quotes;
            else if (next == ',' || next == ';' || next == '\0')
                --quotes;
        }
        size_t cookie_end;
        if (c == ',' && quotes % 2 == 0)
            cookie_end = i;
        else if (i == len - 1 && quotes % 2 == 0)
            cookie_end = len;
        else
            continue;
        std::string one(value + start, cookie_end - start);
        cookie_entry scratch;
        memset(&scratch, 0, sizeof scratch);
        int rc = get_set_cookie2(one.c_str(), &scratch);
        // The first refusal ends the list, but cookies stored before it stay in the jar.
        if (rc != 0) return rc;
        ++handed;
        start = i + 1;
    }
    // Nothing handed on, as with empty text, counts as a failure.
    return handed > 0 ? 0 : 7;
}

extern "C" int parse_cookie(const char *value, int kind) {
    size_t len = strlen(value);
    char *copy = static_cast<char *>(malloc(len + 1));
    if (copy == nullptr) {
        LOG("handler", 1, "Memory allocate error!\n");
        return 7;
    }
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        // Blanks go everywhere, not just at the ends, so "; Path = /a" matches the attribute names
        // exactly.
        if (!is_blank(value[i])) copy[n++] = value[i];
    }
    copy[n] = '\0';
    int rc = 7;
    // 11 is a Set-Cookie line, taken as one cookie because its expires date may contain a comma;
    // 12 is a Set-Cookie2 list. Another kind yields 7.
    if (kind == 11) {
        cookie_entry scratch;
        memset(&scratch, 0, sizeof scratch);
        rc = get_set_cookie2(copy, &scratch);
    } else if (kind == 12) {
        rc = parse_Set_Cookie2(copy);
    }
    // Releasing the copy is fine because the jar holds its own copies of the fields.
    free(copy);
    return rc;
}

// Returns 0 for a usable 200 response, 1 for an accepted challenge, 3 when there is no body, 8
// when more of the body must arrive, and other codes for responses the session cannot use. A
// result other than 0 can come before the remaining headers are read.
extern "C" int parse_http_header(const char *msg) {
    char line[kLineSize];
    if (msg == nullptr || get_line(line, sizeof line, msg) == 0) return 9;

    char version[10], code[5], reason[64];
    if (!split_status_line(line, version, code, reason)) {
        LOG("handler", 0, "response line is not full\n");
        return 9;
    }
    int status = atoi32(code);
    const char *lf = strchr(msg, '\n');
    if (lf == nullptr) {
        LOG("handler", 0, "response line is not full\n");
        return 9;
    }
    const char *cur = lf + 1;

    switch (status) {
        case 204:
            return 3;
        case 301:
        case 302:
            return 9;
        case 200:
        case 307:
        case 401:
            break;
        default:
            return 6;
    }

    // A 200 is good unless a header objects; a 307 or 401 stays at 9 unless the header it needs
    // turns up.
    int result = status == 200 ? 0 : 9;
    for (;;) {
        // The blank line after the headers has length 0 and ends the walk.
        if (get_line(line, sizeof line, cur) == 0) break;
        if (status == 307) {
            if (result != 2 && starts_with_nocase(line, "Location:")) result = 2;
        } else if (status == 401) {
            if (starts_with_nocase(line, "WWW-Authenticate:")) {
                // Clears the previous challenge, whose opaque or qop would otherwise be echoed
                // when the new one omits it.
                memset(&acs_digest_info, 0, sizeof acs_digest_info);
                return parse_auth_info(line + strlen("WWW-Authenticate:"), &acs_digest_info);
            }
        } else if (starts_with_nocase(line, "Content-Type:")) {
            if (strstr(line, "text/xml") == nullptr && strstr(line, "text/html") == nullptr)
                return 4;
        } else if (starts_with_nocase(line, "Content-Length:")) {
            char *end = nullptr;
            int32_t length = strtol32(line + strlen("Content-Length:"), &end, 10);
            if (length == 0) return 3;
            // The search starts at the current line because, if this is the last header, its own
            // line end is the first half of the blank line.
            const char *blank = strstr(cur, "\r\n\r\n");
            if (blank == nullptr) return 7;
            const char *body = blank + 4;
            // A body that cannot fit the message buffer can never complete.
            size_t room = HTTP_MSG_BUF_SIZE - 1 - static_cast<size_t>(body - msg);
            if (length < 0 || static_cast<size_t>(length) > room) {
                LOG("handler", 1, "Content-Length %d exceeds the message buffer\n", length);
                return 9;
            }
            // With a length of 500 and 300 bytes received the result is 8. Once enough has
            // arrived, the walk goes on to the headers after this one.
            if (strlen(body) < static_cast<size_t>(length)) return 8;
        } else if (starts_with_nocase(line, "Set-Cookie2:")) {
            cookie_flag = 1;
            cookie_form = 0;
            if (parse_cookie(line + strlen("Set-Cookie2:"), 12) != 0) return 7;
            LOG("handler", 4, "Set-Cookie2 return!\n");
        } else if (starts_with_nocase(line, "Set-Cookie:")) {
            cookie_flag = 1;
            if (parse_cookie(line + strlen("Set-Cookie:"), 11) != 0) return 7;
            cookie_form = 1;
        } else if (starts_with_nocase(line, "Transfer-Encoding:")) {
            const char *blank = strstr(cur, "\r\n\r\n");
            if (blank == nullptr) return 7;
            const char *body = blank + 4;
            if (*body == '\0') return 8;
            // A first chunk of size 0 is the last chunk: no body.
            char *size_end = nullptr;
            unsigned long first = strtoul(body, &size_end, 16);
            // strtoul also gives 0 for text without digits, so the first character must be a hex
            // digit before 0 counts as the last chunk.
            if (isxdigit(static_cast<unsigned char>(*body)) && first == 0) return 3;
            // The zero-size line that closes a chunked body serves as the sign that all of it has
            // arrived.
            if (strstr(cur, "\r\n0\r\n") == nullptr) return 8;
            chunked_flag = 1;
        }
        lf = strchr(cur, '\n');
        if (lf == nullptr) return 9;
        cur = lf + 1;
    }
    return result;
}

// Replaces the chunked body in place with its plain content: "5\r\nhello\r\n0\r\n\r\n" becomes
// "hello". On -1 the message text is unchanged, because the result is assembled separately;
// chunked_flag is cleared either way.
extern "C" int dechunk_http_body(char *msg) {
    chunked_flag = 0;
    char *blank = strstr(msg, "\r\n\r\n");
    if (blank == nullptr) return -1;
    size_t header_len = static_cast<size_t>(blank + 4 - msg);
    const char *p = msg + header_len;
    const char *end = p + strlen(p);
    size_t room = HTTP_MSG_BUF_SIZE - 1 - header_len;
    std::string body;
    for (;;) {
        const char *crlf = strstr(p, "\r\n");
        if (crlf == nullptr) return -1;
        size_t line_len = static_cast<size_t>(crlf - p);
        // Seven characters, any extension included, limit a size to 0xFFFFFFF, so the conversion
        // cannot overflow.
        if (line_len == 0 || line_len > 7 || !isxdigit(static_cast<unsigned char>(*p))) return -1;
        size_t size = strtoul(p, nullptr, 16);  // stops at a chunk extension
        p = crlf + 2;
        if (size == 0) break;
        // The first test must come before the subtraction, which would otherwise wrap around. The
        // chunk's data and its closing line end must both lie inside the received text.
        if (size > static_cast<size_t>(end - p) || static_cast<size_t>(end - p) - size < 2 ||
            p[size] != '\r' || p[size + 1] != '\n')
            return -1;
        if (body.size() + size > room) return -1;
        body.append(p, size);
        p += size + 2;
    }
    // The content is shorter than its chunked form, so it fits where that stood, and the
    // terminator cuts off the remains.
    memcpy(msg + header_len, body.data(), body.size());
    msg[header_len + body.size()] = '\0';
    return 0;
}
