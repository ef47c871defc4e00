/*
 * Drives the client calls that local processes use to reach the agent over System V message
 * queues, and checks both the return codes and the records on the wire. Tests that use IPC first
 * enter an IPC namespace and, unless a missing agent is the point, create the queues there. They
 * then read the request queue themselves, or run a FakeAgent whose handler turns a request into
 * the replies to send. Pairs supplies the name and value buffers, which are input and output at
 * once, since replies are written back into them.
 */
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "localmsg/client/tr069_msgClient.h"
#include "localmsg_test_support.h"

namespace {

using lmtest::FakeAgent;
using lmtest::reply_to;

const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kUser[] = "InternetGatewayDevice.ManagementServer.Username";

// Restores a knob of the client when the test ends.
struct Restore {
    int *knob;
    int saved;
    explicit Restore(int *k) : knob(k), saved(*k) {}
    // Done in a destructor because a failed ASSERT returns from the test early, and the knob is a
    // global that later tests read too.
    ~Restore() { *knob = saved; }
};

double seconds_since(const timespec &start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

timespec now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Name/value lists a client passes: values are 516-byte buffers.
struct Pairs {
    std::vector<std::string> name_store;
    std::vector<std::vector<char>> value_store;
    std::vector<char *> names, values;
    Pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
        for (const auto &p : list) {
            name_store.push_back(p.first);
            std::vector<char> v(TR069_PARAM_VALUE_SIZE, '\0');
            // The buffer is zero filled and the copy stops one byte short of its end, so even a
            // value that is too long stays terminated, cut to 515 characters.
            strncpy(v.data(), p.second.c_str(), v.size() - 1);
            value_store.push_back(v);
        }
        // Pointers are taken in a second pass, once the stores have stopped growing. A
        // reallocation of name_store moves its strings, and a pointer to a short one would dangle.
        for (size_t i = 0; i < name_store.size(); ++i) {
            names.push_back(&name_store[i][0]);
            values.push_back(value_store[i].data());
        }
    }
    int count() const { return static_cast<int>(names.size()); }
    // Reads the owned buffer and not values[i], so a pointer that a test has swapped is not
    // followed.
    std::string value(int i) const { return value_store[i].data(); }
};

TEST(LocalMsgRecord, LayoutSeenByClientProcesses) {
    // msgsnd and msgrcv count a message without its leading long, the type, so the length constant
    // has to leave that out as well.
    EXPECT_EQ(TR069_MSG_LEN, sizeof(tr069_msgbuf) - sizeof(long));
    // An entry is a 200-byte name followed by a 516-byte value. Client and agent are separate
    // programs that share this layout, so a moved field breaks clients built earlier.
    EXPECT_EQ(716u, sizeof(msg_param_entry));
    // Payload offsets (after mtype) of the fields and of pair 10.
    EXPECT_EQ(0u, TR069_MSG_OFFSET(msgclass));
    EXPECT_EQ(20u, TR069_MSG_OFFSET(req_id));
    // Pair 10 starts at 24 + 7160 = 7184 and ends at 7900.
    EXPECT_EQ(24u + 716u * 10, TR069_MSG_OFFSET(params[10]));
    EXPECT_EQ(24u + 200u, TR069_MSG_OFFSET(params[0].paramValue));
    EXPECT_EQ(28u, TR069_MSG_OFFSET(block.blockData));
    // These sizes depend on the width of long and of pointers. On 32 bits the payload is 8028 - 4
    // = 8024 bytes, and with blockData at 28 there are 7996 left, which is the largest raw block
    // accepted.
    if (sizeof(void *) == 4) {
        EXPECT_EQ(8028u, sizeof(tr069_msgbuf));
        EXPECT_EQ(12u, sizeof(TR069_RAW_BLOCK));
    }
}

TEST(LocalMsgClient, ReplyTypesOfSenders) {
    struct {
        // The reply type is sender + 8 for 2 and 9 (10 and 17), and sender + 1 for the even
        // senders from 18 to 40 listed here. Reply types such as 10, 19 or 41 are no senders
        // themselves and give -1, so a request can't be filed under a type that someone waits on
        // for a reply.
        int sender, reply_type;
    } cases[] = {{2, 10}, {9, 17}, {18, 19}, {20, 21}, {28, 29}, {30, 31}, {32, 33}, {40, 41},
                 {0, -1}, {1, -1}, {10, -1}, {19, -1}, {21, -1}, {34, -1}, {41, -1}, {-4, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.reply_type, getRecvmsgTypeBySender(c.sender)) << "sender " << c.sender;
}

// Refusals made before anything is sent; the queues exist, so a call that
// got through would have left a message.
TEST(LocalMsgClient, RefusesBadArgumentsWithoutSending) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    Pairs one{{kUrl, ""}};
    // Twelve entries would take 24 + 12 * 716 = 8616 bytes, more than a message holds.
    Pairs twelve{{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""},
                 {"g", ""}, {"h", ""}, {"i", ""}, {"j", ""}, {"k", ""}, {"l", ""}};
    // 200 characters plus the terminator need 201 bytes, one more than the name field has.
    Pairs long_name{{std::string(200, 'n'), ""}};
    std::string big_value(516, 'v');
    Pairs long_value{{kUser, ""}};
    // The constructor of Pairs would cut the text to 515 characters, so the pointer is swapped for
    // a string of 516, which leaves no room for the terminator in the field.
    long_value.values[0] = &big_value[0];
    Pairs null_value{{kUrl, "x"}, {kUser, "y"}, {kUser, "z"}, {kUser, ""}};
    // The null sits behind two good pairs, so a check of the first entry alone would miss it. The
    // codes differ by call: a set gives MSG_NULL_VALUE, the changed values give -1.
    null_value.values[2] = nullptr;
    unsigned char big[TR069_RAW_BLOCK_MAX + 1] = {0};
    TR069_RAW_BLOCK too_long = {1001, big, TR069_RAW_BLOCK_MAX + 1};

    struct {
        const char *what;
        // The lambdas hold references to the locals above, so they may run only while this test is
        // active.
        std::function<int()> call;
        int expected;
    } cases[] = {
        {"get, null names", [&] { return getParamVaules_fromTr069(4, nullptr, one.values.data(), 1); }, MSG_NULL_VALUE},
        {"get, 0 names", [&] { return getParamVaules_fromTr069(4, one.names.data(), one.values.data(), 0); }, MSG_NUM_ERROR},
        {"get, 12 names", [&] { return getParamVaules_fromTr069(4, twelve.names.data(), twelve.values.data(), 12); }, MSG_NUM_ERROR},
        {"get, sender 1", [&] { return getParamVaules_fromTr069(1, one.names.data(), one.values.data(), 1); }, MSG_SENDER_ERROR},
        {"get, sender 19", [&] { return getParamVaules_fromTr069(19, one.names.data(), one.values.data(), 1); }, MSG_SENDER_ERROR},
        {"get, 200-character name", [&] { return getParamVaules_fromTr069(4, long_name.names.data(), long_name.values.data(), 1); }, MSG_PARAM_INVALID},
        {"set, 516-character value", [&] { return setParamValues_toTr069(4, long_value.names.data(), long_value.values.data(), 1); }, MSG_PARAM_INVALID},
        {"set, null value", [&] { return setParamValues_toTr069(4, null_value.names.data(), null_value.values.data(), 4); }, MSG_NULL_VALUE},
        {"changed values, null value at 3", [&] { return notifyChangedValues_toTr069(4, null_value.names.data(), null_value.values.data(), 4); }, -1},
        {"changed values, null list", [&] { return notifyChangedValues_toTr069(4, one.names.data(), nullptr, 1); }, MSG_NULL_POINTER},
        {"changed values, 12 pairs", [&] { return notifyChangedValues_toTr069(4, twelve.names.data(), twelve.values.data(), 12); }, MSG_NUM_ERROR},
        {"changed values, sender 19", [&] { return notifyChangedValues_toTr069(19, one.names.data(), one.values.data(), 1); }, MSG_SENDER_ERROR},
        {"values changed, null names", [&] { return notifyValuesChanged_toTr069(4, nullptr, 1); }, MSG_NULL_POINTER},
        {"values changed, 0 names", [&] { return notifyValuesChanged_toTr069(4, one.names.data(), 0); }, MSG_NUM_ERROR},
        {"values changed, long name", [&] { return notifyValuesChanged_toTr069(4, long_name.names.data(), 1); }, MSG_PARAM_INVALID},
        {"alarm, null record", [&] { return notifyAlarm_toTr069(28, nullptr); }, MSG_NULL_VALUE},
        {"raw block, null", [&] { return notify_RawBlock_toTr09(28, nullptr); }, MSG_NULL_POINTER},
        {"raw block, 7997 bytes", [&] { return notify_RawBlock_toTr09(28, &too_long); }, MSG_NUM_ERROR},
        {"raw request, 7997 bytes", [&] { return set_RawBlock_toTr09(28, &too_long); }, MSG_NUM_ERROR},
        {"first boot, other edition", [&] { return notify_1boot_to_tr069(28); }, -1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.expected, c.call()) << c.what;
        // Checked after every call, so that a message that slipped out is reported under the case
        // that sent it.
        EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue())) << c.what;
    }
}

