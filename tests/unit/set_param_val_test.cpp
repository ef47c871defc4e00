/*
 * Sends SetParameterValues requests through the handler and compares the answer with what reached
 * the simulated device. A request is built as text, parsed, handled and read back as a document;
 * the device side is seen through its value files, its call log and the result codes a test plants
 * beforehand. The cases follow the handler's two phases: all entries are checked first, and a
 * fault there means no device call and no stored ParameterKey; then the values are applied, where
 * the device's own results decide status, faults and follow-up work. The later cases cover the
 * entry count, the edition switches and the WPS signal. Each test starts from a freshly loaded
 * tree, so changes made to its nodes do not carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/mib_operation.h"
#include "event_test_support.h"
#include "mib_test_support.h"
#include "rpc/set_param_val.h"
#include "rpc_test_support.h"
#include "runtime/logger.h"

namespace {

using rpctest::doc;

const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kEnable[] = "InternetGatewayDevice.ManagementServer.PeriodicInformEnable";
const char kInterval[] = "InternetGatewayDevice.ManagementServer.PeriodicInformInterval";
const char kKeepAlive[] = "InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod";
const char kInformTime[] = "InternetGatewayDevice.ManagementServer.PeriodicInformTime";
const char kUsername[] = "InternetGatewayDevice.ManagementServer.Username";
const char kManufacturer[] = "InternetGatewayDevice.DeviceInfo.Manufacturer";
const char kSsid[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID";
const char kBeacon[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.BeaconType";
const char kChannel[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.Channel";
const char kLease[] = "InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DHCPLeaseTime";
const char kCert[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.X_QV_ClientCertificate";

// A marker rather than a count, kept apart from the values tests pass as real counts, such as 0
// and the malformed -2.
const int kAsMany = -1000;  // the array type counts the structures given

// One ParameterValueStruct; an empty type leaves xsi:type out.
struct pv {
    std::string name;
    std::string type;
    std::string value;
    // When false the Value element is left out altogether, which is a different input from an
    // element with empty text.
    bool with_value = true;
};

// Texts are pasted in as they are, so a caller has to escape markup itself, as in "a&amp;b". An
// empty count_attr drops the array type; otherwise two entries give
// soapenc:arrayType="cwmp:ParameterValueStruct[2]" unless count says something else.
std::string request(const std::vector<pv> &entries, const std::string &key = "key-1",
                    const std::string &count_attr = "soapenc:arrayType", int count = kAsMany) {
    if (count == kAsMany) count = static_cast<int>(entries.size());
    std::string x = "<cwmp:SetParameterValues><ParameterList";
    if (!count_attr.empty())
        x += " " + count_attr + "=\"cwmp:ParameterValueStruct[" + std::to_string(count) + "]\"";
    x += ">";
    for (const pv &e : entries) {
        x += "<ParameterValueStruct><Name>" + e.name + "</Name>";
        if (e.with_value) {
            x += "<Value";
            if (!e.type.empty()) x += " xsi:type=\"" + e.type + "\"";
            x += ">" + e.value + "</Value>";
        }
        x += "</ParameterValueStruct>";
    }
    return x + "</ParameterList><ParameterKey>" + key + "</ParameterKey></cwmp:SetParameterValues>";
}

// Value the simulated device holds for a function and instance suffix.
std::string device_value(const std::string &func, const std::string &suffix = "") {
    // Function and suffix join without a separator, so the suffix brings its own dots: SSID of
    // LANDevice 1, WLANConfiguration 1 is values/dev_LANDevice_WLANConfiguration_SSID.1.1. The
    // "<unset>" answer keeps a value that was not written apart from one written as empty text.
    const std::string file = devlib::state("values/" + func + suffix);
    return testsupport::exists(file) ? testsupport::read_file(file) : "<unset>";
}

// Counts the set calls logged since the log was last cleared. Storing the ParameterKey is such a
// call too, so a successful request counts one more than its entries.
int set_calls() {
    const std::string log = testsupport::calls_log();
    int n = 0;
    for (size_t pos = log.find(" set locate="); pos != std::string::npos; pos = log.find(" set locate=", pos + 1))
        ++n;
    return n;
}

// Plants the result the simulated device gives for later set calls of this function. It stays
// until overwritten, so a loop over cases has to write it afresh for each one.
void device_result(const std::string &func, const std::string &lines) {
    devlib::write_state("result/" + func + ".set", lines);
}

class SetValues : public ::testing::Test {
protected:
    void SetUp() override {
        U_ISP_NAME = 0;
        U_ISP_MINOR_NAME = 0;
        evtest::reset_engine();
        init_task_list();
        ASSERT_EQ(0, devlib::load_fixture());
        // Cleared after the tree is loaded, so that whatever the loading may have logged does not
        // enter set_calls.
        testsupport::clear_calls_log();
    }
    void TearDown() override { rpctest::clear_documents(); }

    // Runs the handler; the answer as sent ("" when it gave none).
    std::string run(const std::string &method_xml, int expected_result = 0) {
        return rpctest::run_method(process_set_param_val, method_xml, expected_result);
    }
    // Expects 0 from the handler for faults as well: a refused request still gets an answer, and
    // -1 is left to requests that get none.
    std::string set(const std::vector<pv> &entries, const std::string &key = "key-1") {
        return run(request(entries, key));
    }
    // (ParameterName, FaultCode) of every SetParameterValuesFault.
    static std::vector<std::pair<std::string, std::string>> param_faults(const doc &d) {
        std::vector<std::pair<std::string, std::string>> out;
        // The outer search runs over the whole document, while the two inner ones stay inside
        // their own fault element. The general FaultCode of the answer therefore does not mix with
        // the codes per parameter, and the pairs keep document order.
        for (mxml_node_t *f = d.find("SetParameterValuesFault"); f != nullptr;
             f = mxmlFindElement(f, d.top, "SetParameterValuesFault", nullptr, nullptr, MXML_DESCEND)) {
            out.push_back({doc::text(mxmlFindElement(f, f, "ParameterName", nullptr, nullptr, MXML_DESCEND)),
                           doc::text(mxmlFindElement(f, f, "FaultCode", nullptr, nullptr, MXML_DESCEND))});
        }
        return out;
    }
    static std::string stored_key() { return device_value("dev_ManagementServer_ParameterKey"); }
};

using Faults = std::vector<std::pair<std::string, std::string>>;

TEST_F(SetValues, EveryTypeReachesItsDeviceFunctionAndTheKeyIsStored) {
    // The numbers are the limits of their types: 4294967295 is the largest unsigned 32-bit value
    // and -2147483648 the smallest signed one. The URL arrives with its &amp; decoded to a plain
    // ampersand, and "true" reaches the device as "1".
    const std::string xml = set({
        {kUrl, "xsd:string", "http://acs.example:7547/a&amp;b"},
        {kEnable, "xsd:boolean", "true"},
        {kInterval, "xsd:unsignedInt", "4294967295"},
        {kKeepAlive, "xsd:int", "-2147483648"},
        {kInformTime, "xsd:dateTime", "2024-01-02T03:04:05"},
        {kCert, "xsd:base64", "QUJD"},
    });
    doc d(xml);
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_NE(nullptr, d.find("cwmp:SetParameterValuesResponse"));
    EXPECT_EQ("http://acs.example:7547/a&b", device_value("dev_ManagementServer_URL"));
    EXPECT_EQ("1", device_value("dev_ManagementServer_PeriodicInformEnable"));
    EXPECT_EQ("4294967295", device_value("dev_ManagementServer_PeriodicInformInterval"));
    EXPECT_EQ("-2147483648", device_value("dev_ManagementServer_STUNMaximumKeepAlivePeriod"));
    EXPECT_EQ("2024-01-02T03:04:05", device_value("dev_ManagementServer_PeriodicInformTime"));
    // The instance numbers of the path go with the call.
    EXPECT_EQ("QUJD", device_value("dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_ClientCertificate", ".1.1.1"));
    EXPECT_EQ("key-1", stored_key());
    EXPECT_CWMP_VALID(xml);
    EXPECT_NE(std::string::npos,
              xml.find("<cwmp:SetParameterValuesResponse><Status>0</Status></cwmp:SetParameterValuesResponse>"));
}

TEST_F(SetValues, BooleanSpellings) {
    const struct {
        const char *text;
        const char *stored;  // "" when refused
    } cases[] = {{"true", "1"},  {"1", "1"},  {"Enable", "1"},  {"TRUE", "1"}, {"false", "0"},
                 {"0", "0"},     {"Disable", "0"}, {"FALSE", "0"}, {"yes", ""},  {"True", ""},
                 {"enable", ""}, {"2", ""}};
    for (const auto &c : cases) {
        // 7 is neither of the two values a boolean is stored as, so a "0" or "1" found afterwards
        // was written by this very request and not by the spelling before it.
        devlib::write_state("values/dev_ManagementServer_PeriodicInformEnable", "7");
        testsupport::clear_calls_log();
        doc d(set({{kEnable, "xsd:boolean", c.text}}));
        if (c.stored[0] != '\0') {
            EXPECT_EQ("0", d.text_of("Status")) << c.text;
            EXPECT_EQ(c.stored, device_value("dev_ManagementServer_PeriodicInformEnable")) << c.text;
        } else {
            EXPECT_EQ((Faults{{kEnable, "9007"}}), param_faults(d)) << c.text;
            EXPECT_EQ(0, set_calls()) << c.text;
        }
    }
}

TEST_F(SetValues, RepeatedNameFailsBeforeAnyDeviceCall) {
    // The URL occurs twice but is reported once: the first occurrence is accepted and the repeat
    // draws the 9003. The distinct Username between them shows that the two need not be
    // neighbours.
    const std::string xml = set({{kUrl, "xsd:string", "http://a"}, {kUsername, "xsd:string", "u"},
                                 {kUrl, "xsd:string", "http://b"}});
    doc d(xml);
    EXPECT_EQ("9003", d.fault_code());
    EXPECT_EQ("Invalid arguments", d.text_of("FaultString"));
    EXPECT_EQ((Faults{{kUrl, "9003"}}), param_faults(d));
    EXPECT_EQ(0, set_calls());
    EXPECT_EQ("<unset>", stored_key());
    EXPECT_CWMP_VALID(xml);
}

TEST_F(SetValues, ValidationCodesPerEntry) {
    // Twelve entries give eleven faults, in request order; the good URL is the one left out. Where
    // several rules apply, the expected list fixes which code wins. UpTime with an unreadable
    // number reports 9008 for being read-only, not 9007. The second keep-alive reports its
    // repetition, not its bad value. Instance 0 of WANDevice is refused as an unknown name
    // although the rest of the path is well formed.
    const std::vector<pv> entries = {
        {kUrl, "xsd:string", "http://fine"},
        {"InternetGatewayDevice.NoSuch.Thing", "xsd:string", "x"},
        {"InternetGatewayDevice.ManagementServer.", "xsd:string", "x"},
        {"", "xsd:string", "x"},
        {kManufacturer, "xsd:string", "x"},
        {kManufacturer, "xsd:unsignedInt", "1"},
        {kInterval, "xsd:float", "1.5"},
        {"InternetGatewayDevice.DeviceInfo.UpTime", "", "5"},
        {"InternetGatewayDevice.WANDevice.0.WANConnectionNumberOfEntries", "xsd:unsignedInt", "1"},
        {kKeepAlive, "xsd:int", "many"},
        {kKeepAlive, "xsd:int", "also bad"},
        {"InternetGatewayDevice.DeviceInfo.UpTime", "xsd:unsignedInt", "not read-write either"},
    };
    const std::string xml = run(request(entries, "k", "SOAP-ENC:arrayType"));
    doc d(xml);
    EXPECT_EQ("9003", d.fault_code());
    EXPECT_EQ((Faults{{"InternetGatewayDevice.NoSuch.Thing", "9005"},
                      {"InternetGatewayDevice.ManagementServer.", "9005"},
                      {"", "9005"},
                      {kManufacturer, "9008"},
                      {kManufacturer, "9008"},  // repeated, then read-only: the last code counts
                      {kInterval, "9006"},
                      {"InternetGatewayDevice.DeviceInfo.UpTime", "9008"},
                      {"InternetGatewayDevice.WANDevice.0.WANConnectionNumberOfEntries", "9005"},
                      {kKeepAlive, "9007"},
                      {kKeepAlive, "9003"},  // one code per entry: the repeat stands
                      {"InternetGatewayDevice.DeviceInfo.UpTime", "9008"}}),
              param_faults(d));
    EXPECT_EQ(0, set_calls());
    EXPECT_EQ("<unset>", stored_key());
    EXPECT_CWMP_VALID(xml);
}

TEST_F(SetValues, ValuesConvertedByTheParametersOwnType) {
    // A writable parameter sent with another declared type, or none.
    doc d(set({{kInterval, "xsd:string", "77"}, {kKeepAlive, "", "-9"}, {kUsername, "cwmp:string", "admin"}}));
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_EQ("77", device_value("dev_ManagementServer_PeriodicInformInterval"));
    EXPECT_EQ("-9", device_value("dev_ManagementServer_STUNMaximumKeepAlivePeriod"));
    EXPECT_EQ("admin", device_value("dev_ManagementServer_Username"));
}

// A request that faults changes nothing: every value is checked before the
// first device call, so a good value beside a refused one is not set either.
TEST_F(SetValues, RefusedValuesGive9007AndNothingIsSet) {
    // The numbers lie just past a limit: 2147483648 is one above the signed maximum, 4294967296
    // one above the unsigned one. Others fail on form, such as a lone minus sign or a leading
    // space. The last value holds a character outside ASCII, written as its two UTF-8 bytes.
    const struct {
        const char *name, *type, *value;
        bool with_value;
    } cases[] = {
        {kEnable, "xsd:boolean", "yes", true},
        {kEnable, "xsd:boolean", "True", true},
        {kEnable, "xsd:boolean", "maybe", true},
        {kEnable, "xsd:boolean", "", true},
        {kEnable, "xsd:boolean", "", false},
        {kKeepAlive, "xsd:int", "12a", true},
        {kKeepAlive, "xsd:int", "2147483648", true},
        {kKeepAlive, "xsd:int", "-", true},
        {kKeepAlive, "xsd:int", "", true},
        {kKeepAlive, "xsd:int", "", false},
        {kInterval, "xsd:unsignedInt", "-1", true},
        {kInterval, "xsd:unsignedInt", "4294967296", true},
        {kInterval, "xsd:unsignedInt", " 5", true},
        {kInterval, "xsd:unsignedInt", "", true},
        {kInformTime, "xsd:dateTime", "yesterday", true},
        {kInformTime, "xsd:dateTime", "", true},
        {kInformTime, "xsd:dateTime", "", false},
        {kUsername, "xsd:string", "caf\xc3\xa9", true},
    };
    for (const auto &c : cases) {
        testsupport::clear_calls_log();
        const pv good{kSsid, "xsd:string", "good-ssid"};
        const pv bad{c.name, c.type, c.value, c.with_value};
        // Both orders are needed. With the good entry first, a handler that checked and applied
        // entry by entry would have set the SSID before it met the bad one; with the bad entry
        // first that mistake could go unnoticed.
        for (const auto &order : {std::vector<pv>{good, bad}, std::vector<pv>{bad, good}}) {
            const std::string xml = set(order);
            doc d(xml);
            EXPECT_EQ("9003", d.fault_code()) << c.name << " '" << c.value << "'";
            EXPECT_EQ((Faults{{c.name, "9007"}}), param_faults(d)) << c.name << " '" << c.value << "'";
            EXPECT_CWMP_VALID(xml);
        }
        // The log is cleared once per case, so this zero covers both orders.
        EXPECT_EQ(0, set_calls()) << c.name << " '" << c.value << "'";
        EXPECT_EQ("<unset>", device_value("dev_LANDevice_WLANConfiguration_SSID", ".1.1"));
        EXPECT_EQ("<unset>", stored_key());
    }
    // An empty text is a value for text types.
    devlib::write_state("values/dev_ManagementServer_Username", "old");
    // For the base64 parameter even a missing Value element passes, while the boolean, integer and
    // date cases above are refused without one.
    doc d(set({{kUsername, "xsd:string", ""}, {kCert, "xsd:base64", "", false}}));
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_EQ("", device_value("dev_ManagementServer_Username"));
}

TEST_F(SetValues, UnknownTypeLetterFailsBeforeAnyDeviceCall) {
    // Alters the loaded tree itself, not the request, to reach a type that the handler has no
    // conversion for. The next SetUp loads the tree again.
    devlib::par(kUsername)->type = 'x';
    doc d(set({{kUrl, "xsd:string", "http://good"}, {kUsername, "xsd:string", "u"}}));
    EXPECT_EQ((Faults{{kUsername, "9002"}}), param_faults(d));
    EXPECT_EQ(0, set_calls());
}

// The SOAP parser refuses control bytes in the envelope, so the request is
// parsed with stand-ins that are then replaced in its elements.
TEST_F(SetValues, StringsTheValueStoreCouldNotKeepGive9007) {
    const struct {
        const char *stand_in, *value;
    } values[] = {{"CTL", "a\x01z"}, {"LF", "a\tb\nc"}};
    // Does the steps of run_method by hand, because the replacement has to happen between parsing
    // the request and calling the handler.
    auto run_with_values = [&](const std::vector<pv> &entries) {
        mxml_node_t *m = rpctest::load_request(request(entries));
        EXPECT_NE(nullptr, m);
        for (const auto &v : values) {
            // The text is a child node of the Value element, so it is the first child that gets
            // the new text. The null check skips elements without any text, which have no such
            // child to change.
            for (mxml_node_t *n = mxmlFindElement(m, m, "Value", nullptr, nullptr, MXML_DESCEND); n != nullptr;
                 n = mxmlFindElement(n, m, "Value", nullptr, nullptr, MXML_DESCEND))
                if (mxmlGetOpaque(n) != nullptr && strcmp(mxmlGetOpaque(n), v.stand_in) == 0)
                    mxmlSetOpaque(mxmlGetFirstChild(n), v.value);
        }
        rpctest::new_response();
        EXPECT_EQ(0, process_set_param_val(m));
        return rpctest::response();
    };
    // Tab and line feed go along with the control byte here, and the expected list names the
    // beacon parameter alone: the refusal is for the entry with the byte 0x01, yet it keeps the
    // other from being set.
    doc refused(run_with_values({{kBeacon, "xsd:string", "CTL"}, {kSsid, "xsd:string", "LF"}}));
    EXPECT_EQ((Faults{{kBeacon, "9007"}}), param_faults(refused));
    EXPECT_EQ(0, set_calls());
    EXPECT_EQ("<unset>", stored_key());
    // Tab and line feed are kept by the store, so they reach the device.
    doc kept(run_with_values({{kSsid, "xsd:string", "LF"}}));
    EXPECT_EQ("0", kept.text_of("Status"));
    EXPECT_EQ("a\tb\nc", device_value("dev_LANDevice_WLANConfiguration_SSID", ".1.1"));
}

TEST_F(SetValues, DeviceResultsDecideStatusFaultsAndFollowUps) {
    // Read per entry, a device result of 1 turns Status to 1, -2 becomes fault 9007, and -1 or the
    // unknown 7 become 9002. 2 asks for a diagnostic task and 13 for a STUN restart, both with
    // Status 0. 3 queues the bootstrap event and rings SEM_INFORM. The combined rows show that
    // equal tasks are merged and different ones are not.
    const struct {
        const char *url_result, *user_result;
        const char *status;         // "" when the answer is a fault
        Faults faults;
        int tasks;
        bool bootstrap;
    } cases[] = {
        {"1", "0", "1", {}, 0, false},
        {"0", "-2", "", {{kUsername, "9007"}}, 0, false},
        {"-1", "0", "", {{kUrl, "9002"}}, 0, false},
        {"7", "0", "", {{kUrl, "9002"}}, 0, false},
        {"2", "2", "0", {}, 1, false},   // one diagnostic however many ask
        {"2", "13", "0", {}, 2, false},  // diagnostic and STUN restart
        {"3", "0", "0", {}, 0, true},
    };
    for (const auto &c : cases) {
        // Tasks, events, semaphore and stored key outlive a request, so each case starts with all
        // of them emptied; otherwise a task or key left by one row would be taken for the result
        // of the next.
        init_task_list();
        ASSERT_EQ(0, init_event_list());
        ASSERT_EQ(0, sem_init(&SEM_INFORM, 0, 0));
        testsupport::remove_file(devlib::state("values/dev_ManagementServer_ParameterKey"));
        device_result("dev_ManagementServer_URL", c.url_result);
        device_result("dev_ManagementServer_Username", c.user_result);
        const std::string xml = set({{kUrl, "xsd:string", "http://x"}, {kUsername, "xsd:string", "u"}});
        doc d(xml);
        EXPECT_EQ(c.status, d.text_of("Status")) << c.url_result << "/" << c.user_result;
        EXPECT_EQ(c.faults, param_faults(d)) << c.url_result << "/" << c.user_result;
        // Any status, 1 as well as 0, goes with a stored key; a fault leaves it unset.
        EXPECT_EQ(c.status[0] != '\0' ? "key-1" : "<unset>", stored_key());
        EXPECT_EQ(c.tasks, count_task_list());
        EXPECT_EQ(c.bootstrap ? std::vector<std::string>{"0 BOOTSTRAP||0"} : std::vector<std::string>{},
                  evtest::events());
        EXPECT_EQ(c.bootstrap ? 1 : 0, testsupport::sem_count(&SEM_INFORM));
        EXPECT_CWMP_VALID(xml);
    }
}

// Only the device can refuse once applying has begun; what it took before
// cannot be undone, so the log names it.
TEST_F(SetValues, ApplyingGoesOnAfterADeviceRefusalAndLogsWhatWasSet) {
    device_result("dev_LANDevice_WLANConfiguration_Channel", "-2");
    ASSERT_EQ(0, set_logger(1, 1, 30, "all"));
    // The refused channel stands between two accepted entries. The SSID shows that an earlier
    // value stays in place, the lease time that the handler goes on to the entries after the
    // refusal.
    doc d(set({{kSsid, "xsd:string", "first"}, {kChannel, "xsd:unsignedInt", "6"}, {kLease, "xsd:int", "3"}}));
    set_logger(4, 0, 30, "all");
    EXPECT_EQ((Faults{{kChannel, "9007"}}), param_faults(d));
    EXPECT_EQ("first", device_value("dev_LANDevice_WLANConfiguration_SSID", ".1.1"));
    EXPECT_EQ("3", device_value("dev_LANDevice_LANHostConfigManagement_DHCPLeaseTime", ".1"));
    EXPECT_EQ("<unset>", stored_key());
    const std::string log = testsupport::read_file(testsupport::path("/var/cpe.log"));
    for (const char *applied : {kSsid, kLease})
        EXPECT_NE(std::string::npos, log.find(std::string("set before the fault, stays set: ") + applied + "\n"))
            << log;
    // The refused parameter must not be listed among those that were set, or the log would
    // misstate what the device now holds.
    EXPECT_EQ(std::string::npos, log.find(std::string("stays set: ") + kChannel)) << log;
    EXPECT_EQ(std::string::npos, log.find("first")) << log;  // names only, never values
}

TEST_F(SetValues, EntryCountFromEachArrayTypeSpelling) {
    for (const char *attr : {"SOAP-ENC:arrayType", "soap:arrayType", "soap-enc:arrayType", "soapenc:arrayType"}) {
        testsupport::remove_file(devlib::state("values/dev_ManagementServer_URL"));
        // The spelling doubles as the URL value, so the device file tells which request wrote it;
        // with the file removed before each pass, a leftover cannot satisfy the check.
        doc d(run(request({{kUrl, "xsd:string", attr}}, "k", attr)));
        EXPECT_EQ("0", d.text_of("Status")) << attr;
        EXPECT_EQ(attr, device_value("dev_ManagementServer_URL"));
    }
}

TEST_F(SetValues, CountProblemsEndTheSessionWithoutAnAnswer) {
    const std::vector<pv> one = {{kUrl, "xsd:string", "http://x"}};
    // Each of these leaves the handler without a usable count: no attribute, an unknown spelling,
    // a negative number, a missing closing bracket, or no ParameterList at all. It then returns -1
    // and writes no envelope, unlike a readable count that is merely wrong, which is answered with
    // 9003.
    const std::string cases[] = {
        request(one, "k", ""),               // no array type
        request(one, "k", "xsi:arrayType"),  // a spelling not looked for
        request(one, "k", "soapenc:arrayType", -2),
        "<cwmp:SetParameterValues><ParameterList soapenc:arrayType=\"cwmp:ParameterValueStruct[1\">"
        "</ParameterList></cwmp:SetParameterValues>",
        "<cwmp:SetParameterValues></cwmp:SetParameterValues>",
    };
    for (const std::string &c : cases) {
        testsupport::clear_calls_log();
        EXPECT_EQ("", run(c, -1)) << c;
        EXPECT_EQ(0, set_calls());
    }
    // A count of 0 over no structure takes nothing, yet the key is stored.
    doc d(run(request({}, "zero", "soapenc:arrayType", 0)));
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_EQ(1, set_calls());  // the key's own call only
    EXPECT_EQ("zero", stored_key());
}

// The count is the sender's claim: one that disagrees with the structures
// present makes the request malformed, whatever it claims.
TEST_F(SetValues, CountThatDisagreesWithTheStructuresIsFault9003) {
    const pv url{kUrl, "xsd:string", "http://x"};
    const pv user{kUsername, "xsd:string", "u"};
    // Claims above and below the real number are both covered. 2147483647 is the largest signed
    // 32-bit value and 99999999999 fits no 32-bit type. A claim of 0 is refused here because a
    // structure is present.
    const struct {
        std::vector<pv> entries;
        std::string count;
    } cases[] = {
        {{url}, "2000000"},
        {{url}, "2147483647"},
        {{url}, "99999999999"},
        {{url}, "2"},
        {{url, user}, "1"},
        {{url}, "0"},
    };
    for (const auto &c : cases) {
        testsupport::clear_calls_log();
        // The claim is swapped in as text, since request takes an int and 99999999999 would not
        // fit.
        std::string xml = request(c.entries, "k", "SOAP-ENC:arrayType", 0);
        const std::string claim = "ParameterValueStruct[0]";
        xml.replace(xml.find(claim), claim.size(), "ParameterValueStruct[" + c.count + "]");
        const std::string answer = run(xml);
        doc d(answer);
        EXPECT_EQ("9003", d.fault_code()) << c.count;
        EXPECT_EQ(0, d.count("SetParameterValuesFault")) << c.count;
        // Bounds the answer so that its size cannot follow the claimed count: an entry for each of
        // 2000000 claimed structures would run far past 2048 bytes.
        EXPECT_LT(answer.size(), 2048u) << c.count;
        EXPECT_EQ(0, set_calls()) << c.count;
        EXPECT_EQ("<unset>", stored_key());
        EXPECT_CWMP_VALID(answer);
    }
}

TEST_F(SetValues, Edition5CountsNames) {
    // In this edition the entries are counted by their names, so the request goes out without an
    // array type and succeeds; under edition 0 the same omission ends with -1 and no answer.
    U_ISP_NAME = 5;
    doc d(run(request({{kUrl, "xsd:string", "http://five"}, {kUsername, "xsd:string", "v"}}, "", "")));
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_EQ("http://five", device_value("dev_ManagementServer_URL"));
    EXPECT_EQ("v", device_value("dev_ManagementServer_Username"));
    // An empty key is stored as the empty text.
    EXPECT_EQ("", stored_key());
}

TEST_F(SetValues, HiddenParameterIn925) {
    U_ISP_NAME = 925;
    // The flag is set on the parent object, not on the parameter, and the parameter below it is
    // then answered with 9005, the code an unknown name gets.
    devlib::obj("InternetGatewayDevice.ManagementServer.")->hide = 1;
    doc d(set({{kUrl, "xsd:string", "http://x"}}));
    EXPECT_EQ((Faults{{kUrl, "9005"}}), param_faults(d));
    EXPECT_EQ(0, set_calls());
}

TEST_F(SetValues, Edition916RaisesTheKeyFlagEvenWhenTheRequestFails) {
    mibtest::reset_store();
    const char kFlag[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.X_QV_SetKey";
    const char kPass[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.KeyPassphrase";
    // Edition 0 is the control: the same failing request must leave the flag at 0 there, so the 1
    // seen under 916 comes from the edition. The flag is put back to 0 before each pass.
    for (int edition : {0, 916}) {
        U_ISP_NAME = edition;
        const unsigned int zero = 0;
        ASSERT_EQ(0, setParamValue_u(kFlag, &zero));
        // The passphrase entry is valid; the unknown name beside it is what makes the whole
        // request fail.
        doc d(set({{kPass, "xsd:string", "secret-pass"}, {"InternetGatewayDevice.NoSuch", "xsd:string", "x"}}));
        EXPECT_EQ("9003", d.fault_code());
        // Preset to a value outside both expected results, so a read that wrote nothing would fail
        // the comparison.
        unsigned int flag = 7;
        ASSERT_EQ(0, getParamValue_u(kFlag, &flag));
        EXPECT_EQ(edition == 916 ? 1u : 0u, flag);
    }
    // The passphrase never reaches the agent's log, even at debug level.
    ASSERT_EQ(0, set_logger(4, 1, 30, "all"));
    doc ok(set({{kPass, "xsd:string", "secret-pass"}, {kInterval, "xsd:string", "9"}}));
    set_logger(4, 0, 30, "all");
    EXPECT_EQ("0", ok.text_of("Status"));
    // Without this check, an empty log would also pass the search for the passphrase below.
    EXPECT_NE("", testsupport::read_file(testsupport::path("/var/cpe.log")));
    EXPECT_EQ(std::string::npos, testsupport::read_file(testsupport::path("/var/cpe.log")).find("secret-pass"));
}

// Dual-band boards tell the device library when WPS changes in both bands.
TEST_F(SetValues, DoubleWpsSignal) {
    ASSERT_EQ(0, devlib::load_tree(R"(<?xml version="1.0"?>
<TR069><devlib><lib name="/qvrom/lib/libsarnic.so"/></devlib>
<obj name="InternetGatewayDevice" rw="0"><obj name="LANDevice" rw="0"><obj name="1" rw="0">
<obj name="WLANConfiguration" rw="1" max="8"><obj name="0" rw="1"><obj name="WPS" rw="0">
<param name="Enable" type="b" rw="2" dev_func="dev_LANDevice_WLANConfiguration_Enable"/>
</obj></obj></obj></obj></obj></obj></TR069>
)"));
    TRFObject *radios = devlib::obj("InternetGatewayDevice.LANDevice.1.WLANConfiguration.");
    ASSERT_NE(nullptr, radios);
    // Instances are made from template 0, each with its own WPS.Enable. These four numbers hold
    // two pairs that lie four apart, 1 with 5 and 4 with 8.
    for (int n : {1, 4, 5, 8}) ASSERT_EQ(0, add_object_tree(n, radios));
    auto wps = [](int n) {
        return "InternetGatewayDevice.LANDevice.1.WLANConfiguration." + std::to_string(n) + ".WPS.Enable";
    };
    // With eight SSIDs the signal becomes 1 when a request changes both members of a pair four
    // apart. It becomes 0 for 1 with 4, which are no such pair, and for 5 alone. With four SSIDs
    // it keeps the preset 7: the board is not dual-band, and the signal is not written.
    const struct {
        int ssids;
        std::vector<int> radios;
        int signal;
    } cases[] = {
        {8, {1, 5}, 1}, {8, {4, 8}, 1}, {8, {1, 4}, 0}, {8, {5}, 0}, {4, {1, 5}, 7},
    };
    for (const auto &c : cases) {
        // Rewritten before each request because the SSID count decides whether the board is
        // treated as dual-band.
        testsupport::write_file(testsupport::path("/sim/platform.conf"), "ssid_num=" + std::to_string(c.ssids) + "\n");
        signal_double_wps = 7;
        std::vector<pv> entries;
        for (int r : c.radios) entries.push_back({wps(r), "xsd:boolean", "1"});
        doc d(set(entries));
        EXPECT_EQ("0", d.text_of("Status"));
        EXPECT_EQ(c.signal, signal_double_wps) << c.ssids << " " << c.radios.size();
    }
}

}  // namespace
