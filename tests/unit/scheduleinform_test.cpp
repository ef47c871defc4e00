/*
 * Drives the ScheduleInform handler with request texts and checks both the answer and what follows
 * it: a queued "M ScheduleInform" event and a post on SEM_INFORM. Refused requests must give fault
 * 9003 and neither of the two. For accepted ones the delay runs in a thread of its own, so the
 * tests wait on the semaphore before they read the event list. One test calls the argument reader
 * directly, and another runs the thread body itself to interrupt its sleep with signals.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "rpc/scheduleinform.h"
#include "rpc_test_support.h"
#include "session_test_support.h"

namespace {

using rpctest::doc;

// Waits for the doorbell; false after the time-out.
bool rung_within(int ms) { return testsupport::sem_wait_ms(&SEM_INFORM, ms); }

// The nanosecond part may be negative and the sum is still right: from 1.9 s to 2.1 s it is 1 +
// (-0.8) = 0.2. The monotonic clock keeps changes of the wall time out of the limits.
double seconds_since(const struct timespec &t0) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec - t0.tv_sec) + (t.tv_nsec - t0.tv_nsec) / 1e9;
}

std::string request(const std::string &body) { return "<cwmp:ScheduleInform>" + body + "</cwmp:ScheduleInform>"; }

class ScheduleInform : public ::testing::Test {
protected:
    void SetUp() override { sessiontest::setup(); }
    void TearDown() override { rpctest::clear_documents(); }
    std::string run(const std::string &method_xml, int expect = 0) {
        return rpctest::run_method(process_schedule_inform, method_xml, expect);
    }
};

TEST_F(ScheduleInform, BadArgumentsAreFault9003) {
    const char *bodies[] = {
        "<DelaySeconds>+5</DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds>-5</DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds> 5</DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds>5s</DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds></DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds/><CommandKey>k</CommandKey>",
        // Beyond 32 bits: refused before anything is answered.
        "<DelaySeconds>4294967296</DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds>99999999999999999999</DelaySeconds><CommandKey>k</CommandKey>",
        "<DelaySeconds>5</DelaySeconds>",
        "<CommandKey>k</CommandKey>",
        "<Other>1</Other>",
        "",
    };
    for (const char *b : bodies) {
        const std::string xml = run(request(b));
        doc d(xml);
        EXPECT_EQ("9003", d.fault_code()) << b;
        EXPECT_EQ("Invalid arguments", d.text_of("FaultString")) << b;
        EXPECT_EQ(nullptr, d.find("cwmp:ScheduleInformResponse")) << b;
    }
    EXPECT_CWMP_VALID(run(request("<DelaySeconds>5s</DelaySeconds><CommandKey>k</CommandKey>")));
    EXPECT_FALSE(rung_within(200));
    EXPECT_TRUE(evtest::events().empty());
}

TEST_F(ScheduleInform, ArgumentsAreReadInAnyOrderAndCut) {
    struct row {
        const char *body;
        uint32_t delay;
        std::string key;
    };
    const std::string k40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // 0012 is read as decimal 12, where octal would give 10; the 40-character key keeps its first
    // 32, up to the letter v.
    const row rows[] = {
        {"<DelaySeconds>7</DelaySeconds><CommandKey>a</CommandKey>", 7, "a"},
        {"<CommandKey>b</CommandKey><Junk/><DelaySeconds>4294967295</DelaySeconds>", 4294967295u, "b"},
        {"<DelaySeconds>0012</DelaySeconds><CommandKey/>", 12, ""},
        {"<DelaySeconds>1</DelaySeconds><CommandKey>" "0123456789abcdefghijklmnopqrstuvwxyzABCD" "</CommandKey>", 1,
         k40.substr(0, 32)},
    };
    for (const row &r : rows) {
        mxml_node_t *m = rpctest::load_request(request(r.body));
        ASSERT_NE(nullptr, m);
        // Holds no defined content yet, so get_argument_val has to write both fields, the key even
        // when its element is empty.
        schedule_inform_args args;
        ASSERT_EQ(0, get_argument_val(m, &args)) << r.body;
        EXPECT_EQ(r.delay, args.delay_seconds) << r.body;
        EXPECT_EQ(r.key, args.command_key) << r.body;
    }
}

TEST_F(ScheduleInform, ZeroDelayQueuesTheEventAtOnceWithTheCutKey) {
    const std::string k40(40, 'z');
    const std::string xml = run(request("<DelaySeconds>0</DelaySeconds><CommandKey>" + k40 + "</CommandKey>"));
    doc d(xml);
    EXPECT_NE(nullptr, d.find("cwmp:ScheduleInformResponse"));
    EXPECT_CWMP_VALID(xml);
    ASSERT_TRUE(rung_within(2000));
    EXPECT_EQ((std::vector<std::string>{"M ScheduleInform|" + k40.substr(0, 32) + "|0"}), evtest::events());
}

TEST_F(ScheduleInform, EachRequestHasItsOwnThread) {
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    run(request("<DelaySeconds>1</DelaySeconds><CommandKey>first</CommandKey>"));
    run(request("<DelaySeconds>0</DelaySeconds><CommandKey>second</CommandKey>"));
    ASSERT_TRUE(rung_within(2000));
    // The first request still has its 1 s delay to run, so a ring this early comes from the
    // second. Handled one after the other, the two would ring after 1 s at the earliest.
    EXPECT_LT(seconds_since(t0), 0.9);
    EXPECT_EQ((std::vector<std::string>{"M ScheduleInform|second|0"}), evtest::events());
    evtest::mark_events_sent();
    ASSERT_TRUE(rung_within(3000));
    EXPECT_GE(seconds_since(t0), 1.0);
    // One node per code: the sent one waits again, with its old key.
    EXPECT_EQ((std::vector<std::string>{"M ScheduleInform|second|0"}), evtest::events());
}

void on_signal(int) {}

void *delay_body(void *arg) { return func_delay_seconds(arg); }

TEST_F(ScheduleInform, DelayKeepsWaitingAfterASignal) {
    testsupport::SavedSignal usr2(SIGUSR2);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // A handler must be installed, even an empty one: the default action of SIGUSR2 ends the
    // process, and an ignored signal would not interrupt the sleep.
    sa.sa_handler = on_signal;  // no SA_RESTART: the sleep is interrupted
    ASSERT_EQ(0, sigaction(SIGUSR2, &sa, nullptr));

    auto *args = static_cast<schedule_inform_args *>(calloc(1, sizeof(schedule_inform_args)));
    args->delay_seconds = 2;
    strcpy(args->command_key, "sig");
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pthread_t t;
    ASSERT_EQ(0, pthread_create(&t, nullptr, delay_body, args));
    // Gives the thread time to enter its sleep. The signals then arrive at about 0.3, 0.4 and 0.5
    // s, and the wait below ends near 1.1 s, well short of the 2 s delay.
    usleep(300 * 1000);
    for (int i = 0; i < 3; ++i) {
        pthread_kill(t, SIGUSR2);
        usleep(100 * 1000);
    }
    EXPECT_FALSE(rung_within(500));
    EXPECT_TRUE(evtest::events().empty());
    // Once joined, the thread has rung and queued all it will, so the exact count needs no further
    // wait.
    pthread_join(t, nullptr);
    EXPECT_GE(seconds_since(t0), 2.0);
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
    EXPECT_EQ((std::vector<std::string>{"M ScheduleInform|sig|0"}), evtest::events());
}

}  // namespace
