// The message server: creates the request and reply queues, then takes one
// message at a time to the dispatcher. The start-up marker tells the OMCI
// daemon's first settings calls that the agent has just started.
#include "localmsg/tr069_msgServer.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <time.h>
#include <unistd.h>

#include "localmsg/msg_process.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"

// One detached thread owns the receiving side: it creates both queues, empties the request queue
// and then loops, blocking for a message, clearing the unused rest of the record and dispatching
// it. Replies leave through msgserver_send_reply on the second queue. The two ids are shared state
// and change whenever a queue has to be created again, so code must read them afresh and not keep
// copies. A second detached thread keeps the marker file in place for a fixed time and then
// removes it.
int mid = -1;
int sendmid = -1;

namespace {

const char kMarkerPath[] = "/qvconf/stoprcv.tmp";
const unsigned kMarkerSeconds = 20;
const useconds_t kReceiveErrorPauseUs = 100000;

// ftok derives the key from an existing file and the low eight bits of id, so the file must be
// there before the queues are made. A failed path build and a failed ftok both give -1, which
// create_queue treats as fatal.
key_t queue_key(int id) {
    char path[128];
    if (gw_path(path, sizeof path, TR069_IPC_PATH) != 0) return static_cast<key_t>(-1);
    return ftok(path, id);
}

// A queue the kernel will not let grow keeps the kernel's size: smaller
// bursts of notifications fit, which beats having no server at all.
void raise_size(int queue) {
    struct msqid_ds attr;
    memset(&attr, 0, sizeof attr);
    // The current attributes are read first because IPC_SET also applies the owner, group and mode
    // in the structure. Setting the size from a zeroed structure would overwrite those too.
    if (msgctl(queue, IPC_STAT, &attr) == 0) {
        unsigned long kernel_size = attr.msg_qbytes;
        attr.msg_qbytes = TR069_QUEUE_BYTES;
        if (msgctl(queue, IPC_SET, &attr) == 0) return;
        printf("msgctl: %s\n", strerror(errno));
        LOG("tr069_msg", 1, "queue %d keeps the kernel's size of %lu bytes: %s\n", queue,
            kernel_size, strerror(errno));
        return;
    }
    printf("msgctl: %s\n", strerror(errno));
    LOG("tr069_msg", 1, "queue %d keeps the kernel's size: %s\n", queue, strerror(errno));
}

// Creates the queue of id exclusively; a queue of that key left by an earlier
// run is removed with its messages first.
int create_queue(int id, bool request) {
    key_t key = queue_key(id);
    LOG("stun", 4, "Msg Queue  key = %d  \n", static_cast<int>(key));
    if (key == static_cast<key_t>(-1)) {
        printf("Msg Queue Create: no key: %s\n", strerror(errno));
        exit(1);
    }
    // IPC_EXCL makes the call fail when the key is already in use, which is how a leftover queue
    // is noticed and not silently reused.
    int queue = msgget(key, IPC_CREAT | IPC_EXCL | TR069_QUEUE_MODE);
    if (queue < 0) {
        if (request) printf(" msg queue creat : %s\n", strerror(errno));
        int old = msgget(key, 0);
        if (old < 0) {
            printf("%s: %s\n", request ? "Msg Queue get  here" : "Msg Queue get", strerror(errno));
            exit(1);
        }
        LOG("stun", 4, "Msg Queue %d exists and delete to reinit Msg Queue\n", old);
        // Removal wakes processes blocked on the old queue with EIDRM. The queue created next has
        // a new id, so clients must look it up by key again.
        msgctl(old, IPC_RMID, nullptr);
        queue = msgget(key, IPC_CREAT | IPC_EXCL | TR069_QUEUE_MODE);
        if (queue < 0) {
            printf("Msg Queue Create: %s\n", strerror(errno));
            exit(1);
        }
    }
    LOG("stun", 4, "Msg Queue %d Create.\n", queue);
    raise_size(queue);
    return queue;
}

// A failed receive never ends the server: the message in the way is dropped
// or the queue created again.
void receive_failed(int err, tr069_msgbuf *buf) {
    switch (err) {
    case EINTR:
        return;
    case E2BIG:
        // An oversized message stays at the head of the queue after E2BIG and would fail every
        // following receive. MSG_NOERROR cuts it to size and so takes it out; IPC_NOWAIT keeps
        // this from blocking if it has meanwhile gone.
        if (msgrcv(mid, buf, TR069_MSG_LEN, 0, IPC_NOWAIT | MSG_NOERROR) >= 0)
            LOG("tr069_msg", 1, "dropped a message of sender %ld longer than %d bytes\n",
                buf->mtype, TR069_MSG_LEN);
        memset(buf, 0, sizeof *buf);
        return;
    // EIDRM means the queue was removed during the wait, EINVAL that the id was no longer valid
    // when the call was made. Both need a new id in mid before the loop can go on.
    case EIDRM:
    case EINVAL:
        LOG("tr069_msg", 1, "request queue %d is gone, creating it again\n", mid);
        mid = create_queue(TR069_REQ_QUEUE_ID, true);
        return;
    default:
        LOG("tr069_msg", 1, "receive from queue %d failed: %s\n", mid, strerror(err));
        // The pause of 0.1 seconds keeps a lasting error from spinning the loop and flooding the
        // log: at most about ten attempts a second.
        usleep(kReceiveErrorPauseUs);
        return;
    }
}

void handle_one(tr069_msgbuf *buf) {
    LOG("tr069_msg", 0, "begin Msg process\n");
    // The manual Inform waits for a session that needs this lock, and is
    // answered at once even while a session holds it.
    if (buf->msgclass == MSG_CLASS_FORCE_INFORM) {
        tr069MsgDispatch(buf);
    } else {
        LOG("tr069_msg", 4,
            "   msgServer  try  lock  :  pthread_mutex_lock(&  msgserver_tr069_mutex_lock)\n");
        // The lock is held for the whole dispatch, including replies sent by the handler, so a
        // handler must not take this lock again unless it is recursive.
        pthread_mutex_lock(&msgserver_tr069_mutex_lock);
        LOG("tr069_msg", 4,
            " msgServer    ok   lock :   pthread_mutex_lock(&  msgserver_tr069_mutex_lock)\n");
        tr069MsgDispatch(buf);
        pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
        LOG("tr069_msg", 4,
            " msgServer    ok  unlock :  pthread_mutex_unlock(&  msgserver_tr069_mutex_lock)\n");
    }
    LOG("tr069_msg", 0, "after Msg process\n");
}

int start_detached(void *(*body)(void *), const char *create_failed) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        LOG("tr069_msg", 0, "Thread attribute create failed\n");
        return -1;
    }
    // Nobody joins these threads; detached, they give their resources back by themselves when they
    // end.
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        LOG("tr069_msg", 0, "set detached attribute failed \n");
        pthread_attr_destroy(&attr);
        return -1;
    }
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, body, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LOG("tr069_msg", 0, "%s", create_failed);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" void msgserver_create_queues(void) {
    mid = create_queue(TR069_REQ_QUEUE_ID, true);
    sendmid = create_queue(TR069_RSP_QUEUE_ID, false);
    LOG("stun", 4, "Msg Queue recv mid=%d send mid=%d created \n", mid, sendmid);
}

