// The start-up jobs: switches and identity read through the device library,
// the WAN leaf names and VLAN-mark move, the kept PPP account, voice set-up,
// the web password copy, the one-time WAN re-sync and the Wi-Fi count.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "device/boot_version_control.h"
#include "devlib_support.h"
#include "mib_test_support.h"
#include "runtime/edition_startup.h"
#include "startup_test_support.h"

namespace {

using startuptest::called;
using startuptest::device_result;
using startuptest::device_value;
using startuptest::logged;
using startuptest::platform_conf;
using startuptest::platform_result;
using testsupport::put;
using testsupport::exists;
using testsupport::path;
using testsupport::read_file;

// Both prefixes end in a dot so that a leaf name can be appended directly.
const char kPpp[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANPPPConnection.1.";
const char kProfile[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.";

// Static instances only: the tests need paths, not the device's tables.
std::string definition() {
    // Makes one writable string parameter for each name, all of them bound to the same device
    // function.
    auto params = [](std::initializer_list<const char *> names) {
        std::string s;
        for (const char *n : names)
            s += std::string("<param name=\"") + n + "\" type=\"s\" rw=\"2\" dev_func=\"dev_x\"/>";
        return s;
    };
    // The nesting has to match kPpp and kProfile, with the instance numbers written as plain
    // objects named "1". The voice profile carries one ServerType leaf for each vendor prefix that
    // the voice cases use.
    return "<?xml version=\"1.0\"?><TR069>" + devlib::lib_group() +
           "<obj name=\"InternetGatewayDevice\" rw=\"0\">"
           "<obj name=\"DeviceInfo\" rw=\"0\">" +
           params({"ProductClass", "SerialNumber", "SoftwareVersion", "HardwareVersion"}) +
           "</obj><obj name=\"WANDevice\" rw=\"0\"><obj name=\"1\" rw=\"0\">"
           "<obj name=\"WANConnectionDevice\" rw=\"0\"><obj name=\"1\" rw=\"0\">"
           "<obj name=\"WANPPPConnection\" rw=\"0\"><obj name=\"1\" rw=\"0\">" +
           params({"Username", "Password"}) +
           "</obj></obj></obj></obj></obj></obj>"
           "<obj name=\"Services\" rw=\"0\"><obj name=\"VoiceService\" rw=\"0\"><obj name=\"1\" rw=\"0\">"
           "<obj name=\"VoiceProfile\" rw=\"0\"><obj name=\"1\" rw=\"0\">" +
           params({"SignalingProtocol", "X_QV_ServerType", "X_DW-NET_ServerType",
                   "X_RBSV_ServerType", "X_PY_ServerType"}) +
           "</obj></obj></obj></obj></obj></obj></TR069>\n";
}

// The buffer starts empty and the result of the read is not checked, so a parameter that cannot be
// read comes back as an empty string, the same as one that is stored empty.
std::string stored(const std::string &p) {
    char v[1024] = "";
    getParamValue_s(p.c_str(), v);
    return v;
}

// A failed ASSERT leaves only this helper. The calling test is marked as failed but carries on.
void store(const std::string &p, const std::string &v) {
    ASSERT_EQ(0, setParamValue_s(p.c_str(), v.c_str())) << p;
}

class EditionStartup : public ::testing::Test {
protected:
    // The definition tree has to be loaded before anything is stored through it. Removing /sim
    // clears the device values and result overrides of earlier tests, so a test seeds its own
    // afterwards.
    void SetUp() override {
        ASSERT_EQ(0, devlib::load_tree(definition()));
        mibtest::reset_store();
        startuptest::remove_tree("/sim");
        platform_conf("voice.callback=0\n");
        startuptest::log_to_file();
        // These globals outlive a test, and the jobs below branch on them or change them.
        U_ISP_NAME = U_ISP_MINOR_NAME = 0;
        tr069enable_flag = 1;
        voip_pre_start_flag = 0;
        ISP_VOIP_PROTOCOL[0] = '\0';
        // The WAN leaf names are globals too. WanLeafNames switches them to another prefix, and
        // the VLAN tests expect the X_QV names.
        init_wan_param_name("X_QV");
    }
};

// Only the exact text TH_VANE selects the X_VANE names. An empty text, a trailing space or lower
// case falls back to the X_QV set. The prefix is not simply swapped: the priority leaf is
// X_VANE_VlanPriority in one set and X_QV_802-1pMark in the other. The link configuration name is
// the same in both.
TEST_F(EditionStartup, WanLeafNames) {
    init_wan_param_name("TH_VANE");
    EXPECT_STREQ("X_VANE_VlanPriority", pri_name);
    EXPECT_STREQ("X_VANE_VlanID", vlanid_name);
    EXPECT_STREQ("X_VANE_ServiceList", serviceList_name);
    EXPECT_STREQ("X_VANE_IPMode", ipmode_name);
    EXPECT_STREQ("X_VANE_IPv6DNSAddressSource", ipv6addressresource_name);
    EXPECT_STREQ("X_QV_WANGponLinkConfig", linkconfig_name);
    for (const char *other : {"", "TH_VANE ", "th_vane", "X_QV"}) {
        init_wan_param_name(other);
        EXPECT_STREQ("X_QV_802-1pMark", pri_name) << other;
        EXPECT_STREQ("X_QV_VLANID", vlanid_name) << other;
        EXPECT_STREQ("X_QV_ServiceList", serviceList_name) << other;
        EXPECT_STREQ("X_QV_IPMode", ipmode_name) << other;
        EXPECT_STREQ("X_QV_IPv6DNSAddressSource", ipv6addressresource_name) << other;
        EXPECT_STREQ("X_QV_WANGponLinkConfig", linkconfig_name) << other;
    }
}

// update_cpe_mib.xml is deciphered when it exists, and cpe_mib.xml otherwise. The output goes to
// temp.xml in the same directory first and must not be left there afterwards. The resulting file
// is readable and writable by its owner only.
TEST_F(EditionStartup, DecryptionReplacesTheFactoryCopyInOneStep) {
    const std::string dir = "/qvconf/tr069/qvconf";
    put(dir + "/cpe_mib.xml", "factory");
    put(dir + "/update_cpe_mib.xml", "update");
    EXPECT_EQ(0, decryption_pre_config());
    EXPECT_TRUE(called("plat decrypt_file source=" + path(dir + "/update_cpe_mib.xml") +
                       " target=" + path(dir + "/temp.xml") + " -> 0"));
    EXPECT_EQ("update", read_file(path(dir + "/update_cpe_mib.xml")));
    EXPECT_EQ(0600, startuptest::mode_of(path(dir + "/update_cpe_mib.xml")));
    EXPECT_FALSE(exists(path(dir + "/temp.xml")));
    EXPECT_TRUE(logged(" decryption_pre_config successful\n"));

    testsupport::remove_file(path(dir + "/update_cpe_mib.xml"));
    // With the update copy gone, the same call turns to the factory copy.
    EXPECT_EQ(0, decryption_pre_config());
    EXPECT_TRUE(called("source=" + path(dir + "/cpe_mib.xml")));

    // Nothing to decipher: the copy stays, the scratch file goes.
    put(dir + "/temp.xml", "scratch");
    platform_result("decrypt_file", "-1\n");
    EXPECT_NE(0, decryption_pre_config());
    EXPECT_EQ("factory", read_file(path(dir + "/cpe_mib.xml")));
    EXPECT_FALSE(exists(path(dir + "/temp.xml")));
    EXPECT_TRUE(logged(" no need decryption_pre_config\n"));
}

// Management is switched off only when the device answers exactly "disable" and the read succeeds.
// "Enable", an empty value and a failed read all end with the switch on, so a device that cannot
// be read stays manageable.
TEST_F(EditionStartup, ManagementSwitch) {
    struct Case {
        const char *value;
        const char *result;  // device result override, or null
        int flag;
    } cases[] = {
        {"enable", nullptr, 1}, {"disable", nullptr, 0}, {"Enable", nullptr, 1},
        {"", nullptr, 1},       {"disable", "-1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // The previous case may have cleared the flag, and a case that leaves it untouched must
        // find it set.
        tr069enable_flag = 1;
        device_value("dev_X_ZOL_AGENT_Tr069Enable", c.value);
        // An override would stay in force for the following cases, so it is removed before this
        // case adds its own, if it has one.
        testsupport::remove_file(path("/sim/device/result/dev_X_ZOL_AGENT_Tr069Enable"));
        if (c.result != nullptr) device_result("dev_X_ZOL_AGENT_Tr069Enable", c.result);
        initGlobeParam();
        EXPECT_EQ(c.flag, tr069enable_flag);
    }
}

// The save period arrives as text and is kept as a number. The failing echo switch is logged with
// its code, while the echo data set-up is still carried out and the other two values are still
// taken over.
TEST_F(EditionStartup, GlobeParameters) {
    device_value("dev_X_ZOL_AGENT_CfgSavePeriod", "30");
    device_value("dev_X_ZOL_AGENT_ISPName", "Operator One");
    platform_result("tr143UDPEchoEnableInit", "-3\n");
    initGlobeParam();
    EXPECT_EQ(30u, cfgSavePeriod);
    EXPECT_STREQ("Operator One", ISPName);
    EXPECT_TRUE(called("plat tr143UDPEchoDataInit -> 0"));
    EXPECT_TRUE(logged("tr143UDPEchoEnableInit error! result = -3\n"));
}

// Each identity value is read from its device function and stored under DeviceInfo. Two of the
// functions carry a _Wrapper suffix that the parameter names do not have.
TEST_F(EditionStartup, DeviceIdentity) {
    device_value("dev_ProductClass", "HG-Test");
    device_value("dev_SerialNumber", "ZOLA00000001");
    device_value("dev_SoftwareVersion_Wrapper", "V2.0");
    device_value("dev_HardwareVersion_Wrapper", "HW2");
    ASSERT_EQ(0, confirmDeviceInfoInMib());
    EXPECT_EQ("HG-Test", stored("InternetGatewayDevice.DeviceInfo.ProductClass"));
    EXPECT_EQ("ZOLA00000001", stored("InternetGatewayDevice.DeviceInfo.SerialNumber"));
    EXPECT_EQ("V2.0", stored("InternetGatewayDevice.DeviceInfo.SoftwareVersion"));
    EXPECT_EQ("HW2", stored("InternetGatewayDevice.DeviceInfo.HardwareVersion"));

    // A read that fails writes nothing.
    mibtest::reset_store();
    // Only the serial number fails here, yet the product class has to stay empty as well: one bad
    // read keeps the identity from being stored in part.
    device_result("dev_SerialNumber", "-1");
    EXPECT_EQ(-1, confirmDeviceInfoInMib());
    EXPECT_EQ("", stored("InternetGatewayDevice.DeviceInfo.ProductClass"));
    EXPECT_TRUE(logged(" dev_SerialNumber failed res=-1\n"));
}

// Link configurations of older releases: WCD 1 has an IP and a PPP
// connection, WCD 2 a zero mark, WCD 3 only an IP connection and no priority.
TEST_F(EditionStartup, VlanMarksMoveToTheConnection) {
    // The object is left open here; wcd adds its parameters and the closing tag.
    const std::string lc = "<obj name=\"X_QV_WANGponLinkConfig\">";
    // Builds one WAN connection device with an old link configuration. A null pri leaves the
    // priority leaf out altogether, which is not the same as a priority of 0. VLANID is set to 9
    // throughout, so that value turning up on a connection would mean the wrong leaf was moved.
    auto wcd = [&](int n, const char *mark, const char *pri, const std::string &conns) {
        std::string s = "<instance id=\"" + std::to_string(n) + "\">" + lc +
                        "<param name=\"VLANIDMark\">" + mark + "</param>"
                        "<param name=\"VLANID\">9</param>";
        if (pri != nullptr) s += std::string("<param name=\"802-1pMark\">") + pri + "</param>";
        return s + "</obj>" + conns + "</instance>";
    };
    // The IP connection has instance 1 and the PPP connection instance 2, so the checks also show
    // that the mark goes to the instance actually present.
    const std::string ip1 = "<obj name=\"WANIPConnection\"><instance id=\"1\">"
                            "<param name=\"Name\">ip</param></instance></obj>";
    const std::string ppp2 = "<obj name=\"WANPPPConnection\"><instance id=\"2\">"
                             "<param name=\"Name\">ppp</param></instance></obj>";
    const std::string xml = std::string(MIB_XML_DECLARATION) +
                            "<obj name=\"InternetGatewayDevice\"><obj name=\"X_ZOL_AGENT\">"
                            "<param name=\"Tr069Enable\">enable</param></obj><obj name=\"WANDevice\">"
                            "<instance id=\"1\"><obj name=\"WANConnectionDevice\">" +
                            wcd(1, "100", "3", ip1 + ppp2) + wcd(2, "0", "5", ip1) +
                            wcd(3, "200", nullptr, ip1) + "</obj></instance></obj></obj>\n";
    put("/var/store.xml", xml);
    // Drops the tree that the fixture prepared, so that the store holds only what is loaded from
    // the file next.
    freeObjTree(&cpe_mib_root_node);
    ASSERT_EQ(0, load_cpe_xml_mib(&cpe_mib_root_node, path("/var/store.xml").c_str()));

    sync_wan_config();
    const std::string base = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
    auto value = [&](const std::string &rest) { return mibtest::value_of((base + rest).c_str()); };
    // The old leaves disappear from all three link configurations, including the second one, whose
    // zero mark is not carried over anywhere.
    for (int n = 1; n <= 3; n++)
        for (const char *leaf : {"VLANIDMark", "VLANID", "802-1pMark"})
            EXPECT_EQ("<none>", value(std::to_string(n) + ".X_QV_WANGponLinkConfig." + leaf));
    // Where both kinds of connection exist, the mark goes to the PPP connection and the IP
    // connection gets nothing.
    EXPECT_EQ("100", value("1.WANPPPConnection.2.X_QV_VLANID"));
    EXPECT_EQ("3", value("1.WANPPPConnection.2.X_QV_802-1pMark"));
    EXPECT_EQ("<none>", value("1.WANIPConnection.1.X_QV_VLANID"));
    EXPECT_EQ("<none>", value("2.WANIPConnection.1.X_QV_VLANID"));
    // Without a PPP connection the IP connection takes the mark, and the missing priority becomes
    // 0.
    EXPECT_EQ("200", value("3.WANIPConnection.1.X_QV_VLANID"));
    EXPECT_EQ("0", value("3.WANIPConnection.1.X_QV_802-1pMark"));
    // The move changes the store in memory, so it has to be flagged for saving or it would be lost
    // at the next start.
    EXPECT_EQ(1, isTr069mib_need_save());
}

// The arguments are the WAN index, the VLAN mark and the priority. An index of 0 is refused with a
// log line. Index 4 with mark 100 is acceptable, but there is no connection to receive the mark.
// None of the three calls may leave the store flagged for saving.
TEST_F(EditionStartup, VlanMarkWithoutConnections) {
    update_wan_new_config(0, 100, 1);
    EXPECT_TRUE(logged("wan_index or vlanid error\n"));
    update_wan_new_config(1, 0, 1);
    update_wan_new_config(4, 100, 1);
    EXPECT_TRUE(logged("no ppp and ip wan connection\n"));
    EXPECT_EQ(0, isTr069mib_need_save());
}

TEST_F(EditionStartup, PppAccountKeptAcrossTheWanWork) {
    const std::string user = std::string(kPpp) + "Username";
    const std::string pass = std::string(kPpp) + "Password";
    store(user, "subscriber");
    store(pass, "ppp-secret");
    char u[PPP_ACCOUNT_SIZE], p[PPP_ACCOUNT_SIZE];
    // The account is copied into buffers owned by the caller, and the same two have to be handed
    // to the restore.
    wan_ppp_account_backup(u, p);
    // Clearing both values stands in for WAN work that loses the account.
    store(user, "");
    store(pass, "");
    wan_ppp_account_restore(u, p);
    EXPECT_EQ("subscriber", stored(user));
    EXPECT_EQ("ppp-secret", stored(pass));

    // A password longer than the kept buffer is not restored cut.
    store(pass, std::string(250, 'p'));
    wan_ppp_account_backup(u, p);
    // The value that is current when the restore runs. It has to survive, because a shortened copy
    // of the 250-character password would lock the subscriber out, while leaving the stored one
    // alone does no such harm.
    store(pass, "later");
    wan_ppp_account_restore(u, p);
    EXPECT_EQ("later", stored(pass));
    EXPECT_EQ(std::string::npos, startuptest::log_text().find("ppp-secret"));
}

// The default name is the MAC address as twelve hex digits without separators, followed by a fixed
// realm. It is written only while no user name is stored, so an account such as kept@isp is left
// alone.
TEST_F(EditionStartup, DefaultPppUserNameFromTheBridgeMac) {
    const std::string user = std::string(kPpp) + "Username";
    wan_ppp_username_configure();
    EXPECT_EQ("000ac2000001@vanehisp", stored(user));
    EXPECT_TRUE(called("plat tr098_show_port_macaddress op=0 locate=1,1,1,2"));

    store(user, "kept@isp");
    wan_ppp_username_configure();
    EXPECT_EQ("kept@isp", stored(user));

    store(user, "");
    // Without a MAC address there is nothing to build the name from, and the user name stays empty
    // rather than becoming a bare realm.
    platform_result("tr098_show_port_macaddress", "-1\n");
    wan_ppp_username_configure();
    EXPECT_EQ("", stored(user));
}

// The edition decides where the web password goes: 895 writes the super password alone, while 666
// writes a user name and a password to a different pair of device values.
TEST_F(EditionStartup, WebPasswordCopiedWithoutLogging) {
    platform_conf("voice.callback=0\nweb.admin_password=Adm1n-Secret\n");
    U_ISP_NAME = 895;
    web_user_password_configure();
    EXPECT_EQ("Adm1n-Secret",
              read_file(path("/sim/device/values/dev_account_webuser_info_super_password")));
    EXPECT_FALSE(called("dev_vane_userinfo"));

    U_ISP_NAME = 666;
    web_user_password_configure();
    EXPECT_EQ("admin", read_file(path("/sim/device/values/dev_vane_userinfo_username")));
    EXPECT_EQ("Adm1n-Secret", read_file(path("/sim/device/values/dev_vane_userinfo_password")));
    // The password passes through the platform and the device library on its way, so both the
    // agent's log and the record of calls are searched for it.
    EXPECT_EQ(std::string::npos, startuptest::log_text().find("Adm1n-Secret"));
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find("Adm1n-Secret"));

    // The two runs above have left their calls in the record, so it is emptied before the absence
    // of a call is checked.
    testsupport::clear_calls_log();
    platform_result("web_client_Init", "-1\n");
    // When the web client cannot be started, the job stops before it asks for the user's data.
    web_user_password_configure();
    EXPECT_FALSE(called("web_get_single_userinfo"));
    EXPECT_TRUE(logged("web_client_Init  failed! result = -1\n"));
}

// A flag file makes the re-sync happen once: it is created by the first run on release WS4416, and
// a later run that finds it does nothing. On another release, V9 here, no flag is written.
TEST_F(EditionStartup, OneTimeWanResyncOnOneRelease) {
    const std::string flag = path("/qvconf/tr069_wan_syn_flag");
    testsupport::remove_file(flag);
    platform_conf("voice.callback=0\nsoft_version=V9\n");
    tr069_syn_wan_configure();
    EXPECT_FALSE(exists(flag));

    platform_conf("voice.callback=0\nsoft_version=WS4416\n");
    tr069_syn_wan_configure();
    EXPECT_TRUE(exists(flag));
    EXPECT_EQ(0640, startuptest::mode_of(flag));
    EXPECT_TRUE(logged("ending ...........update tr069 wan OK!!!\n"));

    // Starts a fresh log, since the success line of the first run would otherwise be found again.
    startuptest::log_to_file();
    tr069_syn_wan_configure();
    EXPECT_FALSE(logged("update tr069 wan"));

    // The flag file exists by now and the version error is still logged, so the version is read
    // before the flag is considered.
    platform_result("sysGetSoftVersion", "-1\n");
    tr069_syn_wan_configure();
    EXPECT_TRUE(logged("softwareVersion is NULL !!!\n"));
}

// One start-up situation and what has to follow from it. Null and text mean different things here:
// a null server_type stores nothing, and a null written demands that the voice library receives no
// protocol at all.
struct VoiceCase {
    const char *what;
    int edition;
    const char *conf;         // platform answers
    const char *server_type;  // stored X_..._ServerType, or null
    const char *server_param;
    const char *expected;     // SignalingProtocol afterwards
    int pre_start;
    const char *written;      // protocol written to the voice library, or null
};

// A script_protocol of 1 means the protocol is already set. The profile then follows the voice
// library, or keeps its value if the library cannot be read, and nothing is written back. With 0
// or -1 the protocol comes from the edition's own ServerType leaf, is written to the library, and
// voip_pre_start_flag becomes 1. Editions 1 and 2 translate a number, while edition 3 takes the
// text as it stands.
TEST_F(EditionStartup, VoiceSetUp) {
    const VoiceCase cases[] = {
        {"script set it", 0, "voice.script_protocol=1\nvoice.protocol=H.248\n", nullptr, nullptr,
         "H.248", 0, nullptr},
        {"script set it, library unreadable", 0, "voice.script_protocol=1\n", nullptr, nullptr,
         "SIP", 0, nullptr},
        {"edition 1 maps 2 to H.248", 1, "voice.script_protocol=0\n", "2", "X_DW-NET_ServerType",
         "H.248", 1, "H.248"},
        {"edition 2 maps others to SIP", 2, "voice.script_protocol=0\n", "1", "X_RBSV_ServerType",
         "SIP", 1, "SIP"},
        {"edition 3 takes the text", 3, "voice.script_protocol=-1\n", "H.248", "X_PY_ServerType",
         "H.248", 1, "H.248"},
        {"nothing known leaves the profile", 888, "voice.script_protocol=0\n", "",
         "X_QV_ServerType", "SIP", 1, ""},
    };
    for (const VoiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the result override of the unreadable case, which would otherwise make the later
        // cases fail their library calls too.
        startuptest::remove_tree("/sim");
        platform_conf(std::string("voice.callback=0\n") + c.conf);
        // The case is recognised by a word in its description, so rewording that label would
        // silently drop the failure it is meant to test.
        if (std::string(c.what).find("unreadable") != std::string::npos)
            platform_result("Tr104ProfileSignalingProtocol", "-1\n");
        mibtest::reset_store();
        // Every case starts from SIP, so an H.248 result proves a change. Where SIP is expected,
        // the check of what was written tells a fresh decision from an untouched value.
        store(std::string(kProfile) + "SignalingProtocol", "SIP");
        if (c.server_type != nullptr) store(std::string(kProfile) + c.server_param, c.server_type);
        U_ISP_NAME = c.edition;
        voip_pre_start_flag = 0;
        voip_init();
        EXPECT_EQ(c.expected, stored(std::string(kProfile) + "SignalingProtocol"));
        EXPECT_EQ(c.pre_start, voip_pre_start_flag);
        const std::string log = testsupport::calls_log();
        size_t reg = log.find("plat RegisterRefreshVoiceCfgFunc");
        size_t init = log.find("plat Tr104VoiceCfgInit mode=1");
        // A missing call would give npos, the largest size_t, and make the order check below
        // meaningless.
        ASSERT_NE(std::string::npos, reg);
        ASSERT_NE(std::string::npos, init);
        EXPECT_LT(reg, init);  // registered before the library starts
        if (c.written != nullptr)
            EXPECT_TRUE(called(std::string("plat Tr104ProfileSignalingProtocol op=1 locate=0,0,0,0") +
                               " protocol=" + c.written + " -> 0"))
                << log;
        else
            EXPECT_FALSE(called("Tr104ProfileSignalingProtocol op=1"));
    }
}

// Eight SSIDs raise the maximum to 8, and the other counts leave it at 4. The frequency query
// answers 1 for eight, 0 for four and -1 for a count it does not know, such as 0 or 2.
TEST_F(EditionStartup, WifiCount) {
    const struct {
        int ssids, max, single;
    } rows[] = {{8, 8, 1}, {4, 4, 0}, {0, 4, -1}, {2, 4, -1}};
    for (const auto &r : rows) {
        platform_conf("voice.callback=0\nssid_num=" + std::to_string(r.ssids) + "\n");
        init_wifi_configure();
        EXPECT_EQ(r.ssids, WIFI_SIGN);
        EXPECT_EQ(r.max, MAX_WIFI_NUM);
        // Spoils the stored count on purpose. The query has to fetch it from the platform again,
        // which the last check confirms by finding the right number back in WIFI_SIGN.
        WIFI_SIGN = -1;
        EXPECT_EQ(r.single, wifi_single_frequency());
        EXPECT_EQ(r.ssids, WIFI_SIGN);
    }
}

}  // namespace
