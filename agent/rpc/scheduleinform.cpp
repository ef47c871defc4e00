/*
 * Parses a ScheduleInform request, builds the answer and leaves the waiting to a detached thread,
 * so the session is not held up by the delay. The arguments pass from a stack structure in
 * process_schedule_inform to a heap copy that belongs to the thread. When the delay is over the
 * thread queues the event first and then posts SEM_INFORM, so whoever wakes on it finds the event
 * in place.
 */
#include "rpc/scheduleinform.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "runtime/detached_thread.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const size_t kArgumentMax = 32;  // characters of DelaySeconds and CommandKey looked at
const int64_t kNanos = 1000000000;

// The monotonic clock keeps a change of the wall clock from stretching or cutting a running delay.
int64_t monotonic_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanos + ts.tv_nsec;
}

// Decimal digits only, at most the first 32 characters, within 32 bits.
bool parse_delay(const char *text, uint32_t *out) {
    size_t len = strnlen(text, kArgumentMax);
    if (len == 0) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after every digit, so value stays below 2^36 and cannot wrap: "4294967295"
        // passes, "4294967296" is refused at its last digit.
        if (value > UINT32_MAX) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// Sleeps the whole delay; a signal only interrupts one step. false when the
// system refuses the wait.
bool wait_seconds(uint32_t seconds) {
    // The longest delay, 4294967295 s, is about 4.3e18 ns and fits a signed 64-bit count, which
    // ends near 9.2e18.
    const int64_t deadline = monotonic_ns() + static_cast<int64_t>(seconds) * kNanos;
    for (;;) {
        // Worked out anew from the fixed deadline in each round, so interrupted or late sleeps do
        // not add up. A delay of 100000 s takes one step of 86400 s and then one of about 13600 s.
        int64_t left = deadline - monotonic_ns();
        if (left <= 0) return true;
        // One day at most per step keeps tv_sec within a 32-bit time_t.
        const int64_t step = left < 86400 * kNanos ? left : 86400 * kNanos;
        struct timespec ts;
        ts.tv_sec = static_cast<time_t>(step / kNanos);
        ts.tv_nsec = static_cast<long>(step % kNanos);
        if (nanosleep(&ts, nullptr) != 0 && errno != EINTR) return false;
    }
}

}  // namespace

extern "C" int get_argument_val(mxml_node_t *method, schedule_inform_args *args) {
    memset(args, 0, sizeof *args);
    mxml_node_t *child = mxmlGetFirstChild(method);
    if (child == nullptr) {
        LOG(kMod, 1, "empty method body\n");
        return -1;
    }
    bool have_delay = false, have_key = false;
    // Stops once both arguments are found, in either order; later children are not looked at.
    for (; child != nullptr && !(have_delay && have_key); child = mxmlGetNextSibling(child)) {
        // Whitespace between the elements shows up as nodes of its own.
        if (mxmlGetType(child) != MXML_ELEMENT) continue;
        const char *name = mxmlGetElement(child);
        const char *text = mxmlGetOpaque(child);
        if (strcmp(name, "DelaySeconds") == 0) {
            if (text == nullptr || text[0] == '\0') {
                LOG(kMod, 1, "argument DelaySeconds is empty\n");
                return -1;
            }
            if (!parse_delay(text, &args->delay_seconds)) {
                LOG(kMod, 1, "ScheduleInform request argument is invalid!\n");
                return -1;
            }
            have_delay = true;
        } else if (strcmp(name, "CommandKey") == 0) {
            // An element without text still counts as present and gives an empty key. The limit of
            // 33 bytes, terminator included, is below the 36 of the field.
            strcpy_s(args->command_key, text != nullptr ? text : "", kArgumentMax + 1);
            have_key = true;
        }
    }
    if (!have_delay || !have_key) {
        LOG(kMod, 1, "Only have one argument or none in ACS request\n");
        return -1;
    }
    return 0;
}

extern "C" int gen_scheduleinform_resp(void) {
    return gen_soap_frame("ScheduleInformResponse") != nullptr ? 0 : -1;
}

extern "C" void *func_delay_seconds(void *arg) {
    auto *args = static_cast<schedule_inform_args *>(arg);
    if (!wait_seconds(args->delay_seconds)) {
        LOG(kMod, 1, "time wait fail!\n");
    } else if (add_event(event_code(EVENT_M_SCHEDULE_INFORM), args->command_key) != 0) {
        LOG(kMod, 1, "Add M ScheduleInform node in event list failed\n");
    } else {
        sem_post(&SEM_INFORM);
    }
    // The thread owns args and frees it whether or not the event was queued.
    free(args);
    return nullptr;
}

extern "C" int process_delay_time(const schedule_inform_args *args) {
    // The caller's structure is on its stack and is gone before the delay ends, so the thread
    // needs a copy.
    auto *copy = static_cast<schedule_inform_args *>(malloc(sizeof *args));
    if (copy == nullptr) {
        LOG(kMod, 1, "Unable allocate memory for schedule inform\n");
        return -1;
    }
    *copy = *args;
    static const detached_texts texts = {"pthread_attr_init failed .\n", "pthread_attr_setdetachstate Failed.\n",
                                         "pthread_create(schedule inform) failed, show cause: ? %s.\n"};
    const int step = START_DETACHED(kMod, 1, &texts, func_delay_seconds, copy, nullptr);
    if (step == DETACHED_STARTED) return 0;
    // No thread took the copy over, so it is still owned here.
    free(copy);
    // The request itself was taken; only a thread that could not be set up is refused.
    return step == DETACHED_CREATE_FAILED ? 0 : -1;
}

extern "C" int process_schedule_inform(mxml_node_t *method) {
    schedule_inform_args args;
    if (get_argument_val(method, &args) != 0) {
        LOG(kMod, 1, "parse schedule inform argument fail!\n");
        return gen_soap_fault_frame(xmlroot, "ScheduleInform", 9003) != nullptr ? 0 : -1;
    }
    if (gen_scheduleinform_resp() != 0) {
        LOG(kMod, 1, "Generate Schedule inform respose fail!\n");
        return 0;
    }
    return process_delay_time(&args);
}
