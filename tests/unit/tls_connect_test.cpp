// connect_auth against real peers on loopback: the TLS method ladder with
// its stop conditions, the certificate and host checks, the client
// certificate with an encrypted key, and the fall-back to plain HTTP.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cwmp/comm.h"
#include "cwmp/global_res.h"
#include "device/boot_version_control.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "test_support.h"
#include "tls_peer.h"

namespace {

using testsupport::path;
using tlspeer::cert;

// Collects what one connect_auth call fills in. rc starts at -99, a value no test expects, so a
// setup step that fails before connect_auth runs can't pass as success (0) or as a refusal (-1).
struct Conn {
    int rc = -99;
    int fd = -1;
    SSL *ssl = nullptr;
    SSL_CTX *ctx = nullptr;
    int mode = 0;
    int use_ssl = 0;
    int default_port = 0;
    char ip[ACS_IP_LEN] = "";
    // TLS is closed before the descriptor because the TLS close may still use the socket.
    // ssl_close is skipped unless use_ssl is 1, as a failed or plain connection holds no session.
    // The tests declare Conn after the server, so the connection goes down first.
    ~Conn() {
        if (use_ssl == 1) ssl_close(&ssl, &ctx);
        if (fd >= 0) close(fd);
    }
};

// Management address, logger and pass phrase are state of the whole process, so SetUp sets them
// again before each test. The log file is the tests' view of which rungs were tried.
class TlsConnect : public ::testing::Test {
protected:
    void SetUp() override {
        U_ISP_NAME = 0;
        tr069_ipaddr_t addr = {};
        strcpy(addr.tr069_ip, "127.0.0.1");
        strcpy(addr.ifname, "lo");
        // The connection code binds to this address when it opens a fresh socket for a lower rung,
        // so it has to be set before the first connect.
        tr069_ipaddr_set(&addr);
        ASSERT_EQ(0, set_logger(4, 1, 100000, "all"));
        // Removed after the logger is set up, so that log() starts without lines of an earlier
        // test. The checks for missing lines depend on it.
        testsupport::remove_file(path("/var/cpe.log"));
        ASSERT_FALSE(tlspeer::certs().empty());
        // Clears a pass phrase left by an earlier test. Tests that need one set it themselves
        // afterwards.
        set_ssl_key_passphrase("");
    }
    void TearDown() override { set_logger(4, 0, 30, "all"); }

    static std::string log() { return testsupport::read_file(path("/var/cpe.log")); }

    // Parses url as the session does, then connects a socket bound to the
    // management address, trusting ca.
    static void connect(Conn &c, const std::string &url, const std::string &ca,
                        const std::string &client_cert = "", const std::string &client_key = "") {
        char port[HTTP_PORT_LEN] = "";
        char acs_path_out[ACS_PATH_LEN] = "";
        // A failed ASSERT leaves just this helper, not the calling test. The caller notices
        // through rc, which then still holds -99. mode and default_port come out of this parse and
        // go into connect_auth below.
        ASSERT_EQ(0, dev_get_acs_ip_path(url.c_str(), nullptr, c.ip, port, acs_path_out, &c.mode, 0,
                                         &c.default_port));
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        // The port stays 0, so the kernel picks a free local one and only the address is fixed.
        ASSERT_EQ(0, bind(c.fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa));
        // The descriptor goes in by pointer since a lower rung replaces the socket. After the call
        // c.fd is the one to use and close.
        c.rc = connect_auth(c.ip, atoi(port), &c.fd, &c.ssl, &c.ctx, ca.c_str(), client_cert.c_str(),
                            client_key.c_str(), &c.mode, &c.use_ssl, &c.default_port);
    }

    // The default host is the address that srv-ip.pem is issued for. Passing another host changes
    // what the certificate is checked against.
    static std::string https(const tlspeer::SServer &s, const char *host = "127.0.0.1") {
        return std::string("https://") + host + ":" + std::to_string(s.port()) + "/acs";
    }

