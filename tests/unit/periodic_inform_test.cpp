/*
 * Tests the timer that queues "2 PERIODIC" and posts SEM_INFORM. The fixture resets the event
 * engine and replaces the clock with one the tests set, so the grid arithmetic does not depend on
 * real time. Interval, enable flag and grid start are globals: init_iv fills them from the stored
 * configuration, init_first_time derives the next due time from them, and periodic_inform_pass
 * acts on the enable flag and the wake-up flag. Signal and thread behaviour are tested last,
 * against real time.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/periodic_inform.h"
#include "event_test_support.h"
#include "runtime/agent_conf.h"

namespace {

using evtest::events;
using Strings = std::vector<std::string>;

// The time fixed_clock reports. It moves only when a test assigns it, so it must be set before a
// due time is computed.
int64_t g_now;
int64_t fixed_clock(void) { return g_now; }

// The start time is written under its mutex, so a reader that holds the mutex cannot see it change
// midway.
void set_grid_start(int64_t t) {
    pthread_mutex_lock(&g_period_time_lock);
    g_period_time = t;
    pthread_mutex_unlock(&g_period_time_lock);
}

class PeriodicInform : public ::testing::Test {
protected:
    void SetUp() override {
        evtest::reset_engine();
        periodic_clock = fixed_clock;
        // A flag left at 1 would make the next pass ring without queueing its event.
        periodic_wakeup_flag = 0;
        set_g_period_enable(1);
        set_g_period_iv(60);
        set_grid_start(1000);
    }
};

struct GridCase {
    const char *name;
    int64_t start;
    int64_t now;
    int interval;
    int64_t first;
};

// Due times are the start plus or minus whole intervals. With a past start the next point must lie
// after now: 18010 seconds at 3600 make 5 full steps, so the sixth is due. A start 100 seconds
// ahead at 60 leaves 40, so the point is now + 40. If the start is now, or a whole number of
// intervals ahead, the result is now itself.
TEST_F(PeriodicInform, FirstTimeLiesOnTheGrid) {
    const int64_t now = 1700000000;
    const GridCase cases[] = {
        {"unset, past", 1000, 1000 + 5 * 3600 + 10, 3600, 1000 + 6 * 3600},
        {"past, on a grid point", now - 120, now, 60, now + 60},
        {"now", now, now, 60, now},
        {"future, 100 s, interval 60", now + 100, now, 60, now + 40},
        {"future, 120 s, interval 60", now + 120, now, 60, now},
        {"interval 0 means 10", 1000, 1000 + 25, 0, 1000 + 30},
        // Beyond the int range: 32-bit arithmetic would wrap here.
        {"largest interval", 1000, 2000000000, INT_MAX, int64_t{1000} + INT_MAX},
        {"clock past 2038", 1000, 3000000000, 3600, 3000003400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_grid_start(c.start);
        set_g_period_iv(c.interval);
        g_now = c.now;
        // The results go up to 3000003400, which fits an unsigned 32-bit value but not a signed
        // one.
        EXPECT_EQ(static_cast<unsigned>(c.first), init_first_time());
    }
}

// The setter accepts every value here, and the getter returns a usable one: 0 reads as 10.
// Negative numbers are above INT_MAX when seen as unsigned, so they read as INT_MAX.
TEST_F(PeriodicInform, IntervalSettersClampAndDefault) {
    const struct {
        int stored;
        unsigned read;
    } cases[] = {{0, 10}, {1, 1}, {3600, 3600}, {INT_MAX, INT_MAX}, {-1, INT_MAX}, {INT_MIN, INT_MAX}};
    for (const auto &c : cases) {
        EXPECT_EQ(0, set_g_period_iv(c.stored));
        EXPECT_EQ(c.read, get_g_period_iv()) << c.stored;
    }
    // The enable flag is stored as given; it is the pass that treats anything but 1 as off.
    EXPECT_EQ(0, set_g_period_enable(2));
    EXPECT_EQ(2, get_g_period_enable());
}

struct SettingsCase {
    const char *name;
    uint32_t interval;
    const char *time;
    int result;
    unsigned read_interval;
    unsigned grid_start;
};

// An unset or unknown time leaves the grid start alone, and 1704067200 is the given date read as
// UTC. In the last row init_iv fails on the time, yet interval and enable flag have already been
// taken over.
TEST_F(PeriodicInform, StartUpSettingsComeFromTheSnapshot) {
    const SettingsCase cases[] = {
        {"unset time", 300, "", 0, 300, 1000},
        {"unknown time", 300, "0001-01-01T00:00:00Z", 0, 300, 1000},
        {"set time", 0, "2024-01-01T00:00:00", 0, 10, 1704067200u},
        {"interval beyond int", 4294967295u, "", 0, INT_MAX, 1000},
        {"time does not parse", 300, "yesterday", -1, 300, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for every row, or the date set by one row would look like the result of the
        // next.
        set_grid_start(1000);
        agent_conf conf;
        memset(&conf, 0, sizeof conf);
        conf.periodic_inform_enable = 1;
        conf.periodic_inform_interval = c.interval;
        strcpy(conf.periodic_inform_time, c.time);
        strcpy(conf.command_key, "reboot-key");
        conf.flag_reboot = 1;
        conf.retry_times = 3;
        ASSERT_EQ(0, set_agent_conf(&conf));
        EXPECT_EQ(c.result, init_iv());
        EXPECT_EQ(c.read_interval, get_g_period_iv());
        EXPECT_EQ(1, get_g_period_enable());
        EXPECT_EQ(c.grid_start, get_g_period_time());
        // After a failure the remaining settings are not checked, so nothing may be concluded
        // about them.
        if (c.result == 0) {
            EXPECT_STREQ("reboot-key", reboot_cmd_key);
            EXPECT_EQ(1, flag_reboot);
            EXPECT_EQ(3, max_try_time);
        }
    }
}

struct PassCase {
    const char *name;
    int enable;
    const char *queued;  // event already in the list, or null
    int queued_sent;
    int wakeup;
    bool periodic_queued;
    int posts;
};

// A boot or bootstrap event in the list, sent or not, keeps "2 PERIODIC" out, but the semaphore is
// still posted. A wake-up has the same effect on an empty list. With any enable value other than 1
// the pass returns 0 and neither queues nor posts.
TEST_F(PeriodicInform, OnePassQueuesAndRings) {
    const PassCase cases[] = {
        {"enabled, empty list", 1, nullptr, 0, 0, true, 1},
        {"boot waiting", 1, "1 BOOT", 0, 0, false, 1},
        {"boot sent", 1, "1 BOOT", 1, 0, false, 1},
        {"bootstrap sent", 1, "0 BOOTSTRAP", 1, 0, false, 1},
        {"other event waiting", 1, "6 CONNECTION REQUEST", 0, 0, true, 1},
        {"woken by SIGUSR1", 1, nullptr, 0, 1, false, 1},
        {"disabled", 0, nullptr, 0, 0, false, 0},
        {"enable flag other than 1", 2, nullptr, 0, 0, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        evtest::reset_engine();
        set_g_period_enable(c.enable);
        Strings want;
        if (c.queued != nullptr) {
            ASSERT_EQ(0, add_event(c.queued, ""));
            if (c.queued_sent) evtest::mark_events_sent();
            // The expected text ends in the sent flag, as in "1 BOOT||1". It goes in before the
            // periodic entry because new events are listed last.
            want.push_back(std::string(c.queued) + "||" + std::to_string(c.queued_sent));
        }
        periodic_wakeup_flag = c.wakeup;
        EXPECT_EQ(c.enable == 1 ? 1 : 0, periodic_inform_pass());
        if (c.periodic_queued) want.push_back("2 PERIODIC||0");
        EXPECT_EQ(want, events());
        EXPECT_EQ(c.posts, testsupport::sem_count(&SEM_INFORM));
    }
}

TEST_F(PeriodicInform, SigusrEndsAWaitEarly) {
    testsupport::SavedSignal usr1(SIGUSR1);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // The flags stay zero, so SA_RESTART is off and an interrupted call is not resumed by the
    // system.
    sa.sa_handler = periodic_wakeup_handler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, nullptr));

    periodic_wakeup_flag = 1;  // a stale wake-up does not cut the next wait
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    std::thread waiter([&] {
        set_timer(30);
        waited = std::chrono::steady_clock::now() - start;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The signal goes to the process, so its handler may run on either thread; the wait cannot
    // count on being interrupted itself.
    kill(getpid(), SIGUSR1);
    waiter.join();
    // The lower bound shows that the stale flag did not end the wait, and the upper one that the
    // signal did, well before 30 seconds.
    EXPECT_GE(waited, std::chrono::milliseconds(1200));
    EXPECT_LT(waited, std::chrono::seconds(4));

    // The pass after a wake-up rings without queueing "2 PERIODIC".
    EXPECT_EQ(1, periodic_inform_pass());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
}

// The timer thread runs for ever, so it runs in a child process that takes
// it along when it ends; the child's status says what it saw.
TEST_F(PeriodicInform, TimerThreadQueuesPeriodicAtTheFirstGridPoint) {
    // Exit codes of the child, one for each way it can end, so a failure names its step.
    enum { kSeen = 0, kNoThread = 10, kNoPost = 11, kOtherEvents = 12 };
    const int status = testsupport::run_in_child(
        [](void *) {
            // The thread needs a clock that moves, so the fixed one is replaced in the child.
            periodic_clock = [] { return static_cast<int64_t>(time(nullptr)); };
            set_grid_start(time(nullptr));  // first point: now
            set_g_period_iv(3600);
            if (init_timer() != 0) _exit(kNoThread);
            struct timespec deadline;
            // sem_timedwait takes an absolute real-time deadline, not a duration.
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_sec += 5;
            if (sem_timedwait(&SEM_INFORM, &deadline) != 0) _exit(kNoPost);
            // _exit ends the child without running the exit handlers it inherited from the test
            // program.
            _exit(events() == Strings{"2 PERIODIC||0"} ? kSeen : kOtherEvents);
        },
        nullptr);
    EXPECT_EQ(kSeen, status);
}

}  // namespace
