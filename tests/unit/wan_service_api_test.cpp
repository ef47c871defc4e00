/*
 * Checks the client calls that pack WAN service requests into queue messages for the agent and
 * unpack its answers. A test enters its own IPC namespace, creates the queues and then starts a
 * FakeAgent, whose responder builds the replies and which records the requests it received. The
 * assertions look at both ends: the bytes the agent got, and the result and buffers the caller got
 * back. Refused calls are recognised by a request count that does not grow. A notification waits
 * for no reply, so its test reads the queue itself, without an agent.
 */
#include "localmsg/client/wan_service_api.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "localmsg_test_support.h"

namespace {

using lmtest::FakeAgent;
using lmtest::reply_to;

// A service the web checks accept: bridged INTERNET on LAN port 1.
TR069_WAN_SERVICE_INFO good_wan(const char *name) {
    TR069_WAN_SERVICE_INFO w;
    // Whole records are compared with memcmp later, padding included, so the bytes no field sets
    // must be zero as well.
    memset(&w, 0, sizeof w);
    strcpy(w.stWanServiceInfo.aucName, name);
    w.stWanServiceInfo.ucConnectMode = 1;
    w.stWanServiceInfo.ucWanEnable = 1;
    w.stWanServiceInfo.ucFeBind = 0x01;
    w.stWanServiceInfo.usVlanId = 100;
    w.ipv4_v6_mode = 1;
    return w;
}

// Differs from good_wan in its VLAN alone, apart from the name: 4095 is a reserved VLAN ID, and
// the web checks refuse it. The same record sent as the command line goes through.
TR069_WAN_SERVICE_INFO bad_wan() {
    TR069_WAN_SERVICE_INFO w = good_wan("bad");
    w.stWanServiceInfo.usVlanId = 4095;
    return w;
}

// Points into the message itself, so the message must outlive the result; callers keep the vector
// of requests while they use it.
const REMOTE_UPDATE_WAN_SERVICE_INFO *update_of(const tr069_msgbuf &m) {
    return reinterpret_cast<const REMOTE_UPDATE_WAN_SERVICE_INFO *>(m.block.blockData);
}

// An empty range counts as zero.
bool all_zero(const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

// Answers every request with result and, for class 10, a block of type
// answer_type whose data bytes count up from 1.
FakeAgent::Responder answer_with(int result, uint32_t answer_type = 0) {
    // Captures by value, because the responder runs after answer_with has returned and its
    // parameters are gone.
    return [=](const tr069_msgbuf &req) {
        tr069_msgbuf r = reply_to(req, result);
        if (req.msgclass == MSG_CLASS_GET_RAW_BLOCK) {
            // An answer type of 0 means the reply repeats the type that was asked for.
            r.block.blockType = answer_type != 0 ? answer_type : req.block.blockType;
            // The byte at index i holds i + 1 modulo 256, so the last byte of a correct copy of n
            // bytes is n modulo 256. For 2244 that is 2244 - 8 * 256 = 196.
            for (size_t i = 0; i < TR069_RAW_BLOCK_MAX; ++i)
                r.block.blockData[i] = static_cast<unsigned char>(i + 1);
        }
        return std::vector<tr069_msgbuf>{r};
    };
}

TEST(WanServiceClient, SetRawBlockSendsTheBlockAndReturnsTheAgentsResult) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    EXPECT_EQ(MSG_NULL_POINTER, set_RawBlock_toTr09(4, nullptr));
    // One byte more than a message can carry, so the oversized length below still describes real
    // memory.
    std::vector<unsigned char> data(TR069_RAW_BLOCK_MAX + 1, 0x5a);
    TR069_RAW_BLOCK too_long = {RAW_SET_ACL, data.data(), TR069_RAW_BLOCK_MAX + 1};
    EXPECT_EQ(MSG_NUM_ERROR, set_RawBlock_toTr09(4, &too_long));
    // Checked before an agent exists, since an agent would take messages off the queue and hide
    // one that was sent.
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));

    FakeAgent agent(answer_with(-1000));
    // A different last byte makes a copy that stops one short fail the comparison.
    data[TR069_RAW_BLOCK_MAX - 1] = 0xa5;
    TR069_RAW_BLOCK full = {RAW_SET_ACL, data.data(), TR069_RAW_BLOCK_MAX};
    EXPECT_EQ(-1000, set_RawBlock_toTr09(4, &full));
    auto reqs = agent.requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(MSG_CLASS_SET_RAW_BLOCK, reqs[0].msgclass);
    EXPECT_EQ(0, reqs[0].num);
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_ACL), reqs[0].block.blockType);
    EXPECT_EQ(0, memcmp(data.data(), reqs[0].block.blockData, TR069_RAW_BLOCK_MAX));
}

