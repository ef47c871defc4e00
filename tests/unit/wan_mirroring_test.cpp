// Mirroring WAN service records into the data model: the connection and
// link-configuration values, the creation of a mirror, the instance
// replacement, and which notifications are mirrored at all.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "mib_test_support.h"
#include "rpc/object.h"
#include "runtime/edition_startup.h"
#include "test_support.h"
#include "wan/wan_mirroring.h"
#include "wan/wan_name_table.h"

namespace {

// rest follows the number's dot directly, so it carries no leading dot of its own: wcd(1,
// "WANIPConnection.1.") is WAN_WCD_PATH followed by "1.WANIPConnection.1.". A path to an object
// ends in a dot, a path to a parameter does not.
std::string wcd(int n, const char *rest = "") {
    return std::string(WAN_WCD_PATH) + std::to_string(n) + "." + rest;
}

// The fixture data model with the parameters the mirror writes.
std::string definitions() {
    // Gives one line of XML per name. The line breaks matter to the insertion below, which works
    // by whole lines.
    auto params = [](const std::vector<const char *> &names) {
        std::string s;
        for (const char *n : names)
            s += std::string("<param name=\"") + n + "\" type=\"s\" rw=\"2\" dev_func=\"dev_" + n +
                 "\"/>\n";
        return s;
    };
    const std::vector<const char *> common = {
        "X_QV_LanInterface", "VLANEnable", "UPNPControl", "X_QV_QinQEnable", "X_QV_SvlanTpid",
        "X_QV_SvlanId", "X_QV_SvlanCos", "ConnectionType", "NATEnabled", "X_QV_MulticastVlan"};
    // Both kinds of connection start from the common parameters and then get their own, so a
    // parameter added to common is defined for IP and PPP alike.
    std::vector<const char *> ip = common, ppp = common;
    ip.insert(ip.end(), {"DNSServers"});
    ppp.insert(ppp.end(), {"PPPoEServiceName", "PPPoEProxy", "PPPAuthenticationProtocol",
                           "ConnectionTrigger", "IdleDisconnectTime"});
    const std::vector<const char *> link = {"Mode", "VLANID", "802-1pMark", "WanIndex",
                                            "X_PY_VLANEnabled", "X_PY_VLAN", "X_PY_802_1p"};
    std::string xml = devlib::fixture_text("param.xml");
    // Puts text on the line after the one holding anchor. A missing anchor is a fatal failure, but
    // ASSERT_NE returns from the lambda alone, which is why the lambda returns nothing;
    // definitions() then goes on with the XML it has.
    auto insert_after = [&xml](const std::string &anchor, const std::string &text) {
        size_t at = xml.find(anchor);
        ASSERT_NE(std::string::npos, at) << anchor;
        xml.insert(xml.find('\n', at) + 1, text);
    };
    // The closing quote belongs to the anchor, so that it matches the end of a name and not a
    // longer name that merely begins the same way.
    insert_after("WANConnectionDevice_WANIPConnection_Enable\"", params(ip));
    insert_after("WANConnectionDevice_WANPPPConnection_Enable\"", params(ppp));
    insert_after("X_QV_WANGponLinkConfig_Enable\"", params(link));
    return xml;
}

// Later expectations rest on the fixed values set here: index 3, VLAN 45, priority 5, NAT and the
// WAN switched on. A test that changes one of them does so on the returned copy.
mas_wan_service_info service(const char *name, uint8_t mode, uint8_t type, uint8_t ip_mode) {
    mas_wan_service_info s;
    // Zeroes the bytes without a named field too; several tests set such bytes by offset and count
    // on the rest being 0.
    memset(&s, 0, sizeof s);
    s.ucWanIndex = 3;
    strcpy_s(s.aucName, name, sizeof s.aucName);
    s.ucConnectMode = mode;
    s.ucConnectType = type;
    s.ucGetIpMode = ip_mode;
    s.ucNatEnable = 1;
    s.ucWanEnable = 1;
    s.ucVlanMode = 1;
    s.usVlanId = 45;
    s.ucCos = 5;
    return s;
}

// The connection device of a connection path, ending in ".".
std::string device_of(const std::string &conn) {
    // The search starts behind WAN_WCD_PATH so that it finds the ".WAN" of the connection object
    // and none inside the prefix. For device 2, "2.WANIPConnection.1." is cut to "2."; the + 1
    // keeps the dot, so a child name can be appended at once.
    size_t at = conn.find(".WAN", strlen(WAN_WCD_PATH));
    return at == std::string::npos ? "" : conn.substr(0, at + 1);
}

// Reaches bytes of the record by offset where the tests use no field name. It returns a reference,
// so the result can be assigned to; at must be below sizeof s.
uint8_t &byte(mas_wan_service_info &s, size_t at) { return reinterpret_cast<uint8_t *>(&s)[at]; }

std::string value(const std::string &path) { return mibtest::value_of(path.c_str()); }

class WanMirroring : public ::testing::Test {
protected:
    void SetUp() override {
        // The edition is a global that the link-configuration test changes, so it is put back to 1
        // before each test of this fixture.
        U_ISP_NAME = 1;
        U_ISP_MINOR_NAME = 1;
        // These three globals hold parameter names, not values. The expectations spell the same
        // names out, so a change here has to be made there as well.
        strcpy_s(serviceList_name, "X_QV_ServiceList", sizeof serviceList_name);
        strcpy_s(vlanid_name, "X_QV_VLANID", sizeof vlanid_name);
        strcpy_s(pri_name, "X_QV_802-1pMark", sizeof pri_name);
        // The name table is global too; an entry left by an earlier test could answer a lookup in
        // this one.
        initWanName2InstancePathTable();
        // Instance state kept in a file outlives a test, so it is removed before the tree is
        // loaded.
        testsupport::remove_file(devlib::state("instances/dev_WANConnectionDevice_inst.1"));
        devlib::write_state("defaults", devlib::fixture_text("device-defaults"));
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a tree that did not load.
        ASSERT_EQ(0, devlib::load_tree(definitions()));
        mibtest::reset_store();
    }
    void TearDown() override { mibtest::reset_store(); }

