// The connection-request listener: requests handed over a socket pair to
// the per-connection code, its challenges, and the listener thread itself
// over loopback. Whatever waits on a socket has a bound of its own, so that
// a fault fails the test instead of hanging it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/auth.h"
#include "cwmp/conn_req_nonce.h"
#include "cwmp/conn_req_server.h"
#include "cwmp/remote_manage_status.h"
#include "device/boot_version_control.h"
#include "event_test_support.h"
#include "platform/status_store.h"
#include "runtime/agent_conf.h"
#include "runtime/edition_startup.h"
#include "runtime/mgmt_address.h"
#include "test_support.h"

namespace {

using testsupport::path;

const char kUser[] = "acs-user";
const char kPassword[] = "cr-secret-pw";

std::string md5_hex(const std::string &text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.data(), text.size());
    unsigned char digest[16];
    md5_final(&ctx, digest);
    char hex[33];
    md5_to_hex(digest, hex);
    return hex;
}

// The fields an ACS puts in its answer; empty ones are left out of the line.
struct answer {
    std::string username = kUser;
    std::string realm = "DigAuth";
    std::string nonce;
    std::string uri = "/";
    std::string algorithm = "MD5";
    std::string qop = "auth";
    std::string nc = "00000001";
    std::string cnonce = "0a4f113b";
    std::string password = kPassword;

    std::string response() const {
        std::string ha1 = md5_hex(username + ":" + realm + ":" + password);
        std::string ha2 = md5_hex("GET:" + uri);
        return md5_hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
    }

    std::string line() const {
        std::string l = "Authorization: Digest username=\"" + username + "\", realm=\"" + realm +
                        "\", nonce=\"" + nonce + "\", uri=\"" + uri + "\"";
        if (!algorithm.empty()) l += ", algorithm=" + algorithm;
        l += ", response=\"" + response() + "\"";
        if (!qop.empty()) l += ", qop=" + qop;
        l += ", nc=" + nc + ", cnonce=\"" + cnonce + "\"";
        return l + "\r\n";
    }
};

std::string get_request(const std::string &extra_headers = "") {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.2:7547\r\n" + extra_headers + "\r\n";
}

std::string hgstatus(const char *key) {
    char value[64] = "";
    if (getcfgx(path("/var/hgstatus").c_str(), key, value, sizeof value) != 0) return "<none>";
    return value;
}

std::string nonce_of(const std::string &reply) {
    std::smatch m;
    static const std::regex re("nonce=\"([^\"]*)\"");
    return std::regex_search(reply, m, re) ? m[1].str() : "";
}

// Everything up to the peer's close, waiting at most 10 s for each piece.
std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return out + "<no close within 10 s>";
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

class ConnReqTest : public ::testing::Test {
protected:
    void SetUp() override {
        evtest::reset_engine();
        agent_conf conf;
        memset(&conf, 0, sizeof conf);
        strcpy(conf.conn_req_ser_username, kUser);
        strcpy(conf.conn_req_ser_password, kPassword);
        ASSERT_EQ(0, set_agent_conf(&conf));
        clear_conn_req_nonces();
        connReqStatus = 0;
        U_ISP_NAME = 0;  // 907 listens elsewhere and checks no address
    }

    void TearDown() override {
        conn_req_request_limit_ms = kRequestLimit;
        connReqStatus = 0;
    }

    const uint32_t kRequestLimit = conn_req_request_limit_ms;
    testsupport::Saved<int64_t (*)(void)> nonce_clock_{conn_req_nonce_clock_ms};

    // Hands request to str_process over a socket pair; the reply comes back.
    std::string exchange(const std::string &request, int *rc = nullptr) {
        int sv[2];
        EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
        if (!request.empty()) {
            EXPECT_EQ(static_cast<ssize_t>(request.size()),
                      write(sv[0], request.data(), request.size()));
        }
        shutdown(sv[0], SHUT_WR);
        int r = str_process(sv[1]);
        if (rc != nullptr) *rc = r;
        close(sv[1]);
        std::string reply = read_all(sv[0]);
        close(sv[0]);
        return reply;
    }