TEST(WanServiceClient, GetRawBlockByAnswerType) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    // The type in the reply decides the size, not the type requested, which is the same in each
    // round. A type without a size here fails with -1 although the agent itself answered 0.
    struct {
        uint32_t answer_type;
        int expected;
        uint32_t size;
    } cases[] = {
        {RAW_GET_ALL_WANSERVICE, 0, 2244}, {RAW_GET_ALL_WANSERVICE_MIB, 0, 2244},
        {RAW_GET_PORTMAPPING, 0, 160},     {RAW_QOS_OPERATION, 0, 6212},
        {RAW_SET_ACL, -1, 0},              {4242, -1, 0},
    };
    for (const auto &c : cases) {
        FakeAgent agent(answer_with(0, c.answer_type));
        TR069_RAW_BLOCK request = {RAW_GET_PORTMAPPING, nullptr, 0};
        TR069_RAW_BLOCK reply = {0, nullptr, 0};
        // ASSERT, because the checks below dereference the returned block.
        ASSERT_EQ(c.expected, get_RawBlock_fromTr069(4, &request, &reply)) << c.answer_type;
        // The type is handed over even when it is refused; just the length and the pointer stay
        // empty.
        EXPECT_EQ(c.answer_type, reply.blockType);
        EXPECT_EQ(c.size, reply.blockLen);
        if (c.expected == 0) {
            ASSERT_NE(nullptr, reply.pBlockData);
            const unsigned char *d = static_cast<const unsigned char *>(reply.pBlockData);
            EXPECT_EQ(1, d[0]);
            // Shows that the copy reaches its last byte: 160 gives 160, 2244 gives 196, and 6212
            // gives 6212 - 24 * 256 = 68.
            EXPECT_EQ(static_cast<unsigned char>(c.size), d[c.size - 1]);
            // The call allocated this block, and the caller has to free it.
            free(reply.pBlockData);
        } else {
            EXPECT_EQ(nullptr, reply.pBlockData);  // nothing allocated
        }
        EXPECT_EQ(MSG_CLASS_GET_RAW_BLOCK, agent.requests().at(0).msgclass);
    }

    // A failure in the reply leaves the descriptor as it was.
    FakeAgent failing(answer_with(-1, RAW_GET_ALL_WANSERVICE));
    TR069_RAW_BLOCK request = {RAW_GET_ALL_WANSERVICE, nullptr, 0};
    // Values that no successful reply would leave behind, so an overwritten descriptor is noticed.
    TR069_RAW_BLOCK reply = {77, nullptr, 5};
    EXPECT_EQ(-1, get_RawBlock_fromTr069(4, &request, &reply));
    EXPECT_EQ(77u, reply.blockType);
    EXPECT_EQ(5u, reply.blockLen);
    EXPECT_EQ(MSG_NULL_POINTER, get_RawBlock_fromTr069(4, nullptr, &reply));
    EXPECT_EQ(MSG_NULL_POINTER, get_RawBlock_fromTr069(4, &request, nullptr));
    // The length is checked even though the request has no data pointer.
    request.blockLen = TR069_RAW_BLOCK_MAX + 1;
    EXPECT_EQ(MSG_NUM_ERROR, get_RawBlock_fromTr069(4, &request, &reply));
}

