// Client end of the local message protocol: the synchronous exchange under
// the system-wide semaphore, notifications, and the name/value calls built
// on them.
#include "localmsg/client/tr069_msgClient.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <time.h>
#include <unistd.h>

#include "platform/board.h"
#include "runtime/gw_root.h"

#ifndef TR069_MSG_POLL_LIMIT
// Counts empty polls, not time. With a 20 ms sleep on every fifth poll, 15001 polls hold 3000
// sleeps, which makes about 60 seconds.
#define TR069_MSG_POLL_LIMIT 15001
#endif

// A waiter may sit behind a whole exchange of another process (10 s of queue
// retries and 60 s of polling); twice that is long enough to be sure the
// holder is stuck rather than slow.
int tr069_msg_poll_limit = TR069_MSG_POLL_LIMIT;
int tr069_sem_wait_seconds = 140;

// fmt must be a string literal, because it is joined to the prefix at compile time; the ## drops
// the comma when a call has no further arguments.
#define CLIENT_PRINT(fmt, ...) \
    printf("\r\nfun = %s, line = %d," fmt, __func__, __LINE__, ##__VA_ARGS__)

namespace {

// Valid sender ids and the type their replies carry.
const struct {
    int sender;
    // The reply types are all different, so one response queue serves every sender and msgrcv can
    // pick out its own replies by type.
    int reply_type;
} kSenderTable[] = {
    {2, 10},  {3, 11},  {4, 12},  {5, 13},  {6, 14},  {7, 15},  {8, 16},  {9, 17},
    {18, 19}, {20, 21}, {22, 23}, {24, 25}, {26, 27}, {28, 29}, {30, 31}, {32, 33},
    {40, 41},
};

const int kOpenRetries = 10;
const int kPollSleepEvery = 5;
const useconds_t kPollSleepUs = 20000;
const size_t kCustomSize = 100;
const char kNoTansyCopyBack[] = "PH_TANSY";
const char kFirstBootEdition[] = "CHILE_ZH";
const char kMask[] = "***";

// The C library leaves this union for the caller of semctl to define.
union semun_arg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

int ipc_key(int id, key_t *key) {
    char path[128];
    if (gw_path(path, sizeof path, TR069_IPC_PATH) != 0) return -1;
    // ftok needs an existing path, since it builds the key from the file's inode and device and
    // the low 8 bits of id.
    key_t k = ftok(path, id);
    if (k == static_cast<key_t>(-1)) return -1;
    *key = k;
    return 0;
}

int open_queue(int id) {
    key_t key;
    if (ipc_key(id, &key) != 0) return -1;
    // Without IPC_CREAT this only opens a queue that already exists; until some process has
    // created it, the result is -1.
    return msgget(key, 0);
}

// Both queues, as every call checks before it builds a message.
int open_both_queues(void) {
    // The queue ids are not kept. This is an early test that fails at once, before any wait for
    // the semaphore, and the sending code opens the queues again.
    if (open_queue(TR069_REQ_QUEUE_ID) < 0 || open_queue(TR069_RSP_QUEUE_ID) < 0) {
        CLIENT_PRINT(" get msgid: %s\n", strerror(errno));
        return MSG_MIDGET_ERROR;
    }
    return 0;
}

// Zeroes what a short receive left of an earlier message.
void clear_after(tr069_msgbuf *msg, ssize_t received) {
    // received counts from msgclass, as msgrcv does. A reply of 24 bytes therefore keeps the
    // header and has the 8000 bytes of mtext cleared; a failed receive clears everything after
    // mtype.
    if (received < 0) received = 0;
    if (static_cast<size_t>(received) < TR069_MSG_LEN)
        memset(reinterpret_cast<char *>(msg) + offsetof(tr069_msgbuf, msgclass) + received, 0,
               TR069_MSG_LEN - static_cast<size_t>(received));
}

// Copies a text into a fixed field; -1 when it does not fit (nothing is cut).
int copy_field(char *field, size_t size, const char *text) {
    // strnlen stops at size, so a result equal to size means no terminator was found in range. A
    // 200-byte field takes 199 characters and the terminator.
    size_t len = strnlen(text, size);
    if (len >= size) return -1;
    memcpy(field, text, len);
    field[len] = '\0';
    return 0;
}

// On failure name stays an empty string, which matches no edition name, so callers fall back to
// their ordinary behaviour.
void read_custom(char *name, size_t size) {
    memset(name, 0, size);
    char buf[kCustomSize];
    memset(buf, 0, sizeof buf);
    if (get_custom(buf) != 0) {
        printf("get_custom is fail.....\n");
        return;
    }
    buf[sizeof buf - 1] = '\0';
    snprintf(name, size, "%s", buf);
}

int queue_message(tr069_msgbuf *msg, size_t length) {
    int mid = open_queue(TR069_REQ_QUEUE_ID);
    // IPC_NOWAIT makes a full queue an immediate MSG_SEND_ERROR instead of blocking the caller.
    // length leaves out mtype, as System V requires.
    if (mid < 0 || msgsnd(mid, msg, length, IPC_NOWAIT) != 0) {
        CLIENT_PRINT(" msg  send: %s\n", strerror(errno));
        return MSG_SEND_ERROR;
    }
    return 0;
}

// Takes no semaphore, because no reply is awaited that another exchange could disturb. The sender
// must still be in the table, although its reply type is not used here.
int send_notification(tr069_msgbuf *msg, size_t length) {
    if (getRecvmsgTypeBySender(static_cast<int>(msg->mtype)) < 0) {
        CLIENT_PRINT(" sender %ld has no reply type\n", msg->mtype);
        return MSG_SENDER_ERROR;
    }
    int rc = open_both_queues();
    if (rc != 0) return rc;
    return queue_message(msg, length);
}

// Checks count names, and values when given, for the pair area. Values that
// only receive the reply are checked for presence, not length.
int check_texts(char *names[], char *values[], int count, bool values_sent) {
    for (int i = 0; i < count; ++i) {
        // A null values array is allowed and means names only; a null entry inside a given array
        // is an error.
        if (names[i] == nullptr || (values != nullptr && values[i] == nullptr))
            return MSG_NULL_VALUE;
        if (strnlen(names[i], TR069_PARAM_NAME_SIZE) >= TR069_PARAM_NAME_SIZE) {
            CLIENT_PRINT(" name %d is longer than %d characters\n", i, TR069_PARAM_NAME_SIZE - 1);
            return MSG_PARAM_INVALID;
        }
        if (values != nullptr && values_sent &&
            strnlen(values[i], TR069_PARAM_VALUE_SIZE) >= TR069_PARAM_VALUE_SIZE) {
            CLIENT_PRINT(" value %d is longer than %d characters\n", i,
                         TR069_PARAM_VALUE_SIZE - 1);
            return MSG_PARAM_INVALID;
        }
    }
    return 0;
}

// One synchronous name/value request. send_values: the values travel with
// the names; copy_back: the reply's values land in the caller's buffers.
int pair_request(int caller_type, int msgclass, int cmd, char *names[], char *values[], int count,
                 bool send_values, bool copy_back) {
    if (names == nullptr || values == nullptr) return MSG_NULL_VALUE;
    // The limit keeps the pairs inside the payload: 11 pairs of 716 bytes take 7876 of its 8000
    // bytes.
    if (count < 1 || count > TR069_MAX_PARAM_NUM) return MSG_NUM_ERROR;
    int rc = check_texts(names, values, count, send_values);
    if (rc != 0) return rc;
    // Tested before the exchange so that an unknown sender fails at once rather than after waiting
    // for the semaphore.
    if (getRecvmsgTypeBySender(caller_type) < 0) return MSG_SENDER_ERROR;
    rc = open_both_queues();
    if (rc != 0) return rc;

    tr069_msgbuf msg;
    // Zeroing also defines what a read sends: its value fields go out empty, whatever the caller's
    // buffers hold.
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = msgclass;
    msg.cmd = cmd;
    msg.num = count;
    for (int i = 0; i < count; ++i) {
        // The results of copy_field can be ignored because check_texts has already refused every
        // text that would not fit.
        copy_field(msg.params[i].paramName, TR069_PARAM_NAME_SIZE, names[i]);
        if (send_values)
            copy_field(msg.params[i].paramValue, TR069_PARAM_VALUE_SIZE, values[i]);
    }

    rc = lockedSyncMsgSndAndRcv(&msg);
    // From here on msg holds the reply. A failure of the exchange itself returns before any caller
    // buffer is touched.
    if (rc != 0) return rc;
    if (msg.num != count) return MSG_NUM_MISMATCH;
    for (int i = 0; i < count; ++i) {
        msg_param_entry *entry = &msg.params[i];
        // The reply comes from another process, so both texts are terminated here before strcmp
        // and strlen run over them.
        entry->paramName[TR069_PARAM_NAME_SIZE - 1] = '\0';
        entry->paramValue[TR069_PARAM_VALUE_SIZE - 1] = '\0';
        // Replies must keep the order of the request. A mismatch at entry 2 stops the loop after
        // the values of entries 0 and 1 have been copied back.
        if (strcmp(entry->paramName, names[i]) != 0) return MSG_NAME_MISMATCH;
        // Up to 516 bytes are written, so with copy_back each caller buffer needs that much room,
        // even when the value sent was short.
        if (copy_back) memcpy(values[i], entry->paramValue, strlen(entry->paramValue) + 1);
    }
    // The other end's verdict comes last, so values are copied back even when it reports an error.
    return msg.result;
}

// Names whose values are never printed: the last path component tells.
bool is_secret_name(const char *name) {
    if (name == nullptr) return false;
    // Only the text after the last dot is judged, so in "A.B.PreSharedKey" the word "presharedkey"
    // is searched and matches "key". A name without a dot is judged whole.
    const char *leaf = strrchr(name, '.');
    leaf = leaf != nullptr ? leaf + 1 : name;
    char lower[TR069_PARAM_NAME_SIZE];
    size_t i = 0;
    // The cast to unsigned char is needed because tolower is undefined for negative char values;
    // the bound leaves room for the terminator.
    for (; leaf[i] != '\0' && i + 1 < sizeof lower; ++i)
        lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(leaf[i])));
    lower[i] = '\0';
    static const char *const kSecretWords[] = {"password", "passwd", "passphrase", "secret", "key"};
    for (const char *word : kSecretWords)
        if (strstr(lower, word) != nullptr) return true;
    return false;
}

}  // namespace