    // Sends one line and reads until the reversed line came back.
    static std::string echo(Conn &c, const std::string &line) {
        EXPECT_EQ(0, sock_send(&c.fd, &c.ssl, line.c_str(), 5, c.use_ssl, 0));
        std::string got;
        char buf[256];
        // A line may come in pieces, so reads are joined until the newline, ten at most. An error
        // or a closed connection ends the loop early and returns the partial text, which then
        // fails the caller's comparison.
        for (int i = 0; i < 10 && got.find('\n') == std::string::npos; i++) {
            int n = sock_recv(&c.fd, &c.ssl, buf, sizeof buf - 1, 5, c.use_ssl);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

TEST_F(TlsConnect, ServerFromTheConfiguredCaIsAccepted) {
    tlspeer::SServer s;
    // With -rev the server sends every line back reversed, which echo() depends on. Tests that
    // exchange no data leave it out.
    ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key"), "-rev"}));
    Conn c;
    connect(c, https(s), cert("ca.pem"));
    // ASSERT rather than EXPECT, because c.ssl is null after a failure and SSL_version would
    // dereference it.
    ASSERT_EQ(0, c.rc);
    EXPECT_EQ(1, c.use_ssl);
    EXPECT_EQ(TLS1_3_VERSION, SSL_version(c.ssl));
    // TLS 1.3 sends its tickets after the handshake: records without data
    // are "not ready", not the end of the connection.
    EXPECT_EQ("olleh\n", echo(c, "hello\n"));
    EXPECT_EQ("dlrow\n", echo(c, "world\n"));
    EXPECT_EQ(std::string::npos, log().find("start to connect with SSLv3"));
}

TEST_F(TlsConnect, ServerFromAnotherCaIsRefusedWithoutLowerRungs) {
    tlspeer::SServer s;
    ASSERT_TRUE(s.start({"-cert", cert("srv-otherca.pem"), "-key", cert("srv-otherca.key")}));
    Conn c;
    connect(c, https(s), cert("ca.pem"));
    EXPECT_EQ(-1, c.rc);
    // connect_auth has freed its objects and reset the pointers itself. With use_ssl at 0 the
    // destructor of Conn leaves them alone, so nothing is freed twice.
    EXPECT_EQ(0, c.use_ssl);
    EXPECT_EQ(nullptr, c.ssl);
    EXPECT_EQ(nullptr, c.ctx);
    std::string l = log();
    EXPECT_NE(std::string::npos, l.find("in verify callback"));
    EXPECT_NE(std::string::npos, l.find("init SSL failure."));
    // A refused certificate ends the ladder. Trying older methods would only show the same
    // certificate again over a weaker protocol.
    EXPECT_EQ(std::string::npos, l.find("start to connect with SSLv3"));
    EXPECT_EQ(std::string::npos, l.find("start to connect with TLSv1"));
}

TEST_F(TlsConnect, CertificateForAnotherHostIsRefused) {
    {
        // The address of the URL is not in the certificate.
        tlspeer::SServer s;
        ASSERT_TRUE(s.start({"-cert", cert("srv-other.pem"), "-key", cert("srv-other.key")}));
        Conn c;
        connect(c, https(s), cert("ca.pem"));
        EXPECT_EQ(-1, c.rc);
    }
    {
        // A name URL against a certificate that only holds the address.
        tlspeer::SServer s;
        ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key")}));
        Conn c;
        connect(c, "https://localhost:" + std::to_string(s.port()), cert("ca.pem"));
        EXPECT_EQ(-1, c.rc);
    }
    // The log spans both connections. The missing SSLv3 line therefore holds for both, while the
    // verify line proves just that at least one of them reached the callback.
    EXPECT_NE(std::string::npos, log().find("in verify callback"));
    EXPECT_EQ(std::string::npos, log().find("start to connect with SSLv3"));
}

TEST_F(TlsConnect, HostNameIsCheckedAndSentAsSni) {
    // Without the name localhost in SNI the server shows a certificate for
    // another host.
    tlspeer::SServer s;
    // -servername with -cert2 and -key2 gives the server a second identity, chosen when the
    // client's SNI equals localhost. Success thus needs both the name sent and the name checked.
    ASSERT_TRUE(s.start({"-cert", cert("srv-other.pem"), "-key", cert("srv-other.key"), "-servername",
                         "localhost", "-cert2", cert("srv-name.pem"), "-key2", cert("srv-name.key")}));
    Conn c;
    connect(c, "https://localhost:" + std::to_string(s.port()), cert("ca.pem"));
    EXPECT_EQ(0, c.rc);
    EXPECT_EQ(1, c.use_ssl);
}

TEST_F(TlsConnect, ClientCertificateWithEncryptedKeyIsSent) {
    // Has to come before the connect, since the key is decrypted while the client certificate is
    // being loaded.
    ASSERT_EQ(0, set_ssl_key_passphrase(tlspeer::kClientPass));
    tlspeer::SServer s;
    // The capital -Verify makes a client certificate mandatory, where -verify would merely ask for
    // one.
    ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key"), "-Verify", "1",
                         "-CAfile", cert("ca.pem"), "-rev"}));
    Conn c;
    connect(c, https(s), cert("ca.pem"), cert("client.pem"), cert("client-enc.key"));
    ASSERT_EQ(0, c.rc);
    // In TLS 1.3 the client finishes its handshake before the server has judged the client
    // certificate, so rc 0 alone proves little. The echoed line shows that the server accepted it.
    EXPECT_EQ("olleh\n", echo(c, "hello\n"));
    EXPECT_NE(std::string::npos, s.output().find("CN = test-client"));
    std::string l = log();
    EXPECT_EQ(std::string::npos, l.find("loding client key file failure."));
    EXPECT_EQ(std::string::npos, l.find(tlspeer::kClientPass));
}

TEST_F(TlsConnect, WrongPassPhraseLeavesTheKeyUnloaded) {
    ASSERT_EQ(0, set_ssl_key_passphrase("not-the-pass-phrase"));
    tlspeer::SServer s;
    ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key")}));
    Conn c;
    connect(c, https(s), cert("ca.pem"), cert("client.pem"), cert("client-enc.key"));
    // Logged only: the handshake goes on without a client certificate.
    EXPECT_EQ(0, c.rc);
    std::string l = log();
    EXPECT_NE(std::string::npos, l.find("loding client key file failure."));
    EXPECT_EQ(std::string::npos, l.find("not-the-pass-phrase"));
}

// The buffer is 8 bytes and the phrase 6. A size of exactly 6 is enough because OpenSSL takes the
// length from the return value and needs no terminator. A size of 5 gives -1, not a phrase cut to
// "abcde" that would fail later as a wrong one.
TEST_F(TlsConnect, PassPhraseCallbackRefusesWhatDoesNotFit) {
    char buf[8];
    char pass[] = "abcdef";
    EXPECT_EQ(6, ssl_passphrase_cb(buf, sizeof buf, 0, pass));
    EXPECT_EQ(0, memcmp(buf, "abcdef", 6));
    EXPECT_EQ(6, ssl_passphrase_cb(buf, 6, 0, pass));
    EXPECT_EQ(-1, ssl_passphrase_cb(buf, 5, 0, pass));
}

TEST_F(TlsConnect, Tls10OnlyServerIsReachedOnTheThirdRung) {
    tlspeer::SServer s;
    // Recent OpenSSL refuses TLS 1.0 at its default security level, so the server has to be
    // lowered to level 0 to offer it at all.
    ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key"), "-tls1", "-cipher",
                         "DEFAULT:@SECLEVEL=0", "-rev"}));
    Conn c;
    connect(c, https(s), cert("ca.pem"));
    ASSERT_EQ(0, c.rc);
    EXPECT_EQ(1, c.use_ssl);
    EXPECT_EQ(TLS1_VERSION, SSL_version(c.ssl));
    EXPECT_EQ("olleh\n", echo(c, "hello\n"));
    std::string l = log();
    EXPECT_NE(std::string::npos, l.find("init ssl first failed, start to connect with SSLv3"));
    EXPECT_NE(std::string::npos, l.find("start to connect with TLSv1"));
    // Each rung left from a fresh socket bound to the management address.
    struct sockaddr_in local = {};
    socklen_t len = sizeof local;
    // Asks the descriptor that connect_auth handed back, which is no longer the one bound in
    // connect().
    ASSERT_EQ(0, getsockname(c.fd, reinterpret_cast<struct sockaddr *>(&local), &len));
    char text[INET_ADDRSTRLEN];
    EXPECT_STREQ("127.0.0.1", inet_ntop(AF_INET, &local.sin_addr, text, sizeof text));
}

