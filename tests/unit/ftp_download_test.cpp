// The FTP(S) download client against a real vsftpd on loopback and against
// a small scripted server (plain or TLS on both connections) for the replies
// vsftpd never sends: multi-line and split replies, odd transfer-end codes,
// a PASV answer naming another address, implicit TLS on the data connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devlib_support.h"
#include "rpc/cpe_task_list.h"
#include "rpc/ftp_download.h"
#include "rpc/ftp_reply.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "test_support.h"
#include "tls_peer.h"

// posix_spawnp() takes the environment as an argument; passing this one gives vsftpd the same
// variables as the test process.
extern char **environ;

namespace {

using namespace testsupport;

// 32 MiB. The size check allows 256 bytes more: a FileSize of 33554688 is accepted and 33554689
// gives fault 9001.
const int kFlash = 33554432;  // the simulated device's flash size

// The seed is fixed, so a failing comparison can be repeated with the same bytes. The low byte of
// a draw may be zero, CR or LF, so string handling or a text-mode transfer would show up as a
// difference.
std::string random_bytes(size_t n) {
    std::mt19937 gen(12345);
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

// The defaults log in as vsftpd's anonymous user. A size of 0 stands for a download without
// FileSize, for which the client puts FTP_DEFAULT_SIZE into the record itself.
download_args make_args(const std::string &url, const char *user = "anonymous",
                        const char *pass = "guest@example.com", int32_t size = 0) {
    download_args a;
    // Clears the members that are not set below, so the client does not see stack contents in
    // them.
    memset(&a, 0, sizeof a);
    strcpy(a.file_type, "1 Firmware Upgrade Image");
    snprintf(a.url, sizeof a.url, "%s", url.c_str());
    snprintf(a.username, sizeof a.username, "%s", user);
    snprintf(a.password, sizeof a.password, "%s", pass);
    a.file_size = size;
    return a;
}

// The transfers bind to the management address, so it has to be loopback for them to reach the
// servers started here. The other members of the record stay zero.
void set_mgmt_address(const char *ip) {
    tr069_ipaddr_t addr = {};
    strcpy(addr.tr069_ip, ip);
    tr069_ipaddr_set(&addr);
}

// Reads what the simulated device library has received, so the tests compare the bytes the device
// got and not a copy held by the client.
std::string device_buffer() { return read_file(devlib::state("download/buffer")); }

class FtpDownloadBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(devlib::load_fixture(), 0);
        set_mgmt_address("127.0.0.1");
        // These two are globals that outlive a test. Setting them to -1, which no finished
        // download here leaves, keeps an earlier test's result from satisfying a later check.
        download_total = -1;
        download_file_kind = -1;
    }
};

// ---------------------------------------------------------------------------
// Reply parsing

