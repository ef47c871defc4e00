// The STUN client thread against a scripted STUN server on loopback: what it
// sends, how it takes each kind of answer, and its restart.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/stun_client.h"
#include "cwmp/udp_conn_req.h"
#include "cwmp/stun_message.h"
#include "event_test_support.h"
#include "runtime/agent_conf.h"
#include "runtime/mgmt_address.h"
#include "startup_test_support.h"
#include "stun_test_support.h"
#include "test_support.h"

namespace {

using stuntest::bytes;
using stuntest::get16;
using stuntest::message;
using namespace std::chrono_literals;

const char kUdpAddr[] = "InternetGatewayDevice.ManagementServer.UDPConnectionRequestAddress";
// Far beyond the time a client takes to notice a stop request.
const int kStopLimitMs = 10000;

// A loopback address of this test process, so that parallel tests can all
// bind port 50001.
std::string own_loopback() {
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(100 + ((pid >> 16) & 127)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

uint32_t ip_value(const std::string &ip) {
    in_addr a;
    inet_pton(AF_INET, ip.c_str(), &a);
    return ntohl(a.s_addr);
}

// The attributes of a received request: type -> value.
struct request {
    bytes raw;
    sockaddr_in from{};
    std::chrono::steady_clock::time_point at;
    std::vector<std::pair<uint16_t, bytes>> attrs;
    bool has(uint16_t type) const {
        for (auto &a : attrs)
            if (a.first == type) return true;
        return false;
    }
    const uint8_t *txid() const { return raw.data() + 4; }
};

request decode(const bytes &raw) {
    request r;
    r.raw = raw;
    for (size_t at = 20; at + 4 <= raw.size();) {
        const uint16_t len = get16(&raw[at + 2]);
        r.attrs.push_back({get16(&raw[at]), bytes(raw.begin() + at + 4, raw.begin() + std::min(raw.size(), at + 4 + len))});
        at += 4 + len;
    }
    return r;
}

// Answers each Binding Request with what the script gives (nothing, one or
// more datagrams), from its own socket on the STUN server's address.
class responder {
public:
    using script_fn = std::function<std::vector<bytes>(const request &, int index)>;
    explicit responder(const std::string &ip) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip_value(ip));
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~responder() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    void script(script_fn fn) {
        std::lock_guard<std::mutex> g(mutex_);
        script_ = std::move(fn);
    }
    int port() const { return port_; }
    // Waits until n requests came in; false after the time-out.
    bool wait_for(size_t n, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (count() >= n) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    size_t count() {
        std::lock_guard<std::mutex> g(mutex_);
        return requests_.size();
    }
    request at(size_t i) {
        std::lock_guard<std::mutex> g(mutex_);
        return requests_.at(i);
    }
    // Sends a datagram to the client's socket.
    void send_to_client(const bytes &d) {
        std::lock_guard<std::mutex> g(mutex_);
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&peer_), sizeof peer_);
    }

private:
    void loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n <= 0) continue;
            std::vector<bytes> replies;
            {
                std::lock_guard<std::mutex> g(mutex_);
                peer_ = from;
                requests_.push_back(decode(bytes(buf, buf + n)));
                requests_.back().from = from;
                requests_.back().at = std::chrono::steady_clock::now();
                if (script_) replies = script_(requests_.back(), static_cast<int>(requests_.size()) - 1);
            }
            for (const bytes &r : replies)
                sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    script_fn script_;
    std::vector<request> requests_;
    sockaddr_in peer_{};
};

message answer_to(const request &r, uint16_t type) { return message(type, r.txid()); }

bytes mapped(const request &r, uint32_t ip, uint16_t port) {
    return answer_to(r, 0x0101).address(0x0001, ip, port).build();
}

std::vector<int> pauses;
std::mutex pauses_mutex;
int record_pause(int seconds) {
    std::lock_guard<std::mutex> g(pauses_mutex);
    pauses.push_back(seconds);
    return 0;
}
std::vector<int> recorded_pauses() {
    std::lock_guard<std::mutex> g(pauses_mutex);
    return pauses;
}

