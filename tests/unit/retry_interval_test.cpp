// The wait before the next session after a failure: its range for every
// failure count, the 401 shortcut, and the queued retry event.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>

#include <string>

#include "cwmp/event.h"
#include "cwmp/retry_interval.h"
#include "cwmp/session_sems.h"
#include "device/device_classify.h"
#include "runtime/global_res.h"

namespace {

// The list is a ring whose head carries no event, so the walk starts at head.next and stops on
// coming back to the head; an empty ring gives 0.
int retry_events(void) {
    int n = 0;
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *e = event_list_head.next; e != &event_list_head; e = e->next)
        if (strcmp(e->event_code, "M RETRY CONNECT") == 0) n++;
    pthread_mutex_unlock(&event_list_lock);
    return n;
}

// Counts by taking the posts, so the semaphore is at 0 afterwards and a second call gives 0 unless
// something rang in between.
int inform_posts(void) {
    int n = 0;
    while (sem_trywait(&SEM_INFORM) == 0) n++;
    return n;
}

class RetryInterval : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, init_event_list());
        ASSERT_EQ(0, sem_init(&SEM_INFORM, 0, 0));
        inform_retry = 0;
    }
};

TEST_F(RetryInterval, RandomDrawStaysInItsWindow) {
    for (int i = 0; i < 2000; i++) {
        int r = random_interval(3, 8);
        ASSERT_GE(r, 3);
        ASSERT_LE(r, 9);  // 9 only on the generator's top value
    }
    EXPECT_EQ(5, random_interval(5, 5));
}

TEST_F(RetryInterval, GrowsTenSecondsPerTenFailuresUpTo150) {
    const struct {
        int failures;  // inform_retry after the failure
        int low, high;
    } rows[] = {
        {1, 3, 8},     {9, 3, 8},     {10, 13, 18},  {19, 13, 18},  {20, 23, 28},
        {99, 93, 98},  {140, 143, 148}, {149, 143, 148}, {150, 153, 158}, {151, 153, 158},
        {1000, 153, 158},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.failures);
        for (int draw = 0; draw < 50; draw++) {
            // Seeded one below the row because post_retry counts the failure before it picks the
            // wait: the row for 10 starts at 9, becomes 10, and draws from 13 to 18 instead of 3
            // to 8.
            inform_retry = row.failures - 1;
            EXPECT_EQ(0, post_retry());
            EXPECT_EQ(row.failures, inform_retry);
            ASSERT_GE(retry_interval, row.low);
            ASSERT_LE(retry_interval, row.high + 1);
        }
    }
    EXPECT_EQ(1, period_query_mark);
    // One event per code however many failures; one doorbell per failure.
    EXPECT_EQ(1, retry_events());
    // Eleven rows of 50 draws make 550 posts, which pile up because nothing takes them inside the
    // loops.
    EXPECT_EQ(11 * 50, inform_posts());
}

TEST_F(RetryInterval, ChallengeRetriesAtOnceWithoutCountingAFailure) {
    // 9 sits just below a step: had the challenge been counted, the later post_retry would leave
    // 11 rather than 10.
    inform_retry = 9;
    period_query_mark = 0;
    EXPECT_EQ(0, post_auth_retry());
    EXPECT_EQ(1, retry_interval);
    EXPECT_EQ(9, inform_retry);
    EXPECT_EQ(0, period_query_mark);
    EXPECT_EQ(1, retry_events());
    EXPECT_EQ(1, inform_posts());
    post_retry();
    EXPECT_EQ(10, inform_retry);
    EXPECT_GE(retry_interval, 13);
    EXPECT_LE(retry_interval, 19);
}

}  // namespace
