// The session's connect step and its send and receive threads, driven the
// way the session loop and the handler drive them: sessions open, exchange
// messages and close again and again, over plain TCP and TLS, and leave no
// descriptor, thread or buffer behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cwmp/comm.h"
#include "cwmp/event.h"
#include "cwmp/global_res.h"
#include "cwmp/qbuf.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/session_sems.h"
#include "datamodel/TRF_param.h"
#include "device/boot_version_control.h"
#include "runtime/agent_conf.h"
#include "runtime/global_res.h"
#include "runtime/mgmt_address.h"
#include "runtime/utils.h"
#include "session_test_support.h"
#include "test_support.h"
#include "tls_peer.h"

namespace {

using testsupport::path;
using tlspeer::cert;

int count_entries(const char *dir) {
    int n = 0;
    DIR *d = opendir(dir);
    if (d == nullptr) return -1;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

int open_fds() { return count_entries("/proc/self/fd"); }
int threads() { return count_entries("/proc/self/task"); }

int retry_events() {
    int n = 0;
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *e = event_list_head.next; e != &event_list_head; e = e->next)
        if (strcmp(e->event_code, "M RETRY CONNECT") == 0 && e->sent_flag == 0) n++;
    pthread_mutex_unlock(&event_list_lock);
    return n;
}

class CommSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A sanitizer starts a helper thread of its own with the first
        // thread; let that happen before anything is counted.
        std::thread([] {}).join();
    }
    void SetUp() override {
        sessiontest::fresh_qbuf_queues();
        ASSERT_EQ(0, init_event_list());
        sem_init(&SEM_INFORM, 0, 0);
        sem_init(&SEM_CONNECTED, 0, 1);
        sem_init(&SEM_SEND, 0, 0);
        sem_init(&SEM_RECV, 0, 0);
        sem_init(&SEM_HANDLER_ABORT, 0, 0);
        U_ISP_NAME = 0;
        g_try_ipv6_first = 1;
        inform_retry = 0;
        std::filesystem::remove_all(path("/sim"));
        std::filesystem::create_directories(path("/sim"));
        management_address("127.0.0.1");
        ca_cert_path[0] = client_cert_path[0] = client_key_path[0] = '\0';
    }
    void TearDown() override { U_ISP_NAME = 0; }

    static void management_address(const char *ip) {
        tr069_ipaddr_t addr = {};
        strcpy(addr.tr069_ip, ip);
        strcpy(addr.ifname, "lo");
        tr069_ipaddr_set(&addr);
    }
    static void acs_url(const std::string &url) {
        agent_conf c;
        get_agent_conf(&c);
        strcpy_s(c.url, url.c_str(), sizeof c.url);
        set_agent_conf(&c);
    }

    // What the handler does with one message: queue it, wake the send
    // thread, then collect received buffers until want shows up (or the
    // receive thread delivers the empty text that ends a session).
    static std::string exchange(const std::string &message, const std::string &want) {
        qbuf *b = buf_queue_get(&empty_qbuf_head);
        EXPECT_NE(nullptr, b);
        if (b == nullptr) return "";
        b->qbuf_set_text(b, message.c_str());
        buf_queue_put(&send_qbuf_head, b);
        sem_post(&SEM_SEND);
        std::string got;
        while (got.find(want) == std::string::npos) {
            if (!testsupport::sem_wait_ms(&SEM_RECV, 10000)) break;
            qbuf *r = buf_queue_get(&recv_qbuf_head);
            if (r == nullptr) break;
            std::string text = r->data;
            buf_queue_put(&empty_qbuf_head, r);
            if (text.empty()) break;
            got += text;
        }
        return got;
    }

    // The handler's end of a session, then the session loop's wait for the
    // connection slot.
    static void end_session() {
        comm_stop();
        sem_post(&SEM_SEND);
        sem_post(&SEM_HANDLER_ABORT);
        ASSERT_TRUE(testsupport::sem_wait_ms(&SEM_CONNECTED, 10000)) << "the connection slot never came back";
        sem_post(&SEM_CONNECTED);
    }

    // Detached threads end just after they give the slot back. A helper
    // thread of the runtime (a sanitizer's) may come and go on its own, so
    // the session's threads count as gone once no more are left than before.
    static void expect_back_to(int fds, int nthreads) {
        // The peer's own thread opens and closes descriptors too: judge the
        // reading that ended the wait, not a later one.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int now_fds = open_fds(), now_threads = threads();
        while ((now_fds != fds || now_threads > nthreads) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            now_fds = open_fds();
            now_threads = threads();
        }
        EXPECT_EQ(fds, now_fds);
        EXPECT_LE(now_threads, nthreads);
    }
};

