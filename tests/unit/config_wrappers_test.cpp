#include "localmsg/client/config_wrappers.h"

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

const std::string kMs = "InternetGatewayDevice.ManagementServer.";
const std::string kAgent = "InternetGatewayDevice.X_ZOL_AGENT.";

char *c(std::string &s) { return &s[0]; }

struct AcsCall {
    const char *what;
    int sender;
    const char *url, *user, *password, *cr_user, *cr_password, *enable, *interval;
    int expected;
    Strings names;   // what the one request carries; empty: nothing sent
    Strings values;
};

TEST(ConfigWrappers, SetAcsInfoAllBuildsItsListBySender) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    const AcsCall cases[] = {
        {"web, empty connection-request password", 4, "http://a", "u", "p", "cu", "", "1", "60", -1, {}, {}},
        {"web, non-ASCII user", 4, "http://a", "\xc3\xa9", "p", "cu", "cp", "1", "60", -1, {}, {}},
        {"web, all given", 4, "http://a", "u", "p", "cu", "cp", "1", "60", 0,
         {kMs + "URL", kMs + "Username", kMs + "Password", kMs + "ConnectionRequestUsername",
          kMs + "ConnectionRequestPassword", kMs + "PeriodicInformEnable", kMs + "PeriodicInformInterval"},
         {"http://a", "u", "p", "cu", "cp", "1", "60"}},
        {"option 43, no credentials in the URL", 32, "http://acs:7547/x", "u", "p", "cu", "cp", nullptr, nullptr, 0,
         {kMs + "URL"}, {"http://acs:7547/x"}},
        {"option 43, credentials in the URL", 32, "https://bob:s3cret@acs.example/cwmp", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
         {kMs + "URL", kMs + "Username", kMs + "Password"}, {"https://acs.example/cwmp", "bob", "s3cret"}},
        {"option 43, '@' without ':'", 32, "http://bob@acs", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, {}, {}},
        {"option 43, no URL", 32, nullptr, nullptr, nullptr, nullptr, nullptr, "1", nullptr, -1, {}, {}},
        {"enable 2 and interval 0 are left out", 2, "http://a", nullptr, "", nullptr, nullptr, "2", "0", 0,
         {kMs + "URL", kMs + "Password"}, {"http://a", ""}},
        {"nothing to set", 2, "", nullptr, nullptr, nullptr, nullptr, "", "-5", 0, {}, {}},
    };
    for (const auto &t : cases) {
        MapAgent agent;
        EXPECT_EQ(t.expected, set_acs_info_all(t.sender, const_cast<char *>(t.url), const_cast<char *>(t.user),
                                               const_cast<char *>(t.password), const_cast<char *>(t.cr_user),
                                               const_cast<char *>(t.cr_password), const_cast<char *>(t.enable),
                                               const_cast<char *>(t.interval)))
            << t.what;
        auto reqs = agent.requests();
        if (t.names.empty()) {
            EXPECT_TRUE(reqs.empty()) << t.what;
            continue;
        }
        ASSERT_EQ(1u, reqs.size()) << t.what;
        EXPECT_EQ(t.sender, reqs[0].mtype) << t.what;
        EXPECT_EQ(MSG_CLASS_WRITE, reqs[0].msgclass) << t.what;
        EXPECT_EQ(CMD_OPT_CPESET, reqs[0].cmd) << t.what;
        EXPECT_EQ(t.names, names_of(reqs[0])) << t.what;
        EXPECT_EQ(t.values, values_of(reqs[0])) << t.what;
    }
}

TEST(ConfigWrappers, SplitsCredentialsOutOfAnAcsUrl) {
    struct {
        const char *url;
        int rc;
        const char *user, *password, *rest;
    } cases[] = {
        {"http://acs/x", 0, "keep", "keep", "http://acs/x"},
        {"http://u:p@acs:80/x", 0, "u", "p", "http://acs:80/x"},
        {"http://u:p:q@acs", 0, "u", "p:q", "http://acs"},
        {"acs@host", -1, "keep", "keep", "keep"},
        {"http://u@acs", -1, "keep", "keep", "keep"},
        {"http://u:p", 0, "keep", "keep", "http://u:p"},
        {"averyverylongscheme://u:p@acs", -1, "keep", "keep", "keep"},
    };
    for (const auto &t : cases) {
        char user[512] = "keep", password[512] = "keep", rest[512] = "keep";
        EXPECT_EQ(t.rc, parse_usr_pwd_in_url(t.url, user, password, rest)) << t.url;
        EXPECT_STREQ(t.user, user) << t.url;
        EXPECT_STREQ(t.password, password) << t.url;
        EXPECT_STREQ(t.rest, rest) << t.url;
    }
}

