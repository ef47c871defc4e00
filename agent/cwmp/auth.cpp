/*
 * Builds the Basic and Digest Authorization lines on top of its own MD5, hex and base64 routines.
 * Nothing is kept between calls: hashing progress lives in the caller's md5_ctx, which goes
 * through md5_init, md5_update calls and md5_final in that order. For Digest, the record's fields
 * are copied into terminated texts, the credentials are hashed to one hex text, and that text is
 * hashed again with the nonce and the request data to give the response the line carries. The
 * client nonce is made separately and is taken from the record as it stands.
 */
#include "cwmp/auth.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "runtime/logger.h"
#include "runtime/random_bytes.h"

namespace {

// RFC 1321, section 3.4.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One additive constant per step, indexed by the step number in md5_block.
const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// Rotation per step, four values repeated within each round of 16. None is 0, so the right shift
// by 32 - n in rotl stays below the word width.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Folds one 64-byte block into the running state. The block is read byte by byte, so it needs no
// alignment and gives the same words on any CPU.
void md5_block(uint32_t state[4], const unsigned char *block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Little-endian: bytes 01 02 03 04 become 0x04030201. The casts come before the shifts
        // because a plain byte would be promoted to a signed int.
        x[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 |
               static_cast<uint32_t>(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each round has its own mixing function and its own order of reading the words: i = 17
        // takes word (85 + 1) % 16 = 6, i = 33 takes (99 + 5) % 16 = 8, i = 49 takes 343 % 16 = 7.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The four words move round by one place. The old d is saved first, and b is computed
        // while a still holds its old value.
        uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + x[g], kShift[i]);
        a = tmp;
    }
    // Added to the old state rather than replacing it, which chains the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5_hex_of(const void *data, size_t len, char *out) {
    md5_ctx ctx;
    unsigned char digest[16];
    md5_init(&ctx);
    md5_update(&ctx, data, len);
    md5_final(&ctx, digest);
    md5_to_hex(digest, out);
}

// Record fields are plain data from the caller: never read past their width.
void field_copy(char *dst, const char *src, size_t width) {
    // A field without a terminator is cut to width - 1 characters: nc, 9 wide, gives at most 8 and
    // dst[8] ends the text.
    size_t n = strnlen(src, width - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void update_text(md5_ctx *ctx, const char *s) { md5_update(ctx, s, strlen(s)); }

// ", name=\"value\"", or nothing for an empty value.
void optional_pair(char *out, size_t size, const char *name, const char *value) {
    if (value[0] == '\0')
        out[0] = '\0';
    else
        snprintf(out, size, ", %s=\"%s\"", name, value);
}

}  // namespace

// The block buffer needs no clearing, since a byte count of 0 marks it as empty.
extern "C" void md5_init(md5_ctx *ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->bytes = 0;
}

// Tops up a partly filled block, hashes whole blocks straight from the input and keeps the rest.
// With 60 bytes held and 10 arriving, 4 complete the block and 6 stay for the next call.
extern "C" void md5_update(md5_ctx *ctx, const void *data, size_t len) {
    const unsigned char *in = static_cast<const unsigned char *>(data);
    // Taken before the count grows, because it is the fill level left by the previous call.
    size_t used = static_cast<size_t>(ctx->bytes % 64);
    ctx->bytes += len;
    if (used != 0) {
        size_t take = 64 - used < len ? 64 - used : len;
        memcpy(ctx->block + used, in, take);
        in += take;
        len -= take;
        // The input ran out before the block was full, so it must not be hashed yet.
        if (used + take < 64) return;
        md5_block(ctx->state, ctx->block);
    }
    while (len >= 64) {
        md5_block(ctx->state, in);
        in += 64;
        len -= 64;
    }
    // Fewer than 64 bytes are left here, and bytes % 64 is their number at the next call.
    memcpy(ctx->block, in, len);
}

extern "C" void md5_final(md5_ctx *ctx, unsigned char digest[16]) {
    // Read before the padding goes through md5_update, which would add it to the length.
    uint64_t bits = ctx->bytes * 8;
    unsigned char pad[72];
    size_t used = static_cast<size_t>(ctx->bytes % 64);
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes held, 53 + 8 fill the
    // block; with 60 held, 60 + 8 run into a second one. The longest case, 56 held, needs 64 + 8 =
    // 72 bytes, the size of pad.
    size_t padlen = used < 56 ? 56 - used : 120 - used;
    memset(pad, 0, sizeof pad);
    pad[0] = 0x80;
    for (int i = 0; i < 8; ++i) pad[padlen + i] = static_cast<unsigned char>(bits >> (8 * i));
    md5_update(ctx, pad, padlen + 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = static_cast<unsigned char>(ctx->state[i] >> (8 * j));
    }
    // The context has to go through md5_init again before it can be reused.
    memset(ctx, 0, sizeof *ctx);
}

extern "C" void md5_to_hex(const unsigned char digest[16], char *out) {
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = hex[digest[i] >> 4];
        out[i * 2 + 1] = hex[digest[i] & 0x0f];
    }
    out[32] = '\0';
}

// A lone byte 0x4d gives "TQ==", two bytes 0x4d 0x61 give "TWE=". A length of 0 gives an empty
// text and returns 0.
extern "C" int base64_encode(char *out, const void *in, int len) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char *p = static_cast<const unsigned char *>(in);
    int n = 0;
    for (int i = 0; i < len; i += 3) {
        // Three bytes form one 24-bit value that is read out as four 6-bit indexes; bytes past the
        // end count as zero.
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < len) v |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < len) v |= p[i + 2];
        out[n++] = alphabet[(v >> 18) & 0x3f];
        out[n++] = alphabet[(v >> 12) & 0x3f];
        out[n++] = i + 1 < len ? alphabet[(v >> 6) & 0x3f] : '=';
        out[n++] = i + 2 < len ? alphabet[v & 0x3f] : '=';
    }
    out[n] = '\0';
    return n;
}

