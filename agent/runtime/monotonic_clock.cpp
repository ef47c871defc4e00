/*
 * Turns the kernel's monotonic time into whole milliseconds: 2 s plus 345678901 ns gives 2345.
 */
#include "runtime/monotonic_clock.h"

#include <time.h>

extern "C" int64_t monotonic_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