TEST(LocalMsgClient, NoAgentGives1001AtOnce) {
    LMTEST_ENTER_IPC_NAMESPACE();
    // The queues are deliberately not created, which is how a missing agent looks to a client.
    Pairs one{{kUrl, ""}};
    timespec start = now();
    EXPECT_EQ(MSG_MIDGET_ERROR, getParamVaules_fromTr069(4, one.names.data(), one.values.data(), 1));
    EXPECT_EQ(MSG_MIDGET_ERROR, setParamValues_toTr069(4, one.names.data(), one.values.data(), 1));
    EXPECT_EQ(MSG_MIDGET_ERROR, notifyValuesChanged_toTr069(4, one.names.data(), 1));
    // Covers all three calls together: none of them may wait for a queue to appear or for a reply.
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST(LocalMsgClient, NotificationsAsTheAgentReadsThem) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    tr069_msgbuf got;

    Pairs pairs{{kUser, "alice"}, {kUrl, "http://acs"}};
    ASSERT_EQ(0, notifyChangedValues_toTr069(4, pairs.names.data(), pairs.values.data(), 2));
    ASSERT_EQ(TR069_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    // The sender number travels as the message type. It tells the agent who is calling and, for
    // requests, which reply type to use.
    EXPECT_EQ(4, got.mtype);
    EXPECT_EQ(MSG_CLASS_CHANGED_VALUE_NOTIFY, got.msgclass);
    EXPECT_EQ(2, got.num);
    // A notification carries request id 0 because no reply is matched to it.
    EXPECT_EQ(0, got.req_id);
    EXPECT_EQ(kUrl, lmtest::name_of(got, 1));
    EXPECT_EQ("http://acs", lmtest::value_of(got, 1));

    ASSERT_EQ(0, notifyValuesChanged_toTr069(2, pairs.names.data(), 1));
    ASSERT_EQ(TR069_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    EXPECT_EQ(MSG_CLASS_VALUES_CHANGED, got.msgclass);
    EXPECT_EQ(kUser, lmtest::name_of(got, 0));
    // This call passes on names alone. The value field has to arrive empty and not with leftover
    // bytes.
    EXPECT_EQ("", lmtest::value_of(got, 0));

    tr069_alarm_record alarm = {3, 1, 0};
    ASSERT_EQ(0, notifyAlarm_toTr069(28, &alarm));
    // An alarm goes out as a shorter message, so the received length differs from that of the
    // other notifications.
    ASSERT_EQ(TR069_ALARM_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    EXPECT_EQ(MSG_CLASS_ALARM, got.msgclass);
    uint32_t words[3];
    // The alarm record begins where other messages have their request id, so its words are copied
    // out from that field onwards.
    memcpy(words, &got.req_id, sizeof words);  // byte 24 of the record
    EXPECT_EQ(3u, words[0]);
    EXPECT_EQ(1u, words[1]);

    std::vector<unsigned char> data(TR069_RAW_BLOCK_MAX, 0x5a);
    // A different last byte exposes a copy that stops short, which a uniform fill would hide.
    data.back() = 0xa5;
    TR069_RAW_BLOCK block = {RAW_NOTIFY_WANSERVICE_CHANGE, data.data(), TR069_RAW_BLOCK_MAX};
    ASSERT_EQ(0, notify_RawBlock_toTr09(28, &block));
    ASSERT_EQ(TR069_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    EXPECT_EQ(MSG_CLASS_RAW_BLOCK_NOTIFY, got.msgclass);
    EXPECT_EQ(static_cast<uint32_t>(RAW_NOTIFY_WANSERVICE_CHANGE), got.block.blockType);
    EXPECT_EQ(0, memcmp(data.data(), got.block.blockData, data.size()));
}

TEST(LocalMsgClient, FirstBootIsSentOnlyInItsEdition) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    lmtest::set_custom("CHILE_ZH");
    // The sender is checked even in the right edition. The queue count at the end also shows that
    // this refused call left nothing behind.
    EXPECT_EQ(MSG_SENDER_ERROR, notify_1boot_to_tr069(1));
    ASSERT_EQ(0, notify_1boot_to_tr069(28));
    tr069_msgbuf got;
    ASSERT_EQ(TR069_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    EXPECT_EQ(MSG_CLASS_FIRST_BOOT, got.msgclass);
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));
}

// 20 whole messages fill a queue of the agent's size; the send never waits.
TEST(LocalMsgClient, FullRequestQueueGives1003) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    struct msqid_ds ds;
    // IPC_SET writes owner and mode along with the size, so the current values are read first and
    // just the size is changed.
    ASSERT_EQ(0, msgctl(lmtest::request_queue(), IPC_STAT, &ds));
    ds.msg_qbytes = TR069_QUEUE_BYTES;
    ASSERT_EQ(0, msgctl(lmtest::request_queue(), IPC_SET, &ds));
    Pairs one{{kUser, "x"}};
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(0, notifyChangedValues_toTr069(4, one.names.data(), one.values.data(), 1)) << i;
    // The 21st message no longer fits. The client reports that at once, where a blocking send
    // would hang the calling process until the agent reads.
    EXPECT_EQ(MSG_SEND_ERROR, notifyChangedValues_toTr069(4, one.names.data(), one.values.data(), 1));
    // A request fails in the same way, and does so before it starts waiting for a reply that can't
    // come.
    EXPECT_EQ(MSG_SEND_ERROR, setParamValues_toTr069(4, one.names.data(), one.values.data(), 1));
}

TEST(LocalMsgClient, GetCopiesTheReplyValues) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent([](const tr069_msgbuf &req) {
        tr069_msgbuf reply = reply_to(req, 0);
        for (int i = 0; i < req.num; ++i) {
            // The name has to be echoed, since the client compares it with the one it asked for
            // before it takes the value.
            strcpy(reply.params[i].paramName, req.params[i].paramName);
            snprintf(reply.params[i].paramValue, 516, "value %d", i);
        }
        return std::vector<tr069_msgbuf>{reply};
    });
    // One buffer starts with old text, to show that it is replaced by the reply and not sent along
    // with the request.
    Pairs p{{kUrl, "old"}, {kUser, ""}};
    EXPECT_EQ(0, getParamVaules_fromTr069(4, p.names.data(), p.values.data(), 2));
    EXPECT_EQ("value 0", p.value(0));
    EXPECT_EQ("value 1", p.value(1));
    auto reqs = agent.requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(MSG_CLASS_READ, reqs[0].msgclass);
    EXPECT_EQ(CMD_OPT_CPEGET, reqs[0].cmd);
    EXPECT_EQ("", lmtest::value_of(reqs[0], 0));  // a get sends names only
    // A nonzero id is what ties the reply to this call.
    EXPECT_NE(0, reqs[0].req_id);
}

