// The Winsock layer under Wine: refused card addresses, a socket on the
// loopback card, the counter clock.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "perf_clock.h"
#include "send_loop.h"
#include "sender_state.h"
#include "winsock_mcast.h"

namespace {

TEST(McastSocket, CardWithoutAddressGives16BeforeAnySocket)
{
    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(16, mcast_socket_open(&s, "0.0.0.0"));
    EXPECT_EQ(16, mcast_socket_open(&s, ""));
    EXPECT_EQ(INVALID_SOCKET, s);
}

// The card address is from a range reserved for documentation, so no local card should hold it.
// The caller's socket must stay INVALID_SOCKET after the failure.
TEST(McastSocket, AddressOfNoCardGives10)
{
    multicast_group.s_addr = inet_addr("224.0.0.119");
    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(10, mcast_socket_open(&s, "198.51.100.77"));
    EXPECT_EQ(INVALID_SOCKET, s);
}

// Multiplying before dividing keeps the part below a second; the result is cut down to whole
// milliseconds.
uint64_t elapsed_ms(perf_clock &clock, uint64_t start)
{
    return (clock.counter() - start) * 1000 / clock.frequency();
}

TEST(PerfClock, PauseLastsAtLeastItsLength)
{
    perf_clock clock;
    ASSERT_GT(clock.frequency(), 0u);
    send_flag = 1;
    // One length spins and the other sleeps, as the switch is at 100 ms. The upper limit leaves
    // 200 ms for scheduling.
    for (uint32_t ms : {5u, 120u}) {
        uint64_t start = clock.counter();
        wait_interval_ms(clock, ms);
        uint64_t elapsed = elapsed_ms(clock, start);
        EXPECT_GE(elapsed, ms);
        EXPECT_LT(elapsed, ms + 200);
    }
    send_flag = 0;
}

// Stop comes from the window's thread while the sending one pauses.
TEST(PerfClock, StopFromAnotherThreadEndsTheLongestPause)
{
    perf_clock clock;
    send_flag = 1;
    uint64_t start = clock.counter();
    std::thread stopper([] {
        Sleep(50);
        send_flag = 0;
    });
    wait_interval_ms(clock, KOV_INTERVAL_MAX_MS);
    uint64_t elapsed = elapsed_ms(clock, start);
    stopper.join();
    // The lower limit leaves room for a Sleep that wakes a little early; the upper one shows that
    // the flag ended the wait.
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 150u);
}

}  // namespace