// Serves both as the sender check and as the lookup: 2 gives 10, 20 gives 21, and an unlisted id
// gives -1. Real reply types are positive, so a negative result is unambiguous.
extern "C" int getRecvmsgTypeBySender(int caller_type) {
    for (const auto &row : kSenderTable)
        if (row.sender == caller_type) return row.reply_type;
    return -1;
}

extern "C" int getCurrentReqId(void) {
    static int reqId = 0;
    // The first id is 1, which leaves 0 to mark notifications. The atomic add gives threads of
    // this process different ids; other processes count on their own.
    return __atomic_add_fetch(&reqId, 1, __ATOMIC_RELAXED);
}

extern "C" int SemaphoreInit(const char *path, int *semid, int id) {
    if (path == nullptr || semid == nullptr) return -1;
    char rooted[128];
    if (gw_path(rooted, sizeof rooted, path) != 0) return -1;
    // ftok uses the low 8 bits of id, so TR069_SYNC_SEM_ID counts as 178, which differs from the
    // queue ids 254 and 253 on the same path.
    key_t key = ftok(rooted, id);
    if (key == static_cast<key_t>(-1)) return -1;
    // IPC_EXCL tells the creator from later callers. Only the creator sets the count to 1; setting
    // it on every call would free a semaphore that another process holds.
    int set = semget(key, 1, IPC_CREAT | IPC_EXCL | TR069_SEM_MODE);
    if (set >= 0) {
        semun_arg arg;
        arg.val = 1;
        if (semctl(set, 0, SETVAL, arg) != 0) return -1;
        *semid = set;
        return 0;
    }
    if (errno != EEXIST) return -1;
    set = semget(key, 1, 0);
    if (set < 0) return -1;
    *semid = set;
    return 0;
}

