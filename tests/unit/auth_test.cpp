#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>

#include <set>
#include <string>

#include "cwmp/auth.h"

namespace {

std::string md5_hex(const std::string &data) {
    md5_ctx ctx;
    unsigned char d[16];
    char hex[33];
    md5_init(&ctx);
    md5_update(&ctx, data.data(), data.size());
    md5_final(&ctx, d);
    md5_to_hex(d, hex);
    return hex;
}

// An independent MD5 to check the composed Digest values against.
std::string oracle_md5_raw(const std::string &data) {
    unsigned char d[16];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), d, &len, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char *>(d), 16);
}

std::string oracle_md5(const std::string &data) {
    const std::string raw = oracle_md5_raw(data);
    char hex[33];
    md5_to_hex(reinterpret_cast<const unsigned char *>(raw.data()), hex);
    return hex;
}

digest_auth_info rfc2617_record() {
    digest_auth_info r;
    memset(&r, 0, sizeof r);
    strcpy(r.username, "Mufasa");
    strcpy(r.realm, "testrealm@host.com");
    strcpy(r.password, "Circle Of Life");
    strcpy(r.nonce, "dcd98b7102dd2f0e8b11d0f600bfb0c093");
    strcpy(r.cnonce, "0a4f113b");
    strcpy(r.nc, "00000001");
    strcpy(r.qop, "auth");
    strcpy(r.method, "GET");
    strcpy(r.uri, "/dir/index.html");
    return r;
}

TEST(Md5, Rfc1321Suite) {
    const struct {
        const char *in;
        const char *hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) EXPECT_EQ(md5_hex(c.in), c.hex) << '"' << c.in << '"';
}

TEST(Md5, SplitUpdatesAcrossBlockBoundaries) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 + 3);
    const std::string whole = oracle_md5(data);
    for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        md5_ctx ctx;
        unsigned char d[16];
        char hex[33];
        md5_init(&ctx);
        for (size_t off = 0; off < data.size(); off += step)
            md5_update(&ctx, data.data() + off, std::min(step, data.size() - off));
        md5_final(&ctx, d);
        md5_to_hex(d, hex);
        EXPECT_EQ(hex, whole) << "step " << step;
    }
    // Lengths around the padding edge.
    for (size_t len : {55u, 56u, 57u, 63u, 64u, 119u, 120u})
        EXPECT_EQ(md5_hex(data.substr(0, len)), oracle_md5(data.substr(0, len))) << len;
}

TEST(Base64, Rfc4648Vectors) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}};
    for (const auto &c : cases) {
        char out[32];
        int n = base64_encode(out, c.in, static_cast<int>(strlen(c.in)));
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(n, static_cast<int>(strlen(c.out)));
    }
    const unsigned char high[] = {0xff, 0x80, 0x00, 0xfb};
    char out[16];
    EXPECT_EQ(base64_encode(out, high, 4), 8);
    EXPECT_STREQ(out, "/4AA+w==");
}