    std::string challenge() {
        std::string reply = exchange(get_request());
        EXPECT_EQ(0u, reply.find("HTTP/1.1 401 Authorization Required\r\n")) << reply;
        return nonce_of(reply);
    }

    static int connection_requests() {
        int n = 0;
        for (const std::string &e : evtest::events())
            if (e.rfind("6 CONNECTION REQUEST|", 0) == 0) ++n;
        return n;
    }
};

const std::regex kDateLine("\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 1-3][0-9] "
                           "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n");

TEST_F(ConnReqTest, ChallengeThenDigestAnswerIsAcceptedAndQueuesTheEvent) {
    std::string reply = exchange(get_request());
    static const std::regex challenge_re(
        "HTTP/1\\.1 401 Authorization Required\r\nDate: [^\r]{24}\r\n"
        "Server: TR069 client TCP connection request Server\r\n"
        "WWW-Authenticate: Digest realm=\"DigAuth\", nonce=\"[A-Za-z0-9+/]{63}\", algorithm=MD5, "
        "domain=\"/\", qop=\"auth\"\r\nVary: accept-language\r\nAccept-Ranges: bytes\r\n"
        "Content-Length: 0\r\nConnection: close\r\nContent-Type: text/html; "
        "charset=ISO-8859-1\r\n\r\n");
    EXPECT_TRUE(std::regex_match(reply, challenge_re)) << reply;
    EXPECT_TRUE(std::regex_search(reply, kDateLine)) << reply;
    // A challenge records nothing.
    EXPECT_EQ("<none>", hgstatus("connectionrequeststatus"));
    EXPECT_EQ(0, getConnReqStatus());
    EXPECT_EQ(0, connection_requests());
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));

    answer a;
    a.nonce = nonce_of(reply);
    testing::internal::CaptureStderr();
    int rc = -2;
    reply = exchange(get_request(a.line()), &rc);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, rc);
    static const std::regex ok_re(
        "HTTP/1\\.1 200 OK\r\nDate: [^\r]{24}\r\n"
        "Server: TR069 client TCP connection request Server\r\nContent-Length: 21\r\n"
        "Connection: close\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n\r\n"
        "Connection Request OK");
    EXPECT_TRUE(std::regex_match(reply, ok_re)) << reply;
    EXPECT_EQ("2", hgstatus("connectionrequeststatus"));
    EXPECT_EQ(2, getConnReqStatus());
    EXPECT_EQ(1, connection_requests());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
    EXPECT_EQ(std::string::npos, log.find(kPassword)) << log;

    // The nonce let one answer in: replaying it, or counting on with it, is
    // challenged again and rings nothing.
    for (const char *nc : {"00000001", "00000002"}) {
        SCOPED_TRACE(nc);
        a.nc = nc;
        reply = exchange(get_request(a.line()), &rc);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(0u, reply.find("HTTP/1.1 401 Authorization Required\r\n")) << reply;
    }
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
    EXPECT_EQ("2", hgstatus("connectionrequeststatus"));
}

TEST_F(ConnReqTest, EveryChallengeCarriesAFreshNonce) {
    std::string first = challenge();
    std::string second = challenge();
    EXPECT_EQ(63u, first.size());
    EXPECT_NE(first, second);
}

