/*
 * Checks that lock_msgserver_tr069_mutex waits while another thread holds
 * msgserver_tr069_mutex_lock, and gets through after its release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/sync_and_mutex.h"

namespace {

TEST(SyncMutex, ExternalBracketWaitsForTheHolder) {
    ASSERT_EQ(init_sync_mutex_locks(), 0);
    std::atomic<bool> entered{false};
    pthread_mutex_lock(&msgserver_tr069_mutex_lock);  // as the session does while it builds an Inform
    std::thread lib([&] {
        lock_msgserver_tr069_mutex();
        entered = true;
        unlock_msgserver_tr069_mutex();
    });
    // Gives the thread time to reach the lock; without a wait there, entered would normally be
    // true by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered);
    pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
    lib.join();
    EXPECT_TRUE(entered);
}

}  // namespace