extern "C" int get_basic_auth_info(char *out, const char *user, const char *password) {
    char joined[128];
    // snprintf returns the length the full text would have had, so the check below also catches
    // credentials that did not fit in joined.
    int len = snprintf(joined, sizeof joined, "%s:%s", user, password);
    // 93 characters encode into the 124 the encoded work text can hold.
    if (len < 0 || len > 93) {
        LOG("auth", 1, "Basic credentials too long, refused\n");
        out[0] = '\0';
        return -1;
    }
    char encoded[128];
    base64_encode(encoded, joined, len);
    memset(joined, 0, sizeof joined);
    // 21 characters of prefix, at most 124 of base64 and the terminator make 146 bytes, within
    // BASIC_AUTH_LINE_SIZE.
    snprintf(out, BASIC_AUTH_LINE_SIZE, "Authorization: Basic %s", encoded);
    memset(encoded, 0, sizeof encoded);
    return 0;
}

// Hashes username:realm:password. The session variant hashes that result once more with both
// nonces; otherwise nonce and cnonce are not used.
extern "C" void calc_digest_ha1(const char *algorithm, const char *username, const char *realm,
                                const char *password, const char *nonce, const char *cnonce,
                                char *out) {
    md5_ctx ctx;
    unsigned char ha1[16];
    md5_init(&ctx);
    update_text(&ctx, username);
    md5_update(&ctx, ":", 1);
    update_text(&ctx, realm);
    md5_update(&ctx, ":", 1);
    update_text(&ctx, password);
    md5_final(&ctx, ha1);
    // Only the exact lower-case name selects the session variant.
    if (strcmp(algorithm, "md5-sess") == 0) {
        md5_init(&ctx);
        // The 16 raw bytes go in here, not their hex text.
        md5_update(&ctx, ha1, sizeof ha1);
        md5_update(&ctx, ":", 1);
        update_text(&ctx, nonce);
        md5_update(&ctx, ":", 1);
        update_text(&ctx, cnonce);
        md5_final(&ctx, ha1);
    }
    md5_to_hex(ha1, out);
}

