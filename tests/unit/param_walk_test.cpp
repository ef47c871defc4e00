/*
 * Drives the parameter-tree walk with callbacks that record what they are shown, then checks the
 * predicates that decide from a path whether host, wifi or gpon data is wanted. A walk gets an ops
 * table and a context pointer to a seen record; the callbacks append the path, and their return
 * value decides whether the walk goes on. The walk tests need a tree loaded first. Tests that
 * change the global U_ISP_NAME set it back to 0 at their end, because it outlives a single test.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "rpc/get_param_name.h"
#include "rpc/get_param_val.h"
#include "rpc/param_refresh.h"
#include "rpc/param_walk.h"
#include "rpc_test_support.h"

namespace {

using rpctest::doc;

// Context of one walk. The callbacks get it as a void pointer and cast it back, so the walk must
// be given the address of a seen and nothing else.
struct seen {
    std::vector<std::string> paths;
    std::string stop_at;
};

int note_object(void *ctx, TRFObject *, const char *path) {
    static_cast<seen *>(ctx)->paths.push_back(path);
    return 0;
}
// The path is stored before the comparison, so the parameter that stops the walk is still the last
// one recorded. 77 is just a value the test can recognise when the walk hands it back.
int note_param(void *ctx, TRFParam *, const char *path) {
    seen *s = static_cast<seen *>(ctx);
    s->paths.push_back(path);
    return s->stop_at == path ? 77 : 0;
}

TEST(ParamWalk, HiddenSkippedOnlyWhenAskedAndInTheEdition) {
    ASSERT_NO_FATAL_FAILURE(rpctest::load_abc());
    // Only B. gets the flag here; what happens to the objects below it is part of what is tested.
    devlib::obj("InternetGatewayDevice.B.")->hide = 1;
    // With a null object callback the walk reports parameters alone, so the counts below are
    // counts of parameters.
    const param_walk_ops hide = {1, nullptr, note_param};
    const param_walk_ops all = {0, nullptr, note_param};
    auto walk = [&](const param_walk_ops &ops) {
        seen s;
        EXPECT_EQ(0, param_walk_subtree(param_root_obj.next_layer, "InternetGatewayDevice.", &ops, &s));
        return s.paths.size();
    };
    // The flag has no effect while the edition is 0: all ten parameters are visited. With 925 the
    // same ops give eight, so hiding B. takes two away, and ops with a leading 0 bring them back.
    U_ISP_NAME = 0;
    EXPECT_EQ(10u, walk(hide));
    U_ISP_NAME = 925;
    EXPECT_EQ(8u, walk(hide));
    EXPECT_EQ(10u, walk(all));
    // B.Sub. was not flagged by this test but counts as hidden through B., while C.Sub. does not.
    EXPECT_EQ(1, param_obj_hidden(devlib::obj("InternetGatewayDevice.B.Sub.")));
    EXPECT_EQ(0, param_obj_hidden(devlib::obj("InternetGatewayDevice.C.Sub.")));
    U_ISP_NAME = 0;
    EXPECT_EQ(0, param_obj_hidden(devlib::obj("InternetGatewayDevice.B.Sub.")));
}

TEST(ParamWalk, FirstNonZeroResultEndsTheWalk) {
    ASSERT_NO_FATAL_FAILURE(rpctest::load_abc());
    const param_walk_ops ops = {0, note_object, note_param};
    seen s;
    s.stop_at = "InternetGatewayDevice.T.2.Deep.Y";
    EXPECT_EQ(77, param_walk_subtree(param_root_obj.next_layer, "InternetGatewayDevice.", &ops, &s));
    // The last path shows that nothing was visited after the stop, and the first that an object is
    // reported before what lies beneath it.
    EXPECT_EQ("InternetGatewayDevice.T.2.Deep.Y", s.paths.back());
    EXPECT_EQ("InternetGatewayDevice.A.", s.paths.front());
}

// Built paths past 256 characters are refused rather than cut.
TEST(ParamWalk, OverlongBuiltPathsAreRefused) {
    // The root prefix has 22 characters and each level adds 65 with its dot. Three levels make
    // 217, so P ends at 218 and fits; the fourth level would reach 282 and is refused.
    const std::string n(64, 'n');
    ASSERT_EQ(0, devlib::load_tree(
                     "<?xml version=\"1.0\"?><TR069><devlib><lib name=\"/qvrom/lib/libsarnic.so\"/></devlib>"
                     "<obj name=\"InternetGatewayDevice\" rw=\"0\"><obj name=\"" + n + "\" rw=\"0\"><obj name=\"" + n +
                     "\" rw=\"0\"><obj name=\"" + n + "\" rw=\"0\"><param name=\"P\" type=\"s\" rw=\"0\" "
                     "dev_func=\"dev_DeviceSummary\"/><obj name=\"" + n + "\" rw=\"0\"><param name=\"Q\" type=\"s\" "
                     "rw=\"0\" dev_func=\"dev_DeviceSummary\"/></obj></obj></obj></obj></obj></TR069>"));
    const param_walk_ops ops = {0, note_object, note_param};
    seen s;
    EXPECT_EQ(PARAM_WALK_PATH_TOO_LONG,
              param_walk_subtree(param_root_obj.next_layer, "InternetGatewayDevice.", &ops, &s));
    // A callback must not have been shown an overlong path before the walk gave up.
    for (const std::string &p : s.paths) EXPECT_LT(p.size(), static_cast<size_t>(RPC_PATH_SIZE));

    // Both requests meet the same overlong path. Their handlers still return 0, and the refusal
    // reaches the caller as fault 9005 in the response document.
    for (const char *method :
         {"<cwmp:GetParameterValues><ParameterNames><string>InternetGatewayDevice.</string></ParameterNames>"
          "</cwmp:GetParameterValues>",
          "<cwmp:GetParameterNames><ParameterPath>InternetGatewayDevice.</ParameterPath><NextLevel>0</NextLevel>"
          "</cwmp:GetParameterNames>"}) {
        mxml_node_t *m = rpctest::load_request(method);
        ASSERT_NE(nullptr, m);
        rpctest::new_response();
        const int rc = strstr(method, "Values") != nullptr ? process_get_param_val(m) : process_getparamname(m);
        EXPECT_EQ(0, rc);
        EXPECT_EQ("9005", doc(rpctest::response()).fault_code()) << method;
    }
    rpctest::clear_documents();
}

// Hosts are wanted for a path that covers the host table or lies in it, but not for the entry
// count next to it. Wifi is wanted for WLANConfiguration instances 1 to 8 of LANDevice 1, not for
// 9 or 10, nor for a single leaf such as SSID. LANDevice.1. asks for hosts only, although
// LANDevice. asks for both.
TEST(ParamRefresh, PathsThatAskForEachRefresh) {
    const struct {
        const char *path;
        int hosts, wifi;
    } cases[] = {
        {"InternetGatewayDevice.", 1, 1},
        {"InternetGatewayDevice.LANDevice.", 1, 1},
        {"InternetGatewayDevice.LANDevice.1.", 1, 0},
        {"InternetGatewayDevice.LANDevice.1.Hosts.", 1, 0},
        {"InternetGatewayDevice.LANDevice.1.Hosts.Host.", 1, 0},
        {"InternetGatewayDevice.LANDevice.1.Hosts.Host.3.IPAddress", 1, 0},
        {"InternetGatewayDevice.LANDevice.1.Hosts.HostNumberOfEntries", 0, 0},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.", 0, 1},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.", 0, 1},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.8.", 0, 1},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.9.", 0, 0},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.10.", 0, 0},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID", 0, 0},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.3.AssociatedDevice.", 0, 1},
        {"InternetGatewayDevice.LANDevice.2.WLANConfiguration.3.AssociatedDevice.", 0, 0},
        {"InternetGatewayDevice.WANDevice.", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.hosts, refresh_wants_hosts(c.path)) << c.path;
        EXPECT_EQ(c.wifi, refresh_wants_wifi(c.path)) << c.path;
    }
    // The edition matters as much as the path: 0 refuses even the root, 6 accepts UpTime, and 905
    // accepts the Stats counters but not Enable.
    const struct {
        int edition;
        const char *path;
        int gpon;
    } gpon[] = {
        {6, "InternetGatewayDevice.DeviceInfo.UpTime", 1},
        {905, "InternetGatewayDevice.", 1},
        {905, "InternetGatewayDevice.WANDevice.1.X_QV_GponInterfaceConfig.", 1},
        {905, "InternetGatewayDevice.WANDevice.1.X_QV_GponInterfaceConfig.Stats.BytesSent", 1},
        {905, "InternetGatewayDevice.WANDevice.1.X_QV_GponInterfaceConfig.Enable", 0},
        {905, "InternetGatewayDevice.WANDevice.2.", 0},
        {0, "InternetGatewayDevice.", 0},
    };
    for (const auto &c : gpon) {
        U_ISP_NAME = c.edition;
        EXPECT_EQ(c.gpon, refresh_wants_gpon(c.path)) << c.edition << " " << c.path;
    }
    U_ISP_NAME = 0;
}

}  // namespace
