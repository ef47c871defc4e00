// The edition bootstrap: boot-file lines, the edition tables, the version
// directory, the two gateway scripts, and the SFU-to-HGU check.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "startup_test_support.h"

namespace {

using startuptest::called;
using testsupport::put;
using testsupport::path;

// Gateway path as put() takes it. Calls such as remove_file() and exists() need it passed through
// path() first.
const char kBoot[] = "/qvconf/cpepatch/boot_version_control";
const char kEditions[] = "/qvrom/qvconf/tr069/qvconf";

// One boot line and what the parser must make of it. A null name means that only the return code
// is checked in the loop; rows with rc -1 use that, because their pair has no defined content
// here.
struct Line {
    const char *line;
    int rc;
    const char *name;
    const char *value;
};

// A value ends at the first shell character, so "X;reboot|x`y`$(z)" yields "X". Such characters at
// the start are skipped, so "$(reboot)" yields "reboot". An empty value is accepted, but a line
// without '=' is an error.
TEST(BootParaKeyValue, Lines) {
    // Both strings are longer than the parts of the pair that receive them, so the row built from
    // them shows that overlong input is cut and still returns 0.
    const std::string long_key(60, 'K');
    const std::string long_value(250, 'v');
    const std::string long_line = long_key + "=" + long_value;
    const Line lines[] = {
        {"ISP_USER=X_DW_YUNNAN\n", 0, "ISP_USER", "X_DW_YUNNAN"},
        {"  ISP_USER = X_DW_YUNNAN # the province\n", 0, "ISP_USER", "X_DW_YUNNAN"},
        {"\tISP_VOIP_PROTOCOL=\"H.248\";\r\n", 0, "ISP_VOIP_PROTOCOL", "H.248"},
        {"ISP_USER=\n", 0, "ISP_USER", ""},
        {"ISP_USER=", 0, "ISP_USER", ""},
        {"ISP_USER=X;reboot|x`y`$(z)\n", 0, "ISP_USER", "X"},
        {"ISP_USER=$(reboot)\n", 0, "ISP_USER", "reboot"},
        {long_line.c_str(), 0, nullptr, nullptr},
        {"ISP_USER:X_DW\n", -1, nullptr, nullptr},
        {"\n", -1, nullptr, nullptr},
        {"", -1, nullptr, nullptr},
        // Values that could climb a directory or read as an option.
        {"ISP_USER=..\n", -1, nullptr, nullptr},
        {"ISP_USER=.\n", -1, nullptr, nullptr},
        {"ISP_USER=-rf\n", -1, nullptr, nullptr},
        {"ISP_USER= --help\n", -1, nullptr, nullptr},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.line);
        char buf[512];
        // The parser takes a writable buffer, so each row is copied out of its constant first.
        strcpy(buf, l.line);
        boot_param_pair pair;
        // Cleared for each row, so a name or value left by the row before cannot satisfy the
        // comparison.
        memset(&pair, 0, sizeof pair);
        ASSERT_EQ(l.rc, getBootParaKeyValue(buf, &pair));
        if (l.name != nullptr) {
            EXPECT_STREQ(l.name, pair.name);
            EXPECT_STREQ(l.value, pair.value);
        }
    }
    // The long line has 60 + 1 + 250 = 311 characters. The name keeps 49 of its 60 and the value
    // 199 of its 250.
    char buf[512];
    strcpy(buf, long_line.c_str());
    boot_param_pair pair;
    getBootParaKeyValue(buf, &pair);
    EXPECT_EQ(long_key.substr(0, 49), pair.name);
    EXPECT_EQ(long_value.substr(0, 199), pair.value);
    EXPECT_EQ(-1, getBootParaKeyValue(buf, nullptr));
    EXPECT_EQ(-1, getBootParaKeyValue(nullptr, &pair));
}

