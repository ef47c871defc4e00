// Number parsing with the 32-bit Windows C library's rules on every target:
// leading white space and a sign are accepted, an overflow saturates.
#pragma once

#include <cstdint>

// strtoul with a 32-bit unsigned long: overflow gives 4294967295; a minus
// sign negates the value modulo 2^32. base 16 accepts an optional "0x".
uint32_t parse_u32(const char *text, int base, const char **end = nullptr);

// strtol/atol with a 32-bit long: saturates at -2147483648 and 2147483647.
int32_t parse_s32(const char *text, const char **end = nullptr);