    // A connection device with its connection already in the store, as the
    // device library would have left it.
    static void store_connection(int n, const char *object) {
        const std::string table = wcd(n, object);
        if (devlib::obj(wcd(n).c_str()) == nullptr) {
            ASSERT_EQ(0, add_multi_obj(WAN_WCD_PATH, n));
        }
        if (devlib::obj((table + "1.").c_str()) == nullptr) {
            ASSERT_EQ(0, add_multi_obj(table.c_str(), 1));
        }
        int number = 0;
        // The instance is added to a tree shared with other code, so the call is made under its
        // lock.
        pthread_mutex_lock(&cpe_mib_tree_lock);
        ObjNode *added = addObjectInstance(table.c_str(), &number, 8);
        // Unlocked before the assertions: a failing ASSERT returns at once and would leave the
        // mutex held, and the next one to lock it would hang.
        pthread_mutex_unlock(&cpe_mib_tree_lock);
        ASSERT_NE(nullptr, added);
        ASSERT_EQ(1, number);
    }
};

TEST_F(WanMirroring, StaticRoutedIpWanIsMirroredWhole) {
    // Connect type 1 with address mode 1 means routed with a static address, which selects an IP
    // connection. The rest of the record is filled so that each expected leaf has a recognisable
    // source.
    mas_wan_service_info s = service("2_INTERNET_R_45", 1, 1, 1);
    s.ucFeBind = 0x05;   // LAN ports 1 and 3
    s.ucSsidBind = 0x82; // SSIDs 2 and 8
    byte(s, 169) = 1;    // UPnP
    s.ucQinQEnable = 1;
    // Numbers are stored as decimal text, so 0x8100 is expected as "33024".
    s.usSvlanTpid = 0x8100;
    s.usSvlanId = 300;
    s.ucSvlanCos = 6;
    // The first octet sits in the highest byte: C0, 00, 02, 05 read from the top.
    s.uiIpAddress = 0xC0000205;  // 192.0.2.5
    s.uiNetMask = 0xFFFFFF00;
    s.uiGateway = 0xC0000201;
    s.uiPrimaryDns = 0x08080808;
    s.uiSecondaryDns = 0;
    ASSERT_EQ(0, addTr069DataModelFromNotify(&s));

    const char *p = queryInstancePathByWanName("2_INTERNET_R_45");
    ASSERT_NE(nullptr, p);
    // Copied at once, because the lookup returns a pointer into the name table and a later change
    // to the table could alter the text.
    const std::string conn = p;
    const std::string device = device_of(conn);
    // Which device number was taken is left open; what is fixed is the kind of connection and its
    // instance number 1.
    EXPECT_EQ(device + "WANIPConnection.1.", conn);
    const struct {
        const char *leaf, *value;
    } expected[] = {
        {"X_QV_ServiceList", "INTERNET"},
        {"X_QV_LanInterface",
         "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.1,"
         "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.3,"
         "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2,"
         "InternetGatewayDevice.LANDevice.1.WLANConfiguration.8"},
        {"VLANEnable", "<none>"},  // only editions 4 and 916 show it
        {"UPNPControl", "1"},
        {"X_QV_QinQEnable", "1"},
        {"X_QV_SvlanTpid", "33024"},
        {"X_QV_SvlanId", "300"},
        {"X_QV_SvlanCos", "6"},
        {"ConnectionType", "IP_Routed"},
        {"NATEnabled", "1"},
        {"AddressingType", "Static"},
        {"ExternalIPAddress", "192.0.2.5"},
        {"SubnetMask", "255.255.255.0"},
        {"DefaultGateway", "192.0.2.1"},
        {"DNSServers", "8.8.8.8,0.0.0.0"},
        {"Enable", "1"},
    };
    for (const auto &e : expected) EXPECT_EQ(e.value, value(conn + e.leaf)) << e.leaf;

    // The link configuration belongs to the connection device and not to the connection, so its
    // path is built from device.
    const std::string link = device + "X_QV_WANGponLinkConfig.";
    // VLAN mode 1 of the record becomes Mode 2 here; record mode 3 becomes Mode 1, as the
    // link-configuration test shows.
    EXPECT_EQ("2", value(link + "Mode"));
    EXPECT_EQ("45", value(link + "VLANIDMark"));
    EXPECT_EQ("5", value(link + "802-1pMark"));
    // In this edition the VLAN number goes to VLANIDMark; VLANID is filled as well in editions 4
    // and 905.
    EXPECT_EQ("<none>", value(link + "VLANID"));
    EXPECT_EQ("1", value(link + "Enable"));
    EXPECT_EQ("3", value(link + "WanIndex"));

    // A second WAN gets its own device; a DHCP one no static addresses.
    mas_wan_service_info dhcp = service("3_VOIP_R_46", 4, 1, 0);
    ASSERT_EQ(0, addTr069DataModelFromNotify(&dhcp));
    const std::string second = queryInstancePathByWanName("3_VOIP_R_46");
    EXPECT_NE(device, device_of(second));
    EXPECT_EQ("DHCP", value(second + "AddressingType"));
    EXPECT_EQ("<none>", value(second + "ExternalIPAddress"));
    // No port or SSID bit is set in this record, and the list is still written, as an empty text.
    EXPECT_EQ("", value(second + "X_QV_LanInterface"));
}

TEST_F(WanMirroring, PppWansRoutedAndBridged) {
    // Address mode 2 on a routed WAN selects a PPP connection.
    mas_wan_service_info s = service("4_INTERNET_R_100", 1, 1, 2);
    // Texts that fill their fields to the last byte: each stays in its own.
    memset(s.aucUserName, 'u', sizeof s.aucUserName);
    // Neither field has room for a terminating zero. A copy that looked for one would run on into
    // the next field, so the checks below ask for exactly 32 characters.
    memset(s.aucPasswd, 'p', sizeof s.aucPasswd);
    strcpy_s(s.aucServiceName, "isp", sizeof s.aucServiceName);
    s.ucProxyEnable = 1;
    byte(s, 171) = 2;                  // IP version
    // Read as 1 * 256 + 44 = 300.
    byte(s, 172) = 1, byte(s, 173) = 44;  // idle 300 s, high byte first
    byte(s, 175) = 1;                  // CHAP
    byte(s, 176) = 0;                  // OnDemand
    // Cleared first, so that the 2 found after the notification can have come from nowhere but the
    // IP version byte.
    ipv4_v6_mode_type = 0;
    ASSERT_EQ(0, addTr069DataModelFromNotify(&s));
    const std::string p = queryInstancePathByWanName("4_INTERNET_R_100");
    EXPECT_EQ(device_of(p) + "WANPPPConnection.1.", p);
    EXPECT_EQ("IP_Routed", value(p + "ConnectionType"));
    EXPECT_EQ(std::string(32, 'u'), value(p + "Username"));
    EXPECT_EQ(std::string(32, 'p'), value(p + "Password"));
    EXPECT_EQ("isp", value(p + "PPPoEServiceName"));
    EXPECT_EQ("1", value(p + "PPPoEProxy"));
    EXPECT_EQ("CHAP", value(p + "PPPAuthenticationProtocol"));
    EXPECT_EQ("OnDemand", value(p + "ConnectionTrigger"));
    EXPECT_EQ("300", value(p + "IdleDisconnectTime"));
    // Addressing belongs to IP connections; a PPP connection must not get it.
    EXPECT_EQ("<none>", value(p + "AddressingType"));
    EXPECT_EQ("1", value(p + "Enable"));
    EXPECT_EQ(2, ipv4_v6_mode_type);

    // Bridged: a PPP connection without the account, whatever its mode;
    // a code without a ServiceList text leaves the list empty.
    mas_wan_service_info b = service("5_IPTV_B_45", 10, 0, 0);
    // A WAN that is switched off has Enable written as "0", not left out.
    b.ucWanEnable = 0;
    // The account is filled in on purpose: Username must stay unwritten because the WAN is
    // bridged, not because the record was empty.
    strcpy_s(b.aucUserName, "nobody", sizeof b.aucUserName);
    ASSERT_EQ(0, addTr069DataModelFromNotify(&b));
    const std::string q = queryInstancePathByWanName("5_IPTV_B_45");
    EXPECT_EQ(device_of(q) + "WANPPPConnection.1.", q);
    // Service code 10 has no text. Here the mirror carries on with an empty list, whereas
    // prepareWANIPConnectionFromWanService gives up on the same code with -1.
    EXPECT_EQ("", value(q + "X_QV_ServiceList"));
    EXPECT_EQ("PPPoE_Bridged", value(q + "ConnectionType"));
    EXPECT_EQ("1", value(q + "NATEnabled"));
    EXPECT_EQ("<none>", value(q + "Username"));
    EXPECT_EQ("0", value(q + "Enable"));
}

TEST_F(WanMirroring, PppAuthenticationAndTriggerWords) {
    store_connection(1, "WANPPPConnection.");
    const std::string p = wcd(1, "WANPPPConnection.1.");
    // One code is put into both bytes, so a row checks two independent mappings. Codes above the
    // known words fall back to AUTO and AlwaysOn, which 3 and 255 show from both ends of the
    // range.
    const struct {
        uint8_t code;
        const char *auth, *trigger;
    } cases[] = {{0, "PAP", "OnDemand"}, {1, "CHAP", "AlwaysOn"}, {2, "MS-CHAP", "Manual"},
                 {3, "AUTO", "AlwaysOn"}, {255, "AUTO", "AlwaysOn"}};
    // The rows share one stored connection, so a row also shows that a new word replaces the
    // previous one.
    for (const auto &c : cases) {
        mas_wan_service_info s = service("x", 1, 1, 2);
        byte(s, 175) = c.code;
        byte(s, 176) = c.code;
        ASSERT_EQ(0, prepareWANPPPConnectionFromWanService(p.c_str(), &s));
        EXPECT_EQ(c.auth, value(p + "PPPAuthenticationProtocol")) << int(c.code);
        EXPECT_EQ(c.trigger, value(p + "ConnectionTrigger")) << int(c.code);
    }
    mas_wan_service_info s = service("x", 1, 1, 2);
    EXPECT_EQ(-1, prepareWANPPPConnectionFromWanService(nullptr, &s));
    EXPECT_EQ(-1, prepareWANPPPConnectionFromWanService(p.c_str(), nullptr));
}

TEST_F(WanMirroring, IpConnectionStopsWhereTheRecordCannotBeShown) {
    store_connection(1, "WANIPConnection.");
    const std::string p = wcd(1, "WANIPConnection.1.");
    // Connect type 2: the extras, then nothing routed and no Enable.
    mas_wan_service_info s = service("x", 1, 2, 1);
    // Bit 3 stands for LAN port 4, as bit 0 stands for port 1.
    s.ucFeBind = 0x08;
    s.ucSvlanCos = 4;
    // Stopping after the extras still counts as success; the caller can't tell from the return
    // value that the routed part was left out.
    EXPECT_EQ(0, prepareWANIPConnectionFromWanService(p.c_str(), &s));
    EXPECT_EQ("INTERNET", value(p + "X_QV_ServiceList"));
    EXPECT_EQ("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.4",
              value(p + "X_QV_LanInterface"));
    EXPECT_EQ("4", value(p + "X_QV_SvlanCos"));
    for (const char *leaf : {"ConnectionType", "NATEnabled", "AddressingType", "Enable"})
        EXPECT_EQ("<none>", value(p + leaf)) << leaf;

    // No ServiceList text: nothing at all.
    mibtest::reset_store();
    store_connection(1, "WANIPConnection.");
    mas_wan_service_info iptv = service("x", 10, 1, 0);
    // The refusal comes before the first write, so the connection keeps no half-filled values.
    EXPECT_EQ(-1, prepareWANIPConnectionFromWanService(p.c_str(), &iptv));
    EXPECT_EQ("<none>", value(p + "X_QV_ServiceList"));
    EXPECT_EQ("<none>", value(p + "Enable"));
}

TEST_F(WanMirroring, LinkConfigurationByVlanModeAndEdition) {
    store_connection(1, "WANIPConnection.");
    const std::string p = wcd(1, "WANIPConnection.1.");
    const std::string l = wcd(1, "X_QV_WANGponLinkConfig.");
    // Record modes 0 and 2 write no VLAN values, 1 gives Mode 2 and 3 gives Mode 1. The edition
    // then decides where the VLAN number and priority go: to the link's marks, to the X_PY
    // parameters in edition 3, or to the connection in edition 899.
    const struct {
        int edition;
        uint8_t vlan_mode;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {1, 0, {{l + "Mode", "<none>"}, {l + "VLANIDMark", "<none>"}, {l + "802-1pMark", "<none>"},
                {l + "Enable", "1"}}},
        {1, 2, {{l + "Mode", "<none>"}, {l + "Enable", "1"}}},
        {1, 3, {{l + "Mode", "1"}, {l + "VLANIDMark", "45"}, {l + "802-1pMark", "5"},
                {l + "VLANID", "<none>"}}},
        {4, 1, {{l + "Mode", "2"}, {l + "VLANIDMark", "45"}, {l + "VLANID", "45"}}},
        {905, 3, {{l + "Mode", "1"}, {l + "VLANID", "45"}}},
        {3, 1, {{l + "Mode", "<none>"}, {l + "X_PY_VLANEnabled", "1"}, {l + "X_PY_VLAN", "45"},
                {l + "X_PY_802_1p", "5"}, {l + "VLANIDMark", "<none>"}, {l + "Enable", "1"}}},
        // The VLAN marks go to the connection; the connection's own Enable is
        // left to the record.
        {899, 1, {{p + "X_QV_VLANID", "45"}, {p + "X_QV_802-1pMark", "5"},
                  {l + "VLANIDMark", "<none>"}, {l + "Enable", "1"}, {p + "Enable", "<none>"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.edition) + "/" + std::to_string(c.vlan_mode));
        mibtest::reset_store();
        store_connection(1, "WANIPConnection.");
        U_ISP_NAME = c.edition;
        mas_wan_service_info s = service("x", 1, 1, 0);
        s.ucVlanMode = c.vlan_mode;
        // Index 0 replaces the 3 set by service(); the check after the row's values shows that a
        // zero index is not written.
        s.ucWanIndex = 0;
        // The path passed is that of the connection, although most of the values land in the link
        // object of its device.
        EXPECT_EQ(0, prepareWCD_PonLinkConfig(p.c_str(), &s));
        for (const auto &e : c.expected) EXPECT_EQ(e.second, value(e.first)) << e.first;
        EXPECT_EQ("<none>", value(l + "WanIndex"));
    }
    EXPECT_EQ(-1, prepareWCD_PonLinkConfig(nullptr, nullptr));
}

TEST_F(WanMirroring, PortBindingList) {
    mas_wan_service_info s = service("x", 1, 1, 0);
    // Starts with old text to show that a record without bindings yields an empty string rather
    // than leaving the buffer as it was.
    char text[WAN_LAN_INTERFACE_SIZE] = "stale";
    ASSERT_EQ(0, prepareLanInterfaceStrByPortBind(&s, text, sizeof text));
    EXPECT_STREQ("", text);

    s.ucFeBind = 0xff;  // only bits 0 to 3 are ports
    s.ucSsidBind = 0xff;
    ASSERT_EQ(0, prepareLanInterfaceStrByPortBind(&s, text, sizeof text));
    const std::string all = text;
    EXPECT_EQ(0u, all.find("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.1,"));
    EXPECT_EQ(std::string::npos, all.find("LANEthernetInterfaceConfig.5"));
    // The last path must end the text, so no comma may follow it.
    EXPECT_EQ(all.size() - strlen("InternetGatewayDevice.LANDevice.1.WLANConfiguration.8"),
              all.rfind("InternetGatewayDevice.LANDevice.1.WLANConfiguration.8"));
    // Four ports and eight SSIDs make 12 paths, joined by 11 commas.
    EXPECT_EQ(12u, static_cast<size_t>(std::count(all.begin(), all.end(), ',')) + 1);

    // A small buffer keeps the paths that fit whole.
    char small[70];
    // The first path has 62 characters. A comma and the second would need 125, more than the 69
    // that fit beside the terminator, so the list ends after the first path, without a trailing
    // comma, and the call still returns 0.
    ASSERT_EQ(0, prepareLanInterfaceStrByPortBind(&s, small, sizeof small));
    EXPECT_STREQ("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.1", small);
    EXPECT_EQ(-1, prepareLanInterfaceStrByPortBind(nullptr, text, sizeof text));
}

TEST_F(WanMirroring, ReplacingAConnectionInstanceKeepsTheCounter) {
    store_connection(1, "WANIPConnection.");
    const int locate[4] = {1, 1, 1, 0};
    int number = -1;
    // A first argument of 1 deletes and 0 adds. Deleting has to remove the object and bring the
    // entry counter down to 0 as well.
    EXPECT_EQ(0, add_del_ip_wan_instance(1, &number, locate, 8));
    EXPECT_EQ(nullptr, objNode_search(wcd(1, "WANIPConnection.1.").c_str()));
    EXPECT_EQ("0", value(wcd(1, "WANIPConnectionNumberOfEntries")));

    EXPECT_EQ(0, add_del_ppp_wan_instance(0, &number, locate, 8));
    EXPECT_EQ(1, number);
    // The second add gets the next number and leaves instance 1 in place.
    EXPECT_EQ(0, add_del_ppp_wan_instance(0, &number, locate, 8));
    EXPECT_EQ(2, number);
    EXPECT_EQ("2", value(wcd(1, "WANPPPConnectionNumberOfEntries")));
    // With 2 instead of 8 as the last argument and two instances present, the third add fails, and
    // the counter must not move.
    EXPECT_EQ(-1, add_del_ppp_wan_instance(0, &number, locate, 2));
    EXPECT_EQ("2", value(wcd(1, "WANPPPConnectionNumberOfEntries")));
    // The functions leave the save pending for their caller.
    EXPECT_EQ(1, isTr069mib_need_save());
}

// Which notifications reach the data model.
class WanMirroringNotify : public WanMirroring {
protected:
    void SetUp() override {
        // The base fixture goes first, since the tree, the store and the name table must be ready
        // for the notifications.
        WanMirroring::SetUp();
        config_application_case = 2;
        omci_mode = OMCI_MODE_STD;
    }
    // Counts the connection devices in the store, so that a test can show that none was created.
    static int devices() {
        int list[200];
        return mib_getinstances(WAN_WCD_PATH, list);
    }
};

TEST_F(WanMirroringNotify, OnlyOmciIsMirroredAndOnlyAWellFormedOne) {
    // A return of 0 in this table means that the notification was accepted, not that something was
    // mirrored; the checks after the call are the same for accepted and refused rows. Operation 0
    // is create, 1 modify and 2 delete.
    const struct {
        int app_case, omci, module, op;
        bool with_old, with_new;
        int rc;
    } cases[] = {
        {4, 1, 2, 0, false, true, 0},    // this case leaves OMCI's WANs alone
        {4, 1, 5, 0, false, true, -1},   // the web's arrive as requests
        {4, 1, 3, 0, false, true, 0},
        {2, 1, 3, 1, false, true, -1},   // modify needs both records
        {2, 1, 3, 1, true, true, 0},
        {2, 1, 3, 2, false, false, -1},  // delete needs the new one
        {2, 1, 3, 7, true, true, -1},
        {1, 1, 2, 0, false, true, -1},   // OMCI, but not the standard case
        {2, 2, 2, 0, false, true, -1},   // OMCI mode 2
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.app_case) + "/" + std::to_string(c.omci) + "/" +
                     std::to_string(c.module) + "/" + std::to_string(c.op));
        config_application_case = c.app_case;
        omci_mode = c.omci;
        // The two records differ in the address mode alone, 0 against 2, which would turn an IP
        // connection into a PPP one.
        mas_wan_service_info old_s = service("1_TR069_R_46", 0, 1, 0);
        mas_wan_service_info new_s = service("1_TR069_R_46", 0, 1, 2);
        EXPECT_EQ(c.rc, notifyWanServiceChangeApiForChina(c.module, c.op,
                                                          c.with_old ? &old_s : nullptr,
                                                          c.with_new ? &new_s : nullptr));
        EXPECT_EQ(0, devices());
        EXPECT_EQ(nullptr, queryInstancePathByWanName("1_TR069_R_46"));
    }
}

