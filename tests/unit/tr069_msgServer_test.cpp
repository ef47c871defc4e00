#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "localmsg/msg_process.h"
#include "localmsg/tr069_msgServer.h"
#include "localmsg_test_support.h"
#include "runtime/sync_and_mutex.h"
#include "startup_test_support.h"

namespace {

using lmtest::request;

bool wait_until(const std::function<bool()> &done, int wait_ms = 3000) {
    for (int waited = 0; waited < wait_ms; waited += 5) {
        if (done()) return true;
        usleep(5000);
    }
    return done();
}

struct msqid_ds queue_state(int q) {
    struct msqid_ds ds;
    memset(&ds, 0, sizeof ds);
    msgctl(q, IPC_STAT, &ds);
    return ds;
}

// A class-0 request that the server answers at once (1002) without needing
// a data model.
tr069_msgbuf quick_request(long sender, int id) {
    tr069_msgbuf msg = request(sender, MSG_CLASS_READ, CMD_OPT_CPEGET);
    msg.req_id = id;
    return msg;
}

void send(const tr069_msgbuf &msg) {
    ASSERT_EQ(0, msgsnd(lmtest::request_queue(), &msg, TR069_MSG_LEN, 0));
}

TEST(MsgServerQueues, ReplaceAnEarlierRunsQueues) {
    LMTEST_ENTER_IPC_NAMESPACE();
    int old_req = msgget(lmtest::key(TR069_REQ_QUEUE_ID), IPC_CREAT | 0600);
    int old_rsp = msgget(lmtest::key(TR069_RSP_QUEUE_ID), IPC_CREAT | 0600);
    tr069_msgbuf stale = quick_request(4, 1);
    ASSERT_EQ(0, msgsnd(old_req, &stale, TR069_MSG_LEN, 0));
    ASSERT_EQ(0, msgsnd(old_rsp, &stale, TR069_MSG_LEN, 0));

    msgserver_create_queues();
    EXPECT_EQ(mid, lmtest::request_queue());
    EXPECT_EQ(sendmid, lmtest::reply_queue());
    EXPECT_NE(old_req, mid);
    EXPECT_NE(old_rsp, sendmid);
    for (int q : {mid, sendmid}) {
        struct msqid_ds ds = queue_state(q);
        EXPECT_EQ(0u, ds.msg_qnum);
        EXPECT_EQ(static_cast<unsigned long>(TR069_QUEUE_BYTES), ds.msg_qbytes);
        EXPECT_EQ(0560u, ds.msg_perm.mode & 0777);
    }
}

void drop_sys_resource() {
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2];
    memset(data, 0, sizeof data);
    syscall(SYS_capget, &header, data);
    data[0].effective &= ~(1u << CAP_SYS_RESOURCE);
    data[0].permitted &= ~(1u << CAP_SYS_RESOURCE);
    syscall(SYS_capset, &header, data);
}

void create_without_room(void *) {
    drop_sys_resource();
    msgserver_create_queues();
    _exit(queue_state(mid).msg_qbytes == 16384 && queue_state(sendmid).msg_qbytes == 16384 ? 0 : 1);
}

// The kernel refuses the agent's queue size: the server goes on with the
// kernel's.
TEST(MsgServerQueues, KernelSizeWhenItCannotBeRaised) {
    if (!lmtest::enter_ipc_namespace(16384)) GTEST_SKIP() << "no private IPC namespace";
    EXPECT_EQ(0, testsupport::run_in_child(create_without_room, nullptr));
}

class MsgServerLoop : public ::testing::Test {
protected:
    void SetUp() override {
        LMTEST_ENTER_IPC_NAMESPACE();
        init_sync_mutex_locks();
        testsupport::write_file(testsupport::path("/sim/platform.conf"), "wan.ip=0.0.0.0\n");
    }
    // The server runs for ever: each test starts it in a child of its own.
    static void start_server() {
        ASSERT_EQ(0, tr069MsgServer_pthread());
        ASSERT_TRUE(wait_until([] { return lmtest::reply_queue() >= 0; }));
        // Messages sent before the server's start-up drain are gone: wait
        // until a probe is answered, then clear what the probes left.
        ASSERT_TRUE(wait_until([] {
            tr069_msgbuf probe = quick_request(4, 1000);
            msgsnd(lmtest::request_queue(), &probe, TR069_MSG_LEN, 0);
            tr069_msgbuf r;
            return lmtest::receive(lmtest::reply_queue(), 12, &r, 100) >= 0;
        }, 10000));
        ASSERT_TRUE(wait_until([] { return lmtest::messages_in(lmtest::request_queue()) == 0; }));
        usleep(100000);
        drainMsgQueue(lmtest::reply_queue(), 0);
    }
    static bool replied(long type, int id, int result, int wait_ms = 3000) {
        tr069_msgbuf r;
        if (lmtest::receive(lmtest::reply_queue(), type, &r, wait_ms) < 0) return false;
        EXPECT_EQ(id, r.req_id);
        EXPECT_EQ(result, r.result);
        return true;
    }
};

