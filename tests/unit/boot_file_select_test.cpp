// Boot file selection: which file is chosen, when both copies are installed
// (with the remount around the read-only one), and the board texts that are
// refused as path components. mount is the stand-in of sim/bin, which only
// writes to the call log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "runtime/boot_file_select.h"
#include "runtime/edition_startup.h"
#include "startup_test_support.h"

namespace {

using startuptest::called;
using testsupport::put;
using testsupport::exists;
using testsupport::path;
using testsupport::read_file;

const std::string kBootFiles = "/qvrom/qvconf/tr069/qvconf";
const std::string kRomCopy = "/qvrom/qvconf/boot_version_control";
const std::string kPatchCopy = "/qvconf/cpepatch/boot_version_control";
const std::string kContent = "ISP_NAME=X_DW\nISP_MINOR_NAME=X_DW_JIANGSU\nISP_USER=X_DW_JIANGSU\n";

class BootFileSelect : public ::testing::Test {
protected:
    void SetUp() override {
        startuptest::remove_tree("/sim");
        startuptest::standin_tool("mount");
        startuptest::remove_tree(kBootFiles);
        testsupport::remove_file(path(kRomCopy));
        startuptest::remove_tree("/qvconf/cpepatch");
        put(kPatchCopy + ".keep", "");
        startuptest::log_to_file();
    }
    static void board(const std::string &device_type, const std::string &custom) {
        startuptest::platform_conf("device_type=" + device_type + "\ncustom=" + custom + "\n");
    }
    static void offer(const std::string &device_type, const std::string &custom,
                      const std::string &content) {
        put(kBootFiles + "/" + device_type + "/" + custom + "/boot_version_control", content);
    }
    static std::string mount_line(const char *mode) {
        return std::string("bin mount -o ") + mode + " " + path("/qvrom") + "\n";
    }
};

TEST_F(BootFileSelect, InstallsADifferentFileOnceAndLeavesItNextTime) {
    board("KX7708_04F2G", "X_DW_JIANGSU");
    offer("KX7708_04F2G", "X_DW_JIANGSU", kContent);
    init_configure();
    EXPECT_EQ(kContent, read_file(path(kRomCopy)));
    EXPECT_EQ(kContent, read_file(path(kPatchCopy)));
    const std::string log = testsupport::calls_log();
    size_t rw = log.find(mount_line("rw,remount"));
    size_t ro = log.find(mount_line("ro,remount"));
    ASSERT_NE(std::string::npos, rw);
    ASSERT_NE(std::string::npos, ro);
    EXPECT_LT(rw, ro);
    EXPECT_TRUE(startuptest::logged(" boot_version_control is difference !\n"));

    testsupport::clear_calls_log();
    startuptest::log_to_file();
    init_configure();
    EXPECT_FALSE(called("bin mount"));
    EXPECT_TRUE(startuptest::logged(" boot_version_control is OK !\n"));
    EXPECT_EQ(kContent, read_file(path(kPatchCopy)));
}

TEST_F(BootFileSelect, MissingWritableCopyIsRestoredWithoutRemount) {
    board("KX7708_04F2G", "X_DW_JIANGSU");
    offer("KX7708_04F2G", "X_DW_JIANGSU", kContent);
    put(kRomCopy, kContent);
    init_configure();
    EXPECT_EQ(kContent, read_file(path(kPatchCopy)));
    EXPECT_FALSE(called("bin mount"));
}

TEST_F(BootFileSelect, FallsBackToInternational) {
    board("KX7708_04F2G", "TH_VANE");
    offer("KX7708_04F2G", "INTERNATIONAL", "ISP_NAME=INTERNATIONAL\n");
    init_configure();
    EXPECT_EQ("ISP_NAME=INTERNATIONAL\n", read_file(path(kPatchCopy)));
    EXPECT_TRUE(startuptest::logged(
        "file  " + kBootFiles + "/KX7708_04F2G/TH_VANE/boot_version_control Non-existent!\n"));
    EXPECT_TRUE(startuptest::logged(
        "file  " + kBootFiles + "/KX7708_04F2G/INTERNATIONAL/boot_version_control exit!\n"));
    // The leaf names follow the customisation, whatever file was chosen.
    EXPECT_STREQ("X_VANE_VlanID", vlanid_name);
    EXPECT_STREQ("X_VANE_VlanPriority", pri_name);
}

TEST_F(BootFileSelect, ComparisonRules) {
    struct Case {
        const char *what;
        const char *installed;
        bool copied;
    } cases[] = {
        {"blank lines only", "ISP_NAME=X_DW\n\n\nISP_MINOR_NAME=X_DW_JIANGSU\nISP_USER=X_DW_JIANGSU\n",
         false},
        {"line ends", "ISP_NAME=X_DW\r\nISP_MINOR_NAME=X_DW_JIANGSU\r\nISP_USER=X_DW_JIANGSU\r\n",
         true},
        {"content", "ISP_NAME=X_PY\nISP_MINOR_NAME=X_DW_JIANGSU\nISP_USER=X_DW_JIANGSU\n", true},
    };
    board("KX7708_04F2G", "X_DW_JIANGSU");
    offer("KX7708_04F2G", "X_DW_JIANGSU", kContent);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::clear_calls_log();
        put(kRomCopy, c.installed);
        put(kPatchCopy, c.installed);
        init_configure();
        EXPECT_EQ(c.copied, called("bin mount"));
        EXPECT_EQ(c.copied ? kContent : std::string(c.installed), read_file(path(kRomCopy)));
    }
}