// The index answer lands in the caller's buffer, never more than a message
// carries, whatever length the caller names.
TEST(WanServiceClient, IndexAnswerIntoTheCallersBuffer) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(answer_with(0, RAW_GET_WAN_INDEX_BY_NAME));
    std::vector<unsigned char> big(TR069_RAW_BLOCK_MAX + 100, 0xee);
    TR069_RAW_BLOCK request = {RAW_GET_WAN_INDEX_BY_NAME, nullptr, 0};
    // For this answer type the descriptor is an input as well: it names the caller's buffer and
    // its size, here 100 bytes more than a message holds. The length is cut to what was copied.
    TR069_RAW_BLOCK reply = {0, big.data(), static_cast<uint32_t>(big.size())};
    ASSERT_EQ(0, get_RawBlock_fromTr069(4, &request, &reply));
    EXPECT_EQ(static_cast<uint32_t>(TR069_RAW_BLOCK_MAX), reply.blockLen);
    EXPECT_EQ(static_cast<unsigned char>(TR069_RAW_BLOCK_MAX), big[TR069_RAW_BLOCK_MAX - 1]);
    // The first byte after the copy keeps its fill value, so nothing was written beyond the
    // message's data.
    EXPECT_EQ(0xee, big[TR069_RAW_BLOCK_MAX]);

    TR069_RAW_BLOCK no_buffer = {0, nullptr, 260};
    EXPECT_EQ(-1, get_RawBlock_fromTr069(4, &request, &no_buffer));
}

TEST(WanServiceClient, UpdateRequestsAsTheAgentReadsThem) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(answer_with(0));
    TR069_WAN_SERVICE_INFO old_wan = good_wan("1_INTERNET_B_VID_100");
    TR069_WAN_SERVICE_INFO new_wan = good_wan("1_INTERNET_B_VID_200");
    new_wan.stWanServiceInfo.usVlanId = 200;
    TR069_WAN_SERVICE_INFO bad = bad_wan();

    // The calls are made while this table is initialised. A braced list is evaluated from left to
    // right, so request i in the agent's record belongs to cases[i].
    struct {
        const char *what;
        int rc;
        int sender;
        int opt;
        bool old_sent;
        const TR069_WAN_SERVICE_INFO *sent;
    } cases[] = {
        {"create, web", TR069_CreateSingleWanServiceApi(4, &new_wan), 4, 0, false, &new_wan},
        {"delete, web", TR069_DelSingleWanServiceApi(4, &old_wan), 4, 2, false, &old_wan},
        {"modify, web", TR069_ModifySingleWanServiceApi(4, &old_wan, &new_wan), 4, 1, true, &new_wan},
        {"modify and save", tr069_modify_singlewanservice_api_save_mib(4, nullptr, &new_wan), 4, 3,
         false, &new_wan},
        {"bad record, command line", TR069_CreateSingleWanServiceApi(2, &bad), 2, 0, false, &bad},
    };
    auto reqs = agent.requests();
    // ASSERT, because the loop indexes cases by the number of requests.
    ASSERT_EQ(sizeof cases / sizeof cases[0], reqs.size());
    for (size_t i = 0; i < reqs.size(); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(0, c.rc) << c.what;
        EXPECT_EQ(c.sender, reqs[i].mtype) << c.what;
        EXPECT_EQ(MSG_CLASS_SET_RAW_BLOCK, reqs[i].msgclass);
        EXPECT_EQ(static_cast<uint32_t>(RAW_SET_WANSERVICE_UPDATE), reqs[i].block.blockType);
        const REMOTE_UPDATE_WAN_SERVICE_INFO *u = update_of(reqs[i]);
        // The sender is translated: 2, the command line, goes out as module 3, and 4, the web, as
        // module 0.
        EXPECT_EQ(c.sender == 2 ? 3 : 0, u->ucModuleId) << c.what;
        EXPECT_EQ(c.opt, u->optFlag) << c.what;
        // One record takes 280 bytes; two of them and 4 bytes in front make up the 564 bytes of
        // the request.
        EXPECT_EQ(0, memcmp(c.sent, &u->newTr069WanServiceInfo, 280)) << c.what;
        if (c.old_sent) {
            EXPECT_EQ(0, memcmp(&old_wan, &u->oldTr069WanServiceInfo, 280)) << c.what;
        } else {
            EXPECT_TRUE(all_zero(&u->oldTr069WanServiceInfo, 280)) << c.what;
        }
        // Nothing past the 564 bytes of the request.
        EXPECT_TRUE(all_zero(reqs[i].block.blockData + 564, TR069_RAW_BLOCK_MAX - 564));
    }
}

