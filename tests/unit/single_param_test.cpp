/*
 * Checks that calls for one parameter and for device registration exchange the right messages with
 * an agent over queues. Each test first enters its own IPC namespace, so its queues are separate
 * from those of the other tests. MapAgent answers from values set by the test, or with one fixed
 * result, and keeps the requests it got. Counting them tells a call refused on the client side
 * from one the agent turned down.
 */
#include "localmsg/client/single_param.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "client_api_support.h"
#include "localmsg/client/device_register.h"

namespace {

using clienttest::MapAgent;
using clienttest::names_of;
using clienttest::values_of;
using Strings = std::vector<std::string>;

const char kKnown[] = "InternetGatewayDevice.ManagementServer.Username";
const char kUnknown[] = "InternetGatewayDevice.ManagementServer.NoSuchThing";

TEST(SingleParam, ReadAndWriteOneValue) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    agent.set(kKnown, "alice");
    std::string known = kKnown, unknown = kUnknown;
    char value[512] = "old";
    ASSERT_EQ(0, general_set_or_get_one_param(0, 4, &known[0], value));
    EXPECT_STREQ("alice", value);
    EXPECT_EQ(-1, general_set_or_get_one_param(0, 4, &unknown[0], value));
    EXPECT_STREQ("1007", value);

    strcpy(value, "bob");
    ASSERT_EQ(0, general_set_or_get_one_param(1, 4, &known[0], value));
    EXPECT_STREQ("bob", value);  // the agent's "0" does not come back here
    EXPECT_EQ("bob", agent.value(kKnown));

    EXPECT_EQ(-1, general_set_or_get_one_param(2, 4, &known[0], value));
    EXPECT_EQ(-1, general_set_or_get_one_param(0, 4, nullptr, value));
    EXPECT_EQ(-1, general_set_or_get_one_param(1, 4, &known[0], nullptr));
    // With its terminator this text takes 513 bytes, one more than the 512-byte value buffers used
    // here, so the write is refused.
    std::string too_long(512, 'v');
    EXPECT_EQ(-1, general_set_or_get_one_param(1, 4, &known[0], &too_long[0]));
    // The first two reads and the write reached the agent; the four calls after them were refused
    // without sending anything.
    EXPECT_EQ(3u, agent.requests().size());
}

TEST(SingleParam, NoAgentLeavesAnEmptyRead) {
    LMTEST_ENTER_IPC_NAMESPACE();
    std::string known = kKnown;
    char value[512] = "old";
    // No queues exist here, so the call fails, yet the old text must be wiped or a caller could
    // take it for the value read.
    EXPECT_EQ(MSG_MIDGET_ERROR, general_set_or_get_one_param(0, 4, &known[0], value));
    EXPECT_STREQ("", value);
}

TEST(DeviceRegister, RequestsAsTheAgentReadsThem) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    agent.fixed_result = MSG_PARAM_INVALID;
    std::string user = "user1", id = "id1", password(600, 'p');
    EXPECT_EQ(MSG_PARAM_INVALID, device_register(4, &user[0], &id[0]));
    EXPECT_EQ(MSG_PARAM_INVALID, device_password_register(4, &password[0]));
    EXPECT_EQ(-1, device_register(4, &user[0], nullptr));
    EXPECT_EQ(-1, device_password_register(4, nullptr));
    EXPECT_EQ(MSG_SENDER_ERROR, device_register(1, &user[0], &id[0]));
    EXPECT_EQ(MSG_SENDER_ERROR, device_password_register(19, &password[0]));

    auto reqs = agent.requests();
    ASSERT_EQ(2u, reqs.size());
    for (const auto &r : reqs) {
        EXPECT_EQ(MSG_CLASS_WRITE, r.msgclass);
        EXPECT_EQ(CMD_OPT_DEVICE_REGISTER, r.cmd);
    }
    // Both names are empty, so the agent can tell user from id only by their order.
    EXPECT_EQ((Strings{"", ""}), names_of(reqs[0]));
    EXPECT_EQ((Strings{"user1", "id1"}), values_of(reqs[0]));
    EXPECT_EQ(Strings{"InternetGatewayDevice.X_RBSV_UserInfo.Password"}, names_of(reqs[1]));
    EXPECT_EQ(Strings{std::string(511, 'p')}, values_of(reqs[1]));
}

}  // namespace
