// HTTP authentication arithmetic: MD5, hex and base64 texts, the Basic
// credentials line and the Digest (RFC 2617, and RFC 2069 without qop)
// Authorization line. Shared by the ACS session, the file transfers and the
// connection-request listener; keeps no state.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One Digest exchange: NUL-terminated texts, widths include the terminator.
// The layout is what the file-transfer clients fill field by field; opaque
// came last so that no earlier field moved.
struct digest_auth_info {
    char nonce[200];
    char cnonce[200];
    char username[76];
    char realm[100];
    char password[48];
    char algorithm[40];
    char nc[9];
    char method[20];
    char qop[12];
    char uri[200];
    char opaque[200];  // the challenge's opaque, echoed unchanged; empty when none
};

#ifdef __cplusplus
static_assert(offsetof(digest_auth_info, uri) == 705, "digest_auth_info fields keep their places");
static_assert(offsetof(digest_auth_info, opaque) == 905, "opaque follows uri");
static_assert(sizeof(digest_auth_info) == 1105, "digest_auth_info is 1105 bytes");
#endif

// Room for the longest Digest line get_digest_auth_info writes, terminator included.
#define DIGEST_AUTH_LINE_SIZE 1184
// Room for the longest Basic line get_basic_auth_info writes, terminator included.
#define BASIC_AUTH_LINE_SIZE 149

struct md5_ctx {
    uint32_t state[4];
    uint64_t bytes;  // message length so far
    unsigned char block[64];
};

void md5_init(struct md5_ctx *ctx);
void md5_update(struct md5_ctx *ctx, const void *data, size_t len);
void md5_final(struct md5_ctx *ctx, unsigned char digest[16]);

// 16-byte digest as 32 lowercase hex digits and a terminator (33 bytes).
void md5_to_hex(const unsigned char digest[16], char *out);

// Standard base64 with '=' padding; out holds 4 per started group of three
// input bytes plus the terminator. Returns the characters written.
int base64_encode(char *out, const void *in, int len);

// "Authorization: Basic " + base64(user ":" password), no line end; out holds
// BASIC_AUTH_LINE_SIZE bytes. 0, or -1 when the joined credentials exceed 93
// characters (refused rather than cut).
int get_basic_auth_info(char *out, const char *user, const char *password);

// The whole Digest Authorization line for a filled record (read only), no line
// end; out holds DIGEST_AUTH_LINE_SIZE bytes. The algorithm and opaque pairs
// are written only when the record holds them. Returns 0.
int get_digest_auth_info(const struct digest_auth_info *info, char *out);

// HA1 (plain, or the "md5-sess" variant) as 32 hex digits into out[33].
void calc_digest_ha1(const char *algorithm, const char *username, const char *realm,
                     const char *password, const char *nonce, const char *cnonce, char *out);

// The request digest as 32 hex digits into out[33]. With an empty qop the
// RFC 2069 form. For qop "auth-int" entity_hash is the hex MD5 of the body;
// NULL stands for an empty body.
void calc_digest_response(const char *ha1, const char *nonce, const char *nc,
                          const char *cnonce, const char *qop, const char *method,
                          const char *uri, const char *entity_hash, char *out);

// A fresh client nonce for one Digest exchange: 32 lowercase hex digits from
// the kernel's random source into out[33]. 0, or -1 when no randomness could
// be had (out is then empty).
int gen_digest_cnonce(char *out);

#ifdef __cplusplus
}
#endif