// The second argument of edition_code_of picks the table: 0 for editions, 1 for sub-editions. A
// name may be in both (X_DW is 1 in each) or in one, where the other lookup gives -1. The match is
// exact, so "x_dw" and "X_DW " with its trailing space are unknown.
TEST(EditionTables, Codes) {
    const struct {
        const char *name;
        int edition, sub;
    } rows[] = {
        {"X_DW", 1, 1},
        {"X_PY", 3, 3},
        {"TH_7QK", 10, 10},
        {"BZ_PUKA", 19, 19},
        {"THAILAND_VANE", 666, 666},
        {"X_QV", 888, -1},  // the maker's own edition is no sub-edition
        {"INDONESIA_VASHTI", 895, 895},
        {"PH_TANSY", 916, 916},
        {"BZ_DUNMORIAN", 921, 921},
        {"BZ_CORDWELL", 925, 925},
        {"X_DW_JIANGSU", -1, 101},
        {"X_DW_YUNNAN", -1, 107},
        {"X_DW_HGU", -1, 199},
        {"X_RBSV_HGU", -1, 299},
        {"X_PY_LIAONING", -1, 303},
        {"X_PY_GUANGDONG", -1, 316},
        {"X_GOSHAWK", -1, 997},
        {"X_GENERAL", -1, 998},
        {"x_dw", -1, -1},
        {"X_DW ", -1, -1},
        {"", -1, -1},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.edition, edition_code_of(r.name, 0)) << r.name;
        EXPECT_EQ(r.sub, edition_code_of(r.name, 1)) << r.name;
    }
}

// Gives each test an empty boot directory and edition tree, the simulated scripts at their gateway
// paths, a known board and cleared edition globals. The parser and the bootstrap write those
// globals, so without the reset one test would see the codes of another.
class BootVersion : public ::testing::Test {
protected:
    void SetUp() override {
        startuptest::remove_tree("/qvconf/cpepatch");
        startuptest::remove_tree(kEditions);
        startuptest::remove_tree("/sim");
        testsupport::remove_file(path("/qvconf/default_qvcfg_fetch.log"));
        startuptest::log_to_file();
        for (const char *script : {"cpe_patch_update_control.sh", "runtime_default_qvcfg_fetch.sh"}) {
            const std::string link = path(std::string("/qvrom/qvconf/tr069/bin/") + script);
            // Writing a file here creates the bin directory, which symlink() does not do by
            // itself.
            put("/qvrom/qvconf/tr069/bin/.keep", "");
            // symlink() fails if the name exists, and a link from an earlier test may still be
            // there.
            unlink(link.c_str());
            ASSERT_EQ(0, symlink((std::string(SOURCE_DIR) + "/sim/bin/" + script).c_str(),
                                 link.c_str()));
        }
        g_hardware_config = 82;  // KX7708_04F2G
        // Zero is not a code in the edition tables' rows, so a test that still finds 0 knows that
        // parsing stopped before the assignment.
        U_ISP_NAME = U_ISP_MINOR_NAME = 0;
        sfu_to_hgu = 0;
    }
    static void boot(const std::string &content) { put(kBoot, content); }
    // The bootstrap looks for a directory named after the device and then ISP_USER. Writing a boot
    // file into it creates both levels.
    static void edition_dir(const std::string &device, const std::string &user) {
        put(std::string(kEditions) + "/" + device + "/" + user + "/boot_version_control",
            "DEVICETYPE=HGU\n");
    }
};

// The file has five lines but the parser works on six pairs. The sixth stays empty and is reported
// once as an illegal parameter with neither name nor value, without failing the parse.
TEST_F(BootVersion, FiveLinesAndTheUnusedSixthPair) {
    boot("ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW_YUNNAN\nISP_USER=X_DW_YUNNAN\nAPP_CASE=1\n"
         "DEVICETYPE=HGU\n");
    ASSERT_EQ(0, parse_boot_version_control());
    EXPECT_EQ(1, U_ISP_NAME);
    EXPECT_EQ(107, U_ISP_MINOR_NAME);
    EXPECT_STREQ("X_DW_YUNNAN", get_ISP_USER());
    EXPECT_STREQ("1", APP_CASE);
    EXPECT_STREQ("HGU", get_DEVICETYPE());
    EXPECT_STREQ("", ISP_VOIP_PROTOCOL);
    EXPECT_STREQ("X_DW", get_ISP_NAME());
    const std::string log = startuptest::log_text();
    size_t first = log.find("Illegal param  = \n");
    EXPECT_NE(std::string::npos, first);
    // Searching again from one past the first hit proves that the five real pairs are not
    // reported.
    EXPECT_EQ(std::string::npos, log.find("Illegal param", first + 1));
    EXPECT_TRUE(startuptest::logged(
        "ISP_NAME: X_DW, ISP_MINOR_NAME: X_DW_YUNNAN, ISP_USER: X_DW_YUNNAN, APP_CASE: 1, "
        "DEVICETYPE: HGU, ISP_VOIP_PROTOCOL: \n"));
}

