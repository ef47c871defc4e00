// The listener's table of challenges: eviction when full, and one answer per
// nonce however many threads present it at once.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/conn_req_nonce.h"

namespace {

std::string issue() {
    char nonce[CONN_REQ_NONCE_LEN + 1];
    EXPECT_EQ(0, gen_conn_req_nonce(nonce));
    EXPECT_EQ(static_cast<size_t>(CONN_REQ_NONCE_LEN), strlen(nonce));
    return nonce;
}

class ConnReqNonceTest : public ::testing::Test {
protected:
    void SetUp() override { clear_conn_req_nonces(); }
};

TEST_F(ConnReqNonceTest, AFullTablePushesOutTheOldestChallenge) {
    std::vector<std::string> nonces;
    for (int i = 0; i <= CONN_REQ_NONCE_SLOTS; ++i) nonces.push_back(issue());
    EXPECT_EQ(-1, take_conn_req_nonce(nonces[0].c_str(), "00000001"));
    for (size_t i = 1; i < nonces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, take_conn_req_nonce(nonces[i].c_str(), "00000001"));
        EXPECT_EQ(-1, take_conn_req_nonce(nonces[i].c_str(), "00000002"));
    }
}

TEST_F(ConnReqNonceTest, APrefixOrExtensionOfANonceIsNotIt) {
    std::string nonce = issue();
    EXPECT_EQ(-1, take_conn_req_nonce(nonce.substr(0, 62).c_str(), "00000001"));
    EXPECT_EQ(-1, take_conn_req_nonce((nonce + "A").c_str(), "00000001"));
    EXPECT_EQ(-1, take_conn_req_nonce("", "00000001"));
    EXPECT_EQ(0, take_conn_req_nonce(nonce.c_str(), "00000001"));
}

// Threads that challenge and answer side by side each get their own answer
// in; threads that replay one answer together let exactly one of them in.
TEST_F(ConnReqNonceTest, ConcurrentClientsAndReplays) {
    const int kThreads = 8;
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&refused] {
            for (int i = 0; i < 300; ++i) {
                char nonce[CONN_REQ_NONCE_LEN + 1];
                if (gen_conn_req_nonce(nonce) != 0 || take_conn_req_nonce(nonce, "00000001") != 0)
                    ++refused;
            }
        });
    }
    for (std::thread &c : clients) c.join();
    EXPECT_EQ(0, refused.load());

    for (int round = 0; round < 50; ++round) {
        std::string nonce = issue();
        std::atomic<bool> go{false};
        std::atomic<int> taken{0};
        std::vector<std::thread> replays;
        for (int t = 0; t < kThreads; ++t) {
            replays.emplace_back([&] {
                while (!go) std::this_thread::yield();
                if (take_conn_req_nonce(nonce.c_str(), "00000001") == 0) ++taken;
            });
        }
        go = true;
        for (std::thread &r : replays) r.join();
        ASSERT_EQ(1, taken.load()) << "round " << round;
    }
}

}  // namespace
