/*
 * Runs the client calls that read and change agent settings over local message queues, and checks
 * both what they return and what they send. Tests that send messages enter an IPC namespace,
 * create the queues and then construct a MapAgent, in that order. The agent answers from a map of
 * names and values and records each request, so a test can inspect the class, command and names
 * afterwards. The RPC method list needs none of this, as it is fixed text.
 */
#include "localmsg/client/agent_status.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "client_api_support.h"

namespace {

using clienttest::MapAgent;
using clienttest::names_of;
using clienttest::values_of;
using Strings = std::vector<std::string>;

const std::string kAgent = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_";

TEST(AgentStatus, RpcMethodListIsFixedText) {
    char buf[600];
    // Filling with 'x' shows which bytes the call writes. The loop below expects zeros from the
    // end of the text up to byte 511; bytes from 512 on are not checked.
    memset(buf, 'x', sizeof buf);
    ASSERT_EQ(0, local_get_TR069_RPCMethods(0, buf));
    EXPECT_STREQ(
        "GetRPCMethods\t\tSetParameterValues\t\tGetParameterValues\n"
        "GetParameterNames\t\tGetParameterAttributes\t\tSetParameterAttributes\n"
        "AddObject\t\tDeleteObject\t\tReboot\n"
        "Download\t\tUpload\t\tFactoryReset\n"
        "ScheduleInform",
        buf);
    for (int i = static_cast<int>(strlen(buf)); i < 512; ++i) ASSERT_EQ(0, buf[i]) << i;
    EXPECT_EQ(-1, local_get_TR069_RPCMethods(0, nullptr));
}

// For sender 4 the port must lie between 1 and 65535, and the path must be neither empty nor hold
// the byte 0xe9. Sender 2 passes with an empty path and port 0, so the check depends on who sends.
TEST(AgentStatus, WebConnectionRequestSettingsAreChecked) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    struct {
        int sender;
        const char *path, *port;
        int expected;
    } cases[] = {
        {4, "/cr", "0", -1},        {4, "/cr", "65536", -1},   {4, "", "80", -1},
        {4, "/c\xe9", "80", -1},   {4, "/cr", "65535", 0},    {2, "", "0", 0},
    };
    // Counts the accepted calls. A refused one must leave the number of recorded requests as it
    // was, which shows that it fails before a message is sent.
    size_t sent = 0;
    for (const auto &t : cases) {
        // The call takes writable character pointers, so the literals are copied into strings
        // first.
        std::string path = t.path, port = t.port;
        EXPECT_EQ(t.expected, set_TR069_connectionRequest_path_port(t.sender, &path[0], &port[0]))
            << t.sender << " " << t.port;
        auto reqs = agent.requests();
        if (t.expected != 0) {
            EXPECT_EQ(sent, reqs.size()) << t.port;
            continue;
        }
        ASSERT_EQ(++sent, reqs.size());
        const tr069_msgbuf &req = reqs.back();
        EXPECT_EQ(MSG_CLASS_WRITE, req.msgclass);
        EXPECT_EQ(CMD_OPT_PRIVATE_PARAM_SET, req.cmd);
        // Path and port travel together in one request, in this order, and the values have to line
        // up with the names.
        EXPECT_EQ((Strings{kAgent + "connect_req_path", kAgent + "connect_req_port"}), names_of(req));
        EXPECT_EQ((Strings{t.path, t.port}), values_of(req));
    }
}

TEST(AgentStatus, PrivateReadsAndWhatAFailureLeaves) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    // The stored values are longer than the callers' buffers. 60 characters are cut to 47 for the
    // 48-byte acs, and 515 to 511 for the 512-byte id, each leaving room for the terminator.
    agent.set_values({{kAgent + "acs_ip", std::string(60, '1')},
                      {kAgent + "inform_status", "10"},
                      {kAgent + "conn_req_status", "2"},
                      {kAgent + "connect_req_path", "/tr069"},
                      {"InternetGatewayDevice.DeviceInfo.X_QV_service_id", std::string(515, 's')}});
    char acs[48];
    ASSERT_EQ(0, show_TR069_acs_ip(4, acs));
    EXPECT_EQ(std::string(47, '1'), acs);
    int inform = -1, connreq = -1;
    ASSERT_EQ(0, show_TR069_remote_manage_status(4, &inform, &connreq, 99));
    EXPECT_EQ(10, inform);
    EXPECT_EQ(2, connreq);
    char id[512];
    ASSERT_EQ(0, show_TR069_service_id(4, id));
    EXPECT_EQ(std::string(511, 's'), id);

    // The port is unknown here: the path still arrives, the port holds the code.
    char path[512] = "old", port[512] = "old";
    EXPECT_EQ(-1, show_TR069_connectionRequest_path_port(4, path, port));
    EXPECT_STREQ("/tr069", path);
    EXPECT_STREQ("1007", port);
    char authtype[512] = "old";
    EXPECT_EQ(-1, show_TR069_connectionRequest_authtype(4, authtype));
    EXPECT_STREQ("1007", authtype);

    auto reqs = agent.requests();
    ASSERT_FALSE(reqs.empty());
    // The failed reads are in this list too: they did reach the agent, as private reads like the
    // others.
    for (const auto &r : reqs) {
        EXPECT_EQ(MSG_CLASS_READ, r.msgclass);
        EXPECT_EQ(CMD_OPT_PRIVATE_PARAM_GET, r.cmd);
    }
    // After a failed read, values that are only taken on success stay.
    agent.erase(kAgent + "acs_ip");
    strcpy(acs, "keep");
    EXPECT_EQ(-1, show_TR069_acs_ip(4, acs));
    EXPECT_STREQ("keep", acs);
}

TEST(AgentStatus, DeviceInfoAndServiceResult) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    const std::string info = "InternetGatewayDevice.DeviceInfo.";
    agent.set_values({{info + "ManufacturerOUI", "00A0C9"}, {info + "ProductClass", "HGU"},
                      {info + "SerialNumber", "SN1"},       {info + "Manufacturer", "QV"},
                      {info + "ModelName", "KX"},           {"", "3"}});
    char b[5][512];
    ASSERT_EQ(0, show_TR069_device_info(4, b[0], b[1], b[2], b[3], b[4]));
    EXPECT_STREQ("00A0C9", b[0]);
    EXPECT_STREQ("KX", b[4]);
    // One null among the five outputs is enough for -1, here the third.
    EXPECT_EQ(-1, show_TR069_device_info(4, b[0], b[1], nullptr, b[3], b[4]));
    // Both start at -1, so a result the call didn't write would show.
    int status = -1, result = -1;
    ASSERT_EQ(0, show_TR069_service_config_result(4, &status, &result));
    EXPECT_EQ(3, status);
    EXPECT_EQ(3, result);
}

TEST(AgentStatus, LocalFactoryResetCommand) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    // The agent answers with 7, and the client hands that number on unchanged as its own result.
    agent.fixed_result = 7;
    EXPECT_EQ(7, client_local_factory_reset(4));
    EXPECT_EQ(MSG_SENDER_ERROR, client_local_factory_reset(1));
    auto reqs = agent.requests();
    // Of the two calls one arrived: sender 1 was turned away with MSG_SENDER_ERROR before sending.
    // The request that did arrive carries no parameters, so its num is 0.
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(MSG_CLASS_WRITE, reqs[0].msgclass);
    EXPECT_EQ(CMD_OPT_LOCAL_FACTORY_RESET, reqs[0].cmd);
    EXPECT_EQ(0, reqs[0].num);
}

}  // namespace