// A set's reply carries each entry's code; one edition keeps what it sent.
TEST(LocalMsgClient, SetCopiesPerEntryCodesExceptInOneEdition) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent([](const tr069_msgbuf &req) {
        // The overall result is -1 although the first entry succeeded. The return value and the
        // codes per entry are separate answers.
        tr069_msgbuf reply = reply_to(req, -1);
        strcpy(reply.params[0].paramName, req.params[0].paramName);
        strcpy(reply.params[0].paramValue, "0");
        strcpy(reply.params[1].paramName, req.params[1].paramName);
        strcpy(reply.params[1].paramValue, "1007");
        return std::vector<tr069_msgbuf>{reply};
    });
    Pairs p{{kUser, "alice"}, {"InternetGatewayDevice.NoSuch", "x"}};
    EXPECT_EQ(-1, setParamValues_toTr069(4, p.names.data(), p.values.data(), 2));
    // The value buffers are output too: "alice" has been overwritten with the code "0". A caller
    // that needs the value afterwards must keep its own copy.
    EXPECT_EQ("0", p.value(0));
    EXPECT_EQ("1007", p.value(1));
    EXPECT_EQ("alice", lmtest::value_of(agent.requests()[0], 0));
    EXPECT_EQ(CMD_OPT_CPESET, agent.requests()[0].cmd);

    lmtest::set_custom("PH_TANSY");
    // A fresh list, because p holds codes by now. In this edition the return value is the same,
    // but the buffers keep what was sent.
    Pairs q{{kUser, "alice"}, {"InternetGatewayDevice.NoSuch", "x"}};
    EXPECT_EQ(-1, setParamValues_toTr069(4, q.names.data(), q.values.data(), 2));
    EXPECT_EQ("alice", q.value(0));
    EXPECT_EQ("x", q.value(1));
}