// Each failing answer gets a new challenge, and spends nothing: the right
// answer to the same nonce still passes afterwards.
TEST_F(ConnReqTest, AnswersThatDoNotCheckGetANewChallenge) {
    struct tweak {
        const char *name;
        void (*apply)(answer &);
    } cases[] = {
        {"no algorithm", [](answer &a) { a.algorithm = ""; }},
        {"algorithm md5", [](answer &a) { a.algorithm = "md5"; }},
        {"qop auth-int", [](answer &a) { a.qop = "auth-int"; }},
        {"wrong password", [](answer &a) { a.password = "guess"; }},
        {"other user", [](answer &a) { a.username = "intruder"; }},
        {"other realm", [](answer &a) { a.realm = "Elsewhere"; }},
        {"unknown nonce", [](answer &a) { a.nonce = "AAAA"; }},
        {"nonce count zero", [](answer &a) { a.nc = "00000000"; }},
        {"nonce count not hexadecimal", [](answer &a) { a.nc = "0000000g"; }},
        {"nonce count of nine digits", [](answer &a) { a.nc = "000000001"; }},
        {"no nonce count", [](answer &a) { a.nc = ""; }},
    };
    int accepted = 0;
    for (const tweak &c : cases) {
        SCOPED_TRACE(c.name);
        remove(path("/var/hgstatus").c_str());
        answer good;
        good.nonce = challenge();
        answer bad = good;
        c.apply(bad);
        int rc = -2;
        std::string reply = exchange(get_request(bad.line()), &rc);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(0u, reply.find("HTTP/1.1 401 Authorization Required\r\n")) << reply;
        EXPECT_NE(good.nonce, nonce_of(reply));
        EXPECT_EQ("<none>", hgstatus("connectionrequeststatus"));
        EXPECT_EQ(accepted, testsupport::sem_count(&SEM_INFORM));

        reply = exchange(get_request(good.line()));
        EXPECT_EQ(0u, reply.find("HTTP/1.1 200 OK\r\n")) << reply;
        ++accepted;
    }
}

// Several clients challenged one after the other each answer their own
// nonce, in any order, and any nonce count above zero goes.
TEST_F(ConnReqTest, ChallengesOfSeveralClientsAreAnsweredInAnyOrder) {
    const char *counts[] = {"00000001", "0000000a", "1", "FFFFFFFF"};
    std::vector<answer> answers;
    for (const char *nc : counts) {
        answer a;
        a.nonce = challenge();
        a.nc = nc;
        answers.push_back(a);
    }
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
        SCOPED_TRACE(it->nc);
        std::string reply = exchange(get_request(it->line()));
        EXPECT_EQ(0u, reply.find("HTTP/1.1 200 OK\r\n")) << reply;
    }
    EXPECT_EQ(4, testsupport::sem_count(&SEM_INFORM));
}

std::atomic<int64_t> fake_now{0};
int64_t fake_clock() { return fake_now.load(); }