extern "C" int drainMsgQueue(int msgid, long msgtype) {
    tr069_msgbuf scratch;
    // The loop ends when msgrcv fails, normally because nothing is waiting, so -1 is the usual
    // outcome. MSG_NOERROR lets overlong messages be discarded too, where they would otherwise
    // stop the drain with E2BIG.
    while (msgrcv(msgid, &scratch, TR069_MSG_LEN, msgtype, IPC_NOWAIT | MSG_NOERROR) >= 0) {
    }
    return -1;
}

// The reply's mtype must be positive: msgsnd answers EINVAL for other values, and EINVAL is taken
// here as a missing queue. After a queue is created again the send is tried once more, not
// repeatedly.
extern "C" int msgserver_send_reply(tr069_msgbuf *reply) {
    if (msgsnd(sendmid, reply, TR069_MSG_LEN, IPC_NOWAIT) == 0) return 0;
    int err = errno;
    if (err == EIDRM || err == EINVAL) {
        LOG("tr069_msg", 1, "reply queue %d is gone, creating it again\n", sendmid);
        sendmid = create_queue(TR069_RSP_QUEUE_ID, false);
        if (msgsnd(sendmid, reply, TR069_MSG_LEN, IPC_NOWAIT) == 0) return 0;
        err = errno;
    }
    if (err == EAGAIN)
        LOG("tr069_msg", 1, "reply queue %d is full, reply of type %ld dropped\n", sendmid,
            reply->mtype);
    // Logging may change errno, so the saved code of the last failed send is put back for the
    // caller.
    errno = err;
    return -1;
}

extern "C" void *func_tr069MsgServer(void *arg) {
    (void)arg;
    msgserver_create_queues();
    static tr069_msgbuf buf;
    memset(&buf, 0, sizeof buf);
    drainMsgQueue(mid, 0);
    for (;;) {
        // Type 0 takes the oldest message of any sender. The count n leaves out mtype, so clearing
        // starts n bytes after msgclass begins: with n = 100, bytes 0 to 99 stay and the remaining
        // TR069_MSG_LEN - 100 are zeroed.
        ssize_t n = msgrcv(mid, &buf, TR069_MSG_LEN, 0, 0);
        if (n < 0) {
            receive_failed(errno, &buf);
            continue;
        }
        // No byte of an earlier, longer message may pass for this one's.
        memset(reinterpret_cast<char *>(&buf) + offsetof(tr069_msgbuf, msgclass) + n, 0,
               TR069_MSG_LEN - static_cast<size_t>(n));
        handle_one(&buf);
    }
    return nullptr;
}

extern "C" void *func_acceptAcsInfo(void *arg) {
    (void)arg;
    char path[128];
    if (gw_path(path, sizeof path, kMarkerPath) != 0) return nullptr;
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    struct timespec left = {static_cast<time_t>(kMarkerSeconds), 0};
    // An interrupted nanosleep writes the remaining time back into left, so signals do not stretch
    // the wait: one after 5 seconds leaves 15 to go.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    unlink(path);
    return nullptr;
}

extern "C" int acceptAcsInfo_pthread(void) {
    return start_detached(func_acceptAcsInfo, "Thread func_acceptAcsInfo create failed \n");
}

extern "C" int tr069MsgServer_pthread(void) {
    if (start_detached(func_tr069MsgServer, "Thread func_tr069MsgServer create failed \n") != 0)
        return -1;
    // The marker is optional: its result is ignored, and the start still counts as successful once
    // the server thread runs.
    acceptAcsInfo_pthread();
    return 0;
}