TEST(LocalMsgClient, ReplyThatDoesNotMatchTheRequest) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    // Atomic because the handler reads it while the test changes it between two calls.
    std::atomic<int> mode{0};
    FakeAgent agent([&mode](const tr069_msgbuf &req) {
        tr069_msgbuf reply = reply_to(req, 0);
        reply.num = mode == 0 ? req.num - 1 : req.num;
        for (int i = 0; i < req.num; ++i) {
            strcpy(reply.params[i].paramName, i == 1 ? "other" : req.params[i].paramName);
            strcpy(reply.params[i].paramValue, "got");
        }
        return std::vector<tr069_msgbuf>{reply};
    });
    Pairs p{{kUrl, ""}, {kUser, ""}, {kUrl, ""}};
    // The reply announces two entries where three were asked for.
    EXPECT_EQ(MSG_NUM_MISMATCH, getParamVaules_fromTr069(4, p.names.data(), p.values.data(), 3));
    mode = 1;
    EXPECT_EQ(MSG_NAME_MISMATCH, getParamVaules_fromTr069(4, p.names.data(), p.values.data(), 3));
    EXPECT_EQ("got", p.value(0));  // copied before the mismatch
    EXPECT_EQ("", p.value(1));
    // The name of the third entry does match, but copying stops at the first mismatch. After this
    // error the buffers are a mix of new and old values.
    EXPECT_EQ("", p.value(2));
}

