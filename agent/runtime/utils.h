// Bounded text helpers and the splitting of dotted parameter paths.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int strcpy_s(char *dst, const char *src, size_t size);
int strcat_s(char *dst, const char *src, size_t size);
// Exported form: the caller promises a 512-byte buffer for every token.
int split(char **buffers, const char *text, const char *separators);
// Our own callers say how many buffers they have; tokens beyond are dropped.
int split_n(char **buffers, int count, const char *text, const char *separators);
int paramCat(char *list, const char *item, const char *separator, size_t size);
int is_number_str(int allow_minus, const char *str);
int path_locate(const char *path, int *numbers);

// Number parsing with the gateway's 32-bit semantics on every build:
// strtoul32 saturates at 4294967295 (and negates like strtoul on a leading
// "-"), strtol32 saturates at the int32 range, atoi32 wraps like a 32-bit atoi.
uint32_t strtoul32(const char *text, char **end, int base);
int32_t strtol32(const char *text, char **end, int base);
int32_t atoi32(const char *text);

#ifdef __cplusplus
}
#endif