TEST(WanServiceClient, RefusedUpdatesNeverLeave) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(answer_with(0));
    TR069_WAN_SERVICE_INFO good = good_wan("w");
    TR069_WAN_SERVICE_INFO bad = bad_wan();
    // The reasons for refusal go to standard output, so it is captured around the calls and
    // checked afterwards.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, TR069_CreateSingleWanServiceApi(4, &bad));
    EXPECT_EQ(-1, TR069_ModifySingleWanServiceApi(4, &good, &bad));
    // Sender 2 skips the check of the record's contents but not the structural ones: a missing old
    // or new record and a flag outside 0 to 3 are refused for it too.
    EXPECT_EQ(-1, TR069_ModifySingleWanServiceApi(2, nullptr, &good));
    EXPECT_EQ(-1, TR069_CreateSingleWanServiceApi(2, nullptr));
    EXPECT_EQ(-1, remote_Update_WanService_toTr09(2, 4, nullptr, &good));
    EXPECT_EQ(-1, remote_Update_WanService_toTr09(2, -1, nullptr, &good));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("****** result = -1  is incorrect\n"));
    EXPECT_NE(std::string::npos, out.find(" input error : (  optFlag == 1 )  &&  (pstOldWanService == NULL )  "));
    EXPECT_NE(std::string::npos, out.find(" input error :pstNewWanService == NULL"));
    EXPECT_NE(std::string::npos, out.find(" input error :optFlag=4 \n"));
    EXPECT_TRUE(agent.requests().empty());
}

TEST(WanServiceClient, ExtendInfoCheckedForTheWebOnly) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(answer_with(0));
    WAN_EXTEND_INFO bad;
    memset(&bad, 0, sizeof bad);
    strcpy(bad.wanName, "w");
    // The mode, address origin and prefix origin are set while the remaining fields are zero. The
    // web's check refuses this combination; the command line sends the same bytes unchanged.
    bad.ipv4_v6_mode = 2;
    strcpy(bad.iPv6IPAddressOrigin, "Manual");
    strcpy(bad.IPv6PrefixOrigin, "Static");
    EXPECT_EQ(-1, TR069_SetWan_Extend_Info(4, nullptr));
    EXPECT_EQ(-1, TR069_SetWan_Extend_Info(4, &bad));
    EXPECT_TRUE(agent.requests().empty());
    EXPECT_EQ(0, TR069_SetWan_Extend_Info(2, &bad));
    auto reqs = agent.requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_WAN_EXTEND_INFO), reqs[0].block.blockType);
    EXPECT_EQ(0, memcmp(&bad, reqs[0].block.blockData, 1724));
}

