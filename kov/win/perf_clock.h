// The high-resolution performance counter as the pause's clock.
#pragma once

#include "send_loop.h"

class perf_clock : public kov_clock {
public:
    uint64_t frequency() override;
    uint64_t counter() override;
    void sleep_1ms() override;
};
