// Shared by the local-message tests: a private IPC namespace per test, the
// queues as the agent keys them, raw requests, and an in-process stand-in
// for the agent's end of the queues.
#pragma once
#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localmsg/client/tr069_msgClient.h"
#include "test_support.h"

namespace lmtest {

// Moves this test process into a fresh IPC namespace, where the queues the
// test creates are its own, and lets queues grow to the agent's size there.
// false when the namespace cannot be had (not root).
inline bool enter_ipc_namespace(long msgmnb = TR069_QUEUE_BYTES) {
    if (unshare(CLONE_NEWIPC) != 0) return false;
    FILE *f = fopen("/proc/sys/kernel/msgmnb", "w");
    if (f == nullptr) return false;
    fprintf(f, "%ld\n", msgmnb);
    return fclose(f) == 0;
}

#define LMTEST_ENTER_IPC_NAMESPACE()                                        \
    do {                                                                    \
        if (!lmtest::enter_ipc_namespace())                                 \
            GTEST_SKIP() << "no private IPC namespace: " << strerror(errno); \
    } while (0)

inline key_t key(int id) { return ftok(testsupport::path("/etc").c_str(), id); }
inline int queue(int id) { return msgget(key(id), 0); }
inline int request_queue() { return queue(TR069_REQ_QUEUE_ID); }
inline int reply_queue() { return queue(TR069_RSP_QUEUE_ID); }

// Both queues as a client finds them, without the server's size.
inline void create_queues() {
    ASSERT_GE(msgget(key(TR069_REQ_QUEUE_ID), IPC_CREAT | TR069_QUEUE_MODE), 0);
    ASSERT_GE(msgget(key(TR069_RSP_QUEUE_ID), IPC_CREAT | TR069_QUEUE_MODE), 0);
}

inline tr069_msgbuf request(long sender, int msgclass, int cmd = 0) {
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = sender;
    msg.msgclass = msgclass;
    msg.cmd = cmd;
    return msg;
}

inline void add_pair(tr069_msgbuf *msg, const std::string &name, const std::string &value = "") {
    msg_param_entry *e = &msg->params[msg->num++];
    strncpy(e->paramName, name.c_str(), sizeof e->paramName);
    strncpy(e->paramValue, value.c_str(), sizeof e->paramValue);
}

inline std::string name_of(const tr069_msgbuf &msg, int i) {
    return std::string(msg.params[i].paramName, strnlen(msg.params[i].paramName, 200));
}
inline std::string value_of(const tr069_msgbuf &msg, int i) {
    return std::string(msg.params[i].paramValue, strnlen(msg.params[i].paramValue, 516));
}

// Waits up to wait_ms for a message of type on queue q (0: any); the System V
// length received, or -1.
inline ssize_t receive(int q, long type, tr069_msgbuf *out, int wait_ms = 3000) {
    for (int waited = 0;; waited += 5) {
        memset(out, 0, sizeof *out);
        ssize_t n = msgrcv(q, out, TR069_MSG_LEN, type, IPC_NOWAIT | MSG_NOERROR);
        if (n >= 0 || waited >= wait_ms) return n;
        usleep(5000);
    }
}

inline int messages_in(int q) {
    struct msqid_ds ds;
    if (msgctl(q, IPC_STAT, &ds) != 0) return -1;
    return static_cast<int>(ds.msg_qnum);
}

// The agent's end of the queues for client tests: answers each request with
// what respond returns (every reply goes out in order; mtype is set to the
// sender's reply type when left 0).
class FakeAgent {
public:
    using Responder = std::function<std::vector<tr069_msgbuf>(const tr069_msgbuf &)>;
    explicit FakeAgent(Responder respond) : respond_(std::move(respond)) {
        thread_ = std::thread([this] { run(); });
    }
    ~FakeAgent() {
        stop_ = true;
        thread_.join();
    }
    std::vector<tr069_msgbuf> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void run() {
        while (!stop_) {
            tr069_msgbuf req;
            memset(&req, 0, sizeof req);
            if (msgrcv(request_queue(), &req, TR069_MSG_LEN, 0, IPC_NOWAIT | MSG_NOERROR) < 0) {
                usleep(2000);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(req);
            }
            for (tr069_msgbuf reply : respond_(req)) {
                if (reply.mtype == 0) reply.mtype = getRecvmsgTypeBySender(static_cast<int>(req.mtype));
                msgsnd(reply_queue(), &reply, TR069_MSG_LEN, 0);
            }
        }
    }
    Responder respond_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<tr069_msgbuf> requests_;
    std::thread thread_;
};

// A reply as the agent builds it: the request's header, then the result.
inline tr069_msgbuf reply_to(const tr069_msgbuf &req, int result) {
    tr069_msgbuf reply = req;
    memset(reply.mtext, 0, sizeof reply.mtext);
    reply.mtype = 0;
    reply.result = result;
    return reply;
}

inline void set_custom(const std::string &name) {
    testsupport::write_file(testsupport::path("/sim/platform.conf"), "custom=" + name + "\n");
}

}  // namespace lmtest
