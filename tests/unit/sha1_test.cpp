// SHA-1 and HMAC-SHA1 against the published vectors, with the padding and
// key-length boundaries where an implementation usually goes wrong.
#include <gtest/gtest.h>

#include <string>

#include "cwmp/sha1.h"

namespace {

// The high half of each byte comes first and the letters are lower case, as in the expected
// strings: 0xa9 becomes "a9".
std::string hex(const uint8_t *d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < SHA1_DIGEST_SIZE; ++i) {
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// The text is added repeat times within one digest, which exercises the carry-over between calls:
// 1000000 additions of a single byte must hash like one message of that length.
std::string sha1_of(const std::string &text, int repeat = 1) {
    sha1_context ctx;
    sha1_begin(&ctx);
    for (int i = 0; i < repeat; ++i) sha1_add(&ctx, bytes(text), text.size());
    uint8_t d[SHA1_DIGEST_SIZE];
    sha1_finish(&ctx, d);
    return hex(d);
}

// Both lengths are passed explicitly, so keys and texts may contain any byte value.
std::string hmac_of(const std::string &text, const std::string &key) {
    uint8_t d[SHA1_DIGEST_SIZE];
    hmac_sha1(bytes(text), text.size(), bytes(key), key.size(), d);
    return hex(d);
}

TEST(Sha1, Rfc3174Vectors) {
    // This is 32 characters; doubled it fills one 64-byte block exactly, and ten repeats make 640
    // bytes in which no addition leaves a partial block behind.
    const std::string text3 = "01234567012345670123456701234567";
    struct Case {
        std::string text;
        int repeat;
        const char *digest;
    } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {text3 + text3, 10, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case &c : cases) {
        // substr with position 0 is valid on the empty text as well, so the last row needs no
        // special case.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(c.digest, sha1_of(c.text, c.repeat));
    }
}

// Padding adds one marker byte and an 8-byte length. 55 + 1 + 8 is exactly 64, so one block is
// enough; 56 gives 65 and spills into a second; 64 bytes need a further block that holds only
// padding.
TEST(Sha1, PaddingTakesOneOrTwoFinalBlocks) {
    // 55 bytes leave room for the length, 56 do not, 64 fill the block.
    const struct {
        size_t len;
        const char *digest;
    } cases[] = {
        {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(c.digest, sha1_of(std::string(c.len, 'a')));
    }
}

TEST(Sha1, FinishLeavesTheContextReusable) {
    sha1_context ctx;
    uint8_t d[SHA1_DIGEST_SIZE];
    sha1_begin(&ctx);
    // The 23 bytes leave a partly filled block. The second sha1_begin has to reset the buffered
    // bytes, the message length and the chaining state, or the digest of "abc" would come out
    // different.
    sha1_add(&ctx, bytes("junk that must not leak"), 23);
    sha1_finish(&ctx, d);
    sha1_begin(&ctx);
    sha1_add(&ctx, bytes("abc"), 3);
    sha1_finish(&ctx, d);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", hex(d));
}

TEST(Sha1, HmacRfc2202Vectors) {
    // 80 bytes exceed the 64-byte block, so the two rows with this key go through the hashing of
    // the key.
    const std::string aa80(80, '\xaa');
    struct Case {
        // Strings built with an explicit length, since most of these keys and texts are raw bytes
        // rather than printable text.
        std::string key, text;
        const char *digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13"
                     "\x14\x15\x16\x17\x18\x19", 25),
         std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {aa80, "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {aa80, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.digest, hmac_of(c.text, c.key));
    }
}

TEST(Sha1, HmacKeyOfOneBlockIsUsedAsItIsLongerIsHashed) {
    const std::string k64(64, 'k'), k65(65, 'k');
    // A 65-byte key is the same as its SHA-1 digest used as the key.
    sha1_context ctx;
    uint8_t kd[SHA1_DIGEST_SIZE];
    sha1_begin(&ctx);
    sha1_add(&ctx, bytes(k65), k65.size());
    sha1_finish(&ctx, kd);
    // The digest is raw binary and may contain a zero byte, so the string is built from pointer
    // and size.
    EXPECT_EQ(hmac_of("text", std::string(reinterpret_cast<char *>(kd), sizeof kd)),
              hmac_of("text", k65));
    // A 64-byte key is not hashed: the result differs from its digest's.
    sha1_begin(&ctx);
    // The context is begun again for the second key; kd is overwritten, which is fine because the
    // comparison above is already done.
    sha1_add(&ctx, bytes(k64), k64.size());
    sha1_finish(&ctx, kd);
    EXPECT_NE(hmac_of("text", std::string(reinterpret_cast<char *>(kd), sizeof kd)),
              hmac_of("text", k64));
    // Python: hmac.new(b"k"*64, b"text", hashlib.sha1).hexdigest()
    EXPECT_EQ("79ff55fa698f97a703bb0ad426871006ee745343", hmac_of("text", k64));
}

// HMAC pads a short key with zeros to a full block, so an empty key is valid and still yields a
// digest.
TEST(Sha1, HmacWithEmptyKeyAndText) {
    EXPECT_EQ("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d", hmac_of("", ""));
}

}  // namespace