// Content past 199 characters is not compared.
TEST_F(BootFileSelect, OnlyTheFirst199CharactersCount) {
    const std::string head(150, 'A');
    board("KX7708_04F2G", "X_QV");
    offer("KX7708_04F2G", "X_QV", head + "\n" + std::string(60, 'B') + "\n");
    put(kRomCopy, head + "\n" + std::string(48, 'B') + "CCCC\n");
    put(kPatchCopy, "x");
    init_configure();
    EXPECT_FALSE(called("bin mount"));
}

TEST_F(BootFileSelect, NothingToChooseFrom) {
    board("KX7708_04F2G", "X_QV");
    offer("KX7708_02A6G", "INTERNATIONAL", kContent);
    init_configure();
    EXPECT_FALSE(exists(path(kPatchCopy)));
    EXPECT_FALSE(exists(path(kRomCopy)));
    EXPECT_TRUE(startuptest::logged(
        "file  " + kBootFiles + "/KX7708_04F2G/INTERNATIONAL/boot_version_control Non-existent!\n"));
}

TEST_F(BootFileSelect, FailedPlatformCallsLeaveEmptyNames) {
    startuptest::platform_result("get_custom", "-1\n");
    board("KX7708_04F2G", "TH_VANE");
    offer("KX7708_04F2G", "INTERNATIONAL", kContent);
    init_configure();
    EXPECT_TRUE(startuptest::logged("get_custom is fail\n"));
    EXPECT_STREQ("X_QV_VLANID", vlanid_name);
    EXPECT_EQ(kContent, read_file(path(kPatchCopy)));
}

// The board's texts become path components and never name another place.
TEST_F(BootFileSelect, RefusedBoardTexts) {
    struct Case {
        const char *device_type;
        const char *custom;
    } cases[] = {
        {"..", "INTERNATIONAL"},
        {"KX7708_04F2G", "../../../../qvconf"},
        {"KX7708_04F2G/../KX7708_02A6G", "X_QV"},
        {"-rf", "X_QV"},
        {"KX7708_04F2G", "-o"},
        {"LONG", "X_QV"},  // paths would not fit
    };
    const std::string long_type(125, 'D');
    for (const Case &c : cases) {
        const std::string type =
            std::string(c.device_type) == "LONG" ? long_type : std::string(c.device_type);
        SCOPED_TRACE(type + " / " + c.custom);
        board(type, c.custom);
        offer("KX7708_02A6G", "INTERNATIONAL", kContent);
        offer("KX7708_02A6G", "X_QV", kContent);
        offer(long_type, "X_QV", kContent);
        init_configure();
        EXPECT_FALSE(exists(path(kPatchCopy)));
        EXPECT_FALSE(called("bin mount"));
    }
}

}  // namespace