// One wait, then one transfer: each result of the plain socket I/O.
TEST(SockIo, ResultsOfOneTransfer) {
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    char buf[64];
    SSL *none = nullptr;

    EXPECT_EQ(0, sock_send(&sv[0], &none, "ping", 1, 0, 0));
    EXPECT_EQ(4, sock_recv(&sv[1], &none, buf, sizeof buf - 1, 1, 0));
    EXPECT_STREQ("ping", buf);
    EXPECT_EQ(0, sock_send(&sv[0], &none, "abcdef", 1, 0, 3));  // an explicit length
    EXPECT_EQ(3, sock_recv(&sv[1], &none, buf, sizeof buf - 1, 1, 0));
    EXPECT_STREQ("abc", buf);

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(-4, sock_recv(&sv[1], &none, buf, sizeof buf - 1, 1, 0));  // nothing within 1 s
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));

    // A full socket buffer is never reported writable.
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    std::string chunk(65536, 'x');
    while (send(sv[0], chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
    EXPECT_EQ(-4, sock_send(&sv[0], &none, "more", 1, 0, 0));

    close(sv[0]);
    int n;
    while ((n = sock_recv(&sv[1], &none, buf, sizeof buf - 1, 1, 0)) > 0) {
    }
    EXPECT_EQ(0, n);  // the peer closed
    EXPECT_STREQ("", buf);
    EXPECT_EQ(-1, sock_send(&sv[1], &none, "late", 1, 0, 0));  // no SIGPIPE either

    int gone = sv[1];
    close(sv[1]);
    EXPECT_EQ(-3, sock_recv(&gone, &none, buf, sizeof buf - 1, 1, 0));
}

TEST_F(CommSession, PlainSessionsOpenAndCloseWithoutLeaks) {
    tlspeer::PlainPeer peer("HTTP/1.1 204 No Content\r\n\r\n");
    acs_url("http://127.0.0.1:" + std::to_string(peer.port()) + "/acs");
    int fds = open_fds(), nthreads = threads();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(0, start_comm()) << "session " << i;
        EXPECT_EQ(0, comm_use_ssl);
        EXPECT_NE(std::string::npos, exchange("POST /acs HTTP/1.1\r\n\r\n", "\r\n\r\n").find("204"));
        end_session();
    }
    // Stopping never waits for the 60 s receive time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    expect_back_to(fds, nthreads);
    EXPECT_STREQ("127.0.0.1", old_tr069_ip);
    EXPECT_STREQ("127.0.0.1", old_acs_ip);
    EXPECT_EQ(0, retry_events());
    ASSERT_EQ(0, buf_queue_reset());
    EXPECT_EQ(QBUF_COUNT, buf_queue_count(&empty_qbuf_head));
}

TEST_F(CommSession, TlsSessionsShareTheConnectionBetweenBothThreads) {
    tlspeer::SServer s;
    ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key"), "-rev"}));
    strcpy_s(ca_cert_path, cert("ca.pem").c_str(), sizeof ca_cert_path);
    acs_url("https://127.0.0.1:" + std::to_string(s.port()) + "/acs");
    int fds = open_fds(), nthreads = threads();
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(0, start_comm()) << "session " << i;
        EXPECT_EQ(1, comm_use_ssl);
        // The receive thread sits in its wait while the send thread writes.
        for (int k = 0; k < 3; k++)
            EXPECT_EQ("321cba\n", exchange("abc123\n", "\n"));
        end_session();
    }
    expect_back_to(fds, nthreads);
    EXPECT_EQ(nullptr, comm_ssl);
    EXPECT_EQ(nullptr, comm_ssl_ctx);
}

