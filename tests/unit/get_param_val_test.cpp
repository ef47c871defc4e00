/*
 * Drives the GetParameterValues handler process_get_param_val with request bodies and checks the
 * XML it answers: names, types and texts of the values, their order, the faults, and which refresh
 * hooks ran. Values come from the loaded device fixture, and a test that needs another value or a
 * failing read writes it with write_state before sending the request. SetUp resets editions,
 * counters and fixture for each test, while tests that loop over editions or count calls set those
 * globals again for each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rpc/get_param_val.h"
#include "rpc/param_refresh.h"
#include "rpc_test_support.h"

namespace {

using rpctest::doc;

int hosts_calls, wifi_calls, gpon_calls;
void count_hosts() { ++hosts_calls; }
void count_wifi() { ++wifi_calls; }
void count_gpon() { ++gpon_calls; }

// The declared array size counts empty names too: a list holding one empty name gives
// xsd:string[1] with one empty string element. Names go in unescaped, so they must not contain
// markup characters.
std::string request(const std::vector<std::string> &names) {
    std::string x = "<cwmp:GetParameterValues><ParameterNames soapenc:arrayType=\"xsd:string[" +
                    std::to_string(names.size()) + "]\">";
    for (const std::string &n : names) x += n.empty() ? "<string></string>" : "<string>" + n + "</string>";
    return x + "</ParameterNames></cwmp:GetParameterValues>";
}

class GetValues : public ::testing::Test {
protected:
    void SetUp() override {
        U_ISP_NAME = 0;
        U_ISP_MINOR_NAME = 0;
        hosts_calls = wifi_calls = gpon_calls = 0;
        // The hook table is global and these counters belong to this file, so TearDown has to put
        // the default hooks back.
        param_refresh_hooks = {count_hosts, count_wifi, count_gpon};
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a device
        // that did not load.
        ASSERT_EQ(0, devlib::load_fixture());
    }
    void TearDown() override {
        param_refresh_hooks = param_refresh_default_ops;
        rpctest::clear_documents();
    }
    // Runs the handler on a request body; the answer as sent.
    std::string run(const std::string &method_xml) {
        return rpctest::run_single(process_get_param_val, method_xml);
    }
    std::string get(const std::vector<std::string> &names) { return run(request(names)); }
};

// Values come back in the order of the request, not of the tree: the row that asks for radio 2
// before radio 1 expects ZOL-5G before ZOL-2G. A partial path expands to the parameters below it,
// without an entry for the object itself, so LANHostConfigManagement. gives four values where
// GetParameterNames lists five names.
TEST_F(GetValues, FullAndPartialPathsWithTypedValues) {
    struct expected {
        const char *name, *type, *text;
    };
    const struct {
        std::vector<std::string> request;
        std::vector<expected> answer;
    } cases[] = {
        {{"InternetGatewayDevice.DeviceInfo.Manufacturer"},
         {{"InternetGatewayDevice.DeviceInfo.Manufacturer", "xsd:string", "ZOL"}}},
        {{"InternetGatewayDevice.DeviceInfo.UpTime", "InternetGatewayDevice.DeviceInfo.FirstUseDate",
          "InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod",
          "InternetGatewayDevice.ManagementServer.PeriodicInformEnable"},
         {{"InternetGatewayDevice.DeviceInfo.UpTime", "xsd:unsignedInt", "3600"},
          {"InternetGatewayDevice.DeviceInfo.FirstUseDate", "xsd:dateTime", "2024-03-01T08:15:02"},
          {"InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod", "xsd:int", "-1"},
          {"InternetGatewayDevice.ManagementServer.PeriodicInformEnable", "xsd:boolean", "1"}}},
        // Instance numbers reach the device: each radio has its own SSID.
        {{"InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.SSID",
          "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID"},
         {{"InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.SSID", "xsd:string", "ZOL-5G"},
          {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID", "xsd:string", "ZOL-2G"}}},
        {{"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement."},
         {{"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DHCPServerEnable", "xsd:boolean", "1"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.MinAddress", "xsd:string", "192.168.1.2"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.MaxAddress", "xsd:string", "192.168.1.254"},
          {"InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DHCPLeaseTime", "xsd:int", "86400"}}},
        // A write-only text named on its own comes back empty.
        {{"InternetGatewayDevice.ManagementServer.Password"},
         {{"InternetGatewayDevice.ManagementServer.Password", "xsd:string", ""}}},
        {{"InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.X_QV_ClientCertificate"},
         {{"InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.X_QV_ClientCertificate",
           "xsd:base64", "QUJD"}}},
    };
    // The key is the parameter's path without its instance numbers, which follow at the end in
    // path order. WANDevice.1, WANConnectionDevice.1 and WANIPConnection.1 give the suffix .1.1.1.
    // The stored text must come back unchanged, typed as xsd:base64.
    devlib::write_state("values/dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_ClientCertificate.1.1.1",
                        "QUJD");
    for (const auto &c : cases) {
        const std::string xml = get(c.request);
        doc d(xml);
        auto got = rpctest::values(d);
        // Fatal because the loop below indexes c.answer with positions taken from got.
        ASSERT_EQ(c.answer.size(), got.size()) << xml;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.answer[i].name, got[i].first);
            EXPECT_EQ(c.answer[i].type, got[i].second.type) << got[i].first;
            EXPECT_EQ(c.answer[i].text, got[i].second.text) << got[i].first;
        }
        EXPECT_EQ("SOAP-ENC:Array", d.attr("ParameterList", "xsi:type"));
        EXPECT_EQ("cwmp:ParameterValueStruct[" + std::to_string(c.answer.size()) + "]",
                  d.attr("ParameterList", "SOAP-ENC:arrayType"));
        EXPECT_EQ("req-7", d.text_of("cwmp:ID"));
        EXPECT_CWMP_VALID_BUT_KNOWN(xml);
    }
}

// Compares the raw text, since a parsed document would hide the line breaks before the attributes,
// the order of the elements and the prefixes. A change in how the answer is written shows up here
// first.
TEST_F(GetValues, ExactBytesOfOneValue) {
    const std::string xml = get({"InternetGatewayDevice.DeviceInfo.UpTime"});
    EXPECT_NE(std::string::npos,
              xml.find("<cwmp:GetParameterValuesResponse><ParameterList\nxsi:type=\"SOAP-ENC:Array\"\n"
                       "SOAP-ENC:arrayType=\"cwmp:ParameterValueStruct[1]\"><ParameterValueStruct>"
                       "<Name>InternetGatewayDevice.DeviceInfo.UpTime</Name><Value\n"
                       "xsi:type=\"xsd:unsignedInt\">3600</Value></ParameterValueStruct></ParameterList>"
                       "</cwmp:GetParameterValuesResponse>"))
        << xml;
}

TEST_F(GetValues, WholeTreeInWalkOrderWithoutTemplates) {
    std::vector<std::string> expected;
    // The walk below starts at the root's next_layer and so misses the root's own parameters. They
    // are added by hand and must come first, because the answer starts with them. The false passed
    // to listing() leaves object names out, as objects have no value.
    for (const TRFParam *p = param_root_obj.first_param; p != nullptr; p = p->next)
        expected.push_back(std::string("InternetGatewayDevice.") + p->name);
    rpctest::listing(param_root_obj.next_layer, "InternetGatewayDevice.", false, expected);

    for (const std::string &name : {std::string("InternetGatewayDevice."), std::string()}) {
        const std::string xml = get({name});
        doc d(xml);
        auto got = rpctest::values(d);
        EXPECT_EQ(expected, rpctest::names_of(got));
        EXPECT_EQ("cwmp:ParameterValueStruct[" + std::to_string(expected.size()) + "]",
                  d.attr("ParameterList", "SOAP-ENC:arrayType"));
        // A .0. in a path marks a table's template, which must not be answered as if it were an
        // instance.
        for (const auto &e : got) EXPECT_EQ(std::string::npos, e.first.find(".0.")) << e.first;
        // Every instance the device lists is there, with its own value.
        auto has = [&](const std::string &n) {
            return std::find_if(got.begin(), got.end(), [&](const auto &e) { return e.first == n; }) !=
                   got.end();
        };
        // These paths run through instances 4 and 2, so an answer that covered only the first
        // instance of a table would fail.
        EXPECT_TRUE(has("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.4.Stats.BytesSent"));
        EXPECT_TRUE(has("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.1.Name"));
        // Write-only texts inside the subtree are answered empty.
        for (const auto &e : got)
            if (e.first.find("Password") != std::string::npos) {
                EXPECT_EQ("", e.second.text) << e.first;
            }
        EXPECT_CWMP_VALID_BUT_KNOWN(xml);
    }
    // The empty name lists the same without refreshing anything.
    EXPECT_EQ(1, hosts_calls);
    EXPECT_EQ(1, wifi_calls);
}

// load_abc() replaces the fixture with a small tree whose order can be checked by eye. As in
// GetParameterNames, siblings come first and their subtrees follow from last to first. In T.2. the
// object's own X comes before Y from the deeper level.
TEST_F(GetValues, SiblingsThenTheirSubtreesInReverse) {
    rpctest::load_abc();
    const std::string xml = get({"InternetGatewayDevice."});
    doc d(xml);
    EXPECT_EQ(rpctest::abc_param_order(), rpctest::names_of(rpctest::values(d)));

    // A partial path starts with the named object's own parameters.
    doc t(get({"InternetGatewayDevice.T.2."}));
    EXPECT_EQ((std::vector<std::string>{"InternetGatewayDevice.T.2.X", "InternetGatewayDevice.T.2.Deep.Y"}),
              rpctest::names_of(rpctest::values(t)));
}

TEST_F(GetValues, UnsignedMaximumAndEditionTypeNames) {
    // 4294967295 is 2^32 - 1 and does not fit a signed 32-bit integer, so a conversion through int
    // on the way would change the text. Editions 912 and 922 announce other type names, but the
    // digits must stay the same.
    devlib::write_state("values/dev_DeviceInfo_UpTime", "4294967295");
    const struct {
        int edition;
        const char *uint_type, *time_type;
    } cases[] = {{0, "xsd:unsignedInt", "xsd:dateTime"},
                 {912, "xsd:integer", "xsd:string"},
                 {922, "xsd:integer", "xsd:string"}};
    for (const auto &c : cases) {
        U_ISP_NAME = c.edition;
        doc d(get({"InternetGatewayDevice.DeviceInfo.UpTime", "InternetGatewayDevice.DeviceInfo.FirstUseDate"}));
        auto got = rpctest::values(d);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ("4294967295", got[0].second.text) << c.edition;
        EXPECT_EQ(c.uint_type, got[0].second.type) << c.edition;
        EXPECT_EQ(c.time_type, got[1].second.type) << c.edition;
    }
}

// One bad name spoils the whole request: Manufacturer is readable, yet together with an unknown
// name it yields 9005 and not a single value. Names that can't be resolved give 9005, while a
// failed device read gives 9002.
TEST_F(GetValues, FaultReplacesTheWholeResponse) {
    // Makes reading ModelName fail. The failure must surface when the parameter is named directly
    // and also when DeviceInfo. or the root reaches it during the walk.
    devlib::write_state("result/dev_DeviceInfo_ModelName.get", "-1\n");
    // 22 + 240 + 5 = 267 characters. An overlong name has to end in the ordinary invalid name
    // fault.
    const std::string long_name = "InternetGatewayDevice." + std::string(240, 'x') + ".Name";
    const struct {
        std::vector<std::string> names;
        const char *code, *text;
    } cases[] = {
        {{"InternetGatewayDevice.NoSuch.Thing"}, "9005", "Invalid parameter name"},
        {{"InternetGatewayDevice.NoSuch."}, "9005", "Invalid parameter name"},
        {{"InternetGatewayDevice.DeviceInfo"}, "9005", "Invalid parameter name"},
        {{"InternetGatewayDevice.WANDevice.0.WANConnectionNumberOfEntries"}, "9005", "Invalid parameter name"},
        {{"InternetGatewayDevice.WANDevice.0."}, "9005", "Invalid parameter name"},
        {{long_name}, "9005", "Invalid parameter name"},
        {{"InternetGatewayDevice.DeviceInfo.Manufacturer", "InternetGatewayDevice.NoSuch"}, "9005",
         "Invalid parameter name"},
        {{"InternetGatewayDevice.DeviceInfo.ModelName"}, "9002", "Internal error"},
        {{"InternetGatewayDevice.DeviceInfo."}, "9002", "Internal error"},
        {{"InternetGatewayDevice.DeviceInfo.Manufacturer", "InternetGatewayDevice."}, "9002", "Internal error"},
    };
    for (const auto &c : cases) {
        const std::string xml = get(c.names);
        doc d(xml);
        EXPECT_EQ(c.code, d.fault_code()) << c.names.back();
        EXPECT_EQ(c.text, d.text_of("FaultString"));
        // Element names are case sensitive: this is the outer SOAP text, the same for every row,
        // while FaultString above carries the text that belongs to the CWMP code.
        EXPECT_EQ("CWMP fault", d.text_of("faultstring"));
        EXPECT_EQ(nullptr, d.find("cwmp:GetParameterValuesResponse"));
        EXPECT_EQ(0, d.count("ParameterValueStruct"));
        EXPECT_EQ(nullptr, d.find("GetParamterValuesFault"));
        EXPECT_CWMP_VALID(xml);
    }
}

// A request without names is answered with an empty array of size 0, not with a fault. A name
// given twice is answered twice, so the handler must not remove duplicates.
TEST_F(GetValues, EmptyAndRepeatedRequests) {
    const struct {
        std::string method;
        int count;
    } cases[] = {
        {"<cwmp:GetParameterValues></cwmp:GetParameterValues>", 0},
        {"<cwmp:GetParameterValues><ParameterNames soapenc:arrayType=\"xsd:string[0]\"></ParameterNames>"
         "</cwmp:GetParameterValues>", 0},
        // Other children of ParameterNames are passed over; only the first
        // ParameterNames counts.
        {"<cwmp:GetParameterValues><ParameterNames><foo>InternetGatewayDevice.</foo>"
         "<string>InternetGatewayDevice.DeviceInfo.UpTime</string></ParameterNames><ParameterNames>"
         "<string>InternetGatewayDevice.DeviceInfo.UpTime</string></ParameterNames></cwmp:GetParameterValues>",
         1},
        {request({"InternetGatewayDevice.DeviceInfo.UpTime", "InternetGatewayDevice.DeviceInfo.UpTime"}), 2},
    };
    for (const auto &c : cases) {
        const std::string xml = run(c.method);
        doc d(xml);
        EXPECT_EQ(c.count, d.count("ParameterValueStruct")) << c.method;
        EXPECT_EQ("cwmp:ParameterValueStruct[" + std::to_string(c.count) + "]",
                  d.attr("ParameterList", "SOAP-ENC:arrayType"));
        EXPECT_CWMP_VALID_BUT_KNOWN(xml);
    }
}

TEST_F(GetValues, MinorEdition911WritesOnlyTheArrayType) {
    U_ISP_MINOR_NAME = 911;
    const std::string xml = get({"InternetGatewayDevice.DeviceInfo."});
    doc d(xml);
    EXPECT_EQ("<none>", d.attr("ParameterList", "xsi:type"));
    // DeviceInfo. has twelve parameters in the fixture; adding or removing one there changes this
    // number.
    EXPECT_EQ("cwmp:ParameterValueStruct[12]", d.attr("ParameterList", "SOAP-ENC:arrayType"));
    EXPECT_CWMP_VALID(xml);
}

// Editions 5 and 8 accept cwmp:ParameterNames and xsd:string as argument names. In edition 0 the
// same body holds nothing the handler recognises, so it is answered like a request without names,
// with 0 structs.
TEST_F(GetValues, PrefixedArgumentsInEditions5And8) {
    // An empty name means the root there: the whole tree after UpTime.
    std::vector<std::string> tree;
    // The names are stored without their prefix because only the size of this list is used.
    for (const TRFParam *p = param_root_obj.first_param; p != nullptr; p = p->next) tree.push_back(p->name);
    rpctest::listing(param_root_obj.next_layer, "InternetGatewayDevice.", false, tree);
    const std::string method =
        "<cwmp:GetParameterValues><cwmp:ParameterNames><xsd:string>InternetGatewayDevice.DeviceInfo.UpTime"
        "</xsd:string><xsd:string/></cwmp:ParameterNames></cwmp:GetParameterValues>";
    for (int edition : {5, 8, 0}) {
        U_ISP_NAME = edition;
        hosts_calls = 0;
        doc d(run(method));
        // The 1 is UpTime, which is named first; the empty name then adds the whole tree, in which
        // UpTime appears again.
        EXPECT_EQ(edition == 0 ? 0 : 1 + static_cast<int>(tree.size()), d.count("ParameterValueStruct"))
            << edition;
        EXPECT_EQ(0, hosts_calls);
    }
}

// The hosts and wifi hooks run at most once per request: three names below LANDevice.1. still give
// one hosts call. The gpon hook is counted per name instead, so two DeviceInfo parameters in
// edition 6 give 2. It depends on the edition as well: WANDevice.1. in edition 0 calls nothing.
TEST_F(GetValues, RefreshCallsByPathAndEdition) {
    const struct {
        int edition;
        std::vector<std::string> names;
        int hosts, wifi, gpon;
    } cases[] = {
        {0,
         {"InternetGatewayDevice.LANDevice.1.", "InternetGatewayDevice.LANDevice.1.Hosts.",
          "InternetGatewayDevice.LANDevice.1.Hosts.Host.1.IPAddress"},
         1, 0, 0},
        {0,
         {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.", "InternetGatewayDevice.LANDevice.",
          "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.AssociatedDevice.1.AssociatedDeviceIPAddress"},
         1, 1, 0},
        {0, {"InternetGatewayDevice.WANDevice.1."}, 0, 0, 0},
        {6, {"InternetGatewayDevice.DeviceInfo.UpTime", "InternetGatewayDevice.DeviceInfo.Manufacturer"}, 0, 0, 2},
        {905, {"InternetGatewayDevice.WANDevice.1.", "InternetGatewayDevice.WANDevice.", "InternetGatewayDevice.DeviceInfo."},
         0, 0, 2},
        {0, {""}, 0, 0, 0},
    };
    for (const auto &c : cases) {
        U_ISP_NAME = c.edition;
        hosts_calls = wifi_calls = gpon_calls = 0;
        doc d(get(c.names));
        // Rules out a fault, since a refused request could otherwise satisfy the rows that expect
        // no calls.
        EXPECT_EQ("", d.fault_code()) << c.names[0];
        EXPECT_EQ(c.hosts, hosts_calls) << c.names[0];
        EXPECT_EQ(c.wifi, wifi_calls) << c.names[0];
        EXPECT_EQ(c.gpon, gpon_calls) << c.names[0];
    }
}

// The flag sits on a single instance, so radio 2 disappears while radio 1 stays. Naming the hidden
// object, its parameter or an object below it gives 9005.
TEST_F(GetValues, HiddenObjectsInEdition925) {
    U_ISP_NAME = 925;
    TRFObject *radio = devlib::obj("InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.");
    ASSERT_NE(nullptr, radio);
    radio->hide = 1;

    doc d(get({"InternetGatewayDevice.LANDevice.1."}));
    auto names = rpctest::names_of(rpctest::values(d));
    // The loop below would pass on an empty answer, so this makes sure that something was listed.
    EXPECT_FALSE(names.empty());
    for (const std::string &n : names) EXPECT_EQ(std::string::npos, n.find("WLANConfiguration.2.")) << n;
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(),
                                     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID"));

    for (const char *name : {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.SSID",
                             "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.",
                             "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.AssociatedDevice."}) {
        doc f(get({name}));
        EXPECT_EQ("9005", f.fault_code()) << name;
    }
    // Outside the edition the flag means nothing.
    U_ISP_NAME = 0;
    doc all(get({"InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.SSID"}));
    EXPECT_EQ("ZOL-5G", rpctest::values(all).at(0).second.text);
}

TEST_F(GetValues, LongestTextValueArrivesWhole) {
    // One byte of the GPV_TEXT_SIZE buffer goes to the terminating zero, which leaves
    // GPV_TEXT_SIZE - 1 characters of text. The stored value is longer on purpose: the answer must
    // hold exactly the part that fits, cut without a fault and without any of the tail.
    const std::string value(GPV_TEXT_SIZE - 1, 'v');
    devlib::write_state("values/dev_DeviceInfo_ModelName", value + "tail beyond the buffer");
    doc d(get({"InternetGatewayDevice.DeviceInfo.ModelName"}));
    EXPECT_EQ(value, rpctest::values(d).at(0).second.text);
}

}  // namespace