size_t occurrences(const std::string &text) {
    const std::string log = startuptest::log_text();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

stun_conf current() {
    stun_conf c;
    get_stun_conf(&c);
    return c;
}

class StunClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, devlib::load_fixture());
        evtest::reset_engine();
        startuptest::log_to_file();
        {
            std::lock_guard<std::mutex> g(pauses_mutex);
            pauses.clear();
        }
        stun_client_pause = record_pause;
        reset_udp_replay_guard();
        ip_ = own_loopback();
        tr069_ipaddr_t m{};
        strcpy(m.tr069_ip, ip_.c_str());
        strcpy(m.ifname, "lo");
        tr069_ipaddr_set(&m);
        server_.reset(new responder(ip_));
        agent_conf a{};
        snprintf(a.url, sizeof a.url, "http://%s:%d/acs", ip_.c_str(), server_->port());
        strcpy(a.username, "acsuser");
        set_agent_conf(&a);
        ASSERT_EQ(0, init_stun_conf());
        stun_conf c = current();
        c.stun_enable = 1;
        c.stun_server_port = 0;  // the port of the ACS URL
        c.min_keep_alive_period = 1;
        strcpy(c.stun_username, "stunuser");
        strcpy(c.stun_password, "pass1234");
        set_stun_conf(&c);
    }
    void TearDown() override {
        EXPECT_EQ(0, stop_stun(kStopLimitMs));
        server_.reset();
    }
    testsupport::Saved<decltype(stun_client_pause)> pause_hook_{stun_client_pause};
    std::string ip_;
    std::unique_ptr<responder> server_;
};

TEST_F(StunClient, NoNatAddressIsTheLocalOneAndIsReported) {
    server_->script([this](const request &r, int) {
        return std::vector<bytes>{mapped(r, ip_value(ip_), STUN_DEFAULT_SOURCE_PORT)};
    });
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(2));  // the second after the 1 s keep-alive
    const request first = server_->at(0);
    EXPECT_EQ(0x0001, get16(first.raw.data()));
    EXPECT_TRUE(first.has(0xC001));
    EXPECT_TRUE(first.has(0x0006));
    EXPECT_FALSE(first.has(0xC002));
    EXPECT_FALSE(first.has(0x0008));
    EXPECT_EQ(ip_ + ":50001", std::string(current().conn_req_addr));
    EXPECT_EQ(0, current().nat_detected);
    EXPECT_EQ(std::vector<std::string>{std::string(kUdpAddr) + "|0"}, evtest::changed());
    EXPECT_EQ(std::vector<std::string>{"4 VALUE CHANGE||0"}, evtest::events());
    EXPECT_GE(testsupport::sem_count(&SEM_INFORM), 1);
    EXPECT_FALSE(server_->at(1).has(0xC002));
    EXPECT_NE(0, memcmp(first.txid(), server_->at(1).txid(), 16));
    EXPECT_TRUE(startuptest::logged("Time out need send request for keep alive.\n"));
    EXPECT_FALSE(startuptest::logged("pass1234"));
}

TEST_F(StunClient, FirstAnswerThatChangesNothingIsStillReportedOnce) {
    stun_conf c = current();
    snprintf(c.conn_req_addr, sizeof c.conn_req_addr, "%s:50001", ip_.c_str());
    set_stun_conf(&c);
    server_->script([this](const request &r, int) {
        return std::vector<bytes>{mapped(r, ip_value(ip_), STUN_DEFAULT_SOURCE_PORT)};
    });
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(3));
    EXPECT_TRUE(startuptest::logged("no value change,but still inform!\n"));
    EXPECT_TRUE(startuptest::logged("g_send_udpinform is 1!\n"));
    EXPECT_EQ(std::vector<std::string>{std::string(kUdpAddr) + "|0"}, evtest::changed());
}