extern "C" int GetSemaphore(int semid) {
    struct timespec now, deadline;
    // The monotonic clock keeps the deadline fixed when the wall clock is set during the wait.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += tr069_sem_wait_seconds;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        struct timespec left;
        left.tv_sec = deadline.tv_sec - now.tv_sec;
        left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
        // Borrows a second when the nanoseconds go negative: 2 s and -300 ms become 1 s and 700
        // ms.
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            left.tv_sec -= 1;
        }
        if (left.tv_sec < 0) break;
        struct sembuf op;
        op.sem_num = 0;
        op.sem_op = -1;
        // With SEM_UNDO the kernel gives the semaphore back if this process ends while holding it;
        // without it every other client would be locked out.
        op.sem_flg = SEM_UNDO;
        if (semtimedop(semid, &op, 1, &left) == 0) {
            printf("sem get  semaphore semid = %d success\n", semid);
            return 0;
        }
        // A signal only restarts the wait, with the time left worked out again, so repeated
        // signals cannot stretch it. A timeout or any other error ends it.
        if (errno != EINTR) break;
    }
    printf("get Semaphore failed: %s\n", strerror(errno));
    return -1;
}

extern "C" int ReleaseSemaphore(int semid) {
    struct sembuf op;
    op.sem_num = 0;
    op.sem_op = 1;
    // Must match the flag in GetSemaphore: the two adjustments cancel out. Otherwise the kernel
    // would add 1 again at process exit and let two clients in at once.
    op.sem_flg = SEM_UNDO;
    if (semop(semid, &op, 1) != 0) {
        printf("Release  Semaphore failed: %s\n", strerror(errno));
        return -1;
    }
    printf("sem   release semaphore semid = %d success\n", semid);
    return 0;
}