TEST_F(TlsConnect, WritesToAVanishedPeerFailWithoutEndingTheProcess) {
    tlspeer::SServer s;
    ASSERT_TRUE(s.start({"-cert", cert("srv-ip.pem"), "-key", cert("srv-ip.key"), "-rev"}));
    Conn c;
    connect(c, https(s), cert("ca.pem"));
    ASSERT_EQ(0, c.rc);
    // stop() waits for the server process to end, so its side of the connection is gone before the
    // first write.
    s.stop();
    // The first writes may still land in the socket buffer; then the reset
    // peer answers with an error (and SIGPIPE, which must not end us).
    int rc = 0;
    // Up to 50 writes with 10 ms between them leave about half a second for the reset to arrive.
    // If all of them succeed, rc stays 0 and the check below fails.
    for (int i = 0; i < 50 && rc == 0; i++) {
        rc = sock_send(&c.fd, &c.ssl, "hello\n", 2, c.use_ssl, 0);
        usleep(10000);
    }
    EXPECT_EQ(-1, rc);
}

TEST_F(TlsConnect, SchemelessUrlFallsBackToPlainHttpOnTheSamePort) {
    tlspeer::PlainPeer peer("HTTP/1.1 204 No Content\r\n\r\n");
    Conn c;
    connect(c, "127.0.0.1:" + std::to_string(peer.port()) + "/acs", cert("ca.pem"));
    ASSERT_EQ(0, c.rc);
    EXPECT_EQ(-1, c.mode);
    EXPECT_EQ(0, c.use_ssl);
    // The peer counts a connection as a TLS attempt when its first byte is 0x16, the handshake
    // record type, and drops it.
    EXPECT_EQ(3, peer.tls_attempts());  // all three rungs, then plain
    ASSERT_EQ(0, sock_send(&c.fd, &c.ssl, "POST /acs HTTP/1.1\r\n\r\n", 5, 0, 0));
    char buf[128];
    int n = sock_recv(&c.fd, &c.ssl, buf, sizeof buf - 1, 5, 0);
    // A failed read gives n <= 0 and is turned into an empty string, since a negative length must
    // not reach the constructor.
    EXPECT_EQ("HTTP/1.1 204 No Content\r\n\r\n", std::string(buf, n > 0 ? n : 0));
    // No wait is needed here: the peer stores the request before it sends the reply that was just
    // read.
    EXPECT_NE(std::string::npos, peer.received().find("POST /acs"));
    EXPECT_NE(std::string::npos, log().find("init HTTP ok."));
}

