// The listener's nonces: checked without a table, so no number of new
// challenges cancels an old one; forged or altered ones refused; expiry at
// the agent's own lifetime; one answer per nonce however many threads
// present it at once.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/conn_req_nonce.h"
#include "test_support.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string issue() {
    char nonce[CONN_REQ_NONCE_LEN + 1];
    EXPECT_EQ(0, gen_conn_req_nonce(nonce));
    EXPECT_EQ(static_cast<size_t>(CONN_REQ_NONCE_LEN), strlen(nonce));
    EXPECT_EQ(strlen(nonce), strspn(nonce, kAlphabet)) << nonce;
    return nonce;
}

int take(const std::string &nonce, const char *nc = "00000001") {
    return take_conn_req_nonce(nonce.c_str(), nc);
}

// The module's clock, driven by the test.
std::atomic<int64_t> fake_now{0};
int64_t fake_clock() { return fake_now.load(); }

class ConnReqNonceTest : public ::testing::Test {
protected:
    void SetUp() override { clear_conn_req_nonces(); }
    void TearDown() override { clear_conn_req_nonces(); }

    void drive_clock(int64_t start) {
        fake_now = start;
        conn_req_nonce_clock_ms = fake_clock;
    }

    testsupport::Saved<int64_t (*)(void)> clock_{conn_req_nonce_clock_ms};
};

TEST_F(ConnReqNonceTest, AFloodOfChallengesCancelsNone) {
    std::string first = issue();
    std::vector<std::string> flood;
    for (int i = 0; i < 20000; ++i) flood.push_back(issue());
    EXPECT_EQ(0, take(first));
    EXPECT_EQ(-1, take(first));
    EXPECT_EQ(0, take(flood[flood.size() / 2]));
}

// A nonce is only good as this process made it: any digit changed (the time,
// the random part or the MAC), a character from outside the alphabet, cut or
// lengthened.
TEST_F(ConnReqNonceTest, AnAlteredNonceIsRefused) {
    std::string nonce = issue();
    for (size_t i = 0; i < nonce.size(); ++i) {
        std::string altered = nonce;
        altered[i] = altered[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(-1, take(altered)) << "digit " << i;
    }
    for (char outside : {'-', '_', '=', ' ', '\x80'}) {
        std::string altered = nonce;
        altered[40] = outside;
        EXPECT_EQ(-1, take(altered)) << outside;
    }
    EXPECT_EQ(-1, take(nonce.substr(0, 62)));
    EXPECT_EQ(-1, take(nonce + "A"));
    EXPECT_EQ(-1, take(""));
    EXPECT_EQ(-1, take(std::string(CONN_REQ_NONCE_LEN, 'A')));
    // The original still works: nothing above spent it.
    EXPECT_EQ(0, take(nonce));
}

TEST_F(ConnReqNonceTest, ANonceCountMustBeHexadecimalAboveZero) {
    const struct {
        const char *nc;
        int rc;
    } cases[] = {
        {"00000000", -1}, {"0000000g", -1}, {"000000001", -1}, {"", -1},
        {"00000001", 0},  {"1", 0},         {"FFFFFFFF", 0},   {"0000000a", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.rc, take(issue(), c.nc)) << "nc " << c.nc;
}

// The answer is good until the lifetime has passed since the 401, and not
// from then on; an answered nonce stays refused for as long as it lives.
TEST_F(ConnReqNonceTest, ANonceExpiresAtTheAgentsLifetime) {
    EXPECT_EQ(60000, CONN_REQ_NONCE_LIFE_MS);
    const int64_t t0 = 5000000;
    drive_clock(t0);
    std::string in_time = issue();
    std::string late = issue();
    std::string spent = issue();
    EXPECT_EQ(0, take(spent));

    fake_now = t0 + CONN_REQ_NONCE_LIFE_MS - 1;
    EXPECT_EQ(-1, take(spent));
    EXPECT_EQ(0, take(in_time));
    fake_now = t0 + CONN_REQ_NONCE_LIFE_MS;
    EXPECT_EQ(-1, take(late));
    fake_now = t0 + 10 * CONN_REQ_NONCE_LIFE_MS;
    EXPECT_EQ(-1, take(spent));
    // Issued before the clock's present: a time that cannot have come from us.
    std::string from_future = issue();
    fake_now = t0;
    EXPECT_EQ(-1, take(from_future));
}

// The answered nonces are held in a bounded table: once it is full of live
// ones a further answer is refused rather than a spent nonce forgotten; as
// they expire there is room again.
TEST_F(ConnReqNonceTest, TheSpentNonceTableIsBoundedAndFailsClosed) {
    const int64_t t0 = 7000000;
    drive_clock(t0);
    std::vector<std::string> spent;
    for (int i = 0; i < CONN_REQ_USED_NONCES; ++i) {
        spent.push_back(issue());
        ASSERT_EQ(0, take(spent.back())) << i;
    }
    std::string one_more = issue();
    EXPECT_EQ(-1, take(one_more));
    for (const std::string &s : spent) ASSERT_EQ(-1, take(s));

    fake_now = t0 + CONN_REQ_NONCE_LIFE_MS;
    EXPECT_EQ(0, take(issue()));
}

// Threads that challenge and answer side by side each get their own answer
// in; threads that replay one answer together let exactly one of them in.
TEST_F(ConnReqNonceTest, ConcurrentClientsAndReplays) {
    const int kThreads = 8;
    const int kEach = CONN_REQ_USED_NONCES / kThreads / 2;
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&refused] {
            for (int i = 0; i < kEach; ++i) {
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
                if (take(nonce) == 0) ++taken;
            });
        }
        go = true;
        for (std::thread &r : replays) r.join();
        ASSERT_EQ(1, taken.load()) << "round " << round;
    }
}

}  // namespace