TEST_F(WanMirroringNotify, TakeoverNeedsAManagementWanAndThePreconfiguredFirstDevice) {
    mas_wan_service_info internet = service("2_INTERNET_R_10", 1, 1, 2);
    EXPECT_EQ(-1, notifyWanServiceChangeApiForChina(2, 0, nullptr, &internet));
    EXPECT_EQ(1, internet.ucVlanMode);  // untouched: refused before

    // Delete and modify are left alone, with the record's VLAN mode set.
    for (int op : {1, 2}) {
        mas_wan_service_info s = service("1_TR069_R_46", 0, 1, 2);
        s.ucVlanMode = 3;
        // The VLAN mode starts at 3 because service() already sets 1, and the change could not be
        // seen otherwise. The caller's own record is modified.
        EXPECT_EQ(0, std_omci_modify_tr069_wan_datamodel(2, op, &s, &s));
        EXPECT_EQ(1, s.ucVlanMode);
    }
    // A create with no pre-configured management connection in device 1.
    mas_wan_service_info s = service("1_TR069_R_46", 0, 1, 2);
    // Addressing mode 2 asks for PPP, yet the refused create must leave neither kind of connection
    // in device 1 and no name in the table.
    EXPECT_EQ(-1, std_omci_modify_tr069_wan_datamodel(2, 0, nullptr, &s));
    EXPECT_EQ(nullptr, objNode_search(wcd(1, "WANIPConnection.1.").c_str()));
    EXPECT_EQ(nullptr, objNode_search(wcd(1, "WANPPPConnection.1.").c_str()));
    EXPECT_EQ(nullptr, queryInstancePathByWanName("1_TR069_R_46"));
    EXPECT_EQ(-1, std_omci_modify_tr069_wan_datamodel(3, 0, nullptr, &s));
    EXPECT_EQ(-1, std_omci_modify_tr069_wan_datamodel(2, 0, nullptr, nullptr));
}