TEST_F(StunClient, NatDetectedThenBindingChangeOnTheNextRequestOnly) {
    server_->script([](const request &r, int) {
        return std::vector<bytes>{mapped(r, 0xC0000209, 60000)};
    });
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(3));
    EXPECT_FALSE(server_->at(0).has(0xC002));
    EXPECT_TRUE(server_->at(1).has(0xC002));  // at once, not after the keep-alive
    EXPECT_FALSE(server_->at(2).has(0xC002));
    EXPECT_EQ("192.0.2.9:60000", std::string(current().conn_req_addr));
    EXPECT_EQ(1, current().nat_detected);
    EXPECT_TRUE(startuptest::logged("set extern ip/port success and ip/port have changed!\n"));
}

TEST_F(StunClient, Unauthorised401TurnsOnIntegrityForTheRestOfTheRun) {
    server_->script([](const request &r, int index) {
        if (index == 0) return std::vector<bytes>{answer_to(r, 0x0111).error(4, 1).build()};
        return std::vector<bytes>{answer_to(r, 0x0101).address(0x0001, 0xC0000209, 60000).build_signed("pass1234")};
    });
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(4));
    EXPECT_FALSE(server_->at(0).has(0x0008));
    for (size_t i = 1; i < 4; ++i) {
        const request r = server_->at(i);
        ASSERT_TRUE(r.has(0x0008)) << i;
        // Recompute the integrity over the request as a server would.
        bytes padded(r.raw.begin(), r.raw.end() - 24);
        padded.resize((padded.size() + 63) / 64 * 64, 0);
        uint8_t d[20];
        hmac_sha1(padded.data(), padded.size(), reinterpret_cast<const uint8_t *>("pass1234"), 8, d);
        EXPECT_EQ(0, memcmp(d, r.raw.data() + r.raw.size() - 20, 20)) << i;
    }
    EXPECT_TRUE(startuptest::logged("check HMAC-SHA1 from binding response success!\n"));
    EXPECT_EQ("192.0.2.9:60000", std::string(current().conn_req_addr));
}

// A socket on the server's address but another port, for answers from the
// wrong source.
struct other_socket {
    explicit other_socket(const std::string &ip) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip_value(ip));
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~other_socket() { close(fd); }
    void send(const bytes &d, const sockaddr_in &to) const {
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    int fd;
};

// Every datagram here reaches the client while it waits for its answer and
// none of them is that answer: none may bring a request before the wait is
// over, none may count as an answer for the retry limit, and the flood is
// logged once a wait.
TEST_F(StunClient, DatagramsThatAreNotTheAnswerNeverBringARequest) {
    stun_conf c = current();
    c.timeout = 1;
    c.retry_times = 1;
    set_stun_conf(&c);
    // Shared with the script, which the client keeps calling until TearDown.
    auto other = std::make_shared<other_socket>(ip_);
    const uint32_t wrong_ip = 0x01010101;
    server_->script([other, wrong_ip](const request &r, int) {
        other->send(mapped(r, wrong_ip, 1), r.from);  // the right id from the wrong port
        const std::vector<bytes> kinds = {
            message(0x0101).address(0x0001, wrong_ip, 1).build(),      // an earlier id
            message(0x0111).error(4, 0, "Bad!").build(),                // an error, earlier id
            answer_to(r, 0x0101).address(0x0004, wrong_ip, 1).build(),  // no MAPPED-ADDRESS
            answer_to(r, 0x0101).address(0x0001, wrong_ip, 1).build_signed("wrongkey"),
            answer_to(r, 0x0101).address(0x0001, wrong_ip, 1).attr(0x0022, bytes(4, 0)).build(),  // unreadable
            bytes{0x01, 0x01, 0, 0},
            bytes(100, 0xFF),
            bytes{'G', 'E', 'T', ' ', '/', ' ', 'H'},  // a rejected connection request
        };
        std::vector<bytes> burst;
        for (int i = 0; i < 20; ++i) burst.insert(burst.end(), kinds.begin(), kinds.end());
        return burst;
    });
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(3, 8s));
    // Each request after a full wait; the second wait ran out as well, so the
    // pause came although datagrams kept arriving.
    EXPECT_GE(server_->at(1).at - server_->at(0).at, 950ms);
    EXPECT_GE(server_->at(2).at - server_->at(1).at, 950ms);
    EXPECT_EQ(std::vector<int>{30}, recorded_pauses());
    EXPECT_STREQ("", current().conn_req_addr);
    EXPECT_TRUE(evtest::changed().empty());
    // The first refused datagram of each wait in full, the rest counted.
    EXPECT_GE(occurrences(" more refused datagrams not logged\n"), 2u);
    EXPECT_LE(occurrences("Parse msg error!\n") + occurrences("Handle stun message fail!\n"), 3u);
    EXPECT_LT(startuptest::log_text().size(), 16u * 1024);
}

