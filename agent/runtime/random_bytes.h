// Bytes from the kernel's random source, for nonces, ids and cnonces.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills buf with size random bytes; 0 when all came, -1 when the source
// failed (what came before the failure stays in buf).
int random_bytes(void *buf, size_t size);

#ifdef __cplusplus
}
#endif
