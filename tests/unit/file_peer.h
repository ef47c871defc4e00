// A file server for the transfer clients' tests: one scripted answer per
// connection (sent in pieces, with pauses between them when asked), then
// close; every request kept as it arrived.
#pragma once
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/mgmt_address.h"
#include "tls_peer.h"

namespace filepeer {

struct answer {
    std::vector<std::string> pieces;  // sent one by one, 100 ms apart
};

inline answer reply(const std::string &whole) { return answer{{whole}}; }

class FileServer {
public:
    explicit FileServer(std::vector<answer> answers) : answers_(std::move(answers)) {
        fd_ = tlspeer::listen_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~FileServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }

private:
    void run() {
        size_t next = 0;
        while (!stop_ && next < answers_.size()) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            serve(c, answers_[next++]);
            close(c);
        }
    }
    // Reads the head and a body of Content-Length bytes, then answers.
    void serve(int c, const answer &a) {
        std::string got;
        char buf[8192];
        size_t want = std::string::npos;
        while (!stop_ && (want == std::string::npos || got.size() < want)) {
            struct pollfd p = {c, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                size_t cl = got.find("Content-Length:");
                size_t body = cl != std::string::npos && cl < end ? std::stoul(got.substr(cl + 15)) : 0;
                want = end + 4 + body;
            }
        }
        {
            std::lock_guard<std::mutex> g(m_);
            requests_.push_back(got);
        }
        for (size_t i = 0; i < a.pieces.size(); ++i) {
            if (i > 0) usleep(100 * 1000);
            if (send(c, a.pieces[i].data(), a.pieces[i].size(), MSG_NOSIGNAL) < 0) return;
        }
    }

    std::vector<answer> answers_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> requests_;
};

// The management address the transfers bind to.
inline void bind_to_loopback() {
    tr069_ipaddr_t a;
    memset(&a, 0, sizeof a);
    strcpy(a.tr069_ip, "127.0.0.1");
    strcpy(a.ifname, "lo");
    tr069_ipaddr_set(&a);
}

// The value of name="value" (or name=value) in an Authorization line.
inline std::string auth_field(const std::string &request, const std::string &name) {
    size_t at = request.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    bool quoted = request[at] == '"';
    if (quoted) ++at;
    size_t end = request.find_first_of(quoted ? "\"" : ",\r", at);
    return request.substr(at, end - at);
}

}  // namespace filepeer