TEST(WanServiceClient, ListQueries) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    {
        // The braces end one agent before the next starts, so two of them never compete for the
        // same queue.
        FakeAgent agent(answer_with(0));
        // Eight spare bytes behind the list reveal a copy that runs too far.
        std::vector<unsigned char> buffer(2244 + 8, 0xcc);
        EXPECT_EQ(0, TR069_GetAllWanServiceApi(2, buffer.data()));
        // Writes to the same buffer as the call before, so the byte checks below see this second
        // answer.
        EXPECT_EQ(0, tr069_get_allwanservice_from_cpe_mib(4, buffer.data()));
        EXPECT_EQ(1, buffer[0]);
        EXPECT_EQ(static_cast<unsigned char>(2244), buffer[2243]);
        EXPECT_EQ(0xcc, buffer[2244]);  // exactly 2244 bytes copied
        auto reqs = agent.requests();
        ASSERT_EQ(2u, reqs.size());
        EXPECT_EQ(static_cast<uint32_t>(RAW_GET_ALL_WANSERVICE), reqs[0].block.blockType);
        EXPECT_EQ(static_cast<uint32_t>(RAW_GET_ALL_WANSERVICE_MIB), reqs[1].block.blockType);
        EXPECT_TRUE(all_zero(reqs[0].block.blockData, TR069_RAW_BLOCK_MAX));
        // No buffer to answer into: nothing is asked.
        EXPECT_EQ(-1, remote_get_all_wanservice_from_tr069(4, nullptr));
        EXPECT_EQ(2u, agent.requests().size());
    }
    {
        // An answer of the other list type does not count.
        FakeAgent agent(answer_with(0, RAW_GET_ALL_WANSERVICE_MIB));
        std::vector<unsigned char> buffer(2244, 0xcc);
        EXPECT_EQ(-1, remote_get_all_wanservice_from_tr069(4, buffer.data()));
        // The first byte still has its fill value: a mismatched list is refused before anything is
        // copied.
        EXPECT_EQ(0xcc, buffer[0]);
    }
    {
        FakeAgent agent(answer_with(-1000));
        std::vector<unsigned char> buffer(2244, 0xcc);
        EXPECT_EQ(-1000, remote_get_all_wanservice_from_tr069_mib(4, buffer.data()));
    }
}

TEST(WanServiceClient, WanIndexByName) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    // As the agent answers a name it does not know: index 0, the name echoed.
    FakeAgent agent([](const tr069_msgbuf &req) {
        tr069_msgbuf r = reply_to(req, 0);
        r.block.blockType = req.block.blockType;
        TR069_WAN_INDEX_REPLY answer;
        // Zeroing gives index 0 to a name that is not recognised, which counts as a successful
        // answer and not as an error.
        memset(&answer, 0, sizeof answer);
        memcpy(answer.name, req.block.blockData, 255);
        if (strcmp(answer.name, "2_INTERNET_R_VID_10") == 0) {
            answer.index = 2;
            strcpy(answer.name, "wan two");
        }
        memcpy(r.block.blockData, &answer, sizeof answer);
        return std::vector<tr069_msgbuf>{r};
    });
    const char unknown[] = "9_OTHER_B_VID_9";
    int index = -5;
    char name[64];
    // The length includes the terminator here, while the known name below is sent without it. Both
    // must reach the agent as a terminated string, so the rest of the block has to be zero.
    EXPECT_EQ(0, remote_get_wan_index_by_wanname(4, unknown, sizeof unknown, &index, name, sizeof name));
    EXPECT_EQ(0, index);
    EXPECT_STREQ(unknown, name);

    const char known[] = "2_INTERNET_R_VID_10";
    // Too small for "wan two": three characters and a terminator fit, so the name is cut to "wan"
    // and the call still succeeds.
    char small[4];
    EXPECT_EQ(0, remote_get_wan_index_by_wanname(4, known, strlen(known), &index, small, sizeof small));
    EXPECT_EQ(2, index);
    EXPECT_STREQ("wan", small);
    EXPECT_EQ(static_cast<uint32_t>(RAW_GET_WAN_INDEX_BY_NAME), agent.requests().at(1).block.blockType);

    EXPECT_EQ(-1, remote_get_wan_index_by_wanname(4, nullptr, 0, &index, name, sizeof name));
    EXPECT_EQ(-1, remote_get_wan_index_by_wanname(4, known, 3, nullptr, name, sizeof name));
    EXPECT_EQ(-1, remote_get_wan_index_by_wanname(4, known, 3, &index, nullptr, 0));
    // A negative length has its own error code, unlike the missing pointers above, which give -1.
    EXPECT_EQ(MSG_NUM_ERROR, remote_get_wan_index_by_wanname(4, known, -1, &index, name, sizeof name));
    // Still the two requests from the lookups above, so the four refused calls sent nothing.
    EXPECT_EQ(2u, agent.requests().size());
}

