/*
 * Checks the client's notify functions from the caller's side, by taking the messages they send
 * out of a real queue. Each test enters an IPC namespace of its own and creates the queues before
 * the first call; the last one leaves the queues out to see the calls fail. A message is compared
 * by type and by its names and values, two lists that run in step, with the keyword as first name.
 * Some calls also write a file, which must not appear when the arguments are refused.
 */
#include "localmsg/client/keyword_notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_api_support.h"

namespace {

using clienttest::names_of;
using clienttest::values_of;
using Strings = std::vector<std::string>;

// Paths as the client uses them; testsupport::path() turns them into places below the test root.
const char kChannelFile[] = "/qvconf/tr069channelconfig";
const char kPppoeFile[] = "/qvconf/tr069PPPoEparamconfig";

// True only for a message of the full TR069_MSG_LEN, so a missing or a short one fails the
// caller's ASSERT_TRUE and got is not looked at.
bool next_message(tr069_msgbuf *got) {
    return lmtest::receive(lmtest::request_queue(), 0, got, 200) == TR069_MSG_LEN;
}

TEST(KeywordNotify, ManagementChannelWritesItsFileOnlyForManagementServices) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    tr069_msgbuf got;
    // A string object gives the writable char pointer that is passed on; a literal could not be.
    std::string ifname = "ppp0";

    // Service type 2 is announced by a message but leaves the file alone, while type 6 below
    // writes it.
    ASSERT_EQ(0, notify_tr069_manage_channel(1, 2, 3, &ifname[0]));
    EXPECT_FALSE(testsupport::exists(testsupport::path(kChannelFile)));
    ASSERT_TRUE(next_message(&got));
    EXPECT_EQ(28, got.mtype);
    EXPECT_EQ(MSG_CLASS_CHANGED_VALUE_NOTIFY, got.msgclass);
    EXPECT_EQ((Strings{"MANAGE_CHANNEL_NOTIFY", "operationType", "serviceType", "ip_mode", "interfaceName"}),
              names_of(got));
    EXPECT_EQ((Strings{"", "1", "2", "3", "ppp0"}), values_of(got));

    ASSERT_EQ(0, notify_tr069_wan_info(0, 6, 1, &ifname[0], nullptr));
    // The file holds service type, mode and interface; the operation, 0 here, goes out in the
    // message only.
    EXPECT_EQ("6 1 ppp0", testsupport::read_file(testsupport::path(kChannelFile)));
    ASSERT_TRUE(next_message(&got));
    EXPECT_EQ((Strings{"", "0", "6", "1", "ppp0"}), values_of(got));

    // One value is out of place per row: service 9, service 0, operation 2, mode 0, mode 4 and a
    // missing interface name.
    struct {
        int op, service, mode;
        char *name;
    } refused[] = {{1, 9, 1, &ifname[0]}, {1, 0, 1, &ifname[0]}, {2, 1, 1, &ifname[0]},
                   {1, 1, 0, &ifname[0]}, {1, 1, 4, &ifname[0]}, {1, 1, 1, nullptr}};
    // Removes what the accepted call wrote, so that a file found after the loop could only come
    // from a refused one.
    testsupport::remove_file(testsupport::path(kChannelFile));
    for (const auto &r : refused)
        EXPECT_EQ(-1, notify_tr069_manage_channel(r.op, r.service, r.mode, r.name)) << r.service;
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));
    EXPECT_FALSE(testsupport::exists(testsupport::path(kChannelFile)));
}