TEST_F(MsgServerLoop, DropsWhatItCannotReadAndOutlivesItsQueue) {
    testsupport::in_child([&] {
        start_server();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(wait_until([] { return testsupport::exists(testsupport::path("/qvconf/stoprcv.tmp")); }));

        // Longer than any message of the protocol: dropped, the next one served.
        char oversize[sizeof(long) + 8100];
        memset(oversize, 0, sizeof oversize);
        long type = 4;
        memcpy(oversize, &type, sizeof type);
        ASSERT_EQ(0, msgsnd(lmtest::request_queue(), oversize, 8100, 0));
        send(quick_request(4, 7));
        EXPECT_TRUE(replied(12, 7, MSG_NUM_ERROR));

        // Someone removes the request queue: the server makes a new one.
        int gone = lmtest::request_queue();
        ASSERT_EQ(0, msgctl(gone, IPC_RMID, nullptr));
        ASSERT_TRUE(wait_until([gone] {
            int q = lmtest::request_queue();
            return q >= 0 && q != gone;
        }));
        send(quick_request(4, 8));
        EXPECT_TRUE(replied(12, 8, MSG_NUM_ERROR));

        // And the reply queue.
        ASSERT_EQ(0, msgctl(lmtest::reply_queue(), IPC_RMID, nullptr));
        send(quick_request(4, 9));
        ASSERT_TRUE(wait_until([] { return lmtest::reply_queue() >= 0; }));
        EXPECT_TRUE(replied(12, 9, MSG_NUM_ERROR));
    });
}

// A session holds the server lock: the manual Inform is still answered,
// a read waits for the lock.
TEST_F(MsgServerLoop, ManualInformIsServedOutsideTheLock) {
    testsupport::in_child([&] {
        start_server();
        if (HasFatalFailure()) return;
        pthread_mutex_lock(&msgserver_tr069_mutex_lock);
        tr069_msgbuf inform = request(2, MSG_CLASS_FORCE_INFORM);
        inform.req_id = 5;
        send(inform);
        EXPECT_TRUE(replied(10, 5, 5));  // no management address
        send(quick_request(4, 6));
        EXPECT_FALSE(replied(12, 6, MSG_NUM_ERROR, 300));
        pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
        EXPECT_TRUE(replied(12, 6, MSG_NUM_ERROR));
    });
}

// Nobody reads the replies: they are dropped and the server goes on.
const char kDropped[] = "msg_read_process():msg snd\n";

TEST_F(MsgServerLoop, FullReplyQueueDoesNotHoldTheServer) {
    testsupport::in_child([&] {
        start_server();
        if (HasFatalFailure()) return;
        tr069_msgbuf filler = request(99, 0);
        int filled = 0;
        while (msgsnd(lmtest::reply_queue(), &filler, TR069_MSG_LEN, IPC_NOWAIT) == 0) ++filled;
        ASSERT_EQ(TR069_QUEUE_BYTES / TR069_MSG_LEN, filled);
        startuptest::log_to_file();
        for (int id = 1; id <= 3; ++id) send(quick_request(4, id));
        // An empty request queue and a free lock may still be a request
        // taken but not yet answered: wait for the three dropped replies.
        ASSERT_TRUE(wait_until([] {
            const std::string log = startuptest::log_text();
            size_t n = 0;
            for (size_t at = log.find(kDropped); at != std::string::npos; at = log.find(kDropped, at + 1)) ++n;
            return n == 3;
        }));
        EXPECT_EQ(filled, lmtest::messages_in(lmtest::reply_queue()));

        tr069_msgbuf scratch;
        msgrcv(lmtest::reply_queue(), &scratch, TR069_MSG_LEN, 99, IPC_NOWAIT);
        send(quick_request(4, 4));
        EXPECT_TRUE(replied(12, 4, MSG_NUM_ERROR));
    });
}

}  // namespace