// A list answer to an index request is refused, and the buffer it came in
// is not lost (the sanitizer build checks).
TEST(WanServiceClient, WanIndexRefusesAListAnswer) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(answer_with(0, RAW_GET_ALL_WANSERVICE));
    // Neither value could result from an answer, so the checks below show that a refusal writes to
    // neither output.
    int index = -5;
    char name[16] = "untouched";
    EXPECT_EQ(-1, remote_get_wan_index_by_wanname(4, "w", 2, &index, name, sizeof name));
    EXPECT_EQ(-5, index);
    EXPECT_STREQ("untouched", name);
}

TEST(WanServiceClient, WanActiveNotification) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, notifyWanActive(4, 1, nullptr));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("==================notifyWanActive pWanName is null"));
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));

    tr069_msgbuf got;
    ASSERT_EQ(0, notifyWanActive(4, 1, "1_INTERNET_R_VID_100"));
    // Read straight from the queue, as no agent is running to take the message.
    ASSERT_EQ(TR069_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    // The message type is 28 whatever the caller passes: 4 here and 9 in the second call give the
    // same.
    EXPECT_EQ(28, got.mtype);
    EXPECT_EQ(MSG_CLASS_CHANGED_VALUE_NOTIFY, got.msgclass);
    EXPECT_EQ(1, got.num);
    EXPECT_EQ(0, got.req_id);
    EXPECT_EQ("LOWLAYER_WAN_ACTIVE", lmtest::name_of(got, 0));
    EXPECT_EQ("1_INTERNET_R_VID_100", lmtest::value_of(got, 0));

    std::string long_name(600, 'n');
    ASSERT_EQ(0, notifyWanActive(9, 0, long_name.c_str()));
    ASSERT_EQ(TR069_MSG_LEN, lmtest::receive(lmtest::request_queue(), 0, &got));
    EXPECT_EQ(28, got.mtype);
    // The value is cut to 511 characters, which leaves room for the terminator in 512 bytes.
    EXPECT_EQ(std::string(511, 'n'), lmtest::value_of(got, 0));
}

TEST(WanServiceClient, DeleteAllAndOperatorReset) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    // A result other than 0 or -1 shows that both calls hand on the agent's answer and do not make
    // up their own.
    FakeAgent agent(answer_with(7));
    EXPECT_EQ(7, tr069_del_all_wan_datamodel(2));
    EXPECT_EQ(7, client_rqds_factory_reset());
    auto reqs = agent.requests();
    ASSERT_EQ(2u, reqs.size());
    EXPECT_EQ(2, reqs[0].mtype);
    EXPECT_EQ(MSG_CLASS_SET_RAW_BLOCK, reqs[0].msgclass);
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_DEL_ALL_WAN_DATAMODEL), reqs[0].block.blockType);
    EXPECT_TRUE(all_zero(reqs[0].block.blockData, TR069_RAW_BLOCK_MAX));
    // The reset names no sender and goes out as type 28, whereas the delete above carries the
    // caller's 2. It is a write command with no entries, not a raw block.
    EXPECT_EQ(28, reqs[1].mtype);
    EXPECT_EQ(MSG_CLASS_WRITE, reqs[1].msgclass);
    EXPECT_EQ(CMD_OPT_LOCAL_RQDS_FACTORY_RESET, reqs[1].cmd);
    EXPECT_EQ(0, reqs[1].num);
    EXPECT_TRUE(all_zero(reqs[1].mtext, TR069_MTEXT_SIZE));
}

TEST(WanServiceClient, NoAgent) {
    // The fresh namespace holds no queues, and create_queues is left out on purpose, so the call
    // cannot reach queues that exist elsewhere on the machine.
    LMTEST_ENTER_IPC_NAMESPACE();
    // Queues absent: a notification fails at once.
    EXPECT_EQ(MSG_MIDGET_ERROR, notifyWanActive(4, 1, "w"));
}

}  // namespace