// Answers to the outstanding request that make the client ask again: at
// once, but within the same limit as unanswered requests.
TEST_F(StunClient, ErrorAnswersAskAgainAtOnceWithinTheRetryLimit) {
    struct Case {
        const char *name;
        std::function<bytes(const request &)> answer;
        std::vector<int> pauses;  // the first ones recorded
        const char *log;
    } cases[] = {
        {"400", [](const request &r) { return answer_to(r, 0x0111).error(4, 0, "Bad!").build(); }, {30, 30},
         "number: 0\n"},
        {"420", [](const request &r) { return answer_to(r, 0x0111).error(4, 20).build(); }, {30, 30}, "number: 20\n"},
        {"500", [](const request &r) { return answer_to(r, 0x0111).error(5, 0).build(); }, {5, 5, 5, 30},
         "handler stun response return 1, and need retransmit!\n"},
        {"no ERROR-CODE", [](const request &r) { return answer_to(r, 0x0111).build(); }, {30, 30}, ""},
    };
    stun_conf c = current();
    c.retry_times = 2;
    set_stun_conf(&c);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The last case's client has ended before the pauses are cleared.
        ASSERT_EQ(0, stop_stun(kStopLimitMs));
        startuptest::log_to_file();
        server_.reset(new responder(ip_));
        agent_conf a{};
        get_agent_conf(&a);
        snprintf(a.url, sizeof a.url, "http://%s:%d/acs", ip_.c_str(), server_->port());
        set_agent_conf(&a);
        {
            std::lock_guard<std::mutex> g(pauses_mutex);
            pauses.clear();
        }
        server_->script([answer = k.answer](const request &r, int) { return std::vector<bytes>{answer(r)}; });
        ASSERT_EQ(0, restart_stun());
        // Well inside one 5 s wait.
        ASSERT_TRUE(server_->wait_for(6, 2s));
        std::vector<int> first = recorded_pauses();
        first.resize(std::min(first.size(), k.pauses.size()));
        EXPECT_EQ(k.pauses, first);
        EXPECT_STREQ("", current().conn_req_addr);
        EXPECT_TRUE(startuptest::logged(k.log));
    }
}

TEST_F(StunClient, UnansweredRequestsAreRepeatedThenPaused) {
    stun_conf c = current();
    c.timeout = 1;
    c.retry_times = 2;
    c.time_wait = 30;
    set_stun_conf(&c);
    ASSERT_EQ(0, restart_stun());
    // First and two repeats, the pause, then the next group.
    ASSERT_TRUE(server_->wait_for(4, 6s));
    EXPECT_EQ(std::vector<int>{30}, recorded_pauses());
    EXPECT_TRUE(startuptest::logged("No response from STUN Server!\n"));
    EXPECT_TRUE(startuptest::logged("wait to retry send message!\n"));
    for (size_t i = 1; i < 4; ++i) EXPECT_NE(0, memcmp(server_->at(i - 1).txid(), server_->at(i).txid(), 16));
}

