/*
 * Drives the SetParameterAttributes and GetParameterAttributes handlers with hand-built request
 * XML and checks the answer, the definition tree and the value store. Requests are assembled by
 * set_struct, set_request and get_request, run through rpctest::run_single and read back through
 * doc. Notification levels live in both the tree and the store, while access lists are checked in
 * the tree only, so a restart keeps the first and loses changes to the second. The fixture loads
 * the store before the definition tree, and restart() keeps that order after saving.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "mib_test_support.h"
#include "rpc/param_attri.h"
#include "rpc_test_support.h"

namespace {

using rpctest::doc;

const char kSsid1[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID";
const char kSsid2[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.SSID";
const char kWlan[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.";
// Used for the 9009 rows, both directly and through the partial paths above it.
const char kSoftware[] = "InternetGatewayDevice.DeviceInfo.SoftwareVersion";  // may not be changed

// One SetParameterAttributesStruct with the five elements; an empty access
// list writes an AccessList without strings.
struct attr {
    // All fields are text, so a test can send values such as "maybe" or "3" that a bool or an int
    // could not hold.
    std::string name, noti_change, noti, access_change;
    std::vector<std::string> access = {"Subscriber"};
};

// The array size follows the list: an empty access vector gives "xsd:string[0]" and no string
// elements. Values go in without XML escaping, so they must not contain markup characters.
std::string set_struct(const attr &a) {
    std::string x = "<SetParameterAttributesStruct><Name>" + a.name + "</Name><NotificationChange>" +
                    a.noti_change + "</NotificationChange><Notification>" + a.noti +
                    "</Notification><AccessListChange>" + a.access_change +
                    "</AccessListChange><AccessList soapenc:arrayType=\"xsd:string[" +
                    std::to_string(a.access.size()) + "]\">";
    for (const std::string &s : a.access) x += "<string>" + s + "</string>";
    return x + "</AccessList></SetParameterAttributesStruct>";
}

// Takes finished structures as text, which lets the fault tests mix a good one from set_struct
// with malformed ones written by hand.
std::string set_request(const std::vector<std::string> &structs) {
    std::string x = "<cwmp:SetParameterAttributes><ParameterList soapenc:arrayType=\"cwmp:SetParameterAttributesStruct[" +
                    std::to_string(structs.size()) + "]\">";
    for (const std::string &s : structs) x += s;
    return x + "</ParameterList></cwmp:SetParameterAttributes>";
}

// An empty name becomes an empty string element, which the handler treats as a request for the
// whole tree.
std::string get_request(const std::vector<std::string> &names) {
    std::string x = "<cwmp:GetParameterAttributes><ParameterNames soapenc:arrayType=\"xsd:string[" +
                    std::to_string(names.size()) + "]\">";
    for (const std::string &n : names) x += "<string>" + n + "</string>";
    return x + "</ParameterNames></cwmp:GetParameterAttributes>";
}

TRFParam *par(const std::string &path) { return devlib::par(path.c_str()); }

// Every parameter path at and below an object, in listing order.
std::vector<std::string> params_below(const char *object_path) {
    // The object's own parameters come first, then those of the layers below it. Names are
    // appended directly to object_path, so it must end in a dot. An unknown object gives an empty
    // list, so callers that loop over the result need to know it is not empty.
    TRFObject *obj = devlib::obj(object_path);
    std::vector<std::string> out;
    if (obj == nullptr) return out;
    for (const TRFParam *p = obj->first_param; p != nullptr; p = p->next) out.push_back(object_path + std::string(p->name));
    rpctest::listing(obj->next_layer, object_path, false, out);
    return out;
}

// Notification and access list of every parameter of the tree.
std::map<std::string, std::string> attributes() {
    // A snapshot for comparing before and after, with entries such as "2|Subscriber". It covers
    // the definition tree only; changes in the value store have to be checked separately.
    std::map<std::string, std::string> out;
    for (const std::string &p : params_below("InternetGatewayDevice.")) {
        TRFParam *q = par(p);
        out[p] = std::to_string(q->noti) + "|" + q->access_list;
    }
    return out;
}

class Attributes : public ::testing::Test {
protected:
    void SetUp() override {
        // HiddenObjectsAreListedAndChangedIn925 changes this global, so every test starts by
        // setting it back.
        U_ISP_NAME = 0;
        mibtest::reset_store();
        devlib::copy_fixture("cpe_mib.xml", "/qvconf/cpe_mib.xml");
        // The store is filled from the copied file before the definition tree is loaded, as in
        // restart(), where the tree gets its notification levels back from the store.
        ASSERT_EQ(0, load_main_cpe_xml_mib());
        ASSERT_EQ(0, devlib::load_fixture());
        // Cleared last, so a raised flag can only come from the request under test.
        tr069mib_saved(0);
    }
    void TearDown() override { rpctest::clear_documents(); }

    std::string run_set(const std::string &method_xml) {
        return rpctest::run_single(process_set_para_attr, method_xml);
    }
    std::string run_get(const std::string &method_xml) {
        return rpctest::run_single(process_get_para_attr, method_xml);
    }
    // Gives every parameter below the object a node in the value store.
    static void store_nodes_below(const char *object_path) {
        // paramNode_get creates a missing node. A notification change on a parameter without one
        // ends in fault 9002, so a request for a whole table needs this first.
        for (const std::string &p : params_below(object_path)) ASSERT_NE(nullptr, paramNode_get(p.c_str())) << p;
    }
    // The restart: value store and definition tree loaded again.
    static void restart() {
        // Saving must come before the reset, because the reset throws away the values that the
        // reload is expected to find.
        ASSERT_EQ(0, save_cpe_mib_xml());
        mibtest::reset_store();
        ASSERT_EQ(0, load_main_cpe_xml_mib());
        ASSERT_EQ(0, init_object_tree());
    }
};

TEST_F(Attributes, ActiveNotificationOnATableReachesEveryInstanceAndSurvivesARestart) {
    store_nodes_below(kWlan);
    const std::vector<std::string> below = params_below(kWlan);
    // Guards the loops below, which would pass without checking anything if the list were empty.
    ASSERT_GT(below.size(), 10u);

    // The path ends in a dot, so this one structure applies to every parameter below the table.
    const std::string xml = run_set(set_request({set_struct({kWlan, "true", "2", "false"})}));
    doc d(xml);
    EXPECT_NE(nullptr, d.find("cwmp:SetParameterAttributesResponse"));
    EXPECT_EQ(nullptr, d.find("cwmp:Fault"));
    EXPECT_CWMP_VALID(xml);
    for (const std::string &p : below) {
        EXPECT_EQ(2, par(p)->noti) << p;
        // The level has to arrive in the store too, since that is what gets saved; a change in the
        // tree alone would be lost at restart.
        EXPECT_EQ(2, paramNode_search(p.c_str())->noti) << p;
    }
    EXPECT_EQ(1, isTr069mib_need_save());

    const std::string got = run_get(get_request({kWlan}));
    doc g(got);
    // One partial name returns all the parameters in tree order, and the announced array size must
    // equal the number listed.
    EXPECT_EQ(below, g.all("Name"));
    for (const std::string &n : g.all("Notification")) EXPECT_EQ("2", n);
    EXPECT_EQ("cwmp:ParameterAttributeStruct[" + std::to_string(below.size()) + "]",
              g.attr("ParameterList", "SOAP-ENC:arrayType"));
    EXPECT_EQ("<none>", g.attr("ParameterList", "xsi:type"));
    EXPECT_CWMP_VALID(got);

    restart();
    // The definition tree was built anew, so the 2 can only have come through the saved store.
    for (const std::string &p : below) EXPECT_EQ(2, par(p)->noti) << p;
}

TEST_F(Attributes, FullPathNotificationAndAccessList) {
    // Both spellings of a boolean are used: "1" and "true" switch a change on, "0" switches it
    // off. The first structure therefore changes the level and the access list, the second only
    // the level.
    const std::string xml = run_set(set_request({set_struct({kSsid2, "1", "0", "true", {"Subscriber", "Other"}}),
                                                 set_struct({kSsid1, "true", "2", "0", {"Ignored"}})}));
    EXPECT_EQ(nullptr, doc(xml).find("cwmp:Fault"));
    EXPECT_EQ(0, par(kSsid2)->noti);  // the store had it passive
    // "Other" does not show up: after a two-entry list the parameter holds just "Subscriber".
    EXPECT_STREQ("Subscriber", par(kSsid2)->access_list);
    EXPECT_EQ(2, par(kSsid1)->noti);
    // AccessListChange was "0", so "Ignored" is never taken over.
    EXPECT_STREQ("Subscriber", par(kSsid1)->access_list);
    EXPECT_EQ(0, paramNode_search(kSsid2)->noti);
    EXPECT_EQ(2, paramNode_search(kSsid1)->noti);

    // NotificationChange false leaves the notification; an empty AccessList
    // clears the list in memory only.
    run_set(set_request({set_struct({kSsid1, "false", "0", "true", {}})}));
    // The request carried level 0, but with NotificationChange false the earlier 2 stays.
    EXPECT_EQ(2, par(kSsid1)->noti);
    EXPECT_STREQ("", par(kSsid1)->access_list);
    doc g(run_get(get_request({kSsid1})));
    EXPECT_EQ("2", g.text_of("Notification"));
    // A cleared list is reported as one empty string, not as an array of size 0.
    EXPECT_EQ("xsd:string[1]", g.attr("AccessList", "SOAP-ENC:arrayType"));
    EXPECT_EQ(1, g.count("string"));
    EXPECT_EQ("", g.text_of("string"));

    restart();
    EXPECT_EQ(2, par(kSsid1)->noti);
    // The cleared list was not saved, so the restart brings "Subscriber" back while the level
    // stays at 2.
    EXPECT_STREQ("Subscriber", par(kSsid1)->access_list);
}

TEST_F(Attributes, FaultsChangeNothing) {
    // Most rows put this valid structure first. If entries were applied while the later ones were
    // still being checked, it would set level 2 on kSsid1 before the fault.
    const std::string ok = set_struct({kSsid1, "true", "2", "false"});
    // One entry of 66 characters is too long and gives 9003.
    const std::string long_access(66, 'a');
    const struct {
        std::string method;
        const char *code;
    } cases[] = {
        {set_request({ok, set_struct({kSsid2, "true", "3", "false"})}), "9003"},
        {set_request({ok, set_struct({kSsid2, "true", "x", "false"})}), "9003"},
        {set_request({ok, set_struct({kSsid2, "maybe", "1", "false"})}), "9003"},
        {set_request({ok, set_struct({kSsid2, "", "1", "false"})}), "9003"},
        {set_request({ok, set_struct({kSsid2, "false", "1", "2"})}), "9003"},
        {set_request({ok, set_struct({kSsid2, "false", "1", "true", {long_access}})}), "9003"},
        {set_request({ok, "<SetParameterAttributesStruct><Name>" + std::string(kSsid2) +
                              "</Name><NotificationChange>1</NotificationChange><Notification>1</Notification>"
                              "<AccessListChange>1</AccessListChange><Other/></SetParameterAttributesStruct>"}),
         "9003"},
        {set_request({ok, "<SetParameterAttributesStruct><Name>" + std::string(kSsid2) +
                              "</Name><NotificationChange>1</NotificationChange><Notification>1</Notification>"
                              "</SetParameterAttributesStruct>"}),
         "9003"},
        {set_request({ok, "<SetParameterAttributesStruct><Names>" + std::string(kSsid2) +
                              "</Names><NotificationChange>1</NotificationChange><Notification>1</Notification>"
                              "<AccessListChange>0</AccessListChange><AccessList/></SetParameterAttributesStruct>"}),
         "9003"},
        {set_request({ok, set_struct({"InternetGatewayDevice.NoSuch", "true", "1", "false"})}), "9005"},
        {set_request({ok, set_struct({"InternetGatewayDevice.NoSuch.", "true", "1", "false"})}), "9005"},
        {set_request({ok, set_struct({"", "true", "1", "false"})}), "9005"},
        // The first failing structure decides.
        {set_request({set_struct({"InternetGatewayDevice.NoSuch", "maybe", "1", "false"}),
                      set_struct({kSoftware, "true", "1", "false"})}),
         "9005"},
        {set_request({ok, set_struct({kSoftware, "true", "1", "false"})}), "9009"},
        {set_request({ok, set_struct({kSoftware, "false", "0", "true"})}), "9009"},
        {set_request({ok, set_struct({"InternetGatewayDevice.DeviceInfo.", "true", "1", "false"})}), "9009"},
        {set_request({ok, set_struct({"InternetGatewayDevice.", "false", "0", "true"})}), "9009"},
    };
    // Taken once for all rows: since no row may change anything, the same snapshot holds to the
    // end of the loop.
    const auto before = attributes();
    for (const auto &c : cases) {
        const std::string xml = run_set(c.method);
        doc d(xml);
        EXPECT_EQ(c.code, d.fault_code()) << c.method;
        EXPECT_EQ(nullptr, d.find("cwmp:SetParameterAttributesResponse"));
        EXPECT_CWMP_VALID(xml);
        EXPECT_EQ(before, attributes()) << c.method;
    }
    // Refused requests must not cause a save either.
    EXPECT_EQ(0, isTr069mib_need_save());
}

TEST_F(Attributes, MissingStoreNodeGives9002AfterEarlierEntries) {
    const char kChannel[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.Channel";  // not in the store
    // Confirms the starting condition; with a node present the request would succeed and the test
    // would prove nothing.
    ASSERT_EQ(nullptr, paramNode_search(kChannel));
    // Both structures pass the checks, so the fault arises only while storing. By then kSsid1 has
    // been written, and it is not rolled back.
    doc d(run_set(set_request({set_struct({kSsid1, "true", "2", "false"}), set_struct({kChannel, "true", "1", "false"})})));
    EXPECT_EQ("9002", d.fault_code());
    EXPECT_EQ(2, paramNode_search(kSsid1)->noti);
    EXPECT_EQ(1, par(kChannel)->noti);  // memory keeps the change
    // Nothing to change, nothing to store: no failure.
    doc again(run_set(set_request({set_struct({kChannel, "true", "1", "false"})})));
    EXPECT_EQ(nullptr, again.find("cwmp:Fault"));
}

TEST_F(Attributes, EmptySetRequestsAnswerEmptyResponses) {
    // Three ways of asking for nothing: no ParameterList, a list of size 0, and a structure
    // without content. Each succeeds with a response element that has no children.
    for (const std::string &method :
         {std::string("<cwmp:SetParameterAttributes/>"),
          std::string("<cwmp:SetParameterAttributes><ParameterList soapenc:arrayType=\"cwmp:SetParameterAttributesStruct[0]\">"
                      "</ParameterList></cwmp:SetParameterAttributes>"),
          set_request({"<SetParameterAttributesStruct></SetParameterAttributesStruct>"})}) {
        const auto before = attributes();
        const std::string xml = run_set(method);
        doc d(xml);
        EXPECT_NE(nullptr, d.find("cwmp:SetParameterAttributesResponse")) << method;
        EXPECT_EQ(nullptr, mxmlGetFirstChild(d.find("cwmp:SetParameterAttributesResponse")));
        EXPECT_EQ(before, attributes());
        EXPECT_CWMP_VALID(xml);
    }
    // A structure without children is passed over; the others apply.
    run_set(set_request({"<SetParameterAttributesStruct/>", set_struct({kSsid1, "true", "2", "false"})}));
    EXPECT_EQ(2, par(kSsid1)->noti);
}

TEST_F(Attributes, GetListsInWalkOrderAndCountsWhatItListed) {
    const std::vector<std::string> all = params_below("InternetGatewayDevice.");
    // An empty name, the root path and a self-closed string element must all list the whole tree.
    for (const std::string &method :
         {get_request({""}), get_request({"InternetGatewayDevice."}),
          std::string("<cwmp:GetParameterAttributes><ParameterNames><string/></ParameterNames></cwmp:GetParameterAttributes>")}) {
        const std::string xml = run_get(method);
        doc d(xml);
        EXPECT_EQ(all, d.all("Name"));
        EXPECT_EQ("cwmp:ParameterAttributeStruct[" + std::to_string(all.size()) + "]",
                  d.attr("ParameterList", "SOAP-ENC:arrayType"));
        EXPECT_CWMP_VALID(xml);
    }
    // Several names, full and partial, one after the other.
    doc two(run_get(get_request({kSsid2, "InternetGatewayDevice.UDPEchoConfig."})));
    // Results follow the order of the requested names: the single SSID, then the two parameters
    // below UDPEchoConfig.
    EXPECT_EQ((std::vector<std::string>{kSsid2, "InternetGatewayDevice.UDPEchoConfig.Enable",
                                        "InternetGatewayDevice.UDPEchoConfig.UDPPort"}),
              two.all("Name"));
    EXPECT_EQ((std::vector<std::string>{"1", "0", "0"}), two.all("Notification"));

    // Switches to another tree whose expected order is given separately. The comparison above
    // relies on the same listing helper that built its expectation, so this one checks the order
    // independently.
    rpctest::load_abc();
    doc abc(run_get(get_request({"InternetGatewayDevice."})));
    EXPECT_EQ(rpctest::abc_param_order(), abc.all("Name"));
}

TEST_F(Attributes, GetWithoutNamesAndUnknownNames) {
    // Leaving out ParameterNames and sending it empty differ: the first gives a response without
    // ParameterList, the second a ParameterList of size 0.
    doc none(run_get("<cwmp:GetParameterAttributes/>"));
    EXPECT_NE(nullptr, none.find("cwmp:GetParameterAttributesResponse"));
    EXPECT_EQ(nullptr, none.find("ParameterList"));

    const std::string empty = run_get("<cwmp:GetParameterAttributes><ParameterNames/></cwmp:GetParameterAttributes>");
    doc e(empty);
    EXPECT_EQ("cwmp:ParameterAttributeStruct[0]", e.attr("ParameterList", "SOAP-ENC:arrayType"));
    EXPECT_CWMP_VALID(empty);

    // Besides the unknown names, an object path without its closing dot is not accepted as a
    // parameter, and template instance 0 cannot be addressed.
    for (const char *name : {"InternetGatewayDevice.NoSuch", "InternetGatewayDevice.NoSuch.",
                             "InternetGatewayDevice.DeviceInfo", "InternetGatewayDevice.LANDevice.0."}) {
        // The valid kSsid1 goes first, so the handler has something to list before it meets the
        // bad name. The fault must replace the whole answer, with no partial list left in it.
        const std::string xml = run_get(get_request({kSsid1, name}));
        doc d(xml);
        EXPECT_EQ("9005", d.fault_code()) << name;
        EXPECT_EQ(nullptr, d.find("cwmp:GetParameterAttributesResponse"));
        EXPECT_EQ(nullptr, d.find("ParameterAttributeStruct"));
        EXPECT_CWMP_VALID(xml);
    }
}

TEST_F(Attributes, HiddenObjectsAreListedAndChangedIn925) {
    U_ISP_NAME = 925;
    // The flag is set on the object above the SSID. Neither the full path in the set nor the
    // partial path in the get may be stopped by it when U_ISP_NAME is 925.
    devlib::obj("InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.")->hide = 1;
    doc d(run_set(set_request({set_struct({kSsid1, "true", "2", "false"})})));
    EXPECT_EQ(nullptr, d.find("cwmp:Fault"));
    EXPECT_EQ(2, par(kSsid1)->noti);
    doc g(run_get(get_request({"InternetGatewayDevice.LANDevice.1."})));
    const auto names = g.all("Name");
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), kSsid1));
}

}  // namespace