// Drains one type until msgrcv fails, normally because none is left, so -1 is the usual ending and
// not an error to act on. msgtype must be positive, since 0 would take messages of every type.
extern "C" int clearRecvMsgByType(int msgid, long msgtype) {
    tr069_msgbuf scratch;
    // MSG_NOERROR cuts an oversized message instead of refusing it, so it too leaves the queue and
    // cannot stop the loop.
    while (msgrcv(msgid, &scratch, TR069_MSG_LEN, msgtype, IPC_NOWAIT | MSG_NOERROR) >= 0) {
    }
    return -1;
}

// Expects the caller to hold the semaphore. msg is both request and reply buffer, so the request
// is gone after a receive. A return of 0 means only that the matching reply arrived; its result
// field is for the caller to read.
extern "C" int _syncMsgSndAndRcv(tr069_msgbuf *msg) {
    if (msg == nullptr) return MSG_NULL_POINTER;
    int mid = open_queue(TR069_REQ_QUEUE_ID);
    if (mid < 0) {
        CLIENT_PRINT(" get msgid: %s\n", strerror(errno));
        // Up to ten more tries with a one-second pause after each failure, about 10 seconds in
        // all. The response queue below gets a single try.
        for (int i = 0; i < kOpenRetries && mid < 0; ++i) {
            mid = open_queue(TR069_REQ_QUEUE_ID);
            if (mid < 0) sleep(1);
        }
        if (mid < 0) return MSG_MIDGET_ERROR;
    }
    int sendmid = open_queue(TR069_RSP_QUEUE_ID);
    if (sendmid < 0) {
        CLIENT_PRINT(" get msgid: %s\n", strerror(errno));
        return MSG_MIDGET_ERROR;
    }
    long reply_type = getRecvmsgTypeBySender(static_cast<int>(msg->mtype));
    if (reply_type < 0) return MSG_SENDER_ERROR;

    // Kept in a local because msgrcv overwrites msg->req_id.
    int id = getCurrentReqId();
    msg->req_id = id;
    // A late reply to an earlier, timed-out call of this sender must not be
    // taken for this one.
    clearRecvMsgByType(sendmid, reply_type);
    if (msgsnd(mid, msg, TR069_MSG_LEN, IPC_NOWAIT) != 0) {
        CLIENT_PRINT(" msg  send: %s\n", strerror(errno));
        return MSG_SEND_ERROR;
    }

    // Dropped replies neither raise nor reset this count, so they do not by themselves extend the
    // number of empty polls allowed.
    int empty = 0;
    for (;;) {
        // Polls instead of blocking, because msgrcv has no timeout of its own.
        ssize_t n = msgrcv(sendmid, msg, TR069_MSG_LEN, reply_type, IPC_NOWAIT | MSG_NOERROR);
        if (n >= 0) {
            // msg still holds the request. Without clearing, a reply too short to reach req_id
            // would leave our own id there and pass the test below.
            clear_after(msg, n);
            if (msg->req_id == id) return 0;
            CLIENT_PRINT(" dropped a reply of request %d while waiting for %d\n",
                         static_cast<int>(msg->req_id), id);
            continue;
        }
        if (empty == 0) usleep(1);
        ++empty;
        // Every failed msgrcv is counted alike, so a queue removed during the wait also ends as
        // MSG_RECV_TIMEOUT.
        if (empty > tr069_msg_poll_limit) return MSG_RECV_TIMEOUT;
        if (empty % kPollSleepEvery == 0) usleep(kPollSleepUs);
    }
}