std::string signed_request(const std::string &ts, const std::string &id, const std::string &key) {
    const std::string text = ts + id + "stunuser" + "c";
    uint8_t d[20];
    hmac_sha1(reinterpret_cast<const uint8_t *>(text.data()), text.size(),
              reinterpret_cast<const uint8_t *>(key.data()), key.size(), d);
    char sig[41];
    for (int i = 0; i < 20; ++i) snprintf(sig + 2 * i, 3, "%02x", d[i]);
    return "GET /?ts=" + ts + "&id=" + id + "&un=stunuser&cn=c&sig=" + sig + " HTTP/1.1\r\n\r\n";
}

// Connection requests share the socket: one that arrives while the client
// waits for its answer is carried out, and the wait goes on.
TEST_F(StunClient, ConnectionRequestsAreCarriedOutWhileAwaiting) {
    stun_conf c = current();
    c.timeout = 2;
    set_stun_conf(&c);
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(1));
    const std::string bad = signed_request("100", "7", "wrongkey");
    const std::string good = signed_request("101", "8", "pass1234");
    server_->send_to_client(bytes(bad.begin(), bad.end()));
    server_->send_to_client(bytes(good.begin(), good.end()));
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (evtest::events().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(std::vector<std::string>{"6 CONNECTION REQUEST||0"}, evtest::events());
    EXPECT_TRUE(startuptest::logged("Parse connection request success!\n"));
    EXPECT_TRUE(startuptest::logged("verify the request failed.\n"));
    EXPECT_FALSE(server_->wait_for(2, 1500ms));  // the 2 s wait goes on
    EXPECT_TRUE(server_->wait_for(2, 1500ms));
}

TEST_F(StunClient, RestartStopsTheRunningClientAndStartsAFreshOne) {
    server_->script([](const request &r, int) { return std::vector<bytes>{mapped(r, 0xC0000209, 60000)}; });
    stun_conf c = current();
    c.min_keep_alive_period = 3000;  // keep-alive beyond the 2147 s of a 32-bit microsecond wait
    set_stun_conf(&c);
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(2));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(2u, server_->count());  // waiting in keep-alive, not spinning
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(3));
    EXPECT_FALSE(server_->at(2).has(0xC002));  // a new run starts with its flags off
    EXPECT_TRUE(startuptest::logged("stun thread exit.\n"));
    EXPECT_TRUE(startuptest::logged("restart init_stun() success\n"));

    // Disabled: the new client ends at once; enabled again, it runs.
    c = current();
    c.stun_enable = 0;
    set_stun_conf(&c);
    ASSERT_EQ(0, restart_stun());
    EXPECT_TRUE(server_->wait_for(99, 300ms) == false);
    EXPECT_TRUE(startuptest::logged("STUN is disabled\n"));
    const size_t before = server_->count();
    c.stun_enable = 1;
    set_stun_conf(&c);
    ASSERT_EQ(0, restart_stun());
    EXPECT_TRUE(server_->wait_for(before + 1));
}

// A plain socket (no SO_REUSEADDR) binds the client's address only once the
// client's socket is closed.
bool client_port_free(const std::string &ip) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip_value(ip));
    a.sin_port = htons(STUN_DEFAULT_SOURCE_PORT);
    const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return bound;
}

// Stopping leaves no client behind: its socket is closed when the call
// returns, none replaces it, and a later restart starts one as usual. The
// per-test reset stops a client the same way, so that none reads the
// settings of the test that follows.
TEST_F(StunClient, StopEndsTheClientAndStartsNone) {
    server_->script([this](const request &r, int) {
        return std::vector<bytes>{mapped(r, ip_value(ip_), STUN_DEFAULT_SOURCE_PORT)};
    });
    EXPECT_EQ(0, stop_stun(kStopLimitMs));  // none running
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(1));
    EXPECT_FALSE(client_port_free(ip_));
    ASSERT_EQ(0, stop_stun(kStopLimitMs));
    EXPECT_TRUE(client_port_free(ip_));
    EXPECT_TRUE(startuptest::logged("stun thread exit.\n"));
    const size_t sent = server_->count();
    EXPECT_FALSE(server_->wait_for(sent + 1, 1500ms));  // beyond the 1 s keep-alive

    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(sent + 1));
    EXPECT_FALSE(client_port_free(ip_));
    testsupport::reset_session_settings();
    EXPECT_TRUE(client_port_free(ip_));
}