// Hashes method and uri first, then joins that hex text with ha1 and the nonce for the final hash.
extern "C" void calc_digest_response(const char *ha1, const char *nonce, const char *nc,
                                     const char *cnonce, const char *qop, const char *method,
                                     const char *uri, const char *entity_hash, char *out) {
    char ha2[33];
    md5_ctx ctx;
    unsigned char digest[16];
    md5_init(&ctx);
    update_text(&ctx, method);
    md5_update(&ctx, ":", 1);
    update_text(&ctx, uri);
    // The stand-by hash for a null entity_hash lives in this block, so it must be consumed before
    // the block ends.
    if (strcmp(qop, "auth-int") == 0) {
        char empty_body[33];
        if (entity_hash == nullptr) {
            md5_hex_of("", 0, empty_body);
            entity_hash = empty_body;
        }
        md5_update(&ctx, ":", 1);
        update_text(&ctx, entity_hash);
    }
    md5_final(&ctx, digest);
    md5_to_hex(digest, ha2);

    md5_init(&ctx);
    update_text(&ctx, ha1);
    md5_update(&ctx, ":", 1);
    update_text(&ctx, nonce);
    md5_update(&ctx, ":", 1);
    // With a qop the hashed text is ha1:nonce:nc:cnonce:qop:ha2, without one it is ha1:nonce:ha2.
    if (qop[0] != '\0') {
        update_text(&ctx, nc);
        md5_update(&ctx, ":", 1);
        update_text(&ctx, cnonce);
        md5_update(&ctx, ":", 1);
        update_text(&ctx, qop);
        md5_update(&ctx, ":", 1);
    }
    update_text(&ctx, ha2);
    md5_final(&ctx, digest);
    md5_to_hex(digest, out);
}

// Works on a copy because the hashing and the formatting below need terminated texts, which the
// caller's arrays need not be.
extern "C" int get_digest_auth_info(const digest_auth_info *info, char *out) {
    digest_auth_info r;
    field_copy(r.nonce, info->nonce, sizeof r.nonce);
    field_copy(r.cnonce, info->cnonce, sizeof r.cnonce);
    field_copy(r.username, info->username, sizeof r.username);
    field_copy(r.realm, info->realm, sizeof r.realm);
    field_copy(r.password, info->password, sizeof r.password);
    field_copy(r.algorithm, info->algorithm, sizeof r.algorithm);
    field_copy(r.nc, info->nc, sizeof r.nc);
    field_copy(r.method, info->method, sizeof r.method);
    field_copy(r.qop, info->qop, sizeof r.qop);
    field_copy(r.uri, info->uri, sizeof r.uri);
    field_copy(r.opaque, info->opaque, sizeof r.opaque);

    char ha1[33];
    char response[33];
    calc_digest_ha1(r.algorithm, r.username, r.realm, r.password, r.nonce, r.cnonce, ha1);
    calc_digest_response(ha1, r.nonce, r.nc, r.cnonce, r.qop, r.method, r.uri, nullptr, response);
    // Each pair's room is exact, so the line's worst case is exactly
    // DIGEST_AUTH_LINE_SIZE and no field is ever cut.
    char algorithm[sizeof ", algorithm=\"\"" + sizeof r.algorithm - 1];
    // 11 fixed characters, up to 199 of value and the terminator: 211 bytes.
    char opaque[sizeof ", opaque=\"\"" + sizeof r.opaque - 1];
    optional_pair(algorithm, sizeof algorithm, "algorithm", r.algorithm);
    // A server that sent opaque refuses an answer without it (RFC 2617, 3.2.2).
    optional_pair(opaque, sizeof opaque, "opaque", r.opaque);
    snprintf(out, DIGEST_AUTH_LINE_SIZE,
             "Authorization: Digest username=\"%s\", realm=\"%s\", qop=\"%s\"%s, uri=\"%s\", "
             "nonce=\"%s\", nc=%s, cnonce=\"%s\", response=\"%s\"%s",
             r.username, r.realm, r.qop, algorithm, r.uri, r.nonce, r.nc, r.cnonce, response,
             opaque);
    memset(r.password, 0, sizeof r.password);
    memset(ha1, 0, sizeof ha1);
    return 0;
}

extern "C" int gen_digest_cnonce(char *out) {
    unsigned char raw[16];
    // All or nothing: after a failure no byte counts as filled and the device supplies all 16.
    size_t got = random_bytes(raw, sizeof raw) == 0 ? sizeof raw : 0;
    if (got < sizeof raw) {
        // Kernels without getrandom still have the device.
        int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // A read may return fewer bytes than asked for, so it continues where the last one
            // stopped. End of file or an error leaves got short, which is reported below.
            while (got < sizeof raw) {
                ssize_t n = read(fd, raw + got, sizeof raw - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            close(fd);
        }
    }
    if (got < sizeof raw) {
        LOG("auth", 1, "no random source for the Digest client nonce\n");
        out[0] = '\0';
        return -1;
    }
    // The random bytes are only written as hex here; no hash is involved.
    md5_to_hex(raw, out);
    return 0;
}