// Lets one exchange run at a time across all processes; otherwise a second client with the same
// sender id could drain or take the reply meant for the first. It must not be called with the
// semaphore already held, as it would wait for itself until the deadline.
extern "C" int lockedSyncMsgSndAndRcv(tr069_msgbuf *msg) {
    int semid = -1;
    if (SemaphoreInit(TR069_IPC_PATH, &semid, TR069_SYNC_SEM_ID) != 0) return MSG_SEND_ERROR;
    if (GetSemaphore(semid) != 0) return MSG_SEND_ERROR;
    int rc = _syncMsgSndAndRcv(msg);
    // Runs whatever the exchange returned. A failed release replaces rc, so MSG_SEND_ERROR can
    // also come back after a reply has been received.
    if (ReleaseSemaphore(semid) != 0) return MSG_SEND_ERROR;
    return rc;
}

// The values are output only: their old contents are not sent, but no pointer may be null.
extern "C" int getParamVaules_fromTr069(int caller_type, char *paramNames[], char *paramValues[],
                                        int paramNum) {
    return pair_request(caller_type, MSG_CLASS_READ, CMD_OPT_CPEGET, paramNames, paramValues,
                        paramNum, false, true);
}

extern "C" int getCommonParamVaules_fromTr069(int caller_type, int msgclass, int cmd,
                                              char *paramNames[], char *paramValues[],
                                              int paramNum) {
    return pair_request(caller_type, msgclass, cmd, paramNames, paramValues, paramNum, false,
                        true);
}

// The edition is read on each call. For "PH_TANSY" the caller's values stay as they were;
// otherwise, also when the edition can't be read, the reply overwrites them.
extern "C" int setParamValuesByClass(int caller_type, int msgclass, char *paramNames[],
                                     char *paramValues[], int paramNum) {
    char custom[kCustomSize];
    read_custom(custom, sizeof custom);
    bool copy_back = strcmp(custom, kNoTansyCopyBack) != 0;
    return pair_request(caller_type, msgclass, CMD_OPT_CPESET, paramNames, paramValues, paramNum,
                        true, copy_back);
}

// Sends values and takes the reply's values back on every edition, unlike setParamValuesByClass.
extern "C" int syncParamValuesByClassCmd(int caller_type, int msgclass, int cmd,
                                         char *paramNames[], char *paramValues[], int paramNum) {
    return pair_request(caller_type, msgclass, cmd, paramNames, paramValues, paramNum, true, true);
}

extern "C" int setParamValues_toTr069(int caller_type, char *paramNames[], char *paramValues[],
                                      int paramNum) {
    return setParamValuesByClass(caller_type, MSG_CLASS_WRITE, paramNames, paramValues, paramNum);
}

