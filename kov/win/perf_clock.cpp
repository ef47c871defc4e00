/*
 * Supplies the pause loop with performance counter readings, their rate per second and a short
 * sleep between polls.
 */
#include "perf_clock.h"

#include <windows.h>

uint64_t perf_clock::frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<uint64_t>(f.QuadPart);
}

uint64_t perf_clock::counter()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<uint64_t>(c.QuadPart);
}

void perf_clock::sleep_1ms()
{
    Sleep(1);
}