// A reply of another request id is dropped and the wait goes on; a stale
// reply waiting from an earlier call never answers a new one.
TEST(LocalMsgClient, OnlyTheReplyWithTheRequestIdIsTaken) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    tr069_msgbuf stale = lmtest::request(getRecvmsgTypeBySender(4), MSG_CLASS_READ, CMD_OPT_CPEGET);
    // With the very id of the coming call, a comparison of ids can't reject this message. Only
    // clearing old replies before the request goes out does.
    stale.req_id = getCurrentReqId() + 1;  // the id the next call takes
    stale.num = 1;
    strcpy(stale.params[0].paramName, kUrl);
    strcpy(stale.params[0].paramValue, "stale");
    ASSERT_EQ(0, msgsnd(lmtest::reply_queue(), &stale, TR069_MSG_LEN, 0));

    FakeAgent agent([](const tr069_msgbuf &req) {
        tr069_msgbuf wrong = reply_to(req, 0);
        wrong.req_id = req.req_id + 100;
        strcpy(wrong.params[0].paramName, req.params[0].paramName);
        strcpy(wrong.params[0].paramValue, "wrong id");
        tr069_msgbuf right = reply_to(req, 0);
        strcpy(right.params[0].paramName, req.params[0].paramName);
        strcpy(right.params[0].paramValue, "fresh");
        // The wrong id goes first, so a client that took whatever arrives next would return it.
        return std::vector<tr069_msgbuf>{wrong, right};
    });
    Pairs p{{kUrl, ""}};
    EXPECT_EQ(0, getParamVaules_fromTr069(4, p.names.data(), p.values.data(), 1));
    EXPECT_EQ("fresh", p.value(0));
    // Both the stale and the wrong reply were taken off the queue, so they can't fill it up or
    // reach a later call.
    EXPECT_EQ(0, lmtest::messages_in(lmtest::reply_queue()));
}

TEST(LocalMsgClient, NobodyAnswersGives1004AndFreesTheSemaphore) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    Restore restore(&tr069_msg_poll_limit);
    tr069_msg_poll_limit = 100;
    Pairs p{{kUrl, ""}};
    timespec start = now();
    EXPECT_EQ(MSG_RECV_TIMEOUT, getParamVaules_fromTr069(4, p.names.data(), p.values.data(), 1));
    // 20 sleeps of 20 ms.
    EXPECT_GT(seconds_since(start), 0.35);
    EXPECT_LT(seconds_since(start), 3.0);
    // Without IPC_CREAT this finds the semaphore that the client made and would fail if there were
    // none.
    int semid = semget(lmtest::key(TR069_SYNC_SEM_ID), 1, 0);
    ASSERT_GE(semid, 0);
    // 1 means free. If the error path kept it at 0, every later call of any client process would
    // run into its wait limit.
    EXPECT_EQ(1, semctl(semid, 0, GETVAL));
    struct semid_ds ds;
    ASSERT_EQ(0, semctl(semid, 0, IPC_STAT, &ds));
    // Client processes may run as different users, and all of them must be able to take and
    // release it.
    EXPECT_EQ(0666u, ds.sem_perm.mode & 0777);
}

