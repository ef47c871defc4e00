// The set-top-box check against the simulated device library, and the WAN
// checks the watchers call (IPTV flag, management-address change report).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/global_res.h"
#include "cwmp/watchers.h"
#include "device/boot_version_control.h"
#include "event_test_support.h"
#include "platform/wan_manager.h"
#include "runtime/startup_services.h"
#include "test_support.h"

namespace {

const char kStbBind[] = "X DW-NET STBBIND||0";

class WatchersTest : public ::testing::Test {
protected:
    void SetUp() override {
        devlib::install_library();
        // The check remembers the last MAC for the life of the process: one
        // no test uses makes every test's first MAC a new one.
        set_stb_mac("02:00:00:00:00:00");
        handle_STB_info();
        devlib::write_state("values/dev_Services_DW_IPTV_STBMAC", "");
        evtest::reset_engine();
        strcpy(old_tr069_ip, "0.0.0.0");  // no address seen yet, as after a start
    }
    void TearDown() override { strcpy(old_tr069_ip, "0.0.0.0"); }

    static void set_stb_mac(const std::string &mac) {
        devlib::write_state("values/dev_Services_DW_IPTV_STBMAC", mac);
    }
};

TEST_F(WatchersTest, OnlyANewNonEmptyMacRaisesTheStbBindEvent) {
    const struct {
        const char *mac;
        int events;  // "X DW-NET STBBIND" raised so far
        int posts;
    } steps[] = {
        {"", 0, 0},                   // no set-top box yet
        {"00:11:22:33:44:55", 1, 1},  // first MAC since start
        {"00:11:22:33:44:55", 1, 1},  // same again
        {"66:77:88:99:aa:bb", 2, 2},  // another box
    };
    int raised = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.mac);
        set_stb_mac(s.mac);
        EXPECT_EQ(0, handle_STB_info());
        std::vector<std::string> events = evtest::events();
        if (!events.empty()) {
            EXPECT_EQ(std::vector<std::string>{kStbBind}, events);
            ++raised;
            del_event("X DW-NET STBBIND");  // as a sent Inform leaves the list
        }
        EXPECT_EQ(s.events, raised);
        EXPECT_EQ(s.posts, testsupport::sem_count(&SEM_INFORM));
    }
}

TEST_F(WatchersTest, ADeviceFailureRaisesNothingAndKeepsTheRememberedMac) {
    set_stb_mac("00:11:22:33:44:55");
    devlib::write_state("result/dev_Services_DW_IPTV_STBMAC.get", "-7\n0\n");
    EXPECT_EQ(-7, handle_STB_info());
    EXPECT_TRUE(evtest::events().empty());
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
    // The next successful read is the first one: it raises the event.
    EXPECT_EQ(0, handle_STB_info());
    EXPECT_EQ(std::vector<std::string>{kStbBind}, evtest::events());
}

// Writes the simulated WAN manager's service list.
void set_services(const std::vector<std::pair<int, int>> &mode_and_type) {
    std::string raw;
    for (const auto &m : mode_and_type) {
        mas_wan_service_info s;
        memset(&s, 0, sizeof s);
        s.ucWanIndex = static_cast<uint8_t>(raw.size() / sizeof s + 1);
        snprintf(s.aucName, sizeof s.aucName, "%d_SERVICE_%d", s.ucWanIndex, m.first);
        s.ucConnectMode = static_cast<uint8_t>(m.first);
        s.ucConnectType = static_cast<uint8_t>(m.second);
        raw.append(reinterpret_cast<const char *>(&s), sizeof s);
    }
    testsupport::put("/sim/wan/services", raw);
}

TEST_F(WatchersTest, IptvFlagFollowsTheWanServices) {
    const int bridged = 0, routed = 1;
    const struct {
        const char *name;
        int isp;
        std::vector<std::pair<int, int>> services;
        int flag;
    } cases[] = {
        {"no service", 1, {}, 0},
        {"internet only", 1, {{1, routed}}, 0},
        {"routed IPTV", 1, {{1, routed}, {10, routed}}, 1},
        {"routed MULTICAST", 1, {{3, routed}}, 1},
        {"routed OTHER", 1, {{100, routed}}, 0},
        {"bridged OTHER", 1, {{100, bridged}}, 1},
        {"routed MULTICAST, edition 921", 921, {{3, routed}}, 0},
        {"bridged MULTICAST, edition 921", 921, {{3, bridged}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        U_ISP_NAME = c.isp;
        set_services(c.services);
        hasIPTVchannel = -1;
        EXPECT_EQ(0, check_iptv_wan_update());
        EXPECT_EQ(c.flag, hasIPTVchannel);
    }
    testsupport::put("/sim/result/MAS_GetAllWanServiceApi", "-1\n");
    hasIPTVchannel = 1;
    EXPECT_EQ(-1, check_iptv_wan_update());
    EXPECT_EQ(1, hasIPTVchannel);
}

// A new address restarts the STUN client thread: the test runs in a child.
TEST_F(WatchersTest, AddressCheckReportsTheFirstAndEveryChangedAddressOnce) {
    testsupport::in_child([&] {
        const struct {
            const char *ip;
            bool reported;
            const char *old_after;
        } steps[] = {
            {"127.0.0.2", true, "127.0.0.2"},   // first address after "0.0.0.0"
            {"127.0.0.2", false, "127.0.0.2"},  // unchanged
            {"0.0.0.0", false, "127.0.0.2"},    // no address
            {"1.2.3", false, "127.0.0.2"},      // six characters or fewer do not count
            {"10.20.30.40", true, "10.20.30.40"},
        };
        ASSERT_STREQ("0.0.0.0", old_tr069_ip);
        int posts = 0;
        for (const auto &s : steps) {
            SCOPED_TRACE(s.ip);
            testsupport::put("/sim/platform.conf", std::string("wan.ip=") + s.ip + "\n");
            tr069_ipaddr_t rec;
            memset(&rec, 0, sizeof rec);
            EXPECT_EQ(0, new_gmp_check_wan_ip_update(&rec));
            EXPECT_STREQ(s.ip, rec.tr069_ip);  // the record takes it either way
            EXPECT_STREQ(s.old_after, old_tr069_ip);
            if (s.reported) ++posts;
            EXPECT_EQ(posts, testsupport::sem_count(&SEM_INFORM));
            EXPECT_EQ(s.reported ? std::vector<std::string>{"4 VALUE CHANGE||0"}
                                 : std::vector<std::string>{},
                      evtest::events());
            del_event("4 VALUE CHANGE");
        }
    });
}

}  // namespace
