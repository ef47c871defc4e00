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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/stun_client.h"
#include "cwmp/stun_message.h"
#include "event_test_support.h"
#include "runtime/agent_conf.h"
#include "runtime/mgmt_address.h"
#include "startup_test_support.h"
#include "stun_test_support.h"

namespace {

using stuntest::bytes;
using stuntest::get16;
using stuntest::message;
using namespace std::chrono_literals;

const char kUdpAddr[] = "InternetGatewayDevice.ManagementServer.UDPConnectionRequestAddress";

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
        stun_conf c = current();
        c.stun_enable = 0;
        set_stun_conf(&c);
        restart_stun();  // stops the client; the new one ends at once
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

TEST_F(StunClient, RejectedAnswersLeaveTheResultsAndAskAgainAtOnce) {
    server_->script([](const request &r, int index) {
        switch (index) {
        case 0: return std::vector<bytes>{message(0x0101).address(0x0001, 1, 1).build()};  // stale id
        case 1: return std::vector<bytes>{answer_to(r, 0x0101).address(0x0004, 1, 1).build()};  // no mapped
        case 2: return std::vector<bytes>{answer_to(r, 0x0101).address(0x0001, 1, 1).build_signed("wrongkey")};
        case 3: return std::vector<bytes>{answer_to(r, 0x0111).error(4, 0, "Bad!").build()};  // 400
        case 4: return std::vector<bytes>{answer_to(r, 0x0111).error(4, 20).build()};
        case 5: return std::vector<bytes>{answer_to(r, 0x0111).error(5, 0).build()};
        case 6: return std::vector<bytes>{answer_to(r, 0x0111).build()};  // no ERROR-CODE
        default: return std::vector<bytes>{};
        }
    });
    ASSERT_EQ(0, restart_stun());
    // Each answer is followed by a new request well inside the 5 s wait.
    ASSERT_TRUE(server_->wait_for(8, 3s));
    EXPECT_STREQ("", current().conn_req_addr);
    EXPECT_TRUE(evtest::changed().empty());
    EXPECT_TRUE(startuptest::logged("id is fail!\n"));
    EXPECT_TRUE(startuptest::logged("check HMAC-SHA1 from binding response fail!\n"));
    EXPECT_TRUE(startuptest::logged("number: 0\n"));
    EXPECT_EQ(std::vector<int>{5}, recorded_pauses());  // the class-5 wait only
    for (size_t i = 1; i < 8; ++i) EXPECT_FALSE(server_->at(i).has(0x0008)) << i;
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

TEST_F(StunClient, ConnectionRequestWhileAwaitingSendsANewRequest) {
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(1));
    server_->send_to_client(bytes{'G', 'E', 'T', ' ', '/', ' ', 'H'});
    ASSERT_TRUE(server_->wait_for(2, 2s));  // well before the 5 s wait
    EXPECT_TRUE(startuptest::logged("Parse msg error!\n"));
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

TEST_F(StunClient, ConcurrentRestartsLeaveOneClient) {
    ASSERT_EQ(0, restart_stun());
    ASSERT_TRUE(server_->wait_for(1));
    std::thread a([] { EXPECT_EQ(0, restart_stun()); });
    std::thread b([] { EXPECT_EQ(0, restart_stun()); });
    a.join();
    b.join();
    // Three runs in turn: each stopped before the next bound.
    auto occurrences = [](const std::string &text) {
        const std::string log = startuptest::log_text();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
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

// Debian's stund answers from the STUN server's address. It echoes the
// USERNAME and adds XOR-MAPPED-ADDRESS (0x0020), both refused in a Binding
// Response here, so no answer of it is taken and each refused answer brings
// the next request at once.
TEST_F(StunClient, RealStundAnswersAreRefused) {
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
    std::this_thread::sleep_for(700ms);
    kill(stund, SIGTERM);
    waitpid(stund, nullptr, 0);

    const std::string log = startuptest::log_text();
    EXPECT_NE(std::string::npos, log.find("     Receive attr 1 with len 8\n"));
    EXPECT_NE(std::string::npos, log.find("     Receive attr 6 with len 8\n"));
    EXPECT_NE(std::string::npos, log.find("     Unknow attr!\n"));
    EXPECT_NE(std::string::npos, log.find("Parse msg error!\n"));
    size_t sends = 0;
    for (size_t at = log.find("send_time is 0!"); at != std::string::npos; at = log.find("send_time is 0!", at + 1))
        ++sends;
    EXPECT_GE(sends, 3u);  // far more than the one a 5 s wait would allow
    EXPECT_STREQ("", current().conn_req_addr);
    EXPECT_EQ(0u, server_->count());
}

}  // namespace