TEST_F(WanMirroring, MulticastVlanOnlyFromTheWebAsAModify) {
    // The change carries a WAN name and no path, so the table entry leads to the connection that
    // is put into the store next.
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(1, "WANIPConnection.1.").c_str(), "2_IPTV_B_45"));
    store_connection(1, "WANIPConnection.");
    uint8_t block[60] = {};
    // The low byte comes first here: 0x2c + 0x01 * 256 = 44 + 256 = 300.
    block[38] = 0x2c, block[39] = 0x01;  // VLAN 300
    const std::string at = wcd(1, "WANIPConnection.1.X_QV_MulticastVlan");
    EXPECT_EQ(-1, notifyWanMutiVlanChangeApiForChina(3, 1, "2_IPTV_B_45", block));
    EXPECT_EQ(-1, notifyWanMutiVlanChangeApiForChina(5, 0, "2_IPTV_B_45", block));
    EXPECT_EQ(-1, notifyWanMutiVlanChangeApiForChina(5, 1, "9_UNKNOWN", block));
    EXPECT_EQ(-1, notifyWanMutiVlanChangeApiForChina(5, 1, nullptr, block));
    EXPECT_EQ("<none>", value(at));
    EXPECT_EQ(0, notifyWanMutiVlanChangeApiForChina(5, 1, "2_IPTV_B_45", block));
    EXPECT_EQ("300", value(at));
}

}  // namespace
