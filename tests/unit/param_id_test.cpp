/*
 * Checks the translation of numeric parameter ids into data model paths, and the calls that use it
 * to read, write and reset over the message queues. The table tests call getParamNameByID
 * directly. The access tests enter an IPC namespace, create the queues and then use a MapAgent
 * that answers and records requests, so they can check both what was sent and that refused calls
 * sent nothing. Value buffers work in both directions: a write replaces their content with the
 * result for that entry.
 */
#include "localmsg/client/param_id_access.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "client_api_support.h"
#include "localmsg/client/param_id_table.h"

namespace {

using clienttest::MapAgent;
using clienttest::names_of;
using clienttest::values_of;
using Strings = std::vector<std::string>;

// Common prefixes, each ending in a dot so that a parameter name can be appended directly.
const std::string kP = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.";
const std::string kL1 = kP + "Line.1.";
const std::string kL2 = kP + "Line.2.";

// Gives the path alone on success. On failure the text holds the return code and the buffer, so a
// mismatch shows whether the buffer was written.
std::string name_of_id(uint32_t id) {
    char buf[256] = "untouched";
    int rc = getParamNameByID(id, buf, sizeof buf);
    return rc == 0 ? std::string(buf) : "rc=" + std::to_string(rc) + " buf=" + buf;
}

// The first and last id of every run and the codec arithmetic.
TEST(ParamIdTable, IdsTranslateToTheirPaths) {
    const struct {
        uint32_t id;
        std::string path;
    } cases[] = {
        {0, kP + "Enable"},
        {19, kP + "X_QV_FaxCtrlMode"},
        {21, kP + "SIP.ProxyServerPort"},
        {50, kP + "SIP.X_QV_SessionTimerFlag"},
        {52, kL1 + "SIP.AuthPassword"},
        {59, kL1 + "VoiceProcessing.X_KB_ComfortNoiseGeneration"},
        {62, kL2 + "SIP.URI"},
        {69, kL1 + "Codec.List.1.Codec"},
        {73, kL1 + "Codec.List.2.Priority"},
        {83, kL1 + "Codec.List.5.PacketizationPeriod"},
        {86, kL1 + "X_QV_IMS.three-party-service"},
        {87, kL2 + "Codec.List.1.Codec"},
        {101, kL2 + "Codec.List.5.PacketizationPeriod"},
        {104, kL2 + "X_QV_IMS.three-party-service"},
        {105, "InternetGatewayDevice.Services.VoiceService.1.PhyInterface.1.X_QV_Extend."
              "HookFlashUpTime"},
        {109, kP + "RTP.Redundancy.PayloadType"},
        {112, kL2 + "X_QV_H248.X_QV_ComfortNoiseGeneration"},
        {129, kP + "X_QV_H248.PhysicalTermIDStart"},
        {130, kL1 + "X_QV_H248.PhysicalTermID"},
        {133, kP + "X_QV_H248.HeartbeatCycle"},
        {135, kP + "X_QV_CalleridFormat"},
        {137, kL2 + "Enable"},
        {138, kL2 + "X_QV_H248.PhysicalTermID"},
        {144, kL2 + "CallingFeatures.X_QV_HotlineTimer"},
        {145, kL1 + "Codec.List.1.SilenceSuppression"},
        {154, kL2 + "Codec.List.5.SilenceSuppression"},
        {171, "InternetGatewayDevice.Services.VoiceService.1.PhyInterface.1.X_QV_Extend."
              "OnHookConfirmTime"},
        {172, kP + "SIP.X_QV_VoiceServerType"},
        {174, kL2 + "DirectoryNumber"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.path, name_of_id(c.id)) << c.id;
    // Ids 0 to 154 have no gaps. A failure would begin with "rc=", so the prefix check catches it.
    for (uint32_t id = 0; id <= 154; ++id) EXPECT_EQ(0, name_of_id(id).rfind("Internet", 0)) << id;
}

TEST(ParamIdTable, IdsWithoutAPathAreRefused) {
    // Covers gaps inside the table, its end and values far beyond it. A refusal must leave the
    // buffer alone.
    for (uint32_t id : {155u, 162u, 170u, 175u, 176u, 511u, 512u, 0xffffffffu}) {
        char buf[32] = "untouched";
        EXPECT_EQ(MSG_PARAM_INVALID, getParamNameByID(id, buf, sizeof buf)) << id;
        EXPECT_STREQ("untouched", buf);
    }
    EXPECT_EQ(MSG_PARAM_INVALID, getParamNameByID(0, nullptr, 10));
    // Entry 175 carries its own id and is still refused, so having an entry is not enough. Entry
    // 176 holds id 0, which must not be confused with the valid id 0 at the start.
    EXPECT_EQ(175u, param_name_path[175].ulId);
    EXPECT_EQ(0u, param_name_path[176].ulId);
}

TEST(ParamIdTable, ShortBufferGetsTheStart) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    // A size of 10 leaves room for nine characters and the terminator. The call still succeeds,
    // and the byte after the stated size keeps its 'x'.
    ASSERT_EQ(0, getParamNameByID(0, buf, 10));
    EXPECT_STREQ("InternetG", buf);
    EXPECT_EQ('x', buf[10]);
}

TEST(ParamIdAccess, SetTranslatesEveryIdBeforeSending) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    char v0[516] = "1", v1[516] = "5060";
    char *values[] = {v0, v1};
    // The first id is valid and the second is not, so a request sent before all ids were
    // translated would show up in the agent.
    uint32_t bad[] = {20, 999};
    EXPECT_EQ(MSG_PARAM_INVALID, generalSetParamValuesToTr069(4, bad, values, 2));
    uint32_t gap[] = {20, 160};
    EXPECT_EQ(MSG_PARAM_INVALID, generalSetParamValuesToTr069(4, gap, values, 2));
    // The unset entries are 0, which is a valid id, so the call with twelve entries is refused for
    // its count and not for an id.
    uint32_t ids[12] = {0, 21};
    char *twelve[12] = {v0, v1, v0, v1, v0, v1, v0, v1, v0, v1, v0, v1};
    EXPECT_EQ(MSG_PARAM_INVALID, generalSetParamValuesToTr069(4, ids, twelve, 12));
    EXPECT_EQ(MSG_PARAM_INVALID, generalSetParamValuesToTr069(4, ids, values, 0));
    EXPECT_EQ(MSG_PARAM_INVALID, generalSetParamValuesToTr069(4, nullptr, values, 1));
    // None of the refused calls above reached the queue.
    EXPECT_TRUE(agent.requests().empty());