// Shows how far parsing gets before it fails. A refused line among the first six returns -1 with
// both codes still 0. An unknown ISP_NAME sets 99 and stops, so the sub-edition stays 0 although
// X_DW is valid there. An unknown ISP_MINOR_NAME comes later, so the edition is already 1 when the
// sub-edition becomes 999.
TEST_F(BootVersion, FileShapes) {
    struct Case {
        const char *what;
        const char *content;
        int rc;
        int edition, sub;
    } cases[] = {
        {"trailing empty line", "ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW\n\n", -1, 0, 0},
        {"colon", "ISP_NAME:X_DW\n", -1, 0, 0},
        {"seventh line not parsed",
         "ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW\nA=1\nB=2\nC=3\nD=4\nbroken line\n", 0, 1, 1},
        {"later key wins", "ISP_NAME=X_DW\nISP_NAME=X_PY\nISP_MINOR_NAME=X_PY_LIAONING\n", 0, 3, 303},
        {"lower case", "ISP_NAME=x_dw\nISP_MINOR_NAME=X_DW\n", -1, 99, 0},
        {"names independent", "ISP_NAME=BRAZIL\nISP_MINOR_NAME=BZ_PUKA\n", 0, 902, 19},
        {"unknown sub-edition", "ISP_NAME=X_DW\nISP_MINOR_NAME=X_QV\n", -1, 1, 999},
        {"refused value", "ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW\nISP_USER=..\n", -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases expecting 0 depend on this reset, since a successful case before them leaves its
        // codes behind.
        U_ISP_NAME = U_ISP_MINOR_NAME = 0;
        boot(c.content);
        EXPECT_EQ(c.rc, parse_boot_version_control());
        EXPECT_EQ(c.edition, U_ISP_NAME);
        EXPECT_EQ(c.sub, U_ISP_MINOR_NAME);
    }
    testsupport::remove_file(path(kBoot));
    EXPECT_EQ(-1, parse_boot_version_control());
}

// The device name comes from the hardware word 82 set in SetUp, the user from ISP_USER. Both
// scripts receive the two as arguments, and the patch script must be started before the fetch
// script.
TEST_F(BootVersion, BootstrapRunsTheScriptsInOrder) {
    boot("ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW_JIANGSU\nISP_USER=X_DW_JIANGSU\nAPP_CASE=1\n");
    edition_dir("KX7708_04F2G", "X_DW_JIANGSU");
    ASSERT_EQ(0, agent_version_branch_control());
    EXPECT_STREQ("KX7708_04F2G", getVersionDevName());
    const std::string log = testsupport::calls_log();
    size_t patch = log.find("bin cpe_patch_update_control.sh KX7708_04F2G X_DW_JIANGSU\n");
    size_t fetch = log.find("bin runtime_default_qvcfg_fetch.sh KX7708_04F2G X_DW_JIANGSU\n");
    ASSERT_NE(std::string::npos, patch);
    ASSERT_NE(std::string::npos, fetch);
    // The log is in call order, so the lower offset is the earlier start.
    EXPECT_LT(patch, fetch);
    // SetUp removed this file, so its presence shows that this run wrote it.
    EXPECT_TRUE(testsupport::exists(path("/qvconf/default_qvcfg_fetch.log")));
}

// Each block fails one step later or for another reason, and the call log is kept from the first
// block to the second. The check that no patch script ran must therefore come before the block
// that runs it.
TEST_F(BootVersion, BootstrapFailures) {
    const char *dw = "ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW_JIANGSU\nISP_USER=X_DW_JIANGSU\n";

    // No version directory for the board: nothing runs.
    boot(dw);
    // The boot file is valid, so the failure can only come from the board word, for which there is
    // no device name.
    g_hardware_config = 66;
    EXPECT_NE(0, agent_version_branch_control());
    EXPECT_FALSE(called("cpe_patch_update_control.sh"));
    EXPECT_TRUE(startuptest::logged(" can't  get device_name by  hardware config word \n"));

    // The edition's directory is missing: the patch script has run.
    g_hardware_config = 82;
    EXPECT_NE(0, agent_version_branch_control());
    EXPECT_TRUE(called("bin cpe_patch_update_control.sh KX7708_04F2G X_DW_JIANGSU"));
    EXPECT_FALSE(called("runtime_default_qvcfg_fetch.sh"));
    EXPECT_TRUE(startuptest::logged(
        " FATAL :can't access  deviceVersionDir=/qvrom/qvconf/tr069/qvconf/KX7708_04F2G/"
        "X_DW_JIANGSU  \n"));

    // A configuration set too long for the gateway's command lines is refused,
    // not cut.
    testsupport::clear_calls_log();
    // 150 characters are below the parser's limit of 199, so the name arrives whole. Its directory
    // is created too, which leaves the length as the reason for the refusal.
    const std::string user(150, 'U');
    boot("ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW\nISP_USER=" + user + "\n");
    edition_dir("KX7708_04F2G", user);
    EXPECT_NE(0, agent_version_branch_control());
    EXPECT_FALSE(called("cpe_patch_update_control.sh"));

    // Unknown edition.
    boot("ISP_NAME=NOBODY\nISP_MINOR_NAME=X_DW\n");
    EXPECT_NE(0, agent_version_branch_control());
    EXPECT_TRUE(startuptest::logged("parse boot_version_control failed!\n"));
}

// The calls for this edition run in the order ACS, NTP, LAN. The first failure ends the bootstrap
// and its code is returned unchanged, so with NTP at -5 neither the LAN call nor the fetch script
// follows.
TEST_F(BootVersion, Edition895CustomisationCalls) {
    boot("ISP_NAME=INDONESIA_VASHTI\nISP_MINOR_NAME=INDONESIA_VASHTI\nISP_USER=VASHTI\n");
    edition_dir("KX7708_04F2G", "VASHTI");
    startuptest::platform_result("get_custom_ntp_param", "-5\n");
    EXPECT_EQ(-5, agent_version_branch_control());
    EXPECT_TRUE(called("plat get_custom_acs_param -> 0"));
    EXPECT_TRUE(called("plat get_custom_ntp_param -> -5"));
    EXPECT_FALSE(called("get_custom_lan_param"));
    EXPECT_FALSE(called("runtime_default_qvcfg_fetch.sh"));
    EXPECT_TRUE(startuptest::logged(" can't  get_custom_ntp_param rst is -5\n"));

    startuptest::platform_result("get_custom_ntp_param", "0\n");
    EXPECT_EQ(0, agent_version_branch_control());
    // The first run was shown not to reach the LAN call, so this entry belongs to the second run.
    EXPECT_TRUE(called("plat get_custom_lan_param -> 0"));
}

// The flag is raised only for a change from SFU in the previous boot file to HGU in the edition's
// file. No previous file counts as no change, while one with a broken line returns -1 and leaves
// the flag at 0.
TEST_F(BootVersion, SfuToHgu) {
    struct Case {
        const char *previous;  // null: no previous boot file
        const char *edition;
        int rc, flag;
    } cases[] = {
        {nullptr, "DEVICETYPE=HGU\n", 0, 0},
        {"DEVICETYPE=SFU\n", "ISP_NAME=X\nDEVICETYPE=HGU\n", 0, 1},
        {"DEVICETYPE=HGU\n", "DEVICETYPE=HGU\n", 0, 0},
        {"DEVICETYPE=SFU\n", "DEVICETYPE=SFU\n", 0, 0},
        {"DEVICETYPE=SFU\nbroken\n", "DEVICETYPE=HGU\n", -1, 0},
    };
    // These two globals form the path of the edition's boot file. The test fills them by hand
    // because it calls the check without the bootstrap.
    strcpy(VERSION_DEVICE_NAME, "KX7708_04F2G");
    strcpy(ISP_USER, "X_QV");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edition);
        sfu_to_hgu = 0;
        testsupport::remove_file(path("/qvconf/cpepatch/boot_version_control_tmp"));
        if (c.previous != nullptr) put("/qvconf/cpepatch/boot_version_control_tmp", c.previous);
        put(std::string(kEditions) + "/KX7708_04F2G/X_QV/boot_version_control", c.edition);
        EXPECT_EQ(c.rc, sfu_hgu_init_configure());
        EXPECT_EQ(c.flag, sfu_to_hgu);
    }
}

// Only the exact spellings "SIP" and "H.248" count; lower case, a missing dot or an empty value
// count as absent.
TEST_F(BootVersion, VoiceProtocolInBootFile) {
    const struct {
        const char *value;
        int in_file;
    } rows[] = {{"SIP", 1}, {"H.248", 1}, {"sip", 0}, {"", 0}, {"H248", 0}};
    for (const auto &r : rows) {
        strcpy(ISP_VOIP_PROTOCOL, r.value);
        EXPECT_EQ(r.in_file, isVoipProtocolInBootFile()) << r.value;
    }
}

}  // namespace
