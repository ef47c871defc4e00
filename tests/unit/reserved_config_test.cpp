// Settings kept across a factory reset: which paths each edition and kind
// keeps, how the kept copy replaces what the reset left, and the files.
#include "device/reserved_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "mib_test_support.h"

namespace {

using testsupport::exists;
using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// These two files carry a reset over to the next start: the copy of the settings, and the kind of
// reset that decides which paths are taken from it.
const char kReserved[] = "/qvconf/reserve_cpe_mib.xml";
const char kResetType[] = "/qvconf/factory_reset_type";
const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kWcd[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";

// The copy made before the reset.
const char kKeptStore[] = R"(<obj name="InternetGatewayDevice">
<obj name="X_ZOL_AGENT"><param name="Tr069Enable">enable</param></obj>
<obj name="ManagementServer"><param name="URL" noti="2">http://kept.acs/</param>
  <param name="Username">kept-user</param></obj>
<obj name="WANDevice"><instance id="1"><obj name="WANConnectionDevice">
  <instance id="1"><param name="Name">kept-wan-1</param></instance>
  <instance id="2"><param name="Name">kept-wan-2</param></instance>
</obj></instance></obj>
<obj name="DeviceInfo"><obj name="X_DW-NET_TeleComAccount"><param name="Password">kept-account</param></obj></obj>
<obj name="X_DW-NET_UserInfo"><param name="UserId">kept-subscriber</param></obj>
<obj name="Services"><obj name="VoiceService"><instance id="1"><param name="Kept">yes</param></instance></obj></obj>
</obj>
)";

// The list has a fixed number of slots and ends early at the first empty string, so both limits
// are needed: a full list has no empty slot to stop at.
std::vector<std::string> key_paths() {
    std::vector<std::string> out;
    for (int i = 0; i < RESTORE_KEY_PATH_COUNT && restoreKeyPathList[i][0] != '\0'; ++i)
        out.push_back(restoreKeyPathList[i]);
    return out;
}

class ReservedConfig : public ::testing::Test {
protected:
    // The edition, the capability flags and the recorded restore kind are globals, so every one a
    // test relies on is given a known value here. Kind -1 means that no restore has taken place.
    // The Saved members are built with the fixture, before this runs, and so hold the flags as
    // they were.
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
        U_ISP_NAME = 1;
        U_ISP_MINOR_NAME = 0;
        g_voip_flag = 1;
        WifiFlag = 0;
        reserve_restore_type = -1;
        // What the reset left: defaults, and a connection device of its own.
        paramNode_get(kUrl);
        // The texts are copied straight into the nodes. They differ from those in the kept copy,
        // so each later check can tell which side a value came from.
        strcpy(paramNode_get(kUrl)->value, "http://default/");
        strcpy(paramNode_get("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.Name")->value,
               "reset-wan-1");
        strcpy(paramNode_get("InternetGatewayDevice.ManagementServer.Password")->value, "reset-only");
        strcpy(paramNode_get("InternetGatewayDevice.DeviceInfo.Manufacturer")->value, "maker");
    }
    // The device's capability flags as found, for the tests that follow.
    testsupport::Saved<int> wifi_{WifiFlag}, multi_ssid_{g_multi_ssid_flag}, voip_{g_voip_flag};

    // Leaves both files as a reset would, with the kind as text and a newline. Tests pass a wrong
    // kind the same way to see how it is handled.
    static void reset_happened(const char *kind) {
        write_file(path(kReserved), std::string(MIB_XML_DECLARATION) + kKeptStore);
        write_file(path(kResetType), kind);
    }
};

