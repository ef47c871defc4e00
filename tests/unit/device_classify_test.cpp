// Device classification from the board's hardware word, the application
// case, and the voice protocol queries, against the simulated board.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "startup_test_support.h"

namespace {

using startuptest::called;

// Feeds one hardware word to the simulated platform and runs the start-up classification on it.
// The results land in globals such as g_hardware_config and lan_port_num, so every call overwrites
// what the previous word left there.
void classify(int word) {
    startuptest::platform_conf("hwcfg=" + std::to_string(word) + "\n");
    init_device_capability();
}

// The buffer starts full of '#', so a name written without its terminator would bring '#'
// characters into the result and fail the comparison. strnlen keeps the read inside the 16 bytes
// even then.
std::string product_class() {
    char out[16];
    memset(out, '#', sizeof out);
    EXPECT_EQ(0, get_ProductClass_new(out));
    return std::string(out, strnlen(out, sizeof out));
}

class DeviceClassify : public ::testing::Test {
protected:
    void SetUp() override {
        startuptest::remove_tree("/sim");
        // Sends the log to a file, which the logged() checks search afterwards.
        startuptest::log_to_file();
        // Both are globals that FinalApplicationCase and the application case tests change, so
        // each test starts from the same values.
        omci_mode = -1;
        config_application_case = 0;
    }
};

// Expected answers for one hardware word. A pon of 2 is the value for which deviceIsEponType() has
// to answer 1. The directory name is separate from the product class and cannot be derived from
// it: word 108 reports KX7708-04-B but uses KX7708_04B5G.
struct Board {
    int word;
    int voip, wifi, lan, pots, pon;
    const char *product_class;
    const char *version_dir;  // null: none
};

TEST_F(DeviceClassify, BoardsByHardwareWord) {
    const Board boards[] = {
        {18, 1, 1, 4, 2, 1, "ZV8271A ", "ZV8271A"},
        {97, 0, 1, 4, 0, 2, "KX7104-04-D5G", "KX7104_04D5G"},
        {120, 1, 1, 4, 2, 2, "KX7342", "KX7342"},
        {134, 1, 1, 5, 2, 1, "KX7852T", "KX7852T"},
        {118, 1, 0, 4, 1, 1, "KX7708-04BC03", "KX7708_04BC03"},
        {63, 1, 0, 4, 2, 1, "ZV8262A", "ZV8262A"},
        {108, 1, 0, 4, 2, 1, "KX7708-04-B", "KX7708_04B5G"},
        {109, 1, 0, 4, 2, 1, "KX7708-04-B", "KX7708_04B5G"},
        {112, 1, 1, 4, 2, 1, "KX7708_04F4G_AC", "KX7708_04F4G_AC"},
        {66, 0, 0, 4, 0, 1, "KX7708_04A", nullptr},
        {227, 1, 0, 2, 1, 2, "KX7104-02-B", "KX7104_02B6G"},
        {0, 0, 0, 0, 0, 0, "KX7708_04F2", nullptr},
        {9, 0, 0, 0, 0, 0, "KX7708_04F2", nullptr},
        {228, 0, 0, 0, 0, 0, "KX7708_04F2", nullptr},
    };
    for (const Board &b : boards) {
        SCOPED_TRACE(b.word);
        classify(b.word);
        EXPECT_EQ(b.word, g_hardware_config);
        EXPECT_EQ(b.voip, isDeviceWithVoIP());
        EXPECT_EQ(b.wifi, isDeviceWithWifi());
        EXPECT_EQ(b.lan, lan_port_num);
        EXPECT_EQ(b.pots, getOnuPotsPortNum());
        EXPECT_EQ(b.pon, getDevicePonType());
        EXPECT_EQ(b.pon == 2 ? 1 : 0, deviceIsEponType());
        EXPECT_EQ(b.product_class, product_class());
        // An unknown word and a known model without a directory both end up as "(none)", so this
        // check does not tell the two apart.
        const device_model *m = find_device_model(b.word);
        const char *dir = m != nullptr ? m->version_dir : nullptr;
        EXPECT_STREQ(b.version_dir == nullptr ? "(none)" : b.version_dir,
                     dir == nullptr ? "(none)" : dir);
    }
    EXPECT_TRUE(startuptest::logged(" Device unknown \n"));
    EXPECT_TRUE(startuptest::logged(
        " Device Capability : voip=0,wifi=0, lan port=0 pots_port=0 ,ponType=0\n"));
    // The last word in the table is 228, which is 0xe4 in the log.
    EXPECT_TRUE(startuptest::logged("The device hardware configration value ((0xe4))\n"));
}

// Pins the size of the model table, so adding or removing a model for a word from -1 to 1023 means
// changing these counts. The longest name of 15 characters and its terminator just fill a 16-byte
// buffer.
TEST_F(DeviceClassify, TableShape) {
    int rows = 0, dirs = 0;
    size_t longest = 0;
    for (int word = -1; word < 1024; word++) {
        const device_model *m = find_device_model(word);
        if (m == nullptr) continue;
        rows++;
        dirs += m->version_dir != nullptr;
        longest = std::max(longest, strlen(m->product_class));
    }
    EXPECT_EQ(81, rows);
    EXPECT_EQ(57, dirs);
    EXPECT_EQ(15u, longest);  // get_ProductClass_new's callers provide 16 bytes
}

// A configured 4 stands whatever the OMCI mode is. Otherwise the mode decides: 0 gives 3, 2 gives
// 5, and 1 keeps a configured 2 but turns 1, 3 and 5 into 1. The other modes tried, -1 and 7, give
// 6.
TEST_F(DeviceClassify, FinalApplicationCase) {
    struct Case {
        int configured, omci, final_case;
    } cases[] = {
        {4, -1, 4}, {4, 1, 4}, {4, 2, 4}, {1, 0, 3}, {2, 0, 3},  {2, 1, 2},
        {1, 1, 1},  {3, 1, 1}, {5, 1, 1}, {1, 2, 5}, {2, 2, 5},  {1, -1, 6},
        {2, -1, 6}, {3, 7, 6},
    };
    for (const Case &c : cases) {
        config_application_case = c.configured;
        set_omci_mode(c.omci);
        EXPECT_EQ(c.final_case, get_application_case()) << c.configured << "/" << c.omci;
    }
}

TEST_F(DeviceClassify, ApplicationCaseFour) {
    strcpy(APP_CASE, "4");
    init_application_case();
    EXPECT_EQ(4, get_config_application_case());
    EXPECT_TRUE(called("plat tr098_guangxi_version on=1 -> 0"));

    // Without this the call recorded for case 4 would still be found, and the check for its
    // absence below would fail.
    testsupport::clear_calls_log();
    strcpy(APP_CASE, "2");
    init_application_case();
    EXPECT_EQ(2, get_config_application_case());
    EXPECT_FALSE(called("tr098_guangxi_version"));
}

// Runs in a child process because a refused case ends the process. Exit status 3 marks a failed
// redirect and 0 a case that was accepted, so neither can pass for the expected 255.
void start_with_app_case(void *arg) {
    if (freopen(testsupport::path("/var/stdout").c_str(), "w", stdout) == nullptr) _exit(3);
    strcpy(APP_CASE, static_cast<const char *>(arg));
    init_application_case();
    _exit(0);
}

// Text that is not a number is refused as 0, just like "0" itself. The child reopens its output
// file for writing, which empties it, so each message is compared alone.
TEST_F(DeviceClassify, ApplicationCaseOutOfRangeStops) {
    struct Case {
        const char *text;
        int shown;
    } cases[] = {{"0", 0}, {"6", 6}, {"abc", 0}, {"", 0}, {"-1", -1}};
    for (const Case &c : cases) {
        EXPECT_EQ(255, testsupport::run_in_child(start_with_app_case, const_cast<char *>(c.text)))
            << c.text;
        EXPECT_EQ("in china can't support this application case = " + std::to_string(c.shown) +
                      " and exit!\n",
                  testsupport::read_file(testsupport::path("/var/stdout")));
    }
}

// The simulated answer is a return code followed by the protocol name. The name has to match in
// case, so "sip" counts as no protocol. A failed query gives type -1, while both yes-or-no queries
// still answer 0.
TEST_F(DeviceClassify, VoiceProtocolQueries) {
    struct Case {
        const char *result;  // the voice library's answer
        int type, sip, h248;
    } cases[] = {
        {"0 SIP", 1, 1, 0}, {"0 H.248", 2, 0, 1}, {"0 NONE", 0, 0, 0},
        {"0 sip", 0, 0, 0}, {"-1", -1, 0, 0},
    };
    for (const Case &c : cases) {
        startuptest::platform_result("Tr104ProfileSignalingProtocol", std::string(c.result) + "\n");
        EXPECT_EQ(c.type, getVoipProtocolType()) << c.result;
        EXPECT_EQ(c.sip, isVoipUse_SIP()) << c.result;
        EXPECT_EQ(c.h248, isVoipUse_H248()) << c.result;
    }
}

TEST_F(DeviceClassify, FixedFlags) {
    for (int i = 0; i < 3; i++) EXPECT_EQ(1, isDeviceNeedVoip());
    EXPECT_EQ(1, isDeviceNeedWifi());
    EXPECT_EQ(1, isDeviceNeedTr069());
}

// The board's reboot goes through the platform, which on this machine only
// records it.
TEST_F(DeviceClassify, RebootGoesThroughThePlatform) {
    tr069_reboot();
    const std::string log = testsupport::calls_log();
    size_t led = log.find("plat qv_set_wifi_led_down");
    size_t reboot = log.find("plat gw_reboot how=" + std::to_string(0x01234567));
    // Both positions must be real before they are compared: npos is the largest size_t, so a
    // missing reboot call would otherwise satisfy the order check.
    ASSERT_NE(std::string::npos, led);
    ASSERT_NE(std::string::npos, reboot);
    EXPECT_LT(led, reboot);
}

}  // namespace