    ASSERT_EQ(0, generalSetParamValuesToTr069(4, ids, values, 2));
    auto reqs = agent.requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(MSG_CLASS_WRITE, reqs[0].msgclass);
    EXPECT_EQ((Strings{kP + "Enable", kP + "SIP.ProxyServerPort"}), names_of(reqs[0]));
    EXPECT_EQ((Strings{"1", "5060"}), values_of(reqs[0]));
    // The buffer held "5060" when it was sent, so a caller that needs the value afterwards must
    // keep a copy.
    EXPECT_STREQ("0", v1);  // the per-entry result comes back
}

TEST(ParamIdAccess, GetReadsIntoTheCallersBuffers) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    agent.set(kL1 + "DirectoryNumber", "5551234");
    // A value longer than a caller's 512-byte buffer is cut, not spilled.
    agent.set(kL2 + "DirectoryNumber", std::string(515, 'd'));
    // The first buffer is exactly 512 bytes. The second is larger, so that the byte just past 512
    // can be checked: 515 characters are cut to 511 plus the terminator.
    std::vector<char> b0(512, 'x'), b1(600, 'x');
    char *values[] = {b0.data(), b1.data()};
    uint32_t ids[] = {173, 174};
    // A count of 0 has its own code here, whereas the set function answers it with
    // MSG_PARAM_INVALID.
    EXPECT_EQ(MSG_NUM_ERROR, generalGetParamValuesToTr069(4, ids, values, 0));
    EXPECT_EQ(MSG_PARAM_INVALID, generalGetParamValuesToTr069(4, ids, values, 12));
    ASSERT_EQ(0, generalGetParamValuesToTr069(4, ids, values, 2));
    EXPECT_STREQ("5551234", b0.data());
    EXPECT_EQ(std::string(511, 'd'), std::string(b1.data()));
    EXPECT_EQ('x', b1[512]);
    auto reqs = agent.requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(MSG_CLASS_READ, reqs[0].msgclass);
    EXPECT_EQ((Strings{kL1 + "DirectoryNumber", kL2 + "DirectoryNumber"}), names_of(reqs[0]));
}