// Follows a whole restore: the kind is read, the list of paths is built for the edition, and each
// listed path in the live store is replaced by what the copy holds. The result is therefore
// neither the copy nor the reset store but a mix, decided path by path.
TEST_F(ReservedConfig, LocalResetKeepsTheEditionsPathsAndReplacesWhatTheResetMade) {
    reset_happened("0\n");
    ASSERT_EQ(0, restoreReservedKeyConfig());

    EXPECT_EQ(0, reserve_restore_type);
    EXPECT_EQ("http://kept.acs/", mibtest::value_of(kUrl));
    // The noti attribute travels with the value: the copy has noti="2" on the URL, so the whole
    // node is taken over and not just its text.
    EXPECT_EQ(2, paramNode_search(kUrl)->noti);
    EXPECT_EQ("kept-user", mibtest::value_of("InternetGatewayDevice.ManagementServer.Username"));
    // Kept paths the copy lacks go from the live store too.
    EXPECT_EQ(nullptr, paramNode_search("InternetGatewayDevice.ManagementServer.Password"));
    // The object is replaced as a whole. Instance 1 loses "reset-wan-1" to "kept-wan-1", and
    // instance 2, which only the copy sets up, comes along with it.
    EXPECT_EQ("kept-wan-1", mibtest::value_of("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.Name"));
    EXPECT_EQ("kept-wan-2", mibtest::value_of("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.Name"));
    EXPECT_EQ("kept-account",
              mibtest::value_of("InternetGatewayDevice.DeviceInfo.X_DW-NET_TeleComAccount.Password"));
    EXPECT_EQ("kept-subscriber", mibtest::value_of("InternetGatewayDevice.X_DW-NET_UserInfo.UserId"));
    // The voice subtree is on the list here because SetUp turns g_voip_flag on.
    EXPECT_EQ("yes", mibtest::value_of("InternetGatewayDevice.Services.VoiceService.1.Kept"));
    // Everything else is what the reset made.
    EXPECT_EQ("maker", mibtest::value_of("InternetGatewayDevice.DeviceInfo.Manufacturer"));
    // The moved subtree hangs in the live tree, parents and all.
    ObjNode *wcd = objNode_search(kWcd);
    ASSERT_NE(nullptr, wcd);
    // A moved node must point up to the live WANDevice instance and not to its old place in the
    // copy, or a walk towards the root would leave the live tree.
    EXPECT_EQ(objNode_search("InternetGatewayDevice.WANDevice.1."), wcd->parent);
    EXPECT_EQ(wcd, wcd->firstChild->parent);

    // Both files go after a successful restore, so a later start does not put the old settings
    // back over newer ones.
    EXPECT_FALSE(exists(path(kReserved)));
    EXPECT_FALSE(exists(path(kResetType)));
}

// One expected path list. The kind is what the reset asked for and restore_type is what gets
// recorded: the same number when the kind is accepted, -1 when it is not.
struct KindCase {
    const char *what;
    int edition, sub_edition, voice, wifi;
    int kind;
    std::vector<std::string> paths;
    int restore_type;
};

// GoogleTest finds this by its name and prints the case's text instead of the raw bytes of the
// struct.
void PrintTo(const KindCase &c, std::ostream *os) { *os << c.what; }

class ReservedConfigPaths : public ReservedConfig, public ::testing::WithParamInterface<KindCase> {};

// Adjacent string literals join, so MS "URL" is one full path. ACS expands to five such paths
// separated by commas, which lets it stand at the head of a braced list.
#define MS "InternetGatewayDevice.ManagementServer."
#define ACS MS "URL", MS "Username", MS "Password", MS "ConnectionRequestUsername", MS "ConnectionRequestPassword"

TEST_P(ReservedConfigPaths, ListFollowsEditionAndKind) {
    const KindCase &c = GetParam();
    U_ISP_NAME = c.edition;
    U_ISP_MINOR_NAME = c.sub_edition;
    g_voip_flag = c.voice;
    WifiFlag = c.wifi;
    // The one wifi column drives both wireless flags, so no case here has them differ.
    g_multi_ssid_flag = c.wifi;
    RestoreKeyPathInit(c.kind);
    // The vectors are compared in order, so the position of a path in the list counts as well as
    // its presence.
    EXPECT_EQ(c.paths, key_paths());
    EXPECT_EQ(c.restore_type, reserve_restore_type);
}

// An empty list does not mean a refused kind. Edition 1 with kind 1 keeps nothing yet records 1,
// while kind 7, or kind 2 outside sub-edition 303, also keeps nothing but leaves -1. With voice
// and wireless on, edition 3 adds WLANConfiguration 2 to 4 and leaves out 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedConfigPaths,
    ::testing::Values(
        KindCase{"edition 1 local reset without voice", 1, 0, 0, 0, 0,
                 {ACS, "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.",
                  "InternetGatewayDevice.DeviceInfo.X_DW-NET_TeleComAccount.",
                  "InternetGatewayDevice.X_DW-NET_UserInfo."},
                 0},
        KindCase{"edition 3 local reset with voice and wireless", 3, 0, 1, 1, 0,
                 {ACS, "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.",
                  "InternetGatewayDevice.X_PY_Function.Web.AdminName",
                  "InternetGatewayDevice.X_PY_Function.Web.AdminPassword",
                  "InternetGatewayDevice.Services.VoiceService.", "InternetGatewayDevice.X_PY_UserInfo.",
                  "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.",
                  "InternetGatewayDevice.LANDevice.1.WLANConfiguration.3.",
                  "InternetGatewayDevice.LANDevice.1.WLANConfiguration.4."},
                 0},
        KindCase{"edition 2 local reset", 2, 0, 0, 0, 0,
                 {ACS, "InternetGatewayDevice.DeviceInfo.X_RBSV_TeleComAccount.",
                  "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.",
                  "InternetGatewayDevice.X_RBSV_UserInfo.", "InternetGatewayDevice.Services.X_RBSV_MWBAND.",
                  "InternetGatewayDevice.Time."},
                 0},
        KindCase{"edition 1 platform reset keeps nothing", 1, 102, 1, 1, 1, {}, 1},
        KindCase{"sub-edition 101 platform reset", 1, 101, 0, 0, 1,
                 {ACS, "InternetGatewayDevice.DeviceInfo.X_DW-NET_TeleComAccount."}, 1},
        KindCase{"edition 3 platform reset", 3, 0, 0, 0, 1,
                 {ACS, "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1."}, 1},
        KindCase{"kind 2 outside sub-edition 303", 3, 302, 0, 0, 2, {}, -1},
        KindCase{"kind 2 on sub-edition 303", 3, 303, 0, 0, 2,
                 {ACS, "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1."}, 2},
        KindCase{"unknown kind", 1, 0, 0, 0, 7, {}, -1}));