TEST(FtpDownloadReply, ReplyLength) {
    // A length of 0 means the reply is not complete yet and more must be read. A multi-line reply
    // ends at a line with the opening code followed by a blank: 13 + 18 + 11 = 42 bytes where an
    // indented 220 is passed over, and 13 + 16 + 11 = 40 where a 230 line is. Bytes after the end
    // are not counted, and a line without a code ends at its line feed.
    struct Case {
        std::string bytes;
        int length;
    } cases[] = {
        {"220 ready\r\n", 11},
        {"220 ready\r\n331 more", 11},
        {"220 rea", 0},
        {"220-Welcome\r\n", 0},
        {"220-Welcome\r\n220-again\r\n", 0},
        {"220-Welcome\r\n 220 not the end\r\n220 ready\r\n", 42},
        {"220-Welcome\r\n230 other code\r\n220 ready\r\nnext", 40},
        {"garbage\n", 8},
        {"150 go\r\n226 done\r\n", 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ftp_reply_length(c.bytes.data(), static_cast<int>(c.bytes.size())), c.length)
            << c.bytes;
}

TEST(FtpDownloadReply, CodesAndWords) {
    EXPECT_EQ(ftp_reply_code("227 Entering"), 227);
    // Digits are taken up to the first other character, so a damaged code gives a small number and
    // not an error.
    EXPECT_EQ(ftp_reply_code("22x"), 22);
    EXPECT_EQ(ftp_reply_code("oops"), 0);
    EXPECT_EQ(ftp_reply_code(""), 0);
    char word[8];
    EXPECT_EQ(ftp_reply_word("226 Transfer complete.\r\n", word, sizeof word), 0);
    EXPECT_STREQ(word, "226");
    EXPECT_EQ(ftp_reply_word("226-Long-first-word more", word, sizeof word), 0);
    // The 8-byte buffer holds seven characters and the terminator; a longer word is cut and still
    // counts as found.
    EXPECT_STREQ(word, "226-Lon");
    // The word has to be ended by a blank. The line end does not do, which is why a bare 226 after
    // a transfer counts as a reply without a code.
    EXPECT_EQ(ftp_reply_word("226\r\n", word, sizeof word), -1);
}

TEST(FtpDownloadReply, PasvPort) {
    // The port is the fifth number times 256 plus the sixth: 19 * 256 + 137 = 5001. The four
    // address numbers do not affect the result, so 10,9,9,9 gives the same port. A missing number,
    // one outside 0 to 255, one that is not a number, or a port of 0 gives -1.
    struct Case {
        const char *reply;
        int port;
    } cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,19,137).\r\n", 5001},
        {"227 Entering Passive Mode (10,9,9,9,19,137)\r\n", 5001},
        {"227 Entering Passive Mode ( 127, 0, 0, 1, 4, 1 )\r\n", 1025},
        {"227 =127,0,0,1,255,255\r\n", 65535},
        {"227 Entering Passive Mode (127,0,0,1,19)\r\n", -1},
        {"227 Entering Passive Mode (127,0,0,1)\r\n", -1},
        {"227 Entering Passive Mode (127,0,0,1,256,1)\r\n", -1},
        {"227 Entering Passive Mode (127,0,0,1,1,x)\r\n", -1},
        {"227 Entering Passive Mode (127,0,0,1,0,0)\r\n", -1},
        {"227 Entering Passive Mode (127,0,0,1,-1,5)\r\n", -1},
        {"227 Entering Passive Mode (127,0,0,1,1,99999999999)\r\n", -1},
        {"227 no fields\r\n", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(ftp_pasv_port(c.reply), c.port) << c.reply;
}

// ---------------------------------------------------------------------------
// URL splitting

TEST(FtpDownloadUrl, SchemesHostsAndPorts) {
    // Both schemes fall back to port 21, ftps included; 990 is used when the URL names it. A colon
    // counts as a port mark in the host part but not after the first slash, so /a:b/ leaves the
    // port at 21.
    struct Case {
        const char *url;
        int rc;
        const char *address;
        const char *port;
        int tls;
    } cases[] = {
        {"ftp://127.0.0.1/fw.bin", 0, "127.0.0.1", "21", 0},
        {"ftps://127.0.0.1/fw.bin", 0, "127.0.0.1", "21", 1},
        {"ftp://127.0.0.1:2121/dir/fw.bin", 0, "127.0.0.1", "2121", 0},
        {"ftps://localhost:990", 0, "127.0.0.1", "990", 1},
        {"ftp://127.0.0.1/a:b/fw.bin", 0, "127.0.0.1", "21", 0},
        {"ftp://127.0.0.1:abc/fw.bin", -1, "", "", 0},
        {"ftp://127.0.0.1:70000/fw.bin", -1, "", "", 0},
        {"http://127.0.0.1/fw.bin", -1, "", "", 0},
    };
    for (const Case &c : cases) {
        char address[FTP_ADDR_SIZE] = "";
        char port[FTP_ADDR_SIZE] = "";
        // Neither 0 nor 1, so a successful call that leaves the flag unset fails the comparison
        // below.
        int tls = -1;
        ASSERT_EQ(get_ftp_ip_port(c.url, address, port, &tls), c.rc) << c.url;
        if (c.rc != 0) continue;
        EXPECT_STREQ(address, c.address) << c.url;
        EXPECT_STREQ(port, c.port) << c.url;
        EXPECT_EQ(tls, c.tls) << c.url;
    }
}

TEST(FtpDownloadUrl, UnresolvableHostIsRecordedAsTheAcsLookUpIs) {
    char address[FTP_ADDR_SIZE];
    char port[FTP_ADDR_SIZE];
    int tls;
    // The host between the slashes is empty. Besides the -1, the failure has to be left in the
    // hgstatus file.
    EXPECT_EQ(get_ftp_ip_port("ftp:///fw.bin", address, port, &tls), -1);
    const std::string status = read_file(path("/var/hgstatus"));
    EXPECT_NE(status.find("informstatus=7"), std::string::npos) << status;
    EXPECT_NE(status.find("handlestatus=0"), std::string::npos) << status;
}

// ---------------------------------------------------------------------------
// A real vsftpd

class Vsftpd {
public:
    bool start() {
        dir_ = path("/ftp");
        mkdirs(dir_ + "/pub");
        mkdirs(dir_ + "/empty");
        write_file(dir_ + "/banned", "banned@example.com\n");
        // The port is found by listening on it and closing it again, so another process can take
        // it before vsftpd does. The server then fails to come up, and the next attempt looks for
        // a new port.
        for (int attempt = 0; attempt < 5; attempt++) {
            int probe = tlspeer::listen_loopback(&port_);
            if (probe < 0) continue;
            close(probe);
            std::string conf = read_file(std::string(SOURCE_DIR) + "/tests/peers/vsftpd/vsftpd.conf.in");
            replace_all(conf, "@DIR@", dir_);
            replace_all(conf, "@PORT@", std::to_string(port_));
            write_file(dir_ + "/vsftpd.conf", conf);
            std::string conf_path = dir_ + "/vsftpd.conf";
            // The argument array wants writable characters, hence the pointer into conf_path,
            // which has to live until the spawn call returns.
            char *argv[] = {const_cast<char *>("vsftpd"), &conf_path[0], nullptr};
            if (posix_spawnp(&pid_, "vsftpd", nullptr, nullptr, argv, environ) != 0) return false;
            if (wait_listening()) return true;
            stop();
        }
        return false;
    }
    // May be called again after the child is gone, as the destructor does. The test on pid_
    // matters: kill() with -1 would signal every process the test may signal, and as root that is
    // nearly the whole system. waitpid() collects the child, so the server has ended before the
    // caller goes on.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~Vsftpd() { stop(); }
    void serve(const std::string &name, const std::string &content) {
        write_file(dir_ + "/pub/" + name, content);
    }
    std::string url(const std::string &name) const {
        return "ftp://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

private:
    static void replace_all(std::string &s, const std::string &from, const std::string &to) {
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // text is not replaced again and cannot loop.
        for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
            s.replace(pos, from.size(), to);
    }
    bool wait_listening() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            int status;
            // A server that has exited, for instance because its port was taken, is noticed here
            // without waiting out the five seconds. The child is collected by this call, so pid_
            // is cleared to keep stop() from signalling a number that may since belong to another
            // process.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            struct sockaddr_in sa = {};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<uint16_t>(port_));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A connection that is accepted is the sign that the server is ready; it is closed at
            // once without a log-in.
            bool up = connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) == 0;
            close(fd);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

class FtpDownloadVsftpd : public FtpDownloadBase {
protected:
    void SetUp() override {
        // GTEST_SKIP() returns from SetUp() and the test body is not run, so nothing below is
        // needed on this path.
        if (geteuid() != 0) GTEST_SKIP() << "vsftpd must be started as root";
        FtpDownloadBase::SetUp();
        ASSERT_TRUE(server_.start()) << read_file(path("/ftp/vsftpd.log"));
        image_ = random_bytes(70000);  // several reads of the data connection
        server_.serve("fw.bin", image_);
    }
    Vsftpd server_;
    std::string image_;
};

TEST_F(FtpDownloadVsftpd, FetchesTheExactBytesIntoTheDeviceBuffer) {
    download_args a = make_args(server_.url("fw.bin"));
    EXPECT_EQ(ftp_download_file(&a), 0);
    EXPECT_EQ(device_buffer(), image_);
    EXPECT_EQ(download_total, static_cast<int>(image_.size()));
    EXPECT_EQ(download_file_kind, 1);
    // No FileSize: the buffer is made for 45 MiB and the record says so.
    EXPECT_EQ(a.file_size, FTP_DEFAULT_SIZE);
    const std::string calls = calls_log();
    EXPECT_NE(calls.find("dev_buffer_init size=47185920 flag=1 result=0"), std::string::npos) << calls;
    // The parse call is handed no memory and no length, since the image has gone to the device
    // piece by piece before it.
    EXPECT_NE(calls.find("dev_parse_image_data memory=null length=0 kind=0"), std::string::npos) << calls;
}

TEST_F(FtpDownloadVsftpd, FailuresGiveTheirFaultCodes) {
    // 9002 covers what fails up to the log-in, 9010 a file that cannot be fetched whole, and 9001
    // a FileSize beyond the flash. In the last case the 70000 bytes served do not fit the 1000
    // announced.
    struct Case {
        const char *what;
        std::string file;
        const char *user;
        const char *pass;
        int32_t size;
        int fault;
    } cases[] = {
        {"missing file", "none.bin", "anonymous", "guest@example.com", 0, 9010},
        {"user refused", "fw.bin", "nobody", "secret", 0, 9002},
        {"password refused", "fw.bin", "anonymous", "banned@example.com", 0, 9002},
        {"flash plus 256 fits", "fw.bin", "anonymous", "guest@example.com", kFlash + 256, 0},
        {"one byte over the flash", "fw.bin", "anonymous", "guest@example.com", kFlash + 257, 9001},
        {"file larger than FileSize", "fw.bin", "anonymous", "guest@example.com", 1000, 9010},
    };
    for (const Case &c : cases) {
        // The log is emptied for each case, as an entry left by an earlier one would be found by
        // the search for dev_buffer_init below.
        clear_calls_log();
        download_args a = make_args(server_.url(c.file), c.user, c.pass, c.size);
        EXPECT_EQ(ftp_download_file(&a), c.fault) << c.what;
        // The size is judged before the device is asked for a buffer, so no such call may be in
        // the log.
        if (c.fault == 9001) {
            EXPECT_EQ(calls_log().find("dev_buffer_init"), std::string::npos) << c.what;
        }
        // The device buffer never holds more than it was made for.
        if (c.size != 0) {
            EXPECT_LE(device_buffer().size(), static_cast<size_t>(c.size)) << c.what;
        }
    }
}

TEST_F(FtpDownloadVsftpd, DeviceLibraryRefusals) {
    struct Case {
        const char *override_file;
        const char *result;
        int fault;
    } cases[] = {
        {"result/dev_parse_image_data.call", "0", 9010},  // invalid image
        {"result/dev_send_buffer.call", "-1", 9010},      // refused piece
        {"result/dev_buffer_init.call", "-1", 9002},      // no buffer
    };
    for (const Case &c : cases) {
        devlib::write_state(c.override_file, c.result);
        download_args a = make_args(server_.url("fw.bin"));
        EXPECT_EQ(ftp_download_file(&a), c.fault) << c.override_file;
        // Takes the override away again so that one refusal does not carry over into the next
        // case.
        remove_file(devlib::state(c.override_file));
    }
    // The parse function is looked up by name. A name the library lacks gives 9002, whereas a
    // function that runs and turns the image down gives 9010.
    snprintf(dev_parseimagedata_func, sizeof dev_parseimagedata_func, "%s", "no_such_function");
    download_args a = make_args(server_.url("fw.bin"));
    EXPECT_EQ(ftp_download_file(&a), 9002);
}

TEST_F(FtpDownloadVsftpd, PasswordsNeverReachTheLog) {
    ASSERT_EQ(set_logger(4, 1, 1024, "all"), 0);
    // The log starts empty, so what is found below was written by the two downloads of this test.
    remove_file(path("/var/cpe.log"));
    download_args ok = make_args(server_.url("fw.bin"), "anonymous", "pw-kept-quiet@example.com");
    EXPECT_EQ(ftp_download_file(&ok), 0);
    download_args refused = make_args(server_.url("fw.bin"), "anonymous", "banned@example.com");
    EXPECT_EQ(ftp_download_file(&refused), 9002);
    set_logger(4, 0, 30, "all");
    const std::string log = read_file(path("/var/cpe.log"));
    // Shows that logging was on and covered the log-in. Without it the two searches below would
    // also pass on an empty log.
    EXPECT_NE(log.find("FTP login Failed,response code:530"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw-kept-quiet"), std::string::npos) << log;
    EXPECT_EQ(log.find("banned@"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// A scripted server

class ScriptedFtp {
public:
    // cert: serve TLS on both connections from the first byte with this
    // certificate (name under the test certificates), or plain when empty.
    explicit ScriptedFtp(const std::string &cert = "") {
        signal(SIGPIPE, SIG_IGN);  // the client may be gone when a reply goes
        // Both sockets listen before the client is started, so an early connection waits in the
        // queue until the script accepts it.
        control_fd_ = tlspeer::listen_loopback(&port_);
        data_fd_ = tlspeer::listen_loopback(&data_port_);
        if (!cert.empty()) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(ctx_, tlspeer::cert(cert + ".pem").c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(ctx_, tlspeer::cert(cert + ".key").c_str(), SSL_FILETYPE_PEM);
        }
    }
    // The thread has to end first: it uses the connections, the listening sockets and the TLS
    // context that are released after it.
    ~ScriptedFtp() {
        if (thread_.joinable()) thread_.join();
        end(control_);
        end(data_);
        close(control_fd_);
        close(data_fd_);
        if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    }
    // The script is copied into the thread, so a temporary may be passed. Variables it captures by
    // reference must still live until join(). If the control connection cannot be set up, a failed
    // TLS handshake included, the script is not run.
    void run(std::function<void(ScriptedFtp &)> script) {
        thread_ = std::thread([this, script] {
            if (accept_on(control_fd_, &control_)) script(*this);
        });
    }
    // The thread fills commands without a lock, so tests read the list after this call.
    void join() { thread_.join(); }
    int port() const { return port_; }
    int data_port() const { return data_port_; }

    // Script steps.
    void say(const std::string &text) { write_all(control_, text); }
    // Reads one command line; "" when the client closed.
    std::string command() {
        std::string line;
        char c;
        // Reads one byte at a time so that nothing after the line feed is taken from the
        // connection; a following command stays there for the next call. A line cut off by a close
        // or a timeout is not recorded.
        while (read_some(control_, &c, 1) == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                commands.push_back(line);
                return line;
            }
            line += c;
        }
        return "";
    }
    // Answers whatever command comes, without checking it. A test that cares about the order
    // compares commands afterwards.
    void reply(const std::string &text) {
        command();
        say(text);
    }
    bool accept_data() { return accept_on(data_fd_, &data_); }
    void send_data(const std::string &bytes) { write_all(data_, bytes); }
    void close_data() { end(data_); }
    void close_control() { end(control_); }

    // The usual log-in up to a PASV answer that names port_bytes.
    void login(const char *pasv_address = "127,0,0,1") {
        // The greeting goes out unasked; the five replies then answer USER, PASS, TYPE I, PWD and
        // PASV. RETR is therefore entry 5 of commands, and what follows the transfer starts at
        // entry 6.
        say("220 ready\r\n");
        reply("331 password please\r\n");
        reply("230 in\r\n");
        reply("200 binary\r\n");
        reply("257 \"/\"\r\n");
        // The port goes out as two numbers, high part first: 5001 becomes 19,137.
        reply(std::string("227 Entering Passive Mode (") + pasv_address + "," +
              std::to_string(data_port_ / 256) + "," + std::to_string(data_port_ % 256) + ")\r\n");
        // Blocks until the client has opened the data connection. With a certificate this includes
        // the handshake, which is over before RETR is read.
        accept_data();
    }

    std::vector<std::string> commands;

private:
    // Members are initialised before the constructor body runs, so the old handling is noted
    // before signal() changes it there.
    testsupport::SavedSignal pipe_{SIGPIPE};  // put back when the server goes
    struct Conn {
        int fd = -1;
        SSL *ssl = nullptr;
    };
    bool accept_on(int listen_fd, Conn *c) {
        c->fd = accept(listen_fd, nullptr, nullptr);
        if (c->fd < 0) return false;
        // A client that stays silent for 20 seconds makes a read fail, so the thread ends and
        // join() returns. Set before SSL_accept(), the limit covers the handshake as well.
        struct timeval tv = {20, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (ctx_ == nullptr) return true;
        c->ssl = SSL_new(ctx_);
        SSL_set_fd(c->ssl, c->fd);
        if (SSL_accept(c->ssl) == 1) return true;
        end(*c);
        return false;
    }
    // A failed write is not reported. send() can suppress SIGPIPE by flag but SSL_write() has no
    // such flag, which is why the constructor ignores the signal.
    void write_all(Conn &c, const std::string &s) {
        if (c.fd < 0) return;
        if (c.ssl != nullptr)
            SSL_write(c.ssl, s.data(), static_cast<int>(s.size()));
        else
            send(c.fd, s.data(), s.size(), MSG_NOSIGNAL);
    }
    int read_some(Conn &c, char *buf, int n) {
        if (c.fd < 0) return -1;
        if (c.ssl != nullptr) return SSL_read(c.ssl, buf, n);
        return static_cast<int>(recv(c.fd, buf, static_cast<size_t>(n), 0));
    }
    // SSL_shutdown() needs the open socket to send its closing message, so the descriptor is
    // closed last. The connection is left as if new, which lets the destructor call this after a
    // script has already done so.
    void end(Conn &c) {
        if (c.ssl != nullptr) {
            SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
            c.ssl = nullptr;
        }
        if (c.fd >= 0) close(c.fd);
        c.fd = -1;
    }

    int control_fd_ = -1;
    int data_fd_ = -1;
    int port_ = 0;
    int data_port_ = 0;
    SSL_CTX *ctx_ = nullptr;
    Conn control_;
    Conn data_;
    std::thread thread_;
};

class FtpDownloadScripted : public FtpDownloadBase {
protected:
    // The file lies below /dir/ while the expected command is RETR with the bare name, so the
    // client has to cut the directory off.
    std::string url(const ScriptedFtp &s, const std::string &name, const char *scheme = "ftp") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(s.port()) + "/dir/" + name;
    }
};

TEST_F(FtpDownloadScripted, SplitMultiLineRepliesAndAnEarlyTransferEnd) {
    const std::string name(60, 'n');
    const std::string image = random_bytes(50000);
    ScriptedFtp s;
    s.run([&](ScriptedFtp &f) {
        // A greeting in two writes, a multi-line log-in reply, a PASV
        // answer naming another address.
        f.say("220-Welcome\r\n");
        // The pause lets the first line arrive in a read of its own. It is an unfinished reply,
        // and the client has to go on reading instead of taking it for the greeting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        f.say("220 ready\r\n");
        f.reply("331 password please\r\n");
        f.reply("230-hello\r\n230-more\r\n230 in\r\n");
        f.reply("200 binary\r\n");
        f.reply("257 \"/\"\r\n");
        // Nothing listens for this test at 10.9.9.9. The data connection arrives because the
        // client takes the port from the answer and keeps the host of the control connection.
        f.reply("227 Entering Passive Mode (10,9,9,9," + std::to_string(f.data_port() / 256) + "," +
                std::to_string(f.data_port() % 256) + ")\r\n");
        f.accept_data();
        f.command();  // RETR
        f.send_data(image);
        f.close_data();
        // 150 and 226 arrive in one read.
        f.say("150 go\r\n226 done\r\n");
        f.command();  // QUIT
    });
    // FileSize equals the image size exactly, the upper bound that still has to be accepted.
    download_args a = make_args(url(s, name), "user", "pass", static_cast<int32_t>(image.size()));
    EXPECT_EQ(ftp_download_file(&a), 0);
    s.join();
    EXPECT_EQ(device_buffer(), image);
    EXPECT_EQ(download_total, static_cast<int>(image.size()));
    std::vector<std::string> expected = {"USER user", "PASS pass", "TYPE I", "PWD",
                                         "PASV",      "RETR " + name, "QUIT"};
    EXPECT_EQ(s.commands, expected);
}

TEST_F(FtpDownloadScripted, TransferEndReplies) {
    struct Case {
        const char *end_reply;  // "" : the server closes instead
        int fault;
    } cases[] = {
        {"226 Transfer complete.\r\n", 0},
        {"451 Local error in processing.\r\n", 0},  // the image still decides
        {"226\r\n", 9010},                          // no blank: no code
        {"", 9010},
    };
    for (const Case &c : cases) {
        ScriptedFtp s;
        std::string end = c.end_reply;
        s.run([end](ScriptedFtp &f) {
            f.login();
            f.reply("150 go\r\n");
            f.send_data("image");
            f.close_data();
            if (end.empty()) {
                f.close_control();
                return;
            }
            f.say(end);
            // After an accepted 226 the client sends just QUIT, as in the test above, so the first
            // reply answers that and the second finds no command left. After the bare 226 the two
            // answer ABOR and QUIT.
            f.reply("225 aborted\r\n");
            f.reply("221 bye\r\n");
        });
        download_args a = make_args(url(s, "fw.bin"));
        EXPECT_EQ(ftp_download_file(&a), c.fault) << c.end_reply;
        s.join();
        // The bytes reach the device while they arrive, so the buffer is filled even where the end
        // reply makes the download fail.
        EXPECT_EQ(device_buffer(), "image");
        if (c.fault == 9010 && end.size() > 0) {
            // Stops the test before the two accesses below if the list is too short: five log-in
            // commands, RETR, ABOR and QUIT make eight.
            ASSERT_GE(s.commands.size(), 8u);
            EXPECT_EQ(s.commands[6], "ABOR") << c.end_reply;
            EXPECT_EQ(s.commands[7], "QUIT") << c.end_reply;
        }
    }
}

TEST_F(FtpDownloadScripted, RefusedStepsBeforeTheTransfer) {
    // What goes wrong up to and including PASV gives 9002; from RETR on the fault is 9010, and
    // that script also answers ABOR and QUIT.
    struct Case {
        const char *what;
        std::function<void(ScriptedFtp &)> script;
        int fault;
    } cases[] = {
        {"greeting", [](ScriptedFtp &f) { f.say("421 busy\r\n"); }, 9002},
        {"password",
         [](ScriptedFtp &f) {
             f.say("220 ready\r\n");
             f.reply("331 password please\r\n");
             f.reply("530 Login incorrect.\r\n");
         },
         9002},
        {"PASV without a port",
         [](ScriptedFtp &f) {
             f.say("220 ready\r\n");
             f.reply("331 password please\r\n");
             f.reply("230 in\r\n");
             f.reply("200 binary\r\n");
             f.reply("257 \"/\"\r\n");
             f.reply("227 Entering Passive Mode (127,0,0,1)\r\n");
         },
         9002},
        {"RETR refused",
         [](ScriptedFtp &f) {
             f.login();
             f.reply("550 No such file.\r\n");
             f.reply("225 aborted\r\n");
             f.reply("221 bye\r\n");
         },
         9010},
    };
    for (const Case &c : cases) {
        ScriptedFtp s;
        s.run(c.script);
        download_args a = make_args(url(s, "fw.bin"));
        EXPECT_EQ(ftp_download_file(&a), c.fault) << c.what;
        s.join();
    }
}

TEST_F(FtpDownloadScripted, CommandArgumentsCannotAddCommands) {
    ScriptedFtp s;
    s.run([](ScriptedFtp &f) { f.say("220 ready\r\n"); });
    // Copied into a USER line as it stands, this name would end the command at its CRLF and start
    // a DELE of its own.
    download_args a = make_args(url(s, "fw.bin"), "anonymous\r\nDELE fw.bin");
    EXPECT_EQ(ftp_download_file(&a), 9002);
    s.join();
    EXPECT_TRUE(s.commands.empty());
}

TEST_F(FtpDownloadScripted, ImplicitTlsOnBothConnections) {
    // Puts the test CA where the client looks for the certificates it accepts; without it the
    // server's certificate could not be verified.
    put("/qvconf/tr069/ca.pem", read_file(tlspeer::cert("ca.pem")));
    const std::string image = random_bytes(30000);
    ScriptedFtp s("srv-ip");
    s.run([&](ScriptedFtp &f) {
        // No reply is scripted for AUTH, PBSZ or PROT: TLS starts with each connection itself, and
        // the data connection does its handshake inside login().
        f.login();
        f.reply("150 go\r\n");
        // A TLS record carries at most 16384 bytes, so the 30000 bytes take at least two and the
        // client has to read on after the first.
        f.send_data(image);
        f.close_data();
        f.say("226 done\r\n");
        f.command();
    });
    download_args a = make_args(url(s, "fw.bin", "ftps"));
    EXPECT_EQ(ftp_download_file(&a), 0);
    s.join();
    EXPECT_EQ(device_buffer(), image);
}

TEST_F(FtpDownloadScripted, TlsServerWithAnUntrustedCertificateIsRefused) {
    put("/qvconf/tr069/ca.pem", read_file(tlspeer::cert("ca.pem")));
    ScriptedFtp s("srv-otherca");
    s.run([](ScriptedFtp &f) { f.say("220 ready\r\n"); });
    // The CA file is the same as in the test before; the certificate of the server is what
    // differs. The refusal comes out as 9002, like other failures before the transfer.
    download_args a = make_args(url(s, "fw.bin", "ftps"));
    EXPECT_EQ(ftp_download_file(&a), 9002);
    s.join();
    EXPECT_TRUE(s.commands.empty());
}

}  // namespace