TEST_F(TlsConnect, HttpsUrlNeverFallsBackToPlain) {
    tlspeer::PlainPeer peer("HTTP/1.1 204 No Content\r\n\r\n");
    Conn c;
    connect(c, "https://127.0.0.1:" + std::to_string(peer.port()) + "/acs", cert("ca.pem"));
    EXPECT_EQ(-1, c.rc);
    EXPECT_EQ(0, c.use_ssl);
    EXPECT_EQ(3, peer.tls_attempts());
    // As many connections as TLS attempts means that no further, plain connection followed the
    // three rungs.
    EXPECT_EQ(3, peer.connections());
}

TEST_F(TlsConnect, RefusedPortFailsEveryRungQuickly) {
    int port = 0;
    // Opening and closing a listener yields a port that was free a moment ago, so connecting to it
    // is refused at once instead of timing out.
    int fd = tlspeer::listen_loopback(&port);
    close(fd);  // nothing listens there now
    Conn c;
    auto t0 = std::chrono::steady_clock::now();
    connect(c, "https://127.0.0.1:" + std::to_string(port) + "/", cert("ca.pem"));
    EXPECT_EQ(-1, c.rc);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_NE(std::string::npos, log().find("error :111"));  // refused, on every rung
}

TEST_F(TlsConnect, ConnectionModeOutsideTheThreeIsRefused) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    SSL *ssl = nullptr;
    SSL_CTX *ctx = nullptr;
    int mode = 2, use_ssl = 0, dflt = 0;
    // Called directly because the connect() helper takes the mode from the parsed URL. The
    // descriptor remains the test's own to close.
    EXPECT_EQ(-1, connect_auth("127.0.0.1", 1, &fd, &ssl, &ctx, "", "", "", &mode, &use_ssl, &dflt));
    EXPECT_NE(std::string::npos, log().find("conn flag error."));
    close(fd);
}

TEST_F(TlsConnect, SilentHandshakeIsGivenUpWithinTheBound) {
    int port = 0;
    int listener = tlspeer::listen_loopback(&port);  // accepts in the kernel, never answers
    ASSERT_GE(listener, 0);
    char port_text[16];
    snprintf(port_text, sizeof port_text, "%d", port);
    char ip[ACS_IP_LEN], p[HTTP_PORT_LEN], ap[ACS_PATH_LEN];
    int mode = 0, dflt = 0;
    ASSERT_EQ(0, dev_get_acs_ip_path((std::string("https://127.0.0.1:") + port_text + "/").c_str(),
                                     nullptr, ip, p, ap, &mode, 0, &dflt));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SSL *ssl = nullptr;
    SSL_CTX *ctx = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    // Runs a single rung, so that its own time limit is measured. Going through connect_auth could
    // add the waits of the other rungs.
    int rc = init_socket_ssl_mode(ip, port, &fd, &ssl, &ctx, cert("ca.pem").c_str(), "", "");
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(-1, rc);  // a failed rung, not a TCP time-out
    // Silence must not count as a certificate failure, because that would stop the ladder before
    // the lower rungs are tried.
    EXPECT_EQ(0, ssl_verify_failed);
    // The window surrounds a limit of about 30 seconds, with one second of slack below and five
    // above for a slow machine.
    EXPECT_GE(took, std::chrono::seconds(29));
    EXPECT_LT(took, std::chrono::seconds(35));
    // A failed rung may leave its objects to the caller. They are freed without a TLS shutdown, as
    // the handshake was never completed.
    if (ssl != nullptr) SSL_free(ssl);
    if (ctx != nullptr) SSL_CTX_free(ctx);
    close(fd);
    close(listener);
}

}  // namespace