#undef ACS
#undef MS

TEST_F(ReservedConfigPaths, Edition916KeepsTheLinksItFindsAndTheVoiceLines) {
    U_ISP_NAME = 916;
    // Called for its effect on the store: this edition lists the links it finds, so one must exist
    // before the list is built. It sits under connection device 2 to show that the number comes
    // from the store and is not fixed.
    paramNode_get("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1.Name");
    RestoreKeyPathInit(0);
    const std::vector<std::string> paths = key_paths();
    // The size is asserted first because the checks below index the vector. The link's paths come
    // first and the voice lines last, so entry 12 is the final one.
    ASSERT_EQ(13u, paths.size());
    EXPECT_EQ("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1.ExternalIPAddress",
              paths[0]);
    EXPECT_EQ("InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.Line.2.Enable", paths[12]);
}

TEST_F(ReservedConfig, WhatCannotBeReadIsKeptForTheNextStart) {
    // No kind recorded: the copy stays.
    write_file(path(kReserved), std::string(MIB_XML_DECLARATION) + kKeptStore);
    // With no kind recorded the restore cannot choose its paths. It answers non-zero, changes
    // nothing in the live store and leaves the copy for another try.
    EXPECT_NE(0, restoreReservedKeyConfig());
    EXPECT_TRUE(exists(path(kReserved)));
    EXPECT_EQ(-1, reserve_restore_type);
    EXPECT_EQ("http://default/", mibtest::value_of(kUrl));

    // A copy that fails the store's structure check: both files stay.
    write_file(path(kReserved), std::string(MIB_XML_DECLARATION) + "<obj name=\"InternetGatewayDevice\"/>");
    // The kind is valid this time, so the failure can only come from the copy, which has a root
    // object and nothing in it.
    write_file(path(kResetType), "0\n");
    EXPECT_NE(0, restoreReservedKeyConfig());
    EXPECT_TRUE(exists(path(kReserved)));
    EXPECT_TRUE(exists(path(kResetType)));

    // A wrong kind keeps nothing, and both files go.
    reset_happened("7\n");
    // An unknown kind counts as handled and not as a failure: trying again would give the same
    // result, so 0 is returned and both files are removed.
    EXPECT_EQ(0, restoreReservedKeyConfig());
    EXPECT_EQ("http://default/", mibtest::value_of(kUrl));
    EXPECT_FALSE(exists(path(kReserved)));
    EXPECT_FALSE(exists(path(kResetType)));
}

TEST_F(ReservedConfig, ResetRecordsItsKindAndTheCopyIsPrivate) {
    U_ISP_MINOR_NAME = 303;
    EXPECT_EQ(0, SaveFactoryResetType(1));
    EXPECT_EQ("1\n", read_file(path(kResetType)));
    EXPECT_EQ("\n", read_file(path("/qvconf/rqds_factoryreset_mark")));
    // Starting from -1 makes sure that the 1 checked below was read back from the file.
    int kind = -1;
    EXPECT_EQ(0, GetFactoryRestType(&kind));
    EXPECT_EQ(1, kind);

    mib_save_hooks = mib_save_default_ops;
    // The store is marked as needing a save before the copy is made. The two files must then match
    // byte for byte, so the copy holds the current settings and not an earlier save.
    tr069mib_need_save();
    EXPECT_EQ(0, saveReservedConfigFile());
    EXPECT_EQ(read_file(path("/qvconf/cpe_mib.xml")), read_file(path(kReserved)));
    struct stat st;
    ASSERT_EQ(0, stat(path(kReserved).c_str(), &st));
    // The copy can hold passwords, as the sample store does, so only the owner may read or write
    // it. The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// The call log only grows during the test, so the case that must ask nothing has to come first.
// Setting the restore kind to 0 is the only change before the second call, which shows that this
// value decides.
TEST_F(ReservedConfig, BindEventNeedsARestoreAndASerialNumber) {
    // No restore ran: nothing is asked of the platform.
    raiseBindEvent();
    EXPECT_EQ(std::string::npos, read_file(path("/sim/calls.log")).find("get_onu_logicSN"));
    reserve_restore_type = 0;
    raiseBindEvent();
    const std::string calls = read_file(path("/sim/calls.log"));
    EXPECT_NE(std::string::npos, calls.find("web_pon_init"));
    EXPECT_NE(std::string::npos, calls.find("get_onu_logicSN"));
}

}  // namespace