TEST(BasicAuth, HeaderAndLengthLimit) {
    char out[BASIC_AUTH_LINE_SIZE];
    EXPECT_EQ(get_basic_auth_info(out, "Aladdin", "open sesame"), 0);
    EXPECT_STREQ(out, "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    // 93 joined characters are the most that fit; longer ones are refused, not cut.
    std::string user(46, 'u'), pass(46, 'p');
    EXPECT_EQ(get_basic_auth_info(out, user.c_str(), pass.c_str()), 0);
    EXPECT_EQ(strlen(out), strlen("Authorization: Basic ") + 124);
    pass += 'p';
    EXPECT_EQ(get_basic_auth_info(out, user.c_str(), pass.c_str()), -1);
    EXPECT_STREQ(out, "");
}

// The optional pairs appear only when the challenge gave them: algorithm
// between qop and uri, opaque after the response.
TEST(DigestAuth, Rfc2617ExampleWithOptionalPairs) {
    const std::string head =
        "Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", qop=\"auth\"";
    const std::string tail =
        ", uri=\"/dir/index.html\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", nc=00000001, "
        "cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\"";
    const struct {
        const char *algorithm;
        const char *opaque;
        std::string line;
    } cases[] = {
        {"", "", head + tail},
        {"MD5", "", head + ", algorithm=\"MD5\"" + tail},
        {"", "5ccc069c403ebaf9f0171e9517f40e41",
         head + tail + ", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""},
        {"MD5", "5ccc069c403ebaf9f0171e9517f40e41",
         head + ", algorithm=\"MD5\"" + tail + ", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        digest_auth_info r = rfc2617_record();
        strcpy(r.algorithm, c.algorithm);
        strcpy(r.opaque, c.opaque);
        char line[DIGEST_AUTH_LINE_SIZE];
        EXPECT_EQ(get_digest_auth_info(&r, line), 0);
        EXPECT_EQ(line, c.line);
    }
}

TEST(DigestAuth, SessionVariantOnlyForLowerCaseName) {
    digest_auth_info r = rfc2617_record();
    const std::string a1 = oracle_md5_raw("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string sess_ha1 =
        oracle_md5(a1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:0a4f113b");
    const std::string ha2 = oracle_md5("GET:/dir/index.html");
    const std::string sess_response =
        oracle_md5(sess_ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" + ha2);

    char ha1[33];
    calc_digest_ha1("md5-sess", r.username, r.realm, r.password, r.nonce, r.cnonce, ha1);
    EXPECT_EQ(ha1, sess_ha1);

    char line[DIGEST_AUTH_LINE_SIZE];
    strcpy(r.algorithm, "md5-sess");
    get_digest_auth_info(&r, line);
    EXPECT_NE(strstr(line, ("response=\"" + sess_response + "\"").c_str()), nullptr) << line;

    for (const char *alg : {"MD5-sess", "MD5-SESS"}) {
        strcpy(r.algorithm, alg);
        get_digest_auth_info(&r, line);
        EXPECT_NE(strstr(line, "response=\"6629fae49393a05397450978507c4ef1\""), nullptr) << alg;
    }
}

TEST(DigestAuth, Rfc2069FormWhenQopEmpty) {
    digest_auth_info r = rfc2617_record();
    r.qop[0] = '\0';
    const std::string ha1 = oracle_md5("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string expected = oracle_md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:" +
                                            oracle_md5("GET:/dir/index.html"));
    char line[DIGEST_AUTH_LINE_SIZE];
    get_digest_auth_info(&r, line);
    EXPECT_NE(strstr(line, "qop=\"\", uri="), nullptr) << line;
    EXPECT_NE(strstr(line, "nc=00000001, cnonce=\"0a4f113b\""), nullptr) << line;
    EXPECT_NE(strstr(line, ("response=\"" + expected + "\"").c_str()), nullptr) << line;
}

TEST(DigestAuth, AuthIntHashesTheEntity) {
    const std::string ha1 = oracle_md5("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string body_hash = oracle_md5("<soap/>");
    char out[33];
    calc_digest_response(ha1.c_str(), "n", "00000001", "c", "auth-int", "POST", "/acs",
                         body_hash.c_str(), out);
    EXPECT_EQ(out, oracle_md5(ha1 + ":n:00000001:c:auth-int:" +
                              oracle_md5("POST:/acs:" + body_hash)));
    // No entity given: the hash of an empty body.
    calc_digest_response(ha1.c_str(), "n", "00000001", "c", "auth-int", "GET", "/f", nullptr,
                         out);
    EXPECT_EQ(out, oracle_md5(ha1 + ":n:00000001:c:auth-int:" +
                              oracle_md5("GET:/f:" + oracle_md5(""))));
}

TEST(DigestAuth, LongestRecordFitsTheLine) {
    digest_auth_info r;
    memset(&r, 'x', sizeof r);  // no terminators at all: fields are read within their widths
    char line[DIGEST_AUTH_LINE_SIZE + 16];
    memset(line, '#', sizeof line);
    get_digest_auth_info(&r, line);
    EXPECT_EQ(strlen(line), static_cast<size_t>(DIGEST_AUTH_LINE_SIZE - 1));
    EXPECT_EQ(line[DIGEST_AUTH_LINE_SIZE], '#');
}

TEST(DigestAuth, ClientNonceIsFreshHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        char c[33];
        ASSERT_EQ(gen_digest_cnonce(c), 0);
        ASSERT_EQ(strlen(c), 32u);
        EXPECT_EQ(strspn(c, "0123456789abcdef"), 32u) << c;
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
