// Finding the management connection in the data model, the paths the Inform
// asks for, and the address check's LAN-side ACS.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "cwmp/global_res.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "event_test_support.h"
#include "mib_test_support.h"
#include "runtime/mgmt_address.h"
#include "test_support.h"
#include "wan/mgmt_channel.h"
#include "wan/wan_name_table.h"

namespace {

// Joins the table path, the number and the rest, so wcd(4, "WANPPPConnection.1.") ends in
// "4.WANPPPConnection.1.". Without a rest the path still ends in a dot, the form add_device hands
// to getObject.
std::string wcd(int n, const char *rest = "") {
    return std::string(WAN_WCD_PATH) + std::to_string(n) + "." + rest;
}

// One connection device as the data model and the device see it.
struct Device {
    // The counts go into the value store while the texts go to the simulated device, so the two
    // sides can disagree. The "no connection" case uses this: its PPP texts read well, but both
    // counts are 0.
    unsigned ip_count, ppp_count;
    const char *ip_enable, *ip_list, *ip_addressing;  // null: the read fails
    const char *ppp_enable, *ppp_list;
};

class MgmtChannel : public ::testing::Test {
protected:
    // The device state is cleared and the instance list for devices 1 to 5 written before the
    // fixture loads. A failed load is a fatal failure, so the test body does not run.
    void SetUp() override {
        clear_device();
        // The IPv6 test leaves this global at 907, so it is set again before each test.
        U_ISP_NAME = 1;
        devlib::write_state("instances/dev_WANConnectionDevice_inst.1", "1 2 3 4 5\n");
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
    }
    void TearDown() override { mibtest::reset_store(); }

    // The simulated device answers each connection function for the first
    // connection of device n; a null value is never set (an empty text, 0).
    static void add_device(int n, const Device &d) {
        // The device's node is made first, then its counts. A failed ASSERT only leaves this
        // helper; the calling test goes on.
        ASSERT_NE(nullptr, getObject(wcd(n).c_str()));
        ASSERT_EQ(0, setParamValue_u(wcd(n, "WANIPConnectionNumberOfEntries").c_str(), &d.ip_count));
        ASSERT_EQ(0, setParamValue_u(wcd(n, "WANPPPConnectionNumberOfEntries").c_str(), &d.ppp_count));
        const std::pair<const char *, const char *> values[] = {
            {"dev_WANIPConnection_Enable", d.ip_enable},
            {"dev_WANIPConnection_ServiceList", d.ip_list},
            {"dev_WANIPConnection_AddressingType", d.ip_addressing},
            {"dev_WANPPP_Enable", d.ppp_enable},
            {"dev_WANPPP_ServiceList", d.ppp_list}};
        // Skipping a null leaves whatever an earlier call wrote for the same device. A read fails
        // only if clear_device ran before.
        for (const auto &v : values)
            if (v.second != nullptr) set_value(v.first, n, v.second);
    }
    // The key ends in the three indexes 1, n and 1: function dev_WANPPP_Enable for device 4 is
    // kept under values/dev_WANPPP_Enable.1.4.1.
    static void set_value(const char *fn, int n, const char *value) {
        devlib::write_state("values/" + std::string(fn) + ".1." + std::to_string(n) + ".1", value);
    }
    static void clear_device() {
        std::filesystem::remove_all(devlib::state("values"));
        std::filesystem::remove_all(devlib::state("result"));
    }
};

TEST_F(MgmtChannel, WhetherADeviceCarriesTheManagementService) {
    // The last three columns are the expected return code, type and kind. In "IP INTERNET" the
    // call returns -1 and still delivers type 1 and kind 0, so filled outputs do not mean that the
    // service was found.
    const struct {
        const char *name;
        Device d;
        int rc, type, kind;
    } cases[] = {
        {"IP DHCP TR069", {1, 0, "1", "TR069", "DHCP", nullptr, nullptr}, 0, 0, 0},
        {"IP static TR069,INTERNET", {1, 0, "1", "TR069,INTERNET", "Static", nullptr, nullptr}, 0, 2, 1},
        {"IP of unknown addressing", {1, 0, "1", "TR069,VOIP", "PPPoE_Bridged", nullptr, nullptr}, 0, 16, -1},
        {"IP INTERNET", {1, 0, "1", "INTERNET", "DHCP", nullptr, nullptr}, -1, 1, 0},
        {"IP disabled TR069", {1, 0, "0", "TR069", "DHCP", nullptr, nullptr}, -1, -1, -1},
        {"IP enable unreadable", {1, 0, nullptr, "TR069", "DHCP", nullptr, nullptr}, -1, -1, -1},
        {"PPP TR069,VOIP,INTERNET", {0, 1, nullptr, nullptr, nullptr, "1", "TR069,VOIP,INTERNET"}, 0, 17, 2},
        {"PPP disabled", {0, 1, nullptr, nullptr, nullptr, "0", "TR069"}, -1, -1, -1},
        // With both, the IP connection alone decides.
        {"IP INTERNET beside PPP TR069", {1, 1, "1", "INTERNET", "DHCP", "1", "TR069"}, -1, 1, 0},
        {"no connection", {0, 0, nullptr, nullptr, nullptr, "1", "TR069"}, -1, -1, -1},
        {"two IP connections", {2, 0, "1", "TR069", "DHCP", nullptr, nullptr}, -1, -1, -1},
    };
    for (const auto &c : cases) {
        // Store and device state are separate, so both are emptied for each case. Otherwise a text
        // set by the case before would answer where this one has null.
        SCOPED_TRACE(c.name);
        mibtest::reset_store();
        clear_device();
        add_device(3, c.d);
        // Both start at -1, so an expected -1 means either left alone or written as -1; the table
        // does not tell them apart.
        int type = -1, kind = -1;
        EXPECT_EQ(c.rc, isTr069inWCD(3, &type, &kind));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.kind, kind);
    }
}