extern "C" int setLogger_toTr069(int caller_type, char *paramNames[], char *paramValues[],
                                 int paramNum) {
    return setParamValuesByClass(caller_type, MSG_CLASS_LOGGER_SET, paramNames, paramValues,
                                 paramNum);
}

extern "C" int notifyValuesChanged_toTr069(int caller_type, char *paramNames[], int paramNum) {
    if (paramNames == nullptr) return MSG_NULL_POINTER;
    if (paramNum < 1 || paramNum > TR069_MAX_PARAM_NUM) return MSG_NUM_ERROR;
    // Null names are caught here, ahead of check_texts, so that the caller type and the index are
    // printed.
    for (int i = 0; i < paramNum; ++i)
        if (paramNames[i] == nullptr) {
            printf("caller_type = %d , i = %d \n", caller_type, i);
            return -1;
        }
    // The null values argument limits the check to names; the value fields then go out empty.
    int rc = check_texts(paramNames, nullptr, paramNum, false);
    if (rc != 0) return rc;

    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_VALUES_CHANGED;
    msg.num = paramNum;
    for (int i = 0; i < paramNum; ++i)
        copy_field(msg.params[i].paramName, TR069_PARAM_NAME_SIZE, paramNames[i]);
    return send_notification(&msg, TR069_MSG_LEN);
}

extern "C" int notifyChangedValues_toTr069(int caller_type, char *paramNames[],
                                           char *paramValues[], int paramNum) {
    if (paramNames == nullptr || paramValues == nullptr) return MSG_NULL_POINTER;
    if (paramNum < 1 || paramNum > TR069_MAX_PARAM_NUM) return MSG_NUM_ERROR;
    printf("paramNum = %d \n", paramNum);
    for (int i = 0; i < paramNum; ++i)
        if (paramNames[i] == nullptr || paramValues[i] == nullptr) {
            printf("caller_type = %d , i = %d \n", caller_type, i);
            return -1;
        }
    // Unlike in a read, the values are sent, so their length is checked too.
    int rc = check_texts(paramNames, paramValues, paramNum, true);
    if (rc != 0) return rc;

    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_CHANGED_VALUE_NOTIFY;
    msg.num = paramNum;
    for (int i = 0; i < paramNum; ++i) {
        copy_field(msg.params[i].paramName, TR069_PARAM_NAME_SIZE, paramNames[i]);
        copy_field(msg.params[i].paramValue, TR069_PARAM_VALUE_SIZE, paramValues[i]);
    }
    return send_notification(&msg, TR069_MSG_LEN);
}

extern "C" int notifyAlarm_toTr069(int caller_type, const tr069_alarm_record *alarm) {
    if (alarm == nullptr) return MSG_NULL_VALUE;
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_ALARM;
    // Copies past req_id on purpose: the alarm code lands in req_id and the other 8 bytes at the
    // start of mtext. The record ends at payload byte 32, well inside the shorter alarm length.
    memcpy(&msg.req_id, alarm, sizeof *alarm);
    return send_notification(&msg, TR069_ALARM_MSG_LEN);
}

// blockLen bounds the copy but is not sent itself. The receiver gets the type and a zero-padded
// block, and must know the data size from the type.
extern "C" int notify_RawBlock_toTr09(int caller_type, TR069_RAW_BLOCK *block) {
    if (block == nullptr) return MSG_NULL_POINTER;
    if (block->blockLen > TR069_RAW_BLOCK_MAX) return MSG_NUM_ERROR;
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_RAW_BLOCK_NOTIFY;
    printf("  at first  , copy  blockType\n");
    msg.block.blockType = block->blockType;
    if (block->pBlockData != nullptr && block->blockLen != 0) {
        printf("  ten   ,   copy   blockConten\n");
        memcpy(msg.block.blockData, block->pBlockData, block->blockLen);
    }
    return send_notification(&msg, TR069_MSG_LEN);
}