// While the agent's start-up marker exists, an OMCI process's first call is
// dropped and reported as done; its second call goes through. What was
// already called is kept for the life of the client process: the test runs
// in a child of its own.
TEST(ConfigWrappers, FirstOmciCallIsDroppedWhileTheAgentStarts) {
    LMTEST_ENTER_IPC_NAMESPACE();
    testsupport::in_child([&] {
        lmtest::create_queues();
        testsupport::put("/qvconf/stoprcv.tmp", "");
        MapAgent agent;
        std::string on = "1";
        EXPECT_EQ(0, setTr069Enable(20, c(on)));
        EXPECT_TRUE(agent.requests().empty());
        EXPECT_EQ(0, setTr069Enable(20, c(on)));
        ASSERT_EQ(1u, agent.requests().size());
        EXPECT_EQ(Strings{kAgent + "Tr069Enable"}, names_of(agent.requests()[0]));
        EXPECT_EQ(Strings{"1"}, values_of(agent.requests()[0]));
        // The web is never dropped, and set_acs_info_all has its own first call.
        std::string url = "http://acs";
        EXPECT_EQ(0, setTr069Enable(4, c(on)));
        EXPECT_EQ(0, set_acs_info_all(20, c(url), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(2u, agent.requests().size());
        EXPECT_EQ(0, set_acs_info_all(20, c(url), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(3u, agent.requests().size());
    });
}

TEST(ConfigWrappers, OmciAcsCallIsNeverDroppedInRomania) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    lmtest::set_custom("X_ROMANIA");
    testsupport::put("/qvconf/stoprcv.tmp", "");
    MapAgent agent;
    std::string url = "http://acs";
    EXPECT_EQ(0, set_acs_info_all(20, c(url), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, agent.requests().size());
}

TEST(ConfigWrappers, ReadsLandInTheCallersBuffers) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    agent.set_values({{kAgent + "Tr069Enable", "1"},
                      {kAgent + "CfgSavePeriod", " 300s"},
                      {kAgent + "APP_CASE", std::string(515, '7')},
                      {kMs + "STUNEnable", "257"},
                      {kMs + "STUNServerAddress", "stun.example"},
                      {kMs + "STUNServerPort", "3478"},
                      {kMs + "STUNUsername", "su"},
                      {kMs + "STUNPassword", "sp"}});
    char text[512];
    ASSERT_EQ(0, showTr069Enable(4, text));
    EXPECT_STREQ("1", text);
    int period = -1;
    ASSERT_EQ(0, showCfgSavePeriod(4, &period));
    EXPECT_EQ(300, period);
    ASSERT_EQ(0, showTr069_appcase(4, text));
    EXPECT_EQ(std::string(511, '7'), text);

    unsigned char enable = 0;
    char address[512], port[512], user[512], password[512];
    ASSERT_EQ(0, show_stun_info(4, &enable, address, port, user, password));
    EXPECT_EQ(1, enable);  // the low 8 bits of 257
    EXPECT_STREQ("stun.example", address);
    EXPECT_STREQ("3478", port);
    EXPECT_STREQ("sp", password);

    // A failed read still fills the buffers, with what the agent answered.
    char bufs[7][512];
    EXPECT_EQ(-1, show_acs_info_all(4, bufs[0], bufs[1], bufs[2], bufs[3], bufs[4], bufs[5], bufs[6]));
    EXPECT_STREQ("1007", bufs[6]);
    EXPECT_EQ(-1, show_acs_info_all(4, bufs[0], nullptr, bufs[2], bufs[3], bufs[4], bufs[5], bufs[6]));
}

TEST(ConfigWrappers, SetsSendTheirValues) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    std::string url = "http://acs", user = "u", password = "p", port = "3478", empty = "";
    signed char enable = -1;
    EXPECT_EQ(0, setCfgSavePeriod(4, -20));
    EXPECT_EQ(0, set_acs_info(4, c(url), c(user), c(password)));
    EXPECT_EQ(0, set_stun_info(4, &enable, c(url), c(port), c(user), c(password)));
    EXPECT_EQ(-1, setTr069_appcase(4, c(empty)));
    EXPECT_EQ(-1, set_acs_info(4, c(url), nullptr, c(password)));
    EXPECT_EQ(-1, set_stun_info(4, nullptr, c(url), c(port), c(user), c(password)));
    std::string too_long(512, 'x');
    EXPECT_EQ(-1, set_acs_info(4, c(too_long), c(user), c(password)));
    auto reqs = agent.requests();
    ASSERT_EQ(3u, reqs.size());
    EXPECT_EQ(Strings{"-20"}, values_of(reqs[0]));
    EXPECT_EQ((Strings{kMs + "URL", kMs + "Username", kMs + "Password"}), names_of(reqs[1]));
    EXPECT_EQ((Strings{"-1", "http://acs", "3478", "u", "p"}), values_of(reqs[2]));
    EXPECT_EQ(kMs + "STUNEnable", names_of(reqs[2])[0]);
}

TEST(ConfigWrappers, ManualInformGivesTheStatusAndTheWait) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    std::atomic<int> status{10};  // changed while the stand-in's thread answers
    lmtest::FakeAgent agent([&](const tr069_msgbuf &req) {
        tr069_msgbuf reply = lmtest::reply_to(req, status);
        if (reply.result == 10) strcpy(reply.mtext, "4");
        return std::vector<tr069_msgbuf>{reply};
    });
    int seconds = -1;
    EXPECT_EQ(10, manual_trigger_inform(4, &seconds));
    EXPECT_EQ(4, seconds);
    status = 5;
    EXPECT_EQ(5, manual_trigger_inform(4, &seconds));
    EXPECT_EQ(0, seconds);
    EXPECT_EQ(MSG_SENDER_ERROR, manual_trigger_inform(19, &seconds));
    EXPECT_EQ(-1, manual_trigger_inform(4, nullptr));
    auto reqs = agent.requests();
    ASSERT_EQ(2u, reqs.size());
    EXPECT_EQ(MSG_CLASS_FORCE_INFORM, reqs[0].msgclass);
    EXPECT_EQ(1, reqs[0].cmd);
    EXPECT_EQ(0, reqs[0].num);
}

}  // namespace