TEST_F(CommSession, PeerThatClosesAfterItsAnswer) {
    tlspeer::PlainPeer peer("HTTP/1.1 204 No Content\r\n\r\n", true);
    acs_url("http://127.0.0.1:" + std::to_string(peer.port()) + "/acs");
    int fds = open_fds(), nthreads = threads();
    ASSERT_EQ(0, start_comm());
    EXPECT_NE(std::string::npos, exchange("POST /acs HTTP/1.1\r\n\r\n", "\r\n\r\n").find("204"));
    // The close arrives as one empty text and ends the receive thread: its
    // last post carries no further buffer.
    ASSERT_TRUE(testsupport::sem_wait_ms(&SEM_RECV, 10000));
    qbuf *r = buf_queue_get(&recv_qbuf_head);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("", r->data);
    buf_queue_put(&empty_qbuf_head, r);
    ASSERT_TRUE(testsupport::sem_wait_ms(&SEM_RECV, 10000));
    EXPECT_EQ(0, buf_queue_count(&recv_qbuf_head));
    EXPECT_EQ(1, comm_stop_flag.load());
    end_session();
    // No buffer is held back. The send thread returns its buffer after its
    // send, unordered with the answer's arrival, but before it gives the
    // slot back: only then is the count settled.
    EXPECT_EQ(QBUF_COUNT, buf_queue_count(&empty_qbuf_head));
    expect_back_to(fds, nthreads);
    // The next session starts normally.
    ASSERT_EQ(0, start_comm());
    end_session();
    expect_back_to(fds, nthreads);
}

TEST_F(CommSession, FailedConnectQueuesARetryAndFreesTheSlot) {
    int port = 0;
    close(tlspeer::listen_loopback(&port));  // nothing listens there
    acs_url("http://127.0.0.1:" + std::to_string(port) + "/acs");
    int fds = open_fds();
    EXPECT_NE(0, start_comm());
    EXPECT_EQ(8, getInformStatus());
    EXPECT_EQ(1, retry_events());
    EXPECT_EQ(1, inform_retry);
    EXPECT_EQ(1, testsupport::sem_count(&SEM_CONNECTED));
    EXPECT_EQ(-1, comm_sockfd);
    EXPECT_EQ(fds, open_fds());
}

TEST_F(CommSession, NoManagementAddressWaitsAndRetries) {
    tlspeer::PlainPeer peer("HTTP/1.1 204 No Content\r\n\r\n");
    acs_url("http://127.0.0.1:" + std::to_string(peer.port()) + "/acs");
    management_address("0.0.0.0");
    strcpy(old_tr069_ip, "10.1.1.1");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(0, start_comm());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(0, peer.connections());
    EXPECT_EQ(1, retry_events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_CONNECTED));
    EXPECT_STREQ("10.1.1.1", old_tr069_ip);
}

TEST_F(CommSession, UnusableUrlQueuesARetry) {
    acs_url("");
    EXPECT_NE(0, start_comm());
    EXPECT_EQ(4, getInformStatus());
    EXPECT_EQ(1, retry_events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_CONNECTED));
}

TEST_F(CommSession, Edition907TriesIpv4FirstAndKeepsTheIpv4ManagementAddress) {
    int probe = socket(AF_INET6, SOCK_STREAM, 0);
    struct sockaddr_in6 sa = {};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    bool have_v6 = probe >= 0 && bind(probe, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) == 0;
    if (probe >= 0) close(probe);
    if (!have_v6) GTEST_SKIP() << "no IPv6 loopback here";

    U_ISP_NAME = 907;
    testsupport::write_file(path("/sim/hosts"), "acs.example ::1 127.0.0.1\n");
    testsupport::write_file(path("/sim/platform.conf"), "wan.ipv6=::1\n");
    tlspeer::PlainPeer peer("HTTP/1.1 204 No Content\r\n\r\n");  // IPv4 only
    acs_url("http://acs.example:" + std::to_string(peer.port()) + "/acs");
    int fds = open_fds(), nthreads = threads();

    g_try_ipv6_first = 0;
    informStatus = 0;
    ASSERT_EQ(0, start_comm());
    EXPECT_STREQ("127.0.0.1", acs_ip);
    EXPECT_EQ(0, getInformStatus());  // the first address answered
    end_session();

    // IPv6 first: that attempt fails, the IPv4 one still leaves from the
    // IPv4 management address.
    g_try_ipv6_first = 1;
    ASSERT_EQ(0, start_comm());
    EXPECT_STREQ("127.0.0.1", acs_ip);
    EXPECT_EQ(8, getInformStatus());
    tr069_ipaddr_t addr;
    tr069_ipaddr_get(&addr);
    EXPECT_STREQ("127.0.0.1", addr.tr069_ip);
    EXPECT_NE(std::string::npos, exchange("POST /acs HTTP/1.1\r\n\r\n", "\r\n\r\n").find("204"));
    end_session();
    EXPECT_EQ(nullptr, pAcsAddrInfo);
    expect_back_to(fds, nthreads);
}

}  // namespace
