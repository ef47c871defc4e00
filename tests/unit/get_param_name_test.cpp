/*
 * Drives the GetParameterNames handler process_getparamname with request XML and checks the XML it
 * answers. The fixture's run() sends a request body through the handler, the answer is parsed into
 * a doc, and entries() and names() reduce it to values that compare in order. SetUp resets the
 * edition globals, the refresh counters and the device tree before each test, so a test can change
 * the edition, hide objects or load another tree. TearDown puts the default refresh hooks back.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rpc/get_param_name.h"
#include "rpc/param_refresh.h"
#include "rpc_test_support.h"

namespace {

using rpctest::doc;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Kept outside the fixture because the hooks are plain functions without arguments. SetUp zeroes
// them once per test, so a table test must zero them again for each row.
int hosts_calls, wifi_calls;
void count_hosts() { ++hosts_calls; }
void count_wifi() { ++wifi_calls; }
void no_call() {}

// Both elements are written even when their text is empty, so rows for a missing element spell out
// their XML by hand. The arguments go in unescaped and must not contain markup characters.
std::string request(const std::string &path, const std::string &next_level) {
    return "<cwmp:GetParameterNames><ParameterPath>" + path + "</ParameterPath><NextLevel>" + next_level +
           "</NextLevel></cwmp:GetParameterNames>";
}

// (Name, Writable) of every ParameterInfoStruct.
Entries entries(const doc &d) {
    Entries out;
    // The search starts after the node it is given, so passing s moves on to the next struct.
    // Inside the body s is also the limit, which keeps a struct without a Name from picking up the
    // next one's.
    for (mxml_node_t *s = d.find("ParameterInfoStruct"); s != nullptr;
         s = mxmlFindElement(s, d.top, "ParameterInfoStruct", nullptr, nullptr, MXML_DESCEND))
        out.push_back({doc::text(mxmlFindElement(s, s, "Name", nullptr, nullptr, MXML_DESCEND)),
                       doc::text(mxmlFindElement(s, s, "Writable", nullptr, nullptr, MXML_DESCEND))});
    return out;
}

std::vector<std::string> names(const Entries &e) {
    std::vector<std::string> out;
    for (const auto &x : e) out.push_back(x.first);
    return out;
}

class GetNames : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests change the edition and TearDown leaves it alone, so this reset keeps one test's
        // edition out of the next.
        U_ISP_NAME = 0;
        U_ISP_MINOR_NAME = 0;
        hosts_calls = wifi_calls = 0;
        param_refresh_hooks = {count_hosts, count_wifi, no_call};
        ASSERT_EQ(0, devlib::load_fixture());
        testsupport::clear_calls_log();
    }
    void TearDown() override {
        param_refresh_hooks = param_refresh_default_ops;
        rpctest::clear_documents();
    }
    std::string run(const std::string &method_xml) {
        return rpctest::run_single(process_getparamname, method_xml);
    }
    // Returns the answer's XML, not a list of names; callers parse it and pass the doc to
    // entries().
    std::string names_of(const std::string &path, const std::string &next_level) {
        return run(request(path, next_level));
    }
};

// With NextLevel true a partial path gives its direct children without itself: LANDevice. gives
// only LANDevice.1. With false the object comes first and its contents follow, so
// LANHostConfigManagement. gives 1 + 4 = 5 entries. A full path is listed alone. The rows also
// show that 1 and 0 are read like true and false.
TEST_F(GetNames, NextLevelOnFullAndPartialPaths) {
    const struct {
        const char *path, *next_level;
        Entries expected;
    } cases[] = {
        {"", "true", {{"InternetGatewayDevice.", "0"}}},
        {"", "1", {{"InternetGatewayDevice.", "0"}}},
        {"InternetGatewayDevice.LANDevice.", "true", {{"InternetGatewayDevice.LANDevice.1.", "1"}}},
        {"InternetGatewayDevice.LANDevice.1.",
         "true",
         {{"InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceNumberOfEntries", "0"},
          {"InternetGatewayDevice.LANDevice.1.LANWLANConfigurationNumberOfEntries", "0"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.", "0"},
          {"InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.", "1"},
          {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.", "1"},
          {"InternetGatewayDevice.LANDevice.1.Hosts.", "0"}}},
        {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.",
         "false",
         {{"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.", "0"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DHCPServerEnable", "1"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.MinAddress", "1"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.MaxAddress", "1"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DHCPLeaseTime", "1"}}},
        // Writable: read-only 0; write-only and read-write 1.
        {"InternetGatewayDevice.DeviceInfo.Manufacturer", "false",
         {{"InternetGatewayDevice.DeviceInfo.Manufacturer", "0"}}},
        {"InternetGatewayDevice.ManagementServer.Password", "0",
         {{"InternetGatewayDevice.ManagementServer.Password", "1"}}},
        {"InternetGatewayDevice.ManagementServer.URL", "false", {{"InternetGatewayDevice.ManagementServer.URL", "1"}}},
    };
    for (const auto &c : cases) {
        const std::string xml = names_of(c.path, c.next_level);
        doc d(xml);
        EXPECT_EQ(c.expected, entries(d)) << c.path << " " << c.next_level;
        EXPECT_EQ("SOAP-ENC:Array", d.attr("ParameterList", "xsi:type"));
        // The size declared in the array type has to match the structs sent, so a row with five
        // entries must read cwmp:ParameterInfoStruct[5].
        EXPECT_EQ("cwmp:ParameterInfoStruct[" + std::to_string(c.expected.size()) + "]",
                  d.attr("ParameterList", "SOAP-ENC:arrayType"));
        EXPECT_CWMP_VALID_BUT_KNOWN(xml);
    }
}

TEST_F(GetNames, WholeTreeWithObjectsRootFirst) {
    std::vector<std::string> expected;
    // The expected list is walked from the loaded tree, with true asking for objects as well as
    // parameters. at(0) throws on an empty list, so the test can't end up comparing nothing with
    // nothing.
    rpctest::listing(&param_root_obj, "", true, expected);
    ASSERT_EQ("InternetGatewayDevice.", expected.at(0));
    for (const char *path : {"", "InternetGatewayDevice."}) {
        doc d(names_of(path, "false"));
        auto got = names(entries(d));
        EXPECT_EQ(expected, got) << path;
        // Instance 0 is the template of a table and not a real instance, so no listed path may
        // pass through it.
        for (const std::string &n : got) EXPECT_EQ(std::string::npos, n.find(".0.")) << n;
        EXPECT_EQ("cwmp:ParameterInfoStruct[" + std::to_string(got.size()) + "]",
                  d.attr("ParameterList", "SOAP-ENC:arrayType"));
    }
    // No device function is called for names.
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find(" get locate="));
}

// An object's children are listed in order, each followed by its own parameters, and only then are
// their subtrees entered, last child first. After T. the walk goes into T, where T.1. and T.2.
// come before T.2.Deep. and T.1.Deep., and then on to C.Sub., B.Sub. and A.Sub.
TEST_F(GetNames, SiblingsThenTheirSubtreesInReverse) {
    rpctest::load_abc();
    doc d(names_of("InternetGatewayDevice.", "false"));
    EXPECT_EQ((std::vector<std::string>{
                  "InternetGatewayDevice.", "InternetGatewayDevice.Top", "InternetGatewayDevice.A.",
                  "InternetGatewayDevice.A.P", "InternetGatewayDevice.B.", "InternetGatewayDevice.B.P",
                  "InternetGatewayDevice.C.", "InternetGatewayDevice.C.P", "InternetGatewayDevice.T.",
                  "InternetGatewayDevice.T.1.", "InternetGatewayDevice.T.1.X", "InternetGatewayDevice.T.2.",
                  "InternetGatewayDevice.T.2.X", "InternetGatewayDevice.T.2.Deep.",
                  "InternetGatewayDevice.T.2.Deep.Y", "InternetGatewayDevice.T.1.Deep.",
                  "InternetGatewayDevice.T.1.Deep.Y", "InternetGatewayDevice.C.Sub.",
                  "InternetGatewayDevice.C.Sub.Q", "InternetGatewayDevice.B.Sub.",
                  "InternetGatewayDevice.B.Sub.Q", "InternetGatewayDevice.A.Sub.",
                  "InternetGatewayDevice.A.Sub.Q"}),
              names(entries(d)));
    doc t(names_of("InternetGatewayDevice.T.", "true"));
    EXPECT_EQ((Entries{{"InternetGatewayDevice.T.1.", "1"}, {"InternetGatewayDevice.T.2.", "1"}}), entries(t));
}

// Only a known parameter asked with NextLevel true gives 9003 here; the other rows give 9005. They
// include an object named without its final dot, instance 0, and a NextLevel that is missing,
// empty or not a boolean.
TEST_F(GetNames, Faults) {
    const struct {
        std::string method;
        const char *code;
    } cases[] = {
        {request("InternetGatewayDevice.ManagementServer.URL", "true"), "9003"},
        {request("InternetGatewayDevice.ManagementServer.NoSuch", "false"), "9005"},
        {request("InternetGatewayDevice.NoSuch.", "true"), "9005"},
        {request("InternetGatewayDevice.ManagementServer", "false"), "9005"},
        {request("InternetGatewayDevice.WANDevice.0.", "false"), "9005"},
        {request("InternetGatewayDevice.", "yes"), "9005"},
        {request("InternetGatewayDevice.", ""), "9005"},
        {"<cwmp:GetParameterNames><ParameterPath>InternetGatewayDevice.</ParameterPath></cwmp:GetParameterNames>",
         "9005"},
        {"<cwmp:GetParameterNames><NextLevel>true</NextLevel></cwmp:GetParameterNames>", "9005"},
        {"<cwmp:GetParameterNames/>", "9005"},
    };
    for (const auto &c : cases) {
        const std::string xml = run(c.method);
        doc d(xml);
        EXPECT_EQ(c.code, d.fault_code()) << c.method;
        EXPECT_EQ(nullptr, d.find("cwmp:GetParameterNamesResponse"));
        EXPECT_CWMP_VALID(xml);
    }
}

// In edition 5 missing arguments get defaults: no NextLevel counts as false and no ParameterPath
// as the root. The bare element, a 9005 in edition 0, therefore lists the whole tree. The path may
// also arrive in a cwmp:string element.
TEST_F(GetNames, Edition5Arguments) {
    U_ISP_NAME = 5;
    std::vector<std::string> whole;
    rpctest::listing(&param_root_obj, "", true, whole);
    const struct {
        std::string method;
        std::vector<std::string> first;  // leading names expected
        // 0 means the total is not checked.
        size_t count;
    } cases[] = {
        // No NextLevel: listed as NextLevel false.
        {"<cwmp:GetParameterNames><ParameterPath>InternetGatewayDevice.DeviceInfo.Manufacturer</ParameterPath>"
         "</cwmp:GetParameterNames>",
         {"InternetGatewayDevice.DeviceInfo.Manufacturer"}, 1},
        {"<cwmp:GetParameterNames/>", {"InternetGatewayDevice."}, whole.size()},
        // An empty path is the root: next level lists its parameters and objects.
        {request("", "true"), {"InternetGatewayDevice.DeviceSummary"}, 0},
        {"<cwmp:GetParameterNames><cwmp:string>InternetGatewayDevice.UDPEchoConfig.</cwmp:string>"
         "<cwmp:NextLevel>1</cwmp:NextLevel></cwmp:GetParameterNames>",
         {"InternetGatewayDevice.UDPEchoConfig.Enable", "InternetGatewayDevice.UDPEchoConfig.UDPPort"}, 2},
    };
    for (const auto &c : cases) {
        doc d(run(c.method));
        auto got = names(entries(d));
        ASSERT_GE(got.size(), c.first.size()) << c.method;
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(c.first[i], got[i]) << c.method;
        if (c.count != 0) {
            EXPECT_EQ(c.count, got.size()) << c.method;
        }
    }
    // Outside edition 5 the empty path with NextLevel true is the root alone.
    U_ISP_NAME = 0;
    doc d(names_of("", "true"));
    EXPECT_EQ((Entries{{"InternetGatewayDevice.", "0"}}), entries(d));
    // A bad NextLevel is refused in edition 5 too.
    U_ISP_NAME = 5;
    doc bad(names_of("InternetGatewayDevice.", "maybe"));
    EXPECT_EQ("9005", bad.fault_code());
}

// A hidden object vanishes from its parent's next level and from the whole tree, and naming it or
// something below it gives 9005 as if it did not exist.
TEST_F(GetNames, HiddenObjectsInEdition925) {
    U_ISP_NAME = 925;
    devlib::obj("InternetGatewayDevice.LANDevice.1.Hosts.")->hide = 1;
    doc next(names_of("InternetGatewayDevice.LANDevice.1.", "true"));
    for (const std::string &n : names(entries(next))) EXPECT_EQ(std::string::npos, n.find("Hosts")) << n;
    doc all(names_of("", "false"));
    for (const std::string &n : names(entries(all))) EXPECT_EQ(std::string::npos, n.find("Hosts")) << n;
    for (const char *path : {"InternetGatewayDevice.LANDevice.1.Hosts.", "InternetGatewayDevice.LANDevice.1.Hosts.Host.1.IPAddress"}) {
        doc f(names_of(path, "false"));
        EXPECT_EQ("9005", f.fault_code()) << path;
    }
    // Hiding the root is different: the empty path still gets a response, with an array of size 0
    // instead of a fault.
    param_root_obj.hide = 1;
    doc root(names_of("", "true"));
    EXPECT_EQ(0, root.count("ParameterInfoStruct"));
    EXPECT_EQ("cwmp:ParameterInfoStruct[0]", root.attr("ParameterList", "SOAP-ENC:arrayType"));
    // param_root_obj is a global that outlives this test, so its flag is put back by hand.
    param_root_obj.hide = 0;
}

// Minor edition 911 makes the GetParameterValues answer drop xsi:type; the names answer must keep
// it.
TEST_F(GetNames, ArrayTypeAttributeInEveryEdition) {
    U_ISP_MINOR_NAME = 911;
    doc d(names_of("InternetGatewayDevice.UDPEchoConfig.", "true"));
    EXPECT_EQ("SOAP-ENC:Array", d.attr("ParameterList", "xsi:type"));
}

// In these rows a hook runs at most once per request: the root needs both, LANDevice.1. only
// hosts, a WLANConfiguration instance only wifi. The empty path refreshes like the root, while
// GetParameterValues with an empty name refreshes nothing.
TEST_F(GetNames, RefreshOnceForMatchingPaths) {
    const struct {
        const char *path;
        int hosts, wifi;
    } cases[] = {
        {"", 1, 1},
        {"InternetGatewayDevice.", 1, 1},
        {"InternetGatewayDevice.LANDevice.1.", 1, 0},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.", 0, 1},
        {"InternetGatewayDevice.DeviceInfo.", 0, 0},
    };
    for (const auto &c : cases) {
        hosts_calls = wifi_calls = 0;
        doc d(names_of(c.path, "true"));
        EXPECT_EQ(c.hosts, hosts_calls) << c.path;
        EXPECT_EQ(c.wifi, wifi_calls) << c.path;
    }
}

}  // namespace
