// Milliseconds of a clock that setting the date does not move, for deadlines
// and ages measured inside the process.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int64_t monotonic_ms(void);

#ifdef __cplusplus
}
#endif
