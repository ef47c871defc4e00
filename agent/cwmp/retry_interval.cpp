#include "cwmp/retry_interval.h"

#include <semaphore.h>
#include <stdint.h>
#include <time.h>

#include <atomic>
#include <random>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "device/device_classify.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"

int retry_interval = 0;

namespace {

// Draws so far; part of each seed, so that two draws in the same millisecond
// still differ.
std::atomic<uint32_t> retry_seed_count{0};

}  // namespace

// The jitter has its own generator: the process-wide rand() state stays
// untouched for everyone else.
extern "C" int random_interval(int low, int high) {
    uint32_t count = retry_seed_count.fetch_add(1) + 1;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint32_t ms = static_cast<uint32_t>(now.tv_nsec / 1000000);
    uint32_t sec = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) % 65536);
    uint32_t seed = ((sec + ms) ^ ms) + count;
    std::mt19937 gen(seed);
    uint32_t r = gen() >> 1;  // 0 .. 2147483647
    return low + static_cast<int>(r / 2147483647.0 * (high - low + 1));
}

extern "C" int post_retry(void) {
    set_period_query_mark(1);
    inform_retry++;
    int r = random_interval(3, 8);
    if (inform_retry <= 150)
        retry_interval = r + 10 * (inform_retry / 10);
    else
        retry_interval = r + 150;
    LOG("comm", 3, "generate retry interval=%d\n", retry_interval);
    add_event(event_code(EVENT_M_RETRY_CONNECT), "");
    sem_post(&SEM_INFORM);
    return 0;
}

extern "C" int post_auth_retry(void) {
    retry_interval = 1;
    add_event(event_code(EVENT_M_RETRY_CONNECT), "");
    sem_post(&SEM_INFORM);
    return 0;
}