// The agent's own lifetime, with the nonces' clock driven by the test: an
// answer just inside it gets in, one at the lifetime is challenged anew.
TEST_F(ConnReqTest, AChallengeExpiresAtTheAgentsLifetime) {
    conn_req_nonce_clock_ms = fake_clock;
    const struct {
        int64_t age_ms;
        const char *reply;
        int events;
    } cases[] = {
        {CONN_REQ_NONCE_LIFE_MS, "HTTP/1.1 401 ", 0},
        {CONN_REQ_NONCE_LIFE_MS - 1, "HTTP/1.1 200 OK\r\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.age_ms);
        fake_now = 1000000;
        answer a;
        a.nonce = challenge();
        fake_now += c.age_ms;
        std::string reply = exchange(get_request(a.line()));
        EXPECT_EQ(0u, reply.find(c.reply)) << reply;
        EXPECT_EQ(c.events, connection_requests());
    }
}

TEST_F(ConnReqTest, NoAnswerIsAcceptedBeforeTheFirstChallenge) {
    answer a;  // nonce empty, as s_nonce is before any 401
    std::string reply = exchange(get_request(a.line()));
    EXPECT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
    EXPECT_EQ(0, connection_requests());
}

TEST_F(ConnReqTest, MalformedRequestsGet400AndAreRecordedAsRejected) {
    const std::string long_path(2048, 'a');
    const struct {
        const char *name;
        std::string request;
    } cases[] = {
        {"POST", "POST / HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"no version", "GET /\r\nHost: x\r\n\r\n"},
        {"echo in the path", "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"2048-character path", "GET /" + long_path + " HTTP/1.1\r\n\r\n"},
        {"empty first line", "\r\nGET / HTTP/1.1\r\n\r\n"},
        {"method too long", "GETGETGETGET / HTTP/1.1\r\n\r\n"},
        {"lower-case get", "get / HTTP/1.1\r\n\r\n"},
        {"no line feed", "GET / HTTP/1.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        remove(path("/var/hgstatus").c_str());
        int rc = 0;
        std::string reply = exchange(c.request, &rc);
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(0u, reply.find("HTTP/1.1 400 Bad Request\r\n")) << reply;
        EXPECT_NE(std::string::npos, reply.find("\r\nContent-Length: 21\r\n"));
        EXPECT_TRUE(std::regex_search(reply, kDateLine)) << reply;
        EXPECT_EQ(21u, reply.size() - reply.find("\r\n\r\n") - 4);
        EXPECT_EQ("Connection Request OK", reply.substr(reply.size() - 21));
        EXPECT_EQ("1", hgstatus("connectionrequeststatus"));
        EXPECT_EQ(1, getConnReqStatus());
    }
    EXPECT_EQ(0, connection_requests());
}

TEST_F(ConnReqTest, RefusedAnswersAndCutRequestsGetNoReplyButAreRejected) {
    // Four 609-character lines: the first read's 2047 characters end in the
    // fourth, and the Authorization line lies beyond them.
    std::string pads;
    for (int i = 0; i < 4; ++i) pads += "X-Pad: " + std::string(600, 'x') + "\r\n";
    const std::string long_cnonce(100, 'c');
    const struct {
        const char *name;
        std::string request;
    } cases[] = {
        {"Basic credentials", get_request("Authorization: Basic YWNzLXVzZXI6Y3Itc2VjcmV0\r\n")},
        {"nothing sent", ""},
        {"first read ends inside a header", "GET / HTTP/1.1\r\nHost: 127.0.0.2:75"},
        {"Authorization beyond the first 2047 characters",
         get_request(pads + "Authorization: Digest username=\"a\"\r\n")},
        {"unterminated quoted value",
         get_request("Authorization: Digest realm=\"DigAuth\", username=\"acs-user\r\n")},
        {"Digest without any pair", get_request("Authorization: Digest\r\n")},
        {"value of 100 characters",
         get_request("Authorization: Digest username=\"acs-user\", cnonce=\"" + long_cnonce +
                     "\"\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        remove(path("/var/hgstatus").c_str());
        int rc = 0;
        EXPECT_EQ("", exchange(c.request, &rc));
        EXPECT_EQ(-1, rc);
        EXPECT_EQ("1", hgstatus("connectionrequeststatus"));
    }
    EXPECT_EQ(0, connection_requests());
}

TEST_F(ConnReqTest, FieldsOf99CharactersAndUnknownPairsAreTaken) {
    answer a;
    a.nonce = challenge();
    a.cnonce = std::string(99, 'c');
    std::string line = a.line();
    line.insert(line.size() - 2, ", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    std::string reply = exchange(get_request(line));
    EXPECT_EQ(0u, reply.find("HTTP/1.1 200 OK\r\n")) << reply;
}

// A peer that stops sending, or never stops, is let go once the request
// limit has passed: nothing read is a rejection; a full first buffer is judged.
TEST_F(ConnReqTest, AConnectionIsReadOnlyUntilTheRequestLimit) {
    conn_req_request_limit_ms = 200;
    std::string full = get_request();
    full += std::string(CONN_REQ_BUF_SIZE - full.size(), 'x');
    const struct {
        const char *name;
        std::string first;
        bool streams;  // keeps sending 2048-byte pieces until the socket closes
        const char *reply;
        int rc;
    } cases[] = {
        {"silent", "", false, "", -1},
        {"full buffer, then silent", full, false, "HTTP/1.1 401 ", 0},
        {"streams without end", full, true, "HTTP/1.1 401 ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        remove(path("/var/hgstatus").c_str());
        int sv[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
        ASSERT_EQ(static_cast<ssize_t>(c.first.size()), write(sv[0], c.first.data(), c.first.size()));
        std::thread writer;
        if (c.streams) {
            writer = std::thread([fd = sv[0], piece = c.first] {
                while (send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
                }
            });
        }
        auto start = std::chrono::steady_clock::now();
        auto served = std::async(std::launch::async, [fd = sv[1]] { return str_process(fd); });
        bool ended = served.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(ended) << "the connection was read past its limit";
        // Unblocks a reader that ignored the limit, and the writer.
        shutdown(sv[1], SHUT_RDWR);
        int rc = served.get();
        if (writer.joinable()) writer.join();
        close(sv[1]);
        std::string reply = read_all(sv[0]);
        close(sv[0]);
        EXPECT_EQ(c.rc, rc);
        EXPECT_LT(took, std::chrono::seconds(3));
        EXPECT_GE(took, std::chrono::milliseconds(150));
        EXPECT_EQ(0u, reply.find(c.reply)) << reply.substr(0, 200);
        if (c.rc == -1) {
            EXPECT_EQ("", reply);
            EXPECT_EQ("1", hgstatus("connectionrequeststatus"));
        }
    }
}

TEST_F(ConnReqTest, AFirstReadThatEndsAfterACompleteLineIsChallenged) {
    int rc = -2;
    std::string reply = exchange("GET / HTTP/1.1\r\nHost: 127.0.0.2\r\n", &rc);
    EXPECT_EQ(0, rc);  // a challenge counts as handled
    EXPECT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
    EXPECT_EQ("<none>", hgstatus("connectionrequeststatus"));
}

// The listener runs for ever and keeps its counts: each test runs in a child
// of its own, which a watchdog ends should the test wait too long.
void in_bounded_child(const std::function<void()> &body) {
    testsupport::in_child([&] {
        signal(SIGALRM, SIG_DFL);
        alarm(60);
        body();
    });
}

// The listener thread on loopback, with the management address 127.0.0.2.
class ConnReqListenerTest : public ConnReqTest {
protected:
    void SetUp() override {
        ConnReqTest::SetUp();
        port_ = free_port();
        agent_conf conf;
        ASSERT_EQ(0, get_agent_conf(&conf));
        conf.conn_req_ser_port = port_;
        ASSERT_EQ(0, set_agent_conf(&conf));
        tr069_ipaddr_t rec;
        memset(&rec, 0, sizeof rec);
        strcpy(rec.tr069_ip, "127.0.0.2");
        strcpy(rec.ifname, "lo");
        tr069_ipaddr_set(&rec);
        tr069enable_flag = 1;
    }

    static uint16_t free_port() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }

    // Connects from `from` to `to`, retrying while the listener starts.
    int connect_from(const char *from, const char *to) {
        for (int i = 0; i < 200; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in src{}, dst{};
            src.sin_family = dst.sin_family = AF_INET;
            inet_pton(AF_INET, from, &src.sin_addr);
            inet_pton(AF_INET, to, &dst.sin_addr);
            dst.sin_port = htons(port_);
            if (bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src) == 0 &&
                connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) == 0)
                return fd;
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no listener on " << to << ":" << port_;
        return -1;
    }

    std::string ask(const char *from, const char *to, const std::string &request) {
        int fd = connect_from(from, to);
        if (fd < 0) return "<no connection>";
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        EXPECT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
        std::string reply = read_all(fd);
        close(fd);
        return reply;
    }

    uint16_t port_ = 0;
};

TEST_F(ConnReqListenerTest, AnswersOnlyOnTheManagementAddressAndNotFromIt) {
    in_bounded_child([&] {
        ASSERT_EQ(0, init_CRS());
        std::string reply = ask("127.0.0.1", "127.0.0.2", get_request());
        ASSERT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
        answer a;
        a.nonce = nonce_of(reply);
        reply = ask("127.0.0.1", "127.0.0.2", get_request(a.line()));
        EXPECT_EQ(0u, reply.find("HTTP/1.1 200 OK\r\n")) << reply;
        EXPECT_TRUE(testsupport::sem_wait_ms(&SEM_INFORM, 2000));
        EXPECT_EQ(1, connection_requests());

        // Another local address, or the gateway's own management address as the
        // peer: closed without a word, and nothing recorded.
        remove(path("/var/hgstatus").c_str());
        EXPECT_EQ("", ask("127.0.0.1", "127.0.0.1", get_request()));
        EXPECT_EQ("", ask("127.0.0.2", "127.0.0.2", get_request()));
        EXPECT_EQ("<none>", hgstatus("connectionrequeststatus"));
    });
}

TEST_F(ConnReqListenerTest, Edition907ListensOnIpv6WithoutAnAddressCheck) {
    in_bounded_child([&] {
        U_ISP_NAME = 907;
        tr069_ipaddr_t none;
        memset(&none, 0, sizeof none);
        tr069_ipaddr_set(&none);
        ASSERT_EQ(0, init_CRS());
        std::string reply = "<no connection>";
        for (int i = 0; i < 200 && reply == "<no connection>"; ++i) {
            int fd = socket(AF_INET6, SOCK_STREAM, 0);
            sockaddr_in6 dst{};
            dst.sin6_family = AF_INET6;
            dst.sin6_addr = in6addr_loopback;
            dst.sin6_port = htons(port_);
            if (connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) == 0) {
                std::string request = get_request();
                EXPECT_EQ(static_cast<ssize_t>(request.size()),
                          write(fd, request.data(), request.size()));
                reply = read_all(fd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            close(fd);
        }
        EXPECT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
    });
}

// More silent connections than are served at once hold up neither a
// request nor each other; each is let go, without a reply, at the limit.
TEST_F(ConnReqListenerTest, SilentConnectionsHoldNobodyUpAndAreLetGoAtTheLimit) {
    in_bounded_child([&] {
        conn_req_request_limit_ms = 1500;
        ASSERT_EQ(0, init_CRS());
        std::vector<int> silent;
        for (int i = 0; i < 2 * CONN_REQ_MAX_CLIENTS; ++i)
            silent.push_back(connect_from("127.0.0.1", "127.0.0.2"));
        auto opened = std::chrono::steady_clock::now();
        std::string reply = ask("127.0.0.1", "127.0.0.2", get_request());
        ASSERT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
        answer a;
        a.nonce = nonce_of(reply);
        reply = ask("127.0.0.1", "127.0.0.2", get_request(a.line()));
        EXPECT_EQ(0u, reply.find("HTTP/1.1 200 OK\r\n")) << reply;
        EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(1500));

        for (int fd : silent) {
            EXPECT_EQ("", read_all(fd));  // closed without a reply
            close(fd);
        }
        EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(1400));
        EXPECT_EQ("1", hgstatus("connectionrequeststatus"));
    });
}

// With every waiting place taken, a new connection pushes out the one that
// has waited longest, and its request is served at once.
TEST_F(ConnReqListenerTest, ANewConnectionPushesOutTheLongestSilentOne) {
    in_bounded_child([&] {
        // Nobody leaves by the request limit here, however slowly the 64
        // connections are accepted (a backlog of 5 on a loaded machine).
        conn_req_request_limit_ms = 600000;
        ASSERT_EQ(0, init_CRS());
        std::vector<int> silent;
        for (int i = 0; i < CONN_REQ_MAX_WAITING; ++i)
            silent.push_back(connect_from("127.0.0.1", "127.0.0.2"));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // Every place taken again: the one served last has left.
            if (round > 0) silent.push_back(connect_from("127.0.0.1", "127.0.0.2"));
            auto start = std::chrono::steady_clock::now();
            std::string reply = ask("127.0.0.1", "127.0.0.2", get_request());
            EXPECT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
            EXPECT_EQ("", read_all(silent[round]));  // pushed out, without a reply
        }
        // The rest still wait: nothing to read, not closed.
        for (size_t i = 3; i < silent.size(); ++i) {
            char c;
            EXPECT_EQ(-1, recv(silent[i], &c, 1, MSG_DONTWAIT)) << i;
            EXPECT_EQ(EAGAIN, errno) << i;
        }
        for (int fd : silent) close(fd);
        EXPECT_EQ("1", hgstatus("connectionrequeststatus"));
    });
}

std::atomic<int> pauses_of_10s{0};
std::atomic<int> pauses_of_5s{0};

void quick_pause(unsigned ms) {
    if (ms == 10000) ++pauses_of_10s;
    if (ms == 5000) ++pauses_of_5s;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(ConnReqListenerTest, WhileManagementIsDisabledConnectionsWaitInTheBacklog) {
    in_bounded_child([&] {
        conn_req_pause_ms = quick_pause;
        tr069enable_flag = 0;
        ASSERT_EQ(0, init_CRS());
        int fd = connect_from("127.0.0.1", "127.0.0.2");
        ASSERT_GE(fd, 0);
        std::string request = get_request();
        ASSERT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
        timeval tv{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[64];
        EXPECT_EQ(-1, read(fd, buf, sizeof buf));  // nothing within 300 ms
        EXPECT_GT(pauses_of_10s.load(), 0);
        __atomic_store_n(&tr069enable_flag, 1, __ATOMIC_RELEASE);
        tv = {5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string reply = read_all(fd);
        close(fd);
        EXPECT_EQ(0u, reply.find("HTTP/1.1 401 ")) << reply;
    });
}

TEST_F(ConnReqListenerTest, TheSixthFailedAcceptEndsTheListener) {
    in_bounded_child([&] {
        conn_req_pause_ms = quick_pause;
        // A connection waits to be accepted; leave exactly one free descriptor,
        // which the listening socket takes: every accept then fails with EMFILE.
        int client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(client, 0);
        sockaddr_in src{}, dst{};
        src.sin_family = dst.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &src.sin_addr);
        inet_pton(AF_INET, "127.0.0.2", &dst.sin_addr);
        dst.sin_port = htons(port_);
        ASSERT_EQ(0, bind(client, reinterpret_cast<sockaddr *>(&src), sizeof src));
        int lowest = dup(0);
        ASSERT_GE(lowest, 0);
        close(lowest);
        std::vector<int> fillers;
        while (lowest < 5) {
            fillers.push_back(dup(0));
            lowest = dup(0);
            close(lowest);
        }
        // The thread must exist before the limit bites. A plain thread: what a
        // C++ thread object does when it ends may itself need a descriptor.
        static std::atomic<bool> go;
        go = false;
        pthread_t listener;
        ASSERT_EQ(0, pthread_create(
                         &listener, nullptr,
                         [](void *) -> void * {
                             while (!go) std::this_thread::yield();
                             return conn_req_ser(nullptr);
                         },
                         nullptr));
        rlimit old;
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old));
        rlimit tight = old;
        tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
        go = true;
        bool connected = false;
        for (int i = 0; i < 200 && !connected; ++i) {
            connected = connect(client, reinterpret_cast<sockaddr *>(&dst), sizeof dst) == 0;
            if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(connected);
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 20;
        // Ends only when the listener gave up.
        EXPECT_EQ(0, pthread_timedjoin_np(listener, nullptr, &until));
        setrlimit(RLIMIT_NOFILE, &old);
        close(client);
        for (int f : fillers) close(f);
        EXPECT_EQ(5, pauses_of_5s.load());
    });
}

}  // namespace
