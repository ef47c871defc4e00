/*
 * Runs the voice line accessors against a test agent that holds parameter values by path, and
 * checks which path each accessor reads or writes. Each test enters its own IPC namespace, then
 * creates the queues, then constructs the agent. A first argument of 0 reads from the agent into
 * the caller's variable, 1 writes that variable to the agent, and the other values tried are
 * refused.
 */
#include "localmsg/client/voice_line.h"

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

const std::string kProfile = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.";

TEST(VoiceLine, TextMembersReadAndWriteTheirPaths) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    // The stored value has 70 digits and 63 come back, so a long value is cut and terminated while
    // the call still returns 0.
    agent.set(kProfile + "Line.2.DirectoryNumber", std::string(70, '5'));
    char text[VOICE_TEXT_SIZE];
    memset(text, 'x', sizeof text);  // a read never looks at what the buffer holds
    ASSERT_EQ(0, tr069_operate_DirectoryNumber(0, 2, 4, text));
    EXPECT_EQ(std::string(63, '5'), text);

    struct {
        // These members take no line number: the ones below Line use Line.1, and the proxy and
        // registrar ones sit directly under the profile's SIP node. The middle argument, 4 in the
        // calls, does not show up in the path.
        int (*call)(int, int, char *);
        std::string path;
    } members[] = {
        {tr069_operate_authUserName, kProfile + "Line.1.SIP.AuthUserName"},
        {tr069_operate_AuthPassword, kProfile + "Line.1.SIP.AuthPassword"},
        {tr069_operate_URI, kProfile + "Line.1.SIP.URI"},
        {tr069_operate_SIP_OutboundProxy, kProfile + "SIP.OutboundProxy"},
        {tr069_operate_ProxyServer, kProfile + "SIP.ProxyServer"},
        {tr069_operate_StandbyProxyServer, kProfile + "SIP.X_DW-NET_Standby-ProxyServer"},
        {tr069_operate_RegistrarServer, kProfile + "SIP.RegistrarServer"},
        {tr069_operate_StandbyRegistrarServer, kProfile + "SIP.X_DW-NET_Standby-RegistrarServer"},
    };
    for (const auto &m : members) {
        strcpy(text, "v1");
        ASSERT_EQ(0, m.call(1, 4, text)) << m.path;
        EXPECT_EQ("v1", agent.value(m.path)) << m.path;
        EXPECT_STREQ("v1", text) << m.path;  // the per-entry code stays local
    }
    strcpy(text, "u9");
    // The line number goes into the path as signed decimal text, so -3 yields Line.-3 rather than
    // a refusal.
    ASSERT_EQ(0, tr069_operate_authUserNameNew(1, -3, 4, text));
    ASSERT_EQ(0, tr069_operate_AuthPasswordNew(1, 2, 4, text));
    EXPECT_EQ("u9", agent.value(kProfile + "Line.-3.SIP.AuthUserName"));
    EXPECT_EQ("u9", agent.value(kProfile + "Line.2.SIP.AuthPassword"));
}

TEST(VoiceLine, PortMembersCarryDecimalText) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    // The agent keeps ports as text. A read turns "5060" into an int, and a write turns 5080 into
    // "5080".
    agent.set(kProfile + "SIP.ProxyServerPort", "5060");
    int port = 0;
    ASSERT_EQ(0, tr069_operate_ProxyServerPort(0, 4, &port));
    EXPECT_EQ(5060, port);
    port = 5080;
    ASSERT_EQ(0, tr069_operate_StandbyRegistrarServerPort(1, 4, &port));
    EXPECT_EQ("5080", agent.value(kProfile + "SIP.X_DW-NET_Standby-RegistrarServerPort"));
    struct {
        int (*call)(int, int, int *);
        std::string leaf;
    } members[] = {{tr069_operate_SIP_OutboundProxyPort, "OutboundProxyPort"},
                   {tr069_operate_StandbyProxyServerPort, "X_DW-NET_Standby-ProxyServerPort"},
                   {tr069_operate_RegistrarServerPort, "RegistrarServerPort"}};
    for (const auto &m : members) {
        port = 7;
        ASSERT_EQ(0, m.call(1, 4, &port)) << m.leaf;
        EXPECT_EQ("7", agent.value(kProfile + "SIP." + m.leaf)) << m.leaf;
    }
    // A failed read leaves the int as it was.
    agent.erase(kProfile + "SIP.RegistrarServerPort");
    // The loop above stored "7" under this leaf before it was erased, so 42 tells an untouched int
    // from one filled with the earlier value.
    port = 42;
    EXPECT_EQ(-1, tr069_operate_RegistrarServerPort(0, 4, &port));
    EXPECT_EQ(42, port);
}

TEST(VoiceLine, UnknownFlagOrNullSendsNothing) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    char text[VOICE_TEXT_SIZE] = "x";
    int port = 1;
    EXPECT_EQ(-1, tr069_operate_URI(2, 4, text));
    EXPECT_EQ(-1, tr069_operate_DirectoryNumber(-1, 1, 4, text));
    EXPECT_EQ(-1, tr069_operate_ProxyServerPort(2, 4, &port));
    EXPECT_EQ(-1, tr069_operate_ProxyServerPort(0, 4, nullptr));
    EXPECT_EQ(-1, tr069_operate_URI(1, 4, nullptr));
    // The return code alone would not tell a local refusal from a failed exchange. The agent's
    // empty request list does.
    EXPECT_TRUE(agent.requests().empty());
}

}  // namespace