TEST(LocalMsgClient, StuckSemaphoreGives1003AfterItsBound) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    int semid = -1;
    ASSERT_EQ(0, SemaphoreInit(TR069_IPC_PATH, &semid, TR069_SYNC_SEM_ID));
    // Set by hand, so no process exists whose exit could release it.
    ASSERT_EQ(0, semctl(semid, 0, SETVAL, 0));  // held by a process that never lets go
    Restore restore(&tr069_sem_wait_seconds);
    tr069_sem_wait_seconds = 1;
    Pairs p{{kUrl, ""}};
    timespec start = now();
    EXPECT_EQ(MSG_SEND_ERROR, getParamVaules_fromTr069(4, p.names.data(), p.values.data(), 1));
    EXPECT_GT(seconds_since(start), 0.9);
    // The semaphore is taken before the send, so a call that gives up here has put nothing on the
    // queue.
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));
}

TEST(LocalMsgClient, RawRequestsAndLoggerSettings) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent([](const tr069_msgbuf &req) {
        // 7 is an arbitrary result for raw requests. Getting it back shows that the agent's own
        // code is returned unchanged.
        return std::vector<tr069_msgbuf>{reply_to(req, req.msgclass == MSG_CLASS_SET_RAW_BLOCK ? 7 : 0)};
    });
    EXPECT_EQ(7, set_acs_lan(4, 1));
    EXPECT_EQ(7, client_local_factory_reset_all(2));
    setTr069Logger(3, 1, 64, const_cast<char *>("all"));
    setTr069Logger(3, 1, 64, nullptr);  // refused: nothing sent

    auto reqs = agent.requests();
    ASSERT_EQ(3u, reqs.size());
    EXPECT_EQ(MSG_CLASS_SET_RAW_BLOCK, reqs[0].msgclass);
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_LAN_ACS_ENABLE), reqs[0].block.blockType);
    uint32_t flag;
    // blockData is a plain byte array, so the number is copied out and not read through a cast
    // pointer, which would assume alignment.
    memcpy(&flag, reqs[0].block.blockData, sizeof flag);
    EXPECT_EQ(1u, flag);
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_LOCAL_FACTORY_RESET_ALL), reqs[1].block.blockType);
    EXPECT_EQ(2, reqs[1].mtype);

    // The logger call takes no sender from its caller and uses 30, whose reply type is 31.
    EXPECT_EQ(30, reqs[2].mtype);
    EXPECT_EQ(MSG_CLASS_LOGGER_SET, reqs[2].msgclass);
    ASSERT_EQ(4, reqs[2].num);
    // The settings travel as ordinary name and value pairs, the numbers as decimal text, in this
    // order.
    const char *expected[4][2] = {{"-level", "3"}, {"-mode", "1"}, {"-file_size", "64"}, {"-module", "all"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i][0], lmtest::name_of(reqs[2], i));
        EXPECT_EQ(expected[i][1], lmtest::value_of(reqs[2], i));
    }
}

// Masking goes by the parameter name, and the four secret names end differently. The user name
// comes last as the counterexample that has to stay readable.
TEST(LocalMsgClient, DisplayResultMasksSecrets) {
    Pairs p{{"InternetGatewayDevice.ManagementServer.Password", "hunter2"},
            {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.KeyPassphrase", "wifisecret"},
            {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.PreSharedKey.1.PreSharedKey", "psk123"},
            {"InternetGatewayDevice.ManagementServer.STUNPassword", "stunpw"},
            {kUser, "alice"}};
    testing::internal::CaptureStdout();
    displayResult(p.names.data(), p.values.data(), p.count());
    // Capture ends before the checks, so that their own failure messages are not swallowed.
    std::string out = testing::internal::GetCapturedStdout();
    for (const char *secret : {"hunter2", "wifisecret", "psk123", "stunpw"})
        EXPECT_EQ(std::string::npos, out.find(secret)) << secret;
    // Compares the exact spacing and an index that counts from 0, so the fifth pair prints as 4.
    EXPECT_NE(std::string::npos, out.find(" i=4 , paramName=" + std::string(kUser) + "   , paramValue=alice\n"));
    EXPECT_NE(std::string::npos, out.find("paramValue=***"));
}

}  // namespace
