// The timer list, driven tick by tick without the thread's one-second sleep.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "runtime/TimerList.h"

namespace {

struct Fired {
    char which;
    std::string data;  // the first bytes of the timer's data, up to a NUL
    bool data_zero;
};
std::vector<Fired> fired;

void record(char which, void *data) {
    const unsigned char *d = static_cast<const unsigned char *>(data);
    bool zero = true;
    for (int i = 0; i < TIMER_DATA_SIZE; i++) zero = zero && d[i] == 0;
    fired.push_back({which, std::string(static_cast<const char *>(data)), zero});
}
int cb_f(void *data) {
    record('f', data);
    return 0;
}
int cb_g(void *data) {
    record('g', data);
    return 0;
}
// Queues timer 9 from inside a callback, as the local interface may.
int cb_chain(void *data) {
    record('c', data);
    timerAdd(9, 1, cb_g, nullptr);
    return 0;
}

struct Data {
    unsigned char bytes[TIMER_DATA_SIZE];
    explicit Data(const char *text) {
        memset(bytes, 0, sizeof bytes);
        strncpy(reinterpret_cast<char *>(bytes), text, sizeof bytes - 1);
    }
};

// Ticks until the expected count of callbacks has fired or n ticks passed;
// returns the number of ticks taken.
int tick_until(size_t count, int n) {
    for (int i = 1; i <= n; i++) {
        timer_tick();
        if (fired.size() >= count) return i;
    }
    return -1;
}

class TimerList : public ::testing::Test {
protected:
    void SetUp() override { fired.clear(); }
    void TearDown() override {
        for (int i = 0; i < 20; i++) timer_tick();  // leave nothing running
        fired.clear();
    }
};

TEST_F(TimerList, OneShotAfterItsInterval) {
    Data d("payload");
    ASSERT_EQ(0, timerAdd(7, 3, cb_f, d.bytes));
    memset(d.bytes, 'x', sizeof d.bytes);  // the timer keeps its own copy
    // Merged at the first tick, expires at the third tick after that.
    EXPECT_EQ(4, tick_until(1, 10));
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ('f', fired[0].which);
    EXPECT_EQ("payload", fired[0].data);
    for (int i = 0; i < 10; i++) timer_tick();
    EXPECT_EQ(1u, fired.size());
}

TEST_F(TimerList, SmallIntervalsFireAtTheFirstTickAfterTheMerge) {
    for (unsigned int interval : {0u, 1u}) {
        fired.clear();
        ASSERT_EQ(0, timerAdd(11, interval, cb_f, nullptr));
        EXPECT_EQ(2, tick_until(1, 5)) << interval;
        EXPECT_TRUE(fired[0].data_zero);  // no data given: 64 zero bytes
    }
}

TEST_F(TimerList, SecondAddBeforeTheMergeReplacesTheFirst) {
    Data a("A"), b("B");
    timerAdd(7, 3, cb_f, a.bytes);
    timerAdd(7, 5, cb_g, b.bytes);
    EXPECT_EQ(6, tick_until(1, 10));
    for (int i = 0; i < 5; i++) timer_tick();
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ('g', fired[0].which);
    EXPECT_EQ("B", fired[0].data);
}

TEST_F(TimerList, AddingARunningIdRestartsItWithItsOldData) {
    Data a("A"), b("B");
    timerAdd(7, 10, cb_f, a.bytes);
    for (int i = 0; i < 5; i++) timer_tick();  // merged, then four ticks
    timerAdd(7, 2, cb_g, b.bytes);
    // The sixth tick counts 5 and merges the restart; two ticks later it fires.
    EXPECT_EQ(3, tick_until(1, 10));
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ('g', fired[0].which);
    EXPECT_EQ("A", fired[0].data);
}

TEST_F(TimerList, DeleteRemovesOnlyThatTimerAtTheNextTick) {
    timerAdd(7, 2, cb_f, nullptr);
    timerAdd(8, 2, cb_g, nullptr);
    timer_tick();  // both merged
    timer_tick();
    ASSERT_EQ(0, timerDelete(7));
    ASSERT_EQ(0, timerDelete(7));  // queued once
    timer_tick();  // 7 goes before the scan, 8 expires in the same tick
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ('g', fired[0].which);
    for (int i = 0; i < 5; i++) timer_tick();
    EXPECT_EQ(1u, fired.size());
}

TEST_F(TimerList, DeleteQueuedWithAnAddOfTheSameIdDoesNotCancelIt) {
    timerAdd(7, 1, cb_f, nullptr);
    timerDelete(7);
    EXPECT_EQ(2, tick_until(1, 5));
}

TEST_F(TimerList, CallbackMayQueueATimer) {
    timerAdd(5, 1, cb_chain, nullptr);
    EXPECT_EQ(2, tick_until(1, 5));  // the chained timer merges in that tick
    EXPECT_EQ(1, tick_until(2, 5));
    EXPECT_EQ('g', fired[1].which);
}

}  // namespace
