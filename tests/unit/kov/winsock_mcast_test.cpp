// The Winsock layer under Wine: refused card addresses, a socket on the
// loopback card, the counter clock.
#include <gtest/gtest.h>

#include <cstring>

#include "perf_clock.h"
#include "send_loop.h"
#include "winsock_mcast.h"

namespace {

TEST(McastSocket, CardWithoutAddressGives16BeforeAnySocket)
{
    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(16, mcast_socket_open(&s, "0.0.0.0"));
    EXPECT_EQ(16, mcast_socket_open(&s, ""));
    EXPECT_EQ(INVALID_SOCKET, s);
}

TEST(McastSocket, AddressOfNoCardGives10)
{
    multicast_group.s_addr = inet_addr("224.0.0.119");
    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(10, mcast_socket_open(&s, "198.51.100.77"));
    EXPECT_EQ(INVALID_SOCKET, s);
}

TEST(PerfClock, PauseLastsAtLeastItsLength)
{
    perf_clock clock;
    ASSERT_GT(clock.frequency(), 0u);
    for (uint32_t ms : {5u, 120u}) {
        uint64_t start = clock.counter();
        wait_interval_ms(clock, ms);
        uint64_t elapsed = (clock.counter() - start) * 1000 / clock.frequency();
        EXPECT_GE(elapsed, ms);
        EXPECT_LT(elapsed, ms + 200);
    }
}

}  // namespace
