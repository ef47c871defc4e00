// The platform's key=value status store: small text files of "key=value"
// lines (such as /var/hgstatus) that the agent writes and the gateway's other
// processes read.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sets key to value in file, creating the file or the key when missing and
// keeping the other keys. 0 on success, -1 on failure.
int setcfgx(const char *file, const char *key, const char *value);

// Copies the value of key in file into value (at most size - 1 characters and
// a terminator). 0 when the key was found, -1 otherwise (value is then the
// empty text when size > 0).
int getcfgx(const char *file, const char *key, char *value, size_t size);

#ifdef __cplusplus
}
#endif
