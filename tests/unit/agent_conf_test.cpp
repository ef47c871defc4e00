// The agent settings snapshot: what it takes from the value store, bounded
// copies of long values, and whole-record copies in and out.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "devlib_support.h"
#include "mib_test_support.h"
#include "runtime/agent_conf.h"
#include "startup_test_support.h"

namespace {

// The path is added to the failure text because SetUp calls this many times. A failed ASSERT ends
// this helper but not SetUp.
void set(const char *path, const std::string &value) {
    ASSERT_EQ(0, setParamValue_s(path, value.c_str())) << path;
}

// The store is emptied and filled with known values before each test, but the snapshot is not
// taken here. A test calls init_agent_conf itself, so it can change or empty the store first.
class AgentConf : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
        startuptest::log_to_file();
        set("InternetGatewayDevice.ManagementServer.URL", "http://acs.example:7547/acs");
        set("InternetGatewayDevice.ManagementServer.Username", "cpe");
        set("InternetGatewayDevice.ManagementServer.Password", "pw-not-for-logs");
        set("InternetGatewayDevice.ManagementServer.PeriodicInformEnable", "1");
        set("InternetGatewayDevice.ManagementServer.PeriodicInformInterval", "86400");
        set("InternetGatewayDevice.ManagementServer.PeriodicInformTime", "");
        set("InternetGatewayDevice.ManagementServer.ParameterKey", "pk");
        set("InternetGatewayDevice.ManagementServer.ConnectionRequestUsername", "acs");
        set("InternetGatewayDevice.ManagementServer.ConnectionRequestPassword", "cr-not-for-logs");
        set("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port", "7547");
        set("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_authtype", "digest");
        set("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_retry_times", "3");
        set("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot", "1");
        set("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_command_key", "reboot-key");
    }
};

TEST_F(AgentConf, FilledFromTheValueStore) {
    ASSERT_EQ(0, init_agent_conf());
    agent_conf c;
    // The 0xff fill makes untouched fields visible. The empty periodic_inform_time, for instance,
    // reads as "" only if get_agent_conf really wrote it.
    memset(&c, 0xff, sizeof c);
    ASSERT_EQ(0, get_agent_conf(&c));
    EXPECT_STREQ("http://acs.example:7547/acs", c.url);
    EXPECT_STREQ("cpe", c.username);
    EXPECT_STREQ("pw-not-for-logs", c.password);
    EXPECT_EQ(1, c.periodic_inform_enable);
    EXPECT_EQ(86400u, c.periodic_inform_interval);
    EXPECT_STREQ("", c.periodic_inform_time);
    EXPECT_STREQ("pk", c.parameter_key);
    EXPECT_EQ(7547u, c.conn_req_ser_port);
    EXPECT_STREQ("digest", c.conn_req_auth_type);
    EXPECT_STREQ("acs", c.conn_req_ser_username);
    EXPECT_STREQ("cr-not-for-logs", c.conn_req_ser_password);
    EXPECT_EQ(3u, c.retry_times);
    EXPECT_EQ(1u, c.flag_reboot);
    EXPECT_STREQ("reboot-key", c.command_key);

    // The port line shows that logging works and reaches the file. Without it, the two password
    // checks below would also pass on an empty log.
    EXPECT_TRUE(startuptest::logged("get  result =0 ,conn_req_ser_port =7547\n"));
    const std::string log = startuptest::log_text();
    EXPECT_EQ(std::string::npos, log.find("pw-not-for-logs"));
    EXPECT_EQ(std::string::npos, log.find("cr-not-for-logs"));
}

// The store keeps up to 1023 characters; each field keeps what fits and its
// neighbours stay intact.
TEST_F(AgentConf, LongValuesAreCutToTheirFields) {
    // The URL has 7 + 1000 = 1007 characters, which is within the store's limit, so the cut seen
    // below happens on the way into the snapshot.
    const std::string long_url = "http://" + std::string(1000, 'u');
    set("InternetGatewayDevice.ManagementServer.URL", long_url);
    set("InternetGatewayDevice.ManagementServer.ParameterKey", std::string(100, 'k'));
    set("InternetGatewayDevice.ManagementServer.PeriodicInformEnable", "65537");
    ASSERT_EQ(0, init_agent_conf());
    agent_conf c;
    get_agent_conf(&c);
    // The URL keeps 255 characters and the key 35 of its 100. The user name and port are compared
    // as well, since a copy that ran past its field could overwrite them.
    EXPECT_EQ(long_url.substr(0, 255), std::string(c.url));
    EXPECT_STREQ("cpe", c.username);
    EXPECT_EQ(std::string(35, 'k'), std::string(c.parameter_key));
    EXPECT_EQ(7547u, c.conn_req_ser_port);
    // 65537 is 65536 + 1, so dropping the bits above the lower 16 leaves 1.
    EXPECT_EQ(1, c.periodic_inform_enable);  // the low 16 bits
}

// A caller changes the settings by taking a copy, editing it and handing the whole record back;
// the fields it left alone return with it.
TEST_F(AgentConf, SetReplacesTheSnapshotOnly) {
    ASSERT_EQ(0, init_agent_conf());
    agent_conf c;
    get_agent_conf(&c);
    strcpy(c.url, "http://other.example/");
    ASSERT_EQ(0, set_agent_conf(&c));
    agent_conf again;
    get_agent_conf(&again);
    EXPECT_STREQ("http://other.example/", again.url);
    // Compares every byte, including what lies behind the end of each string, so copying field by
    // field up to the terminator could fail here.
    EXPECT_EQ(0, memcmp(&c, &again, sizeof c));
    // The value store must still hold the URL from SetUp, because set_agent_conf changes the
    // snapshot and doesn't write through.
    char stored[1024] = "";
    getParamValue_s("InternetGatewayDevice.ManagementServer.URL", stored);
    EXPECT_STREQ("http://acs.example:7547/acs", stored);
}

TEST_F(AgentConf, UnreadableParametersGiveEmptyFields) {
    // Takes away the values SetUp stored. init_agent_conf still returns 0, so its result doesn't
    // tell a caller that parameters were missing; text fields become "" and numbers 0.
    mibtest::reset_store();
    ASSERT_EQ(0, init_agent_conf());
    agent_conf c;
    get_agent_conf(&c);
    EXPECT_STREQ("", c.url);
    EXPECT_EQ(0u, c.conn_req_ser_port);
    EXPECT_EQ(0u, c.flag_reboot);
}

}  // namespace
