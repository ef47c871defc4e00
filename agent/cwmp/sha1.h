// SHA-1 and HMAC-SHA1 for STUN MESSAGE-INTEGRITY and the signature of UDP
// connection requests. Plain functions without shared state.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define SHA1_DIGEST_SIZE 20
#define SHA1_BLOCK_SIZE 64

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sha1_context {
    uint32_t h[5];
    uint32_t length_low;   // message length in bits, low half
    uint32_t length_high;  // high half
    uint8_t block[SHA1_BLOCK_SIZE];
    uint16_t block_index;
} sha1_context;

void sha1_begin(sha1_context *ctx);
void sha1_add(sha1_context *ctx, const uint8_t *bytes, size_t count);
// Writes the digest and leaves the context ready for sha1_begin again.
void sha1_finish(sha1_context *ctx, uint8_t digest[SHA1_DIGEST_SIZE]);
void hmac_sha1(const uint8_t *text, size_t text_len, const uint8_t *key, size_t key_len,
               uint8_t digest[SHA1_DIGEST_SIZE]);

#ifdef __cplusplus
}
#endif
