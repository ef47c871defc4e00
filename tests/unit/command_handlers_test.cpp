/*
 * Calls the handlers for local command messages and notifications directly and checks what they
 * leave behind. The tests build a message of name and value pairs, pass it to a handler, and
 * compare the reply slots, stored parameters, queued events, SEM_INFORM count and logged device or
 * platform calls. The fixture rebuilds the parameter tree, the store and the call log before each
 * of its tests, so those start from the same values. The file readers and name tables at the end
 * are tested without the fixture.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/global_res.h"
#include "cwmp/remote_manage_status.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "devlib_support.h"
#include "event_test_support.h"
#include "localmsg/command_implement.h"
#include "localmsg/command_notify.h"
#include "localmsg_test_support.h"
#include "mib_test_support.h"
#include "runtime/edition_startup.h"
#include "runtime/mgmt_address.h"
#include "runtime/startup_services.h"
#include "startup_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using lmtest::add_pair;
using lmtest::request;
using lmtest::value_of;

const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
// The noti numbers matter to the set tests: a change at 0 is not recorded, at 1 it is recorded
// with a value change event, and at 2 it also wakes the session through SEM_INFORM.
const char kUsername[] = "InternetGatewayDevice.ManagementServer.Username";             // noti 1
const char kInterval[] = "InternetGatewayDevice.ManagementServer.PeriodicInformInterval";  // noti 0
const char kProvisioning[] = "InternetGatewayDevice.DeviceInfo.ProvisioningCode";         // noti 2
const char kEnable[] = "InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable";
const char kPort[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
const char kReqPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path";
const char kAuthType[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_authtype";
const char kInformStatus[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_inform_status";
const char kUnknown[] = "InternetGatewayDevice.ManagementServer.NoSuchThing";

// The definitions leave out the connection request path and authentication type, the inform status
// and kUnknown. The private commands are tested with the first three names all the same, while a
// plain set of kUnknown must fail. Both LANDevice and its ports are templates under the name 0, so
// instances have to be added before a port parameter has a real path.
const char *definitions() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib>
        <lib name="/qvrom/lib/libsarnic.so"/>
    </devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <obj name="DeviceInfo" rw="0">
            <param name="ProvisioningCode" type="s" rw="2" dev_func="dev_DeviceInfo_ProvisioningCode" noti="2"/>
        </obj>
        <obj name="ManagementServer" rw="0">
            <param name="URL" type="s" rw="2" dev_func="dev_ManagementServer_URL"/>
            <param name="Username" type="s" rw="2" dev_func="dev_ManagementServer_Username" noti="1"/>
            <param name="PeriodicInformInterval" type="u" rw="2" dev_func="dev_ManagementServer_PeriodicInformInterval"/>
        </obj>
        <obj name="X_ZOL_AGENT" rw="0">
            <param name="Tr069Enable" type="s" rw="2" dev_func="dev_X_ZOL_AGENT_Tr069Enable"/>
            <param name="X_ZOL_COM_connect_req_port" type="u" rw="2" dev_func="dev_X_ZOL_AGENT_X_ZOL_COM_connect_req_port"/>
        </obj>
        <obj name="LANDevice" rw="1" max="1">
            <obj name="0" rw="0">
                <obj name="LANEthernetInterfaceConfig" rw="1" max="4">
                    <obj name="0" rw="0">
                        <param name="X_QV_MulticastVlan" type="s" rw="2" dev_func="dev_ManagementServer_URL"/>
                    </obj>
                </obj>
            </obj>
        </obj>
    </obj>
</TR069>
)";
}

// The text searched for ends in " set ", so a function whose name merely begins with func is not
// counted. Each search resumes one character after the last hit, and the loop ends when find
// returns npos.
int device_sets(const std::string &func) {
    const std::string log = testsupport::calls_log();
    const std::string needle = "sarnic " + func + " set ";
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        evtest::reset_engine();
        // The tree has to be loaded before instances are added to it, and LANDevice.1 has to exist
        // before ports 1 to 4 can be placed below it.
        ASSERT_EQ(0, devlib::load_tree(definitions()));
        evtest::add_instance("InternetGatewayDevice.LANDevice.", 1);
        for (int port = 1; port <= 4; ++port)
            evtest::add_instance("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.", port);
        mibtest::reset_store();
        for (const char *p : {kUrl, kUsername, kProvisioning}) ASSERT_EQ(0, setParamValue_s(p, "old"));
        ASSERT_EQ(0, setParamValue_s(kInterval, "300"));
        ASSERT_EQ(0, setParamValue_s(kEnable, "enable"));
        unsigned int port = 7547;
        ASSERT_EQ(0, setParamValue_u(kPort, &port));
        startuptest::standin_tool("iptables");
        U_ISP_NAME = 2;
        tr069enable_flag = 1;
        // Cleared after the store has been filled, so the call counts in the tests start from zero
        // whatever the setup caused.
        testsupport::clear_calls_log();
        memset(&reply_, 0, sizeof reply_);
    }
    void TearDown() override { mibtest::reset_store(); }

    tr069_msgbuf reply_;
};

TEST_F(Commands, SetAppliesEachEntryAndReportsWhatChanged) {
    tr069_msgbuf msg = request(4, MSG_CLASS_WRITE, CMD_OPT_CPESET);
    add_pair(&msg, kUnknown, "x");
    add_pair(&msg, kUsername, "new");
    add_pair(&msg, kInterval, "300");  // the stored value again
    add_pair(&msg, kProvisioning, "p2");
    // The result is -1 because one entry failed, yet the later entries are still applied. Each
    // entry reports in the reply slot of its own position: 1007 for the unknown name, 0 for the
    // other three.
    EXPECT_EQ(-1, __cmd_opt_cpeset(&msg, &reply_));
    EXPECT_EQ((Strings{"1007", "0", "0", "0"}),
              (Strings{value_of(reply_, 0), value_of(reply_, 1), value_of(reply_, 2), value_of(reply_, 3)}));
    EXPECT_EQ(kUnknown, lmtest::name_of(reply_, 0));
    // A changed value goes to the device twice, an unchanged one once.
    EXPECT_EQ(2, device_sets("dev_ManagementServer_Username"));
    EXPECT_EQ(1, device_sets("dev_ManagementServer_PeriodicInformInterval"));
    // The interval is missing here because its value did not change. Two parameters changed, but
    // they share a single value change event.
    EXPECT_EQ((Strings{std::string(kUsername) + "|0", std::string(kProvisioning) + "|0"}), evtest::changed());
    EXPECT_EQ((Strings{"4 VALUE CHANGE||0"}), evtest::events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));  // the active one only
}

TEST_F(Commands, SetResultFollowsTheDevice) {
    // The device's negative result reaches the reply unchanged as -5, whereas its result 1 counts
    // as success.
    startuptest::device_result("dev_ManagementServer_Username.set", "-5\n");
    startuptest::device_result("dev_ManagementServer_PeriodicInformInterval.set", "1\n");
    tr069_msgbuf msg = request(4, MSG_CLASS_WRITE, CMD_OPT_CPESET);
    add_pair(&msg, kInterval, "60");
    EXPECT_EQ(0, __cmd_opt_cpeset(&msg, &reply_));  // 1: done, reboot needed
    EXPECT_EQ("0", value_of(reply_, 0));            // the value change notice's result
    // The message is extended, not rebuilt: the interval is still entry 0 and is sent again, so
    // the failing user name reports in slot 1.
    add_pair(&msg, kUsername, "new");
    EXPECT_EQ(-1, __cmd_opt_cpeset(&msg, &reply_));
    EXPECT_EQ("-5", value_of(reply_, 1));
    EXPECT_TRUE(evtest::changed().empty());  // the interval notifies nothing, the failure nothing either
}

TEST_F(Commands, OmciMayNotSetTheBasicsInEditionOne) {
    tr069_msgbuf msg = request(20, MSG_CLASS_WRITE, CMD_OPT_CPESET);
    add_pair(&msg, kUrl, "http://acs.example/");
    U_ISP_NAME = 1;
    // The refusal is silent: the handler returns 0, the reply slot stays empty and the device is
    // not called. A caller can tell it from success only by the missing "0" in the slot.
    EXPECT_EQ(0, __cmd_opt_cpeset(&msg, &reply_));
    EXPECT_EQ("", value_of(reply_, 0));
    EXPECT_EQ(0, device_sets("dev_ManagementServer_URL"));

    U_ISP_NAME = 2;  // elsewhere the URL is applied and asks for a bootstrap
    EXPECT_EQ(0, __cmd_opt_cpeset(&msg, &reply_));
    EXPECT_EQ("0", value_of(reply_, 0));
    EXPECT_EQ((Strings{"0 BOOTSTRAP||0"}), evtest::events());
}

TEST_F(Commands, SwitchingManagementOnAndOff) {
    // The same message is sent twice, and the test itself changes only tr069enable_flag in
    // between. With 0 it expects a boot event and removal of the REJECT rule; with 1 it expects
    // that rule to be inserted. The port in both rules, 7547, is the one SetUp stored.
    tr069enable_flag = 0;
    tr069_msgbuf msg = request(4, MSG_CLASS_WRITE, CMD_OPT_CPESET);
    add_pair(&msg, kEnable, "disable");
    EXPECT_EQ(0, __cmd_opt_cpeset(&msg, &reply_));
    EXPECT_EQ((Strings{"1 BOOT||0"}), evtest::events());
    EXPECT_TRUE(startuptest::called("iptables -D INPUT -p tcp --dport 7547 -j REJECT --reject-with tcp-reset"))
        << testsupport::calls_log();

    tr069enable_flag = 1;
    EXPECT_EQ(0, __cmd_opt_cpeset(&msg, &reply_));
    EXPECT_TRUE(startuptest::called("iptables -I INPUT -p tcp --dport 7547 -j REJECT --reject-with tcp-reset"));
}

TEST_F(Commands, PrivateGet) {
    tr069_msgbuf msg = request(4, MSG_CLASS_READ, CMD_OPT_PRIVATE_PARAM_GET);
    add_pair(&msg, kUnknown);
    add_pair(&msg, kInformStatus);
    add_pair(&msg, kPort);
    add_pair(&msg, "get_preconf_path");
    // An unknown name makes the whole command return -1, but the entries after it are still
    // answered, each in its own slot.
    EXPECT_EQ(-1, __cmd_opt_private_param_get(&msg, &reply_));
    EXPECT_EQ("-1", value_of(reply_, 0));
    EXPECT_EQ(std::to_string(getInformStatus()), value_of(reply_, 1));
    EXPECT_EQ("7547", value_of(reply_, 2));
    // Finding the prefix by rfind at position 0 means that the value starts with it. The name
    // get_preconf_path is no parameter path, yet it is answered with a file path from the
    // configuration directory.
    EXPECT_EQ(0u, value_of(reply_, 3).rfind(testsupport::path("/qvrom/qvconf/tr069/qvconf") + "/", 0))
        << value_of(reply_, 3);
    EXPECT_EQ(kInformStatus, lmtest::name_of(reply_, 1));
}

TEST_F(Commands, PrivateGetReturnsStoredTextsWholeOrNotAtAll) {
    // The lengths close in on the limit of a reply slot: 515 characters still come back whole, 516
    // do not. The store accepts all five, so the refusal comes from the get command and not from
    // the earlier write.
    const struct {
        size_t length;
        int result;
    } rows[] = {{511, 0}, {512, 0}, {515, 0}, {516, -1}, {1000, -1}};
    for (const auto &r : rows) {
        std::string text;
        for (size_t i = 0; i < r.length; ++i) text += static_cast<char>('0' + i % 10);
        text.back() = 'z';  // a cut value cannot pass for the whole one
        ASSERT_EQ(0, setParamValue_s(kReqPath, text.c_str())) << r.length;
        tr069_msgbuf msg = request(4, MSG_CLASS_READ, CMD_OPT_PRIVATE_PARAM_GET);
        add_pair(&msg, kReqPath);
        // A second, short entry shows that a text too long for its slot does not stop the entries
        // behind it.
        add_pair(&msg, kPort);
        memset(&reply_, 0, sizeof reply_);
        EXPECT_EQ(r.result, __cmd_opt_private_param_get(&msg, &reply_)) << r.length;
        // Too long for the reply's value slot: reported, never handed out cut.
        EXPECT_EQ(r.result == 0 ? text : "1008", value_of(reply_, 0)) << r.length;
        EXPECT_EQ("7547", value_of(reply_, 1)) << r.length;
    }
}

// Unlike the plain set command, this one ends at the first bad port. The path before it has been
// applied and reports 0, the port's own slot stays empty, and the authentication type behind it is
// neither answered nor stored. The four values cover zero, text that is no number, a number above
// 65535 and a negative one.
TEST_F(Commands, PrivateSetStopsAtAPortThatIsNoPort) {
    for (const char *bad : {"0", "abc", "70000", "-1"}) {
        tr069_msgbuf msg = request(4, MSG_CLASS_WRITE, CMD_OPT_PRIVATE_PARAM_SET);
        add_pair(&msg, kReqPath, "/cr");
        add_pair(&msg, kPort, bad);
        add_pair(&msg, kAuthType, "Basic");
        memset(&reply_, 0, sizeof reply_);
        EXPECT_EQ(-1, __cmd_opt_private_param_set(&msg, &reply_)) << bad;
        EXPECT_EQ((Strings{"0", "", ""}), (Strings{value_of(reply_, 0), value_of(reply_, 1), value_of(reply_, 2)}))
            << bad;
        EXPECT_EQ("<none>", mibtest::value_of(kAuthType)) << bad;
    }
    // Checked after all four attempts: none of them may have replaced the stored port or reached
    // the firewall.
    EXPECT_EQ("7547", mibtest::value_of(kPort));
    EXPECT_EQ(0, evtest::platform_calls("gl3_firewall_set_tr069_rule"));
}

TEST_F(Commands, PrivateSetOfAPortOpensTheFirewallForIt) {
    tr069_msgbuf msg = request(4, MSG_CLASS_WRITE, CMD_OPT_PRIVATE_PARAM_SET);
    add_pair(&msg, kPort, "8000");
    add_pair(&msg, kAuthType, "Digest");
    add_pair(&msg, kUnknown, "x");
    // An unknown name lowers the overall result to -1 without undoing the entries before it. This
    // command reports it as -1 in the slot, where the plain set command gives 1007.
    EXPECT_EQ(-1, __cmd_opt_private_param_set(&msg, &reply_));
    EXPECT_EQ((Strings{"0", "0", "-1"}), (Strings{value_of(reply_, 0), value_of(reply_, 1), value_of(reply_, 2)}));
    EXPECT_EQ("8000", mibtest::value_of(kPort));
    EXPECT_EQ("Digest", mibtest::value_of(kAuthType));
    // Both platform calls have to carry the new port, 8000, not the 7547 stored by SetUp.
    EXPECT_TRUE(startuptest::called("plat gl3_firewall_set_tr069_rule port=8000"));
    EXPECT_TRUE(startuptest::called("plat dmz_change_port_by_tr069 port=8000"));
}

TEST_F(Commands, LocalFactoryResetSavesAndKeepsAPrivateCopyFirst) {
    // This leaves a change that exists only in memory. The reset has to write it to the store
    // file, clear the need to save, and copy the file to the _lastok name before the unit is
    // reset. Comparing the two files in full shows that the copy already holds the change, and
    // mode 0600 keeps it readable by its owner alone.
    ASSERT_EQ(0, setParamValue_s(kUsername, "unsaved"));
    tr069_msgbuf msg = request(40, MSG_CLASS_WRITE, CMD_OPT_LOCAL_FACTORY_RESET);
    EXPECT_EQ(0, __cmd_opt_device_local_factory_reset(&msg, &reply_));
    EXPECT_EQ(0, isTr069mib_need_save());
    const std::string store = testsupport::path("/qvconf/cpe_mib.xml");
    EXPECT_NE(std::string::npos, testsupport::read_file(store).find("unsaved"));
    EXPECT_EQ(testsupport::read_file(store), testsupport::read_file(store + "_lastok"));
    EXPECT_EQ(0600, startuptest::mode_of(store + "_lastok"));
    EXPECT_EQ(1, evtest::platform_calls("factory_reset"));
    // Type 0 marks the local reset; the operator reset below records 1 and also reboots.
    EXPECT_EQ("0\n", testsupport::read_file(testsupport::path("/qvconf/factory_reset_type")));
}

TEST_F(Commands, AFailedSaveCancelsTheReset) {
    ASSERT_EQ(0, setParamValue_s(kUsername, "unsaved"));
    // A failing flush makes the save fail while a change is still pending. The platform reset must
    // then not run at all, since it would go ahead without the change on disk.
    mib_save_hooks.flush = [](FILE *) { return -1; };
    tr069_msgbuf msg = request(40, MSG_CLASS_WRITE, CMD_OPT_LOCAL_FACTORY_RESET);
    EXPECT_NE(0, __cmd_opt_device_local_factory_reset(&msg, &reply_));
    EXPECT_EQ(0, evtest::platform_calls("factory_reset"));
}

TEST_F(Commands, OperatorResetRecordsItsTypeAndReboots) {
    tr069_msgbuf msg = request(28, MSG_CLASS_WRITE, CMD_OPT_LOCAL_RQDS_FACTORY_RESET);
    __cmd_opt_device_local_rqds_factory_reset(&msg, &reply_);
    EXPECT_EQ("1\n", testsupport::read_file(testsupport::path("/qvconf/factory_reset_type")));
    EXPECT_EQ(1, evtest::platform_calls("factory_reset"));
    EXPECT_EQ(1, evtest::platform_calls("gw_reboot"));
}

TEST_F(Commands, MulticastVlansOfTheLanPortsArePushed) {
    const std::string base = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.";
    // Only ports 1 and 3 get a VLAN. Each is pushed with op=1 and op=2, which makes the four calls
    // expected below; ports 2 and 4 cause none.
    ASSERT_EQ(0, setParamValue_s((base + "1.X_QV_MulticastVlan").c_str(), "10"));
    ASSERT_EQ(0, setParamValue_s((base + "3.X_QV_MulticastVlan").c_str(), "30"));
    // There is one result line for each of the four expected calls. The 7 stands last, so the
    // handler has to go through all four and still return it.
    startuptest::platform_result("lan_ethernetconfig_multicastvlan", "0\n0\n0\n7\n");
    tr069_msgbuf msg = request(20, MSG_CLASS_WRITE, CMD_OPT_OMCI_NOTIFY_TR069_CONFIG);
    EXPECT_EQ(7, __cmd_opt_device_omci_notify_tr069_config(&msg, &reply_));
    EXPECT_EQ(4, evtest::platform_calls("lan_ethernetconfig_multicastvlan"));
    for (const char *line : {"op=1 port=1 vlan=10", "op=2 port=1 vlan=10", "op=1 port=3 vlan=30", "op=2 port=3 vlan=30"})
        EXPECT_TRUE(startuptest::called(std::string("plat lan_ethernetconfig_multicastvlan ") + line)) << line;
}

// One notification and the state expected after it: the first four fields go into the message as
// text, the others are compared with the three tr069Channel globals.
struct ChannelCase {
    const char *operation, *service_type, *ip_mode, *ifname;
    int want_type, want_mode;
    const char *want_ifname;
};

TEST_F(Commands, ManagementChannelNotification) {
    // The rows build on each other because the globals are not reset in between. The second row
    // expects the values the first one set, which shows that service type 2 with operation 1
    // changes nothing. The third returns them to 5, 0 and an empty name, and the fourth expects
    // the same again, so the order must be kept.
    const ChannelCase cases[] = {
        {"1", "1", "3", "ppp0", 1, 3, "ppp0"},  // channel up
        {"1", "2", "3", "ppp9", 1, 3, "ppp0"},  // not a management service: nothing
        {"0", "6", "3", "ppp0", 5, 0, ""},      // channel down
        {"0", "2", "1", "nas1", 5, 0, ""},
    };
    for (const ChannelCase &c : cases) {
        tr069_msgbuf msg = request(28, MSG_CLASS_CHANGED_VALUE_NOTIFY);
        // The first pair carries only the kind of notification and no value; the fields follow it
        // by name.
        add_pair(&msg, "MANAGE_CHANNEL_NOTIFY");
        add_pair(&msg, "operationType", c.operation);
        add_pair(&msg, "serviceType", c.service_type);
        add_pair(&msg, "ip_mode", c.ip_mode);
        add_pair(&msg, "interfaceName", c.ifname);
        manage_channel_notify_deal(&msg);
        EXPECT_EQ(c.want_type, tr069ChannelServiceType) << c.operation << c.service_type;
        EXPECT_EQ(c.want_mode, tr069ChannelIPMode) << c.operation << c.service_type;
        EXPECT_STREQ(c.want_ifname, tr069ChannelInterfaceName) << c.operation << c.service_type;
    }
}

// Builds an address change message in which only the service type, IP mode and address vary. The
// interface name is made longer than the address record can hold, so that the cut is tested along
// with the rest.
tr069_msgbuf ip_change(const char *service_type, const char *ip_mode, const char *ip) {
    tr069_msgbuf msg = request(28, MSG_CLASS_CHANGED_VALUE_NOTIFY);
    add_pair(&msg, "IP_CHANGE_NOTIFY");
    const char *values[][2] = {{"serviceType", service_type}, {"ip_mode", ip_mode}, {"interfaceName", "ppp0_with_a_long_name"},
                               {"ipAddress", ip},             {"netmask", "255.255.255.0"}, {"gateway", "10.1.1.1"},
                               {"dns1", "10.1.1.2"},          {"dns2", "10.1.1.3"}};
    for (const auto &v : values) add_pair(&msg, v[0], v[1]);
    return msg;
}

TEST_F(Commands, IpChangeOfAPppoeManagementChannel) {
    strcpy(old_tr069_ip, "10.1.1.5");
    tr069_msgbuf msg = ip_change("1", "1", "10.1.1.9");  // not PPPoE: only logged
    ip_change_notify_deal(&msg);
    EXPECT_STREQ("10.1.1.5", old_tr069_ip);
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));

    // Mode 3 selects the PPPoE path. The handler then updates the address record, remembers the
    // new address and gateway as the old ones for the next comparison, queues the event and posts
    // SEM_INFORM once.
    msg = ip_change("6", "3", "10.1.1.9");
    ip_change_notify_deal(&msg);
    tr069_ipaddr_t rec;
    tr069_ipaddr_get(&rec);
    EXPECT_STREQ("10.1.1.9", rec.tr069_ip);
    EXPECT_STREQ("10.1.1.1", rec.route_gw);
    EXPECT_STREQ("ppp0_with", rec.ifname);  // cut to 9 characters
    EXPECT_STREQ("10.1.1.3", rec.dns2);
    EXPECT_EQ(2u, rec.mode);
    EXPECT_STREQ("10.1.1.9", old_tr069_ip);
    EXPECT_STREQ("10.1.1.1", old_route);
    EXPECT_EQ((Strings{"4 VALUE CHANGE||0"}), evtest::events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));

    evtest::mark_events_sent();
    strcpy(old_tr069_ip, "0.0.0.0");  // no earlier address: no value change
    ip_change_notify_deal(&msg);
    EXPECT_EQ((Strings{"4 VALUE CHANGE||1"}), evtest::events());
}

TEST_F(Commands, DiagnosticsCompletions) {
    struct {
        int (*notify)(void);
        const char *update;
    } cases[] = {
        {diagnostic_complete_notify_deal, "update_TraceRoute_RouteHops_Instance"},
        {nslookup_diagnostic_complete_notify_deal, "update_nslookup_diagnostics_instance"},
        {download_diagnostic_complete_notify_deal, "download_diagnostic_end_notify_deal"},
        {upload_diagnostic_complete_notify_deal, "upload_diagnostic_end_notify_deal"},
    };
    // Nothing takes SEM_INFORM between the rows, so its count grows by one with each completion
    // and reaches 4. The event list does not grow with it: four completions share one pending
    // event.
    int posts = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(0, c.notify()) << c.update;
        EXPECT_EQ(1, evtest::platform_calls(c.update)) << c.update;
        EXPECT_EQ(++posts, testsupport::sem_count(&SEM_INFORM)) << c.update;
    }
    EXPECT_EQ((Strings{"8 DIAGNOSTICS COMPLETE||0"}), evtest::events());
}

TEST_F(Commands, FirstBootQueuesBoot) {
    // Called directly, with management stored as enabled by SetUp. It must queue the boot event
    // and also wake the session once.
    EXPECT_EQ(0, do_tr069Enable_changed());
    EXPECT_EQ((Strings{"1 BOOT||0"}), evtest::events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
}

TEST(CommandChannelFiles, Readers) {
    // The results separate the cases: -1 for a missing file, a line without fields or a name that
    // is too long, -2 for an empty file, and 0 even when only the first fields are present. The
    // long name leaves the type and mode at 0 as well, so a rejected line hands out nothing.
    struct {
        const char *content;  // null: no file
        int result, type, mode;
        const char *ifname;
    } cases[] = {
        {nullptr, -1, 0, 0, ""},
        {"", -2, 0, 0, ""},
        {"1 3 ppp0\n", 0, 1, 3, "ppp0"},
        {"6 1", 0, 6, 1, ""},                      // fewer fields: the rest untouched
        {"  \n", -1, 0, 0, ""},                    // nothing to scan
        {"1 3 interface_too_long", -1, 0, 0, ""},  // never past the buffer
    };
    for (const auto &c : cases) {
        testsupport::remove_file(testsupport::path("/qvconf/tr069channelconfig"));
        if (c.content != nullptr) testsupport::put("/qvconf/tr069channelconfig", c.content);
        // The outputs are set afresh for each row, so a 0 or empty text in the table means that
        // the reader left them alone. The name buffer takes 9 characters and the terminator.
        int type = 0, mode = 0;
        char ifname[10] = "";
        EXPECT_EQ(c.result, readTr069ChannelFile(&type, &mode, ifname)) << c.content;
        EXPECT_EQ(c.type, type) << c.content;
        EXPECT_EQ(c.mode, mode) << c.content;
        EXPECT_STREQ(c.ifname, ifname) << c.content;
    }
    EXPECT_EQ(-3, readTr069ChannelFile(nullptr, nullptr, nullptr));

    // Six fields separated by blanks go to the six outputs in file order. Checking the first and
    // the last shows that none was skipped or shifted.
    testsupport::put("/qvconf/tr069PPPoEparamconfig", "ppp0 10.0.0.2 255.0.0.0 10.0.0.1 8.8.8.8 9.9.9.9");
    char f[6][20];
    memset(f, 0, sizeof f);
    EXPECT_EQ(0, readTr069PPPoEParam(f[0], f[1], f[2], f[3], f[4], f[5]));
    EXPECT_STREQ("ppp0", f[0]);
    EXPECT_STREQ("9.9.9.9", f[5]);
}

TEST(CommandNames, Tables) {
    // The tables match exact parameters, not whole branches: STUNEnable lies under the same object
    // and is still refused, and a null name gives -1 instead of 0.
    EXPECT_EQ(1, isManageServerBasicParam("InternetGatewayDevice.ManagementServer.PeriodicInformEnable"));
    EXPECT_EQ(0, isManageServerBasicParam("InternetGatewayDevice.ManagementServer.STUNEnable"));
    EXPECT_EQ(-1, isManageServerBasicParam(nullptr));
    // Voice names are matched with instance numbers in the path. The full path is required, so the
    // bare ending SIP.ProxyServer is refused, and so is VLANIDMark although it sits under the same
    // SIP object.
    EXPECT_EQ(1, isVoiceServerParam("InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.Line.2.SIP.AuthPassword"));
    EXPECT_EQ(1, isVoiceServerParam("InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_QV_Standby-OutboundProxyPort"));
    EXPECT_EQ(0, isVoiceServerParam("InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.VLANIDMark"));
    EXPECT_EQ(0, isVoiceServerParam("SIP.ProxyServer"));
    for (int t : {1, 5, 6}) EXPECT_EQ(1, isTr069ChannelServiceType(t));
    for (int t : {0, 2, 3}) EXPECT_EQ(0, isTr069ChannelServiceType(t));
}

}  // namespace