extern "C" int notify_1boot_to_tr069(int caller_type) {
    char custom[kCustomSize];
    memset(custom, 0, sizeof custom);
    if (get_custom(custom) != 0) {
        printf("get_custom is fail.....\n");
        custom[0] = '\0';
    } else {
        custom[sizeof custom - 1] = '\0';
        printf("[%s,%s,%d]:get_custom : %s\r\n", "tr069_msgClient", __func__, 1254, custom);
    }
    // Other editions stop here without sending, and so does a failed get_custom, which has cleared
    // the text.
    if (strcmp(custom, kFirstBootEdition) != 0) {
        printf("custom_info is error.....\n");
        return -1;
    }
    printf("notify_1boot_to_tr069    \n");
    if (getRecvmsgTypeBySender(caller_type) < 0) {
        printf("notify_1boot_to_tr069 failed MSG_SENDER_ERROR\n");
        return MSG_SENDER_ERROR;
    }
    // Repeats the checks of send_notification so that each kind of failure gets its own printed
    // line.
    if (open_both_queues() != 0) {
        printf("notify_1boot_to_tr069 failed MSG_MIDGET_ERROR\n");
        return MSG_MIDGET_ERROR;
    }
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_FIRST_BOOT;
    if (queue_message(&msg, TR069_MSG_LEN) != 0) {
        printf("notify_1boot_to_tr069 failed MSG_SEND_ERROR\n");
        return MSG_SEND_ERROR;
    }
    return 0;
}

extern "C" int client_local_factory_reset_all(int caller_type) {
    TR069_RAW_BLOCK block;
    // Leaves the data pointer null and the length 0, which is how a request without data is
    // expressed.
    memset(&block, 0, sizeof block);
    block.blockType = RAW_SET_LOCAL_FACTORY_RESET_ALL;
    return set_RawBlock_toTr09(caller_type, &block);
}

extern "C" int set_acs_lan(int caller_type, int flag) {
    uint32_t word = static_cast<uint32_t>(flag);
    TR069_RAW_BLOCK block;
    memset(&block, 0, sizeof block);
    block.blockType = RAW_SET_LAN_ACS_ENABLE;
    // word is a local, which is enough because the request is synchronous and finishes before this
    // function returns. The flag travels as 4 bytes, with its value unchecked.
    block.pBlockData = &word;
    block.blockLen = sizeof word;
    return set_RawBlock_toTr09(caller_type, &block);
}

extern "C" void setTr069Logger(int level, int mode, int file_size, char *module) {
    if (module == nullptr) {
        printf("input para error\n");
        return;
    }
    char names[4][TR069_PARAM_NAME_SIZE] = {"-level", "-mode", "-file_size", "-module"};
    // Full-size fields, because the set call may copy reply values of up to 515 characters back
    // into them.
    char values[4][TR069_PARAM_VALUE_SIZE];
    memset(values, 0, sizeof values);
    snprintf(values[0], sizeof values[0], "%d", level);
    snprintf(values[1], sizeof values[1], "%d", mode);
    snprintf(values[2], sizeof values[2], "%d", file_size);
    int result;
    // A module name that does not fit stops the request; the code only shows in the printed line,
    // as the function returns nothing.
    if (copy_field(values[3], sizeof values[3], module) != 0) {
        result = MSG_PARAM_INVALID;
    } else {
        char *name_list[4] = {names[0], names[1], names[2], names[3]};
        char *value_list[4] = {values[0], values[1], values[2], values[3]};
        result = setLogger_toTr069(TR069_SENDER_CLIENT_LOGGER, name_list, value_list, 4);
    }
    printf(" \ntest  sett result =%d\n", result);
}

extern "C" void displayResult(char *paramNames[], char *paramValues[], int paramNum) {
    if (paramNames == nullptr || paramValues == nullptr) return;
    for (int i = 0; i < paramNum; ++i) {
        const char *name = paramNames[i] != nullptr ? paramNames[i] : "";
        const char *value = paramValues[i] != nullptr ? paramValues[i] : "";
        // An empty secret is printed as empty, so the output still shows whether a value was set.
        if (is_secret_name(name) && value[0] != '\0') value = kMask;
        printf(" i=%d , paramName=%s   , paramValue=%s\n", i, name, value);
    }
}