TEST_F(StunClient, ConcurrentRestartsLeaveOneClient) {
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(1));
    std::thread a([] { EXPECT_EQ(0, restart_stun()); });
    std::thread b([] { EXPECT_EQ(0, restart_stun()); });
    a.join();
    b.join();
    // Three runs in turn: each stopped before the next bound.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (occurrences("Bind STUN socket success!") < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(3u, occurrences("Bind STUN socket success!"));
    EXPECT_EQ(2u, occurrences("stun thread exit."));
    EXPECT_FALSE(startuptest::logged("Bind STUN socket error!"));
}

TEST_F(StunClient, UnusableManagementAddressRetriesBindUntilStopped) {
    tr069_ipaddr_t m{};
    tr069_ipaddr_set(&m);
    ASSERT_EQ(0, restart_stun());
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(startuptest::logged("Bind STUN socket error! errno: "));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, restart_stun());  // noticed between bind attempts, not after them
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_EQ(0u, server_->count());
}

TEST_F(StunClient, IntegrityDueWithAnUnusablePasswordEndsTheRun) {
    stun_conf c = current();
    strcpy(c.stun_password, "12345");
    set_stun_conf(&c);
    server_->script([](const request &r, int) { return std::vector<bytes>{answer_to(r, 0x0111).error(4, 1).build()}; });
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(1u, server_->count());
    EXPECT_TRUE(startuptest::logged("Password is not the moudle 4\n"));
    EXPECT_TRUE(startuptest::logged("stun thread exit.\n"));
}

// Debian's stund answers from the STUN server's address with RFC 5389
// attributes beside the RFC 3489 ones (the echoed USERNAME,
// XOR-MAPPED-ADDRESS): its MAPPED-ADDRESS is taken, and the binding is then
// kept on the keep-alive period.
TEST_F(StunClient, RealStundAnswersAreRead) {
    const unsigned pid = static_cast<unsigned>(getpid());
    const std::string alternate = "127." + std::to_string(228 + ((pid >> 16) & 15)) + "." +
                                  std::to_string((pid >> 8) & 255) + "." + std::to_string(pid & 255);
    std::vector<std::string> args = {"stund", "-h", ip_, "-a", alternate, "-p", "3478", "-o", "3479"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t stund = -1;
    ASSERT_EQ(0, posix_spawnp(&stund, "stund", nullptr, nullptr, argv.data(), environ));
    std::this_thread::sleep_for(300ms);
    stun_conf c = current();
    c.stun_server_port = 3478;
    set_stun_conf(&c);
    ASSERT_EQ(0, restart_stun());
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::string(current().conn_req_addr).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(2500ms);  // two more keep-alive periods
    kill(stund, SIGTERM);
    waitpid(stund, nullptr, 0);

    EXPECT_EQ(ip_ + ":50001", std::string(current().conn_req_addr));
    EXPECT_EQ(0, current().nat_detected);
    EXPECT_EQ(std::vector<std::string>{std::string(kUdpAddr) + "|0"}, evtest::changed());
    EXPECT_TRUE(startuptest::logged("     Receive attr 20 with len 8\n"));
    EXPECT_FALSE(startuptest::logged("Parse msg error!"));
    // The first request and one a keep-alive period, not one an answer.
    const size_t sends = occurrences("send_time is 0!");
    EXPECT_GE(sends, 3u);
    EXPECT_LE(sends, 5u);
    EXPECT_EQ(0u, server_->count());
}

}  // namespace
