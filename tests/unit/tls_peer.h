// Peers on loopback for the connection tests: `openssl s_server` with the
// test certificates, a plain TCP responder, and a listener that never
// answers.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char **environ;

namespace tlspeer {

const char kClientPass[] = "clientpass";

// Test certificates, made once per test process beside the gateway root
// (which is emptied before each test).
inline const std::string &certs() {
    static std::string dir;
    if (dir.empty()) {
        dir = testsupport::process_dir() + "/certs";
        std::string cmd = std::string(SOURCE_DIR) + "/tests/peers/certs/make-test-certs.sh '" + dir +
                          "' " + kClientPass;
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make the test certificates";
    }
    return dir;
}

inline std::string cert(const std::string &name) { return certs() + "/" + name; }

// A loopback listener on a free port; -1 on failure.
inline int listen_loopback(int *port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// openssl s_server on 127.0.0.1 with the given arguments; everything it
// prints goes to a file the test can read.
class SServer {
public:
    bool start(const std::vector<std::string> &args) {
        for (int attempt = 0; attempt < 5; attempt++) {
            int probe = listen_loopback(&port_);
            if (probe < 0) continue;
            close(probe);
            log_ = testsupport::path("/s_server." + std::to_string(port_) + ".log");
            std::vector<std::string> argv = {"openssl", "s_server", "-accept",
                                             "127.0.0.1:" + std::to_string(port_)};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char *> cargv;
            for (std::string &a : argv) cargv.push_back(&a[0]);
            cargv.push_back(nullptr);
            // s_server ends its connection when its input ends: give it an
            // input that stays open.
            int in[2];
            if (pipe2(in, O_CLOEXEC) != 0) return false;
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_adddup2(&fa, in[0], 0);
            posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&fa, 1, 2);
            int rc = posix_spawnp(&pid_, "openssl", &fa, nullptr, cargv.data(), environ);
            posix_spawn_file_actions_destroy(&fa);
            close(in[0]);
            input_ = in[1];
            if (rc != 0) return false;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < until) {
                if (output().find("ACCEPT") != std::string::npos) return true;
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;  // the port was taken meanwhile: try another
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stop();
        }
        return false;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    ~SServer() { stop(); }
    int port() const { return port_; }
    std::string output() const { return testsupport::read_file(log_); }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
    std::string log_;
};

// Plain TCP peer: answers each request with reply and keeps what it read.
// A connection that opens with a TLS record is dropped at once.
class PlainPeer {
public:
    // close_after_reply: the peer ends each connection after its answer.
    explicit PlainPeer(std::string reply, bool close_after_reply = false)
        : reply_(std::move(reply)), close_after_reply_(close_after_reply) {
        fd_ = listen_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~PlainPeer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int tls_attempts() const { return tls_attempts_; }
    std::string received() {
        std::lock_guard<std::mutex> g(m_);
        return received_;
    }
    int connections() const { return connections_; }

private:
    void run() {
        while (!stop_) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            connections_++;
            serve(c);
            close(c);
        }
    }
    void serve(int c) {
        std::string got;
        char buf[4096];
        while (!stop_) {
            struct pollfd p = {c, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            if (got.empty() && buf[0] == 0x16) {
                tls_attempts_++;
                return;
            }
            got.append(buf, static_cast<size_t>(n));
            if (got.find("\r\n\r\n") != std::string::npos) {
                {
                    std::lock_guard<std::mutex> g(m_);
                    received_ += got;
                }
                got.clear();
                if (send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL) < 0) return;
                if (close_after_reply_) return;
            }
        }
    }

    std::string reply_;
    bool close_after_reply_ = false;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> tls_attempts_{0};
    std::atomic<int> connections_{0};
    std::mutex m_;
    std::string received_;
};

}  // namespace tlspeer