TEST_F(MgmtChannel, TheFirstCarryingDeviceGivesThePaths) {
    // The marker text shows that none of the three functions writes to the buffer when no device
    // carries the service.
    char path[200] = "untouched";
    EXPECT_EQ(-1, get_tr069WCD_instance_path(path));
    EXPECT_EQ(-1, get_tr069channel_mac_path(path));
    EXPECT_EQ(-1, dev_get_tr069channel_ip_path_for_china(path));
    EXPECT_STREQ("untouched", path);

    add_device(1, {1, 0, "0", "TR069", "DHCP", nullptr, nullptr});   // disabled: skipped
    add_device(2, {0, 1, nullptr, nullptr, nullptr, "1", "INTERNET"});
    add_device(4, {0, 1, nullptr, nullptr, nullptr, "1", "TR069,INTERNET"});
    // Device 5 would qualify too. Device 1 is disabled, 2 carries only INTERNET and 3 has no node,
    // so the lowest carrying number, 4, must win.
    add_device(5, {1, 0, "1", "TR069", "DHCP", nullptr, nullptr});
    ASSERT_EQ(0, get_tr069WCD_instance_path(path));
    EXPECT_EQ(wcd(4, "WANPPPConnection.1."), path);
    ASSERT_EQ(0, get_tr069channel_mac_path(path));
    EXPECT_EQ(wcd(4, "WANPPPConnection.1.MACAddress"), path);
    ASSERT_EQ(0, dev_get_tr069channel_ip_path_for_china(path));
    EXPECT_EQ(wcd(4, "WANPPPConnection.1.ExternalIPAddress"), path);

    // Only the device's answer changes here, not the store. The next call has to read the enable
    // state again and move on to device 5, and with it from a PPP to an IP connection.
    set_value("dev_WANPPP_Enable", 4, "0");
    ASSERT_EQ(0, get_tr069channel_mac_path(path));
    EXPECT_EQ(wcd(5, "WANIPConnection.1.MACAddress"), path);
}

TEST_F(MgmtChannel, AnIpv6ManagementAddressNamesTheIpv6ParameterInEdition907) {
    add_device(1, {1, 0, "1", "TR069", "DHCP", nullptr, nullptr});
    tr069_ipaddr_t rec;
    memset(&rec, 0, sizeof rec);
    strcpy(rec.tr069_ip, "2001:db8::2");
    // The path function takes no address argument; it sees the address through the record handed
    // over here, so this call has to come before it.
    tr069_ipaddr_set(&rec);
    const struct {
        int isp;
        const char *leaf;
    } cases[] = {{907, "X_QV_IPv6IPAddress"}, {1, "ExternalIPAddress"}};
    char path[200];
    // The IPv6 leaf needs both conditions. With the same IPv6 address, 907 gives
    // X_QV_IPv6IPAddress and 1 gives ExternalIPAddress.
    for (const auto &c : cases) {
        U_ISP_NAME = c.isp;
        ASSERT_EQ(0, dev_get_tr069channel_ip_path_for_china(path));
        EXPECT_EQ(wcd(1, "WANIPConnection.1.") + c.leaf, path);
    }
    // The other half of the rule: at 907 an IPv4 address still selects ExternalIPAddress.
    strcpy(rec.tr069_ip, "10.0.0.2");
    tr069_ipaddr_set(&rec);
    U_ISP_NAME = 907;
    ASSERT_EQ(0, dev_get_tr069channel_ip_path_for_china(path));
    EXPECT_EQ(wcd(1, "WANIPConnection.1.ExternalIPAddress"), path);
}

TEST_F(MgmtChannel, ALanSideAcsTakesTheLanAddress) {
    evtest::reset_engine();
    int on = 1;
    ASSERT_EQ(0, setParamValue_i("InternetGatewayDevice.ManagementServer.LANACSEnable", &on));
    devlib::write_state("values/dev_DHCP_server_config_IPInterface_IPInterfaceIPAddress.1",
                        "192.168.1.1");
    testsupport::put("/sim/platform.conf", "wan.ip=10.9.8.7\n");
    tr069_ipaddr_t rec;
    memset(&rec, 0, sizeof rec);
    strcpy(rec.route_gw, "kept");
    ASSERT_EQ(0, new_gmp_check_wan_ip_update(&rec));
    EXPECT_STREQ("192.168.1.1", rec.tr069_ip);
    EXPECT_STREQ("192.168.1.1", rec.gateway);
    EXPECT_STREQ("255.255.255.0", rec.netmask);
    EXPECT_STREQ("br0", rec.ifname);
    EXPECT_STREQ("kept", rec.route_gw);  // only the four fields are written

    // No management WAN: the record stays as it was.
    testsupport::put("/sim/platform.conf", "wan.ip=\n");
    // LANACSEnable is still 1 here, so the LAN address does not stand in for a missing WAN
    // address; the WAN remains a precondition.
    EXPECT_EQ(-1, new_gmp_check_wan_ip_update(&rec));
    EXPECT_STREQ("192.168.1.1", rec.tr069_ip);
}

TEST(IptvChannel, WithoutARecord) { EXPECT_EQ(-1, isWAN_As_IPTV_Channel(nullptr)); }

}  // namespace