TEST(ParamIdAccess, OperateOneAndMany) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    agent.set(kP + "DigitMap", "x.");
    char value[512] = "";
    // The first argument selects the direction, 0 to read and 1 to write; id 6 is DigitMap.
    ASSERT_EQ(0, gerenal_tr069_operate(0, 4, 6, value));
    EXPECT_STREQ("x.", value);
    strcpy(value, "9xx");
    ASSERT_EQ(0, gerenal_tr069_operate(1, 4, 6, value));
    EXPECT_EQ("9xx", agent.value(kP + "DigitMap"));
    EXPECT_EQ(MSG_PARAM_INVALID, gerenal_tr069_operate(0, 4, 155, value));
    EXPECT_EQ(MSG_PARAM_INVALID, gerenal_tr069_operate(0, 4, 6, nullptr));

    char a[516] = "1", b[516] = "2";
    uint32_t ids[] = {0, 1};
    // The null is in second place, so checking only the first pointer would not be enough. It is
    // refused for writing and for reading.
    char *with_null[] = {a, nullptr};
    EXPECT_EQ(MSG_PARAM_INVALID, gerenal_tr069_operate_params(1, 4, ids, with_null, 2));
    EXPECT_EQ(MSG_PARAM_INVALID, gerenal_tr069_operate_params(0, 4, ids, with_null, 2));
    char *values[] = {a, b};
    EXPECT_EQ(MSG_PARAM_INVALID, gerenal_tr069_operate_params(0, 4, ids, values, 0));
    // The two requests are the single read and the single write; the refused calls added none.
    EXPECT_EQ(2u, agent.requests().size());

    ASSERT_EQ(0, gerenal_tr069_operate_params(1, 4, ids, values, 2));
    EXPECT_EQ("2", agent.value(kP + "MaxSessions"));
    // The write left its result in this buffer, so it is emptied to make sure the "1" below comes
    // from the agent.
    strcpy(a, "");
    ASSERT_EQ(0, gerenal_tr069_operate_params(0, 4, ids, values, 2));
    EXPECT_STREQ("1", a);
    EXPECT_EQ(4u, agent.requests().size());
}

TEST(ParamIdAccess, FactoryResetByKind) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    // The agent answers with an error, yet each reset call below is expected to return 0.
    agent.fixed_result = MSG_CMD_UNKNOWN;  // never reported
    // Kinds 3 and -1 come first and send nothing, so the three recorded requests belong to kinds
    // 0, 1 and 2 in that order.
    for (int kind : {3, -1, 0, 1, 2}) EXPECT_EQ(0, tr069_module_factory_reset_by_cm(kind));
    auto reqs = agent.requests();
    ASSERT_EQ(3u, reqs.size());
    EXPECT_EQ(40, reqs[0].mtype);
    EXPECT_EQ(MSG_CLASS_WRITE, reqs[0].msgclass);
    EXPECT_EQ(CMD_OPT_LOCAL_FACTORY_RESET, reqs[0].cmd);
    EXPECT_EQ(TR069_SENDER_CLIENT_NOTIFY, reqs[1].mtype);
    EXPECT_EQ(CMD_OPT_LOCAL_RQDS_FACTORY_RESET, reqs[1].cmd);
    EXPECT_EQ(40, reqs[2].mtype);
    // Kind 2 sends a raw block whose type names the reset, while kinds 0 and 1 send a command.
    EXPECT_EQ(MSG_CLASS_SET_RAW_BLOCK, reqs[2].msgclass);
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_LOCAL_FACTORY_RESET_ALL), reqs[2].block.blockType);
}

}  // namespace
