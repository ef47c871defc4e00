/*
 * Computes SHA-1 digests of byte streams and keyed digests built from them. A caller runs
 * sha1_begin, then sha1_add as often as needed, then sha1_finish. The context carries the chaining
 * words, the bit count and the partly filled block between calls, and each full 64-byte block is
 * folded into the chaining words at once. hmac_sha1 drives the same three calls on a context of
 * its own.
 */
#include "cwmp/sha1.h"

#include <string.h>

namespace {

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for this type.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void process_block(sha1_context *ctx) {
    uint32_t w[80];
    // Bytes are joined most significant first on any host: 61 62 63 80 becomes 0x61626380. The
    // casts keep the top byte from being shifted into a sign bit.
    for (int t = 0; t < 16; ++t)
        w[t] = static_cast<uint32_t>(ctx->block[t * 4]) << 24 |
               static_cast<uint32_t>(ctx->block[t * 4 + 1]) << 16 |
               static_cast<uint32_t>(ctx->block[t * 4 + 2]) << 8 |
               static_cast<uint32_t>(ctx->block[t * 4 + 3]);
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->h[0], b = ctx->h[1], c = ctx->h[2], d = ctx->h[3], e = ctx->h[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            // Each bit of b selects the bit of c when set, or of d when clear.
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            // Each result bit is the majority of the three inputs.
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    // Adding to the old values, modulo 2^32, chains this block to those before it.
    ctx->h[0] += a;
    ctx->h[1] += b;
    ctx->h[2] += c;
    ctx->h[3] += d;
    ctx->h[4] += e;
    ctx->block_index = 0;
}

}  // namespace

extern "C" void sha1_begin(sha1_context *ctx) {
    ctx->h[0] = 0x67452301;
    ctx->h[1] = 0xEFCDAB89;
    ctx->h[2] = 0x98BADCFE;
    ctx->h[3] = 0x10325476;
    ctx->h[4] = 0xC3D2E1F0;
    ctx->length_low = 0;
    ctx->length_high = 0;
    ctx->block_index = 0;
    memset(ctx->block, 0, sizeof ctx->block);
}

extern "C" void sha1_add(sha1_context *ctx, const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        ctx->block[ctx->block_index++] = bytes[i];
        ctx->length_low += 8;
        // The count grows in steps of 8, so it lands exactly on 0 when it wraps, after 536870912
        // bytes.
        if (ctx->length_low == 0) ++ctx->length_high;
        if (ctx->block_index == SHA1_BLOCK_SIZE) process_block(ctx);
    }
}

extern "C" void sha1_finish(sha1_context *ctx, uint8_t digest[SHA1_DIGEST_SIZE]) {
    const uint32_t high = ctx->length_high, low = ctx->length_low;
    // sha1_add leaves at most 63 bytes waiting, so this byte has room. A 55-byte message then has
    // index 56 and fits one block; a 56-byte message has 57 and needs a second. Padding bypasses
    // sha1_add, so it is not counted in the length.
    ctx->block[ctx->block_index++] = 0x80;
    // No room for the 8-byte length: this block ends in zeros, another follows.
    if (ctx->block_index > SHA1_BLOCK_SIZE - 8) {
        while (ctx->block_index < SHA1_BLOCK_SIZE) ctx->block[ctx->block_index++] = 0;
        process_block(ctx);
    }
    while (ctx->block_index < SHA1_BLOCK_SIZE - 8) ctx->block[ctx->block_index++] = 0;
    // The bit length fills bytes 56 to 63, most significant byte first.
    for (int i = 0; i < 4; ++i) {
        ctx->block[56 + i] = static_cast<uint8_t>(high >> (24 - 8 * i));
        ctx->block[60 + i] = static_cast<uint8_t>(low >> (24 - 8 * i));
    }
    process_block(ctx);
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(ctx->h[i / 4] >> (24 - 8 * (i % 4)));
    memset(ctx->block, 0, sizeof ctx->block);
    ctx->length_low = 0;
    ctx->length_high = 0;
}

extern "C" void hmac_sha1(const uint8_t *text, size_t text_len, const uint8_t *key, size_t key_len,
                          uint8_t digest[SHA1_DIGEST_SIZE]) {
    sha1_context ctx;
    uint8_t key_digest[SHA1_DIGEST_SIZE];
    // A key of exactly 64 bytes is used as it is; a longer one is replaced by its 20-byte digest.
    // Shorter keys are padded with zeros by the arrays below.
    if (key_len > SHA1_BLOCK_SIZE) {
        sha1_begin(&ctx);
        sha1_add(&ctx, key, key_len);
        sha1_finish(&ctx, key_digest);
        key = key_digest;
        key_len = SHA1_DIGEST_SIZE;
    }
    uint8_t ipad[SHA1_BLOCK_SIZE] = {0}, opad[SHA1_BLOCK_SIZE] = {0};
    // With a zero length the key pointer is not read, so it may be null.
    if (key_len > 0) {
        memcpy(ipad, key, key_len);
        memcpy(opad, key, key_len);
    }
    for (int i = 0; i < SHA1_BLOCK_SIZE; ++i) {
        ipad[i] ^= 0x36;
        opad[i] ^= 0x5C;
    }
    uint8_t inner[SHA1_DIGEST_SIZE];
    sha1_begin(&ctx);
    sha1_add(&ctx, ipad, sizeof ipad);
    if (text_len > 0) sha1_add(&ctx, text, text_len);
    sha1_finish(&ctx, inner);
    sha1_begin(&ctx);
    sha1_add(&ctx, opad, sizeof opad);
    sha1_add(&ctx, inner, sizeof inner);
    // The output is written only here, after text and key have been read, so it may share their
    // memory.
    sha1_finish(&ctx, digest);
}