// The six strings go both to the file and into the message. Service type and mode, 1 and 3, are in
// the message only.
TEST(KeywordNotify, PppoeAddressIsRecordedThenNotified) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    std::vector<std::string> t = {"ppp0", "10.0.0.2", "255.255.255.0", "10.0.0.1", "8.8.8.8", "9.9.9.9"};
    ASSERT_EQ(0, notify_tr069_ip_param_change(1, 3, &t[0][0], &t[1][0], &t[2][0], &t[3][0], &t[4][0], &t[5][0]));
    EXPECT_EQ("ppp0 10.0.0.2 255.255.255.0 10.0.0.1 8.8.8.8 9.9.9.9",
              testsupport::read_file(testsupport::path(kPppoeFile)));
    tr069_msgbuf got;
    ASSERT_TRUE(next_message(&got));
    EXPECT_EQ(28, got.mtype);
    EXPECT_EQ((Strings{"IP_CHANGE_NOTIFY", "serviceType", "ip_mode", "interfaceName", "ipAddress", "netmask",
                       "gateway", "dns1", "dns2"}),
              names_of(got));
    EXPECT_EQ((Strings{"", "1", "3", "ppp0", "10.0.0.2", "255.255.255.0", "10.0.0.1", "8.8.8.8", "9.9.9.9"}),
              values_of(got));

    testsupport::remove_file(testsupport::path(kPppoeFile));
    // One null among the strings, here the netmask, refuses the whole call: neither a partly
    // filled file nor a message may result.
    EXPECT_EQ(-1, notify_tr069_ip_param_change(1, 3, &t[0][0], &t[1][0], nullptr, &t[3][0], &t[4][0], &t[5][0]));
    EXPECT_FALSE(testsupport::exists(testsupport::path(kPppoeFile)));
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));
}

TEST(KeywordNotify, KeywordsAndTheirSenders) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    std::string gateway = "192.168.1.1";
    // These functions take no arguments and differ in the keyword alone: one name with an empty
    // value, sent as type 28.
    struct {
        int (*call)();
        const char *keyword;
    } plain[] = {
        {notify_tcp_diagnostic_complete, "TR143_DIAGNOSTIC_COMPLETE_NOTIFY"},
        {notify_traceroute_diagnostic_complete, "TRACEROUTE_DIAGNOSTIC_COMPLETE_NOTIFY"},
        {notify_nslookup_diagnostic_complete, "NSLOOKUP_DIAGNOSTIC_COMPLETE_NOTIFY"},
        {notify_pppoe_emulator_complete, "PPPOE_EMULATOR_COMPLETE_NOTIFY"},
        {notify_ipoe_emulator_complete, "IPOE_EMULATOR_COMPLETE_NOTIFY"},
    };
    tr069_msgbuf got;
    for (const auto &k : plain) {
        ASSERT_EQ(0, k.call()) << k.keyword;
        ASSERT_TRUE(next_message(&got)) << k.keyword;
        EXPECT_EQ(28, got.mtype);
        EXPECT_EQ(Strings{k.keyword}, names_of(got));
        EXPECT_EQ(Strings{""}, values_of(got));
    }
    ASSERT_EQ(0, set_tr069_channel_gateway(&gateway[0], 7));
    ASSERT_TRUE(next_message(&got));
    // This one goes out as type 20 and carries the address as the value of the keyword itself,
    // without a further field. The second argument, 7, is not among the names and values.
    EXPECT_EQ(20, got.mtype);
    EXPECT_EQ(Strings{"GATEWAY_NOTIFY"}, names_of(got));
    EXPECT_EQ(Strings{"192.168.1.1"}, values_of(got));
    EXPECT_EQ(-1, set_tr069_channel_gateway(nullptr, 0));

    ASSERT_EQ(0, notify_tr069_Voice_Object_add());
    ASSERT_TRUE(next_message(&got));
    // The message still has five fields, but only the first of them has a name.
    EXPECT_EQ((Strings{"VOICE_SERVICE_CHANNEL_NOTIFY", "", "", "", ""}), names_of(got));
}

// The queues are deliberately not created, so there is nowhere to send to. Valid arguments must
// then give an error and not wait.
TEST(KeywordNotify, NoAgentIsAFailure) {
    LMTEST_ENTER_IPC_NAMESPACE();
    std::string ifname = "eth0";
    EXPECT_EQ(-1, notify_tr069_Voice_Object_add());
    EXPECT_EQ(-1, notify_tr069_manage_channel(1, 2, 1, &ifname[0]));
    EXPECT_EQ(MSG_MIDGET_ERROR, notify_nslookup_diagnostic_complete());
}

}  // namespace
