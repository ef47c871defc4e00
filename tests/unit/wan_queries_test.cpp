// WAN queries, the IPv6 extension settings and their push to the WAN
// manager, against the simulated device library and WAN manager.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "device/boot_version_control.h"
#include "platform/wan_manager.h"
#include "test_support.h"
#include "wan/wan_name_table.h"
#include "wan/wan_queries.h"
#include "wan/wan_devfuncs.h"
#include "wan/wan_query_links.h"

// Stand-ins for the device functions and platform helpers of the queries,
// defined in the test program so that they take the place of the simulated
// libraries' and each test sets the service record the platform builds. They
// keep their state as the simulated device library does
// (values/<function><.instance numbers> under sim/device, one line per call
// in the call log), so the tests read the same files either way.
namespace fake {

// Trailing zeros are dropped but zeros between numbers stay: {1,2,1,0} gives ".1.2.1" and
// {1,0,2,0} gives ".1.0.2". A null pointer and four zeros both give "", so a function without
// instances has one file under its bare name.
std::string suffix(const int *l) {
    if (l == nullptr) return "";
    // Starting at -1 keeps the second loop from running when all four numbers are zero.
    int last = -1;
    for (int i = 0; i < 4; i++)
        if (l[i] != 0) last = i;
    std::string s;
    for (int i = 0; i <= last; i++) s += "." + std::to_string(l[i]);
    return s;
}

// Unlike suffix, this keeps all four numbers, so the log shows "1,2,1,0" where the value file ends
// in ".1.2.1". Expected log lines in the tests have to use this longer form.
std::string locate_text(const int *l) {
    if (l == nullptr) return "-";
    char b[64];
    snprintf(b, sizeof b, "%d,%d,%d,%d", l[0], l[1], l[2], l[3]);
    return b;
}

// Appends by reading the whole log and writing it back with one more line; a missing log counts as
// empty. The check and the read need the real file name from path, while put takes the simulated
// path itself.
void log_line(const std::string &line) {
    const std::string file = testsupport::path("/sim/calls.log");
    std::string old = testsupport::exists(file) ? testsupport::read_file(file) : "";
    testsupport::put("/sim/calls.log", old + line + "\n");
}

// One body serves every faked parameter. Operation 0 reads the value file into the caller's memory
// and any other operation writes it. The call succeeds either way, so a test cannot make a device
// parameter fail through this function.
int param(const char *func, bool text, int op, void *value, int *locate) {
    const std::string key = "/sim/device/values/" + std::string(func) + suffix(locate);
    std::string shown;
    if (op == 0) {
        const std::string file = testsupport::path(key);
        shown = testsupport::exists(file) ? testsupport::read_file(file) : "";
        if (text) {
            // Up to 2048 bytes are written, terminator included, so the caller's buffer needs that
            // much room for a long value. A missing file gives an empty string.
            snprintf(static_cast<char *>(value), 2048, "%s", shown.c_str());
        } else {
            // A missing or non-numeric file reads as 0, because strtol finds no digits. The number
            // goes through memcpy since the untyped pointer says nothing about the alignment of
            // what it points to.
            int32_t n = static_cast<int32_t>(strtol(shown.c_str(), nullptr, 10));
            memcpy(value, &n, sizeof n);
        }
    } else {
        if (text) {
            shown = static_cast<const char *>(value);
        } else {
            int32_t n;
            memcpy(&n, value, sizeof n);
            shown = std::to_string(n);
        }
        testsupport::put(key, shown);
    }
    // Reads are logged as well as writes. That lets a test prove a parameter was not even looked
    // at, for example by searching for "dev_WANIPConnection_MulticastVlan get".
    log_line("sarnic " + std::string(func) + (op == 0 ? " get" : " set") +
             " locate=" + locate_text(locate) + " value=" + shown + " result=0");
    return 0;
}

// The key is the second location number. IP and PPP connections share this map, so a test that
// needs one of each puts them on different connection devices.
std::map<int, mas_wan_service_info> prepared;  // by connection device
int platform_result = 0;                       // of the helpers that act

// Fails with -1 and leaves the caller's record alone when the test prepared nothing for this
// connection device. A null location looks up key 0.
int prepare(const char *func, int *locate, void *service) {
    auto it = prepared.find(locate != nullptr ? locate[1] : 0);
    int rc = it == prepared.end() ? -1 : 0;
    if (rc == 0) {
        // A prepared record without a name leaves the caller's name in place.
        mas_wan_service_info built = it->second;
        auto *out = static_cast<mas_wan_service_info *>(service);
        // The name is merged into the local copy, not into the map entry, so a later call for the
        // same device starts again from what the test prepared.
        if (built.aucName[0] == '\0') memcpy(built.aucName, out->aucName, sizeof built.aucName);
        memcpy(out, &built, sizeof built);
    }
    log_line("plat " + std::string(func) + " locate=" + locate_text(locate) + " -> " +
             std::to_string(rc));
    return rc;
}

// The line is logged before the result goes back, so a call that is told to fail still appears, as
// "-> 5" when platform_result is 5.
int act(const std::string &what) {
    log_line("plat " + what + " -> " + std::to_string(platform_result));
    return platform_result;
}

}  // namespace fake

// The macro turns the function's own name into the value file and log name, so the two cannot
// drift apart. Weak linkage lets a strong definition elsewhere in the test binary win instead of
// causing a duplicate symbol error.
#define FAKE_TEXT(f) \
    extern "C" __attribute__((weak)) int f(int op, void *v, int *l) { return fake::param(#f, true, op, v, l); }
// Same as the text form, but the value is a 32-bit integer in the caller's memory and decimal text
// in the file.
#define FAKE_NUM(f) \
    extern "C" __attribute__((weak)) int f(int op, void *v, int *l) { return fake::param(#f, false, op, v, l); }
// The Enable and AddressingType functions are not in this list. Tests that depend on their values
// therefore check first where the linked ones get their answers.
FAKE_NUM(dev_WANIPConnection_X_IPMode)
FAKE_NUM(dev_WANIPConnection_MulticastVlan)
FAKE_TEXT(dev_WANIPConnection_Name)
FAKE_NUM(dev_WANIPConnection_X_DWNET_Dslite_Enable)
FAKE_NUM(dev_WANIPConnection_X_DWNET_AftrMode)
FAKE_TEXT(dev_WANIPConnection_X_DWNET_Aftr)
FAKE_TEXT(dev_WANIPConnection_X_IPv6IPAddressOrigin)
FAKE_TEXT(dev_WANIPConnection_X_IPv6IPAddress)
FAKE_TEXT(dev_WANIPConnection_X_DefaultIPv6Gateway)
FAKE_TEXT(dev_WANIPConnection_X_IPv6DNSServers)
FAKE_TEXT(dev_WANIPConnection_X_IPv6PrefixOrigin)
FAKE_TEXT(dev_WANIPConnection_X_IPv6Prefix)
FAKE_NUM(dev_WANIPConnection_X_IPv6PrefixVltime)
FAKE_NUM(dev_WANIPConnection_X_IPv6PrefixPltime)
FAKE_TEXT(dev_WANIPConnection_X_IPv6DomainName)
FAKE_TEXT(dev_WANIPConnection_X_IPv6PrefixAlias)
FAKE_NUM(dev_WANIPConnection_X_IPv6PrefixDelegationEnabled)
FAKE_TEXT(dev_WANIPConnection_X_IPv6IPAddressAlias)
FAKE_NUM(dev_WANPPPConnection_X_IPMode)
FAKE_NUM(dev_WANPPP_MulticastVlan)
FAKE_TEXT(dev_WANPPP_Name)
FAKE_NUM(dev_WANPPP_IdleDisconnectTime)
FAKE_TEXT(dev_WANPPP_ConnectionTrigger)
FAKE_TEXT(dev_WANPPP_ConnectionType)
FAKE_NUM(dev_WANPPPConnection_X_DWNET_Dslite_Enable)
FAKE_NUM(dev_WANPPPConnection_X_DWNET_AftrMode)
FAKE_TEXT(dev_WANPPPConnection_X_DWNET_Aftr)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6IPAddressOrigin)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6IPAddress)
FAKE_TEXT(dev_WANPPPConnection_X_DefaultIPv6Gateway)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6DNSServers)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6PrefixOrigin)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6Prefix)
FAKE_NUM(dev_WANPPPConnection_X_IPv6PrefixVltime)
FAKE_NUM(dev_WANPPPConnection_X_IPv6PrefixPltime)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6DomainName)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6PrefixAlias)
FAKE_NUM(dev_WANPPPConnection_X_IPv6PrefixDelegationEnabled)
FAKE_TEXT(dev_WANPPPConnection_X_IPv6IPAddressAlias)
FAKE_NUM(dev_Time_Enable)
#undef FAKE_TEXT
#undef FAKE_NUM

extern "C" __attribute__((weak)) int prepareWanServiceDataFromIpWanDataModel(int *l, void *s) {
    // The function name is passed along for the log only; which record is returned depends on the
    // location alone.
    return fake::prepare("prepareWanServiceDataFromIpWanDataModel", l, s);
}
extern "C" __attribute__((weak)) int prepareWanServiceDataFromPPPWanDataModel(int *l, void *s) {
    return fake::prepare("prepareWanServiceDataFromPPPWanDataModel", l, s);
}
// The record's name is put in the log, which lets a test see that the name was filled in by the
// time the VLAN was applied.
extern "C" __attribute__((weak)) int setWanMulticastVlanData(void *s, int vlan, int *l) {
    return fake::act("setWanMulticastVlanData name=" +
                     std::string(static_cast<mas_wan_service_info *>(s)->aucName) +
                     " vlan=" + std::to_string(vlan) + " locate=" + fake::locate_text(l));
}
extern "C" __attribute__((weak)) int modifyPPPDialCfg(const char *name, int *l) {
    return fake::act("modifyPPPDialCfg name=" + std::string(name) + " locate=" + fake::locate_text(l));
}
// Takes the bare connection device number rather than a location, so location {1,2,1,0} is
// expected to show up here as wcd=2.
extern "C" __attribute__((weak)) int clearWanConnChangeRecord(int wcd) {
    return fake::act("clearWanConnChangeRecord wcd=" + std::to_string(wcd));
}
extern "C" __attribute__((weak)) int activeWan(int *l) {
    return fake::act("activeWan locate=" + fake::locate_text(l));
}

namespace {

// These locations have to agree with wcd_path: wcd_path(2, "WANIPConnection") ends in
// "2.WANIPConnection.1.", and its 2 and 1 are the second and third numbers of kIpLoc. Change one
// without the other and seeded values are no longer found.
const int kIpLoc[4] = {1, 2, 1, 0};
const int kPppLoc[4] = {1, 1, 1, 0};
std::string wcd_path(int n, const char *kind) {
    return std::string(WAN_WCD_PATH) + std::to_string(n) + "." + kind + ".1.";
}

// Seeds a value under the same file name that fake::param builds, so the next read through a faked
// function returns it. A null location is for functions without instances, such as
// dev_Time_Enable.
void dev(const char *func, const int *locate, const std::string &value) {
    testsupport::put("/sim/device/values/" + std::string(func) + fake::suffix(locate), value);
}
// Returns "<unset>" for a missing file, which keeps "was not written" apart from "was written as
// an empty string".
std::string dev_value(const char *func, const int *locate) {
    const std::string f = testsupport::path("/sim/device/values/" + std::string(func) + fake::suffix(locate));
    return testsupport::exists(f) ? testsupport::read_file(f) : "<unset>";
}

// Whether the linked Enable and AddressingType functions answer from the
// simulated library's files: another test file of this binary may replace
// them with its own.
bool linked_functions_read_sim_files() {
    // The probe uses values other than 0 and "", so a replacement that merely succeeds and leaves
    // the zeroed outputs alone is not mistaken for the simulated library.
    dev("dev_WANIPConnection_Enable", kIpLoc, "1");
    dev("dev_WANIPConnection_AddressingType", kIpLoc, "Static");
    // The device functions take a pointer to non-const numbers, so the constant location cannot be
    // passed directly.
    int loc[4] = {1, 2, 1, 0};
    int32_t enable = 0;
    char type[1024] = "";
    bool ok = dev_WANIPConnection_Enable(0, &enable, loc) == 0 && enable == 1 &&
              dev_WANIPConnection_AddressingType(0, type, loc) == 0 && strcmp(type, "Static") == 0;
    // The probe removes both files and empties the log again. It therefore has to run before a
    // test seeds these two values for kIpLoc or makes calls it wants to count, because those would
    // be lost.
    testsupport::remove_file(testsupport::path("/sim/device/values/dev_WANIPConnection_Enable.1.2.1"));
    testsupport::remove_file(testsupport::path("/sim/device/values/dev_WANIPConnection_AddressingType.1.2.1"));
    testsupport::clear_calls_log();
    return ok;
}
// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would end the helper and the test would carry on. The do/while makes it behave as a single
// statement.
#define SKIP_UNLESS_LINKED_FUNCTIONS_READ_SIM_FILES()                                           \
    do {                                                                                        \
        if (!linked_functions_read_sim_files())                                                 \
            GTEST_SKIP() << "Enable/AddressingType are replaced by another test in this binary"; \
    } while (0)

// Fields without a parameter stay zero. A test can rely on that: when ucWanEnable is 1 in a listed
// record, the value did not come from the prepared one.
mas_wan_service_info service(const char *name, int mode, int type, int ip_mode) {
    mas_wan_service_info s;
    memset(&s, 0, sizeof s);
    snprintf(s.aucName, sizeof s.aucName, "%s", name);
    s.ucConnectMode = static_cast<uint8_t>(mode);
    s.ucConnectType = static_cast<uint8_t>(type);
    s.ucGetIpMode = static_cast<uint8_t>(ip_mode);
    return s;
}

// Lines of the call log that start with one of the prefixes.
std::vector<std::string> calls(std::initializer_list<const char *> prefixes) {
    std::vector<std::string> out;
    const std::string log = testsupport::calls_log();
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a newline is still taken; the next start then lies past the end and
        // stops the loop.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        // Searching backwards from position 0 can match at the very start of the line only, which
        // makes rfind a prefix test.
        for (const char *p : prefixes)
            if (line.rfind(p, 0) == 0) out.push_back(line);
    }
    return out;
}
// Matches anywhere in the log, across all calls since it was last cleared. A test that makes
// several calls has to clear the log before claiming that something did not happen.
bool called(const std::string &needle) { return testsupport::calls_log().find(needle) != std::string::npos; }

// Fixture that puts the process-wide state back to a known start for each test, since the edition
// numbers, the name table and the fake results would otherwise carry over from the test before.
class WanQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // Edition 1 with minor edition 0 is the default. Tests are free to change both in the
        // middle, because the next SetUp restores them.
        U_ISP_NAME = 1;
        U_ISP_MINOR_NAME = 0;
        initWanName2InstancePathTable();
        fake::prepared.clear();
        fake::platform_result = 0;
        testsupport::clear_calls_log();
    }
    // A bridged MULTICAST service on PPP connection device 1, a routed
    // INTERNET service on IP connection device 2.
    void two_services() {
        ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(1, "WANPPPConnection").c_str(), "1_MULTICAST_B_45"));
        ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
        // The prepared names differ from the table's names on purpose: a list that shows
        // "1_MULTICAST_B_45" must have taken the name from the table.
        fake::prepared[1] = service("from-platform", 3, 0, 2);
        fake::prepared[2] = service("from-platform", 1, 1, 0);
        dev("dev_WANPPP_MulticastVlan", kPppLoc, "45");
        // The routed service gets a VLAN too. Its 99 makes the difference between the two list
        // queries visible: one leaves the field at 0, the other reports 99.
        dev("dev_WANIPConnection_MulticastVlan", kIpLoc, "99");
    }
};

TEST_F(WanQueries, EmptyTableAnswersZeroCount) {
    // The buffer starts as 0xAA bytes, so comparing it with zeros proves that the whole reply was
    // cleared, not just the count.
    std::string reply(TR069_ALL_WANSERVICE_SIZE, '\xAA');
    ASSERT_EQ(0, deal_remote_get_all_wanservice_info(&reply[0]));
    EXPECT_EQ(std::string(TR069_ALL_WANSERVICE_SIZE, '\0'), reply);
    EXPECT_EQ(-1, deal_remote_get_all_wanservice_info(nullptr));
}

TEST_F(WanQueries, ListFromTheDataModel) {
    two_services();
    // This entry's path stops at the connection device and names no connection. It must not become
    // a record, hence a count of 2 from three table entries.
    ASSERT_EQ(0, newWanName2InstancePathEntry((std::string(WAN_WCD_PATH) + "3.").c_str(), "3_NO_CONNECTION"));
    dev("dev_WANPPPConnection_X_IPMode", kPppLoc, "3");
    dev("dev_WANPPP_IdleDisconnectTime", kPppLoc, "300");
    dev("dev_WANPPP_ConnectionTrigger", kPppLoc, "Manual");
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "2");

    TR069_ALL_WAN_SERVICE_INFO all;
    memset(&all, 0xAA, sizeof all);
    ASSERT_EQ(0, deal_remote_get_all_wanservice_info(&all));
    ASSERT_EQ(2, all.count);
    EXPECT_EQ(0, all.reserved[0] | all.reserved[1] | all.reserved[2]);

    const TR069_WAN_SERVICE_INFO &ppp = all.services[0];
    EXPECT_STREQ("1_MULTICAST_B_45", ppp.stWanServiceInfo.aucName);
    EXPECT_EQ(3u, ppp.ipv4_v6_mode);
    EXPECT_EQ(45u, ppp.multicastVlan);
    EXPECT_EQ(300u, ppp.idleDisconnectTime);
    // "Manual" is reported as code 2; TriggerTexts covers the other texts.
    EXPECT_EQ(2u, ppp.uconnectionTrigger);

    const TR069_WAN_SERVICE_INFO &ip = all.services[1];
    EXPECT_STREQ("2_INTERNET_R_10", ip.stWanServiceInfo.aucName);
    EXPECT_EQ(2u, ip.ipv4_v6_mode);
    EXPECT_EQ(0u, ip.multicastVlan);  // not a multicast carrier: the VLAN is not read
    EXPECT_FALSE(called("dev_WANIPConnection_MulticastVlan get"));
    EXPECT_EQ(0u, ip.uconnectionTrigger);

    // The answer has eight slots and two are used, so the remaining six must be zero although the
    // memory was filled with 0xAA before the call.
    const std::string tail(reinterpret_cast<const char *>(&all.services[2]), 6 * sizeof(TR069_WAN_SERVICE_INFO));
    EXPECT_EQ(std::string(tail.size(), '\0'), tail);
}

TEST_F(WanQueries, ListCarriesTheLowByteOfEnable) {
    SKIP_UNLESS_LINKED_FUNCTIONS_READ_SIM_FILES();
    two_services();
    dev("dev_WANPPP_Enable", kPppLoc, "1");
    // 257 is 0x101, whose low byte is 1. The field is one byte wide, so 1 is what remains of it.
    dev("dev_WANIPConnection_Enable", kIpLoc, "257");
    TR069_ALL_WAN_SERVICE_INFO all;
    ASSERT_EQ(0, deal_remote_get_all_wanservice_info(&all));
    EXPECT_EQ(1, all.services[0].stWanServiceInfo.ucWanEnable);
    EXPECT_EQ(1, all.services[1].stWanServiceInfo.ucWanEnable);
}

TEST_F(WanQueries, TriggerTexts) {
    const struct {
        const char *text;
        // The match is exact and case-sensitive: "manual" falls back to 0, the same code as
        // "OnDemand" and as an empty value.
        uint32_t code;
    } cases[] = {{"AlwaysOn", 1}, {"OnDemand", 0}, {"Manual", 2}, {"manual", 0}, {"", 0}};
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(1, "WANPPPConnection").c_str(), "1_INTERNET_R_10"));
    // No service record is prepared in this test, so a platform helper asked for one answers -1.
    // The list is still expected to succeed and to carry the trigger.
    for (const auto &c : cases) {
        dev("dev_WANPPP_ConnectionTrigger", kPppLoc, c.text);
        TR069_ALL_WAN_SERVICE_INFO all;
        ASSERT_EQ(0, deal_remote_get_all_wanservice_info(&all));
        EXPECT_EQ(c.code, all.services[0].uconnectionTrigger) << c.text;
    }
}

TEST_F(WanQueries, NeverMoreThanEightRecords) {
    // Ten entries compete for eight slots. The first eight in order of entry are kept, so the last
    // slot, index 7, holds "WAN8"; the surplus is dropped without an error.
    for (int i = 1; i <= 10; i++)
        ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(i, "WANIPConnection").c_str(),
                                                  ("WAN" + std::to_string(i)).c_str()));
    TR069_ALL_WAN_SERVICE_INFO all;
    ASSERT_EQ(0, deal_remote_get_all_wanservice_info(&all));
    EXPECT_EQ(8, all.count);
    EXPECT_STREQ("WAN8", all.services[7].stWanServiceInfo.aucName);
}

TEST_F(WanQueries, MulticastCarrierRule) {
    const struct {
        int edition, mode, type, expected;
    } cases[] = {
        {1, 3, 0, 1},   {1, 3, 1, 1},   {1, 10, 1, 1},  {1, 100, 0, 1}, {1, 100, 1, 0},
        {1, 1, 0, 0},   {15, 3, 1, 0},  {15, 3, 0, 1},  {921, 10, 1, 0}, {925, 100, 0, 1},
        {903, 1, 0, 0},
    };
    // In edition 1, mode 3 counts with either type and mode 10 with type 1, while mode 100 needs
    // type 0. Editions 15, 921 and 925 give 1 for type 0 and 0 for type 1 in the rows shown. Mode
    // 1 is not a carrier in either edition tried.
    for (const auto &c : cases) {
        U_ISP_NAME = c.edition;
        // The name is a plain "x", so the answer has to come from the edition, mode and type
        // rather than from a word such as MULTICAST in the name.
        mas_wan_service_info s = service("x", c.mode, c.type, 0);
        EXPECT_EQ(c.expected, wan_is_multicast_carrier(&s))
            << "edition " << c.edition << " mode " << c.mode << " type " << c.type;
    }
}

// The records are written back to back as raw bytes with no count in front, so the number of
// services follows from the file's length.
void put_manager_services(const std::vector<mas_wan_service_info> &list) {
    std::string raw;
    for (const auto &s : list) raw.append(reinterpret_cast<const char *>(&s), sizeof s);
    testsupport::put("/sim/wan/services", raw);
}

TEST_F(WanQueries, ListFromTheWanManager) {
    two_services();
    // The names must equal those in the table, since that is how a manager record is tied to its
    // data model path. WanManagerListWithAnUnknownNameFails shows what happens otherwise.
    mas_wan_service_info ppp = service("1_MULTICAST_B_45", 3, 0, 2);
    mas_wan_service_info ip = service("2_INTERNET_R_10", 1, 1, 0);
    // This VLAN id is set in the manager's record and not in the prepared one, so finding 10 in
    // the answer shows that the manager's record was passed on.
    ip.usVlanId = 10;
    put_manager_services({ppp, ip});
    dev("dev_WANPPPConnection_X_IPMode", kPppLoc, "1");
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "3");

    TR069_ALL_WAN_SERVICE_INFO all;
    memset(&all, 0xAA, sizeof all);
    ASSERT_EQ(0, deal_remote_get_all_wanservice_info_from_lowlayer(&all));
    ASSERT_EQ(2, all.count);
    EXPECT_EQ(1u, all.services[0].ipv4_v6_mode);
    EXPECT_EQ(45u, all.services[0].multicastVlan);
    EXPECT_EQ(3u, all.services[1].ipv4_v6_mode);
    EXPECT_EQ(99u, all.services[1].multicastVlan);  // read whatever the service type
    EXPECT_EQ(10, all.services[1].stWanServiceInfo.usVlanId);
    EXPECT_EQ(0u, all.services[1].uconnectionTrigger);
    EXPECT_EQ(0u, all.services[1].idleDisconnectTime);
}

TEST_F(WanQueries, WanManagerListWithAnUnknownNameFails) {
    two_services();
    // The first service is known and the second is not. One unknown name fails the whole query,
    // and the 0x55 filling must survive, so the caller does not get half a list.
    put_manager_services({service("2_INTERNET_R_10", 1, 1, 0), service("9_UNKNOWN", 1, 1, 0)});
    std::string reply(TR069_ALL_WANSERVICE_SIZE, '\x55');
    EXPECT_EQ(-1, deal_remote_get_all_wanservice_info_from_lowlayer(&reply[0]));
    EXPECT_EQ(std::string(TR069_ALL_WANSERVICE_SIZE, '\x55'), reply);
}

TEST_F(WanQueries, IndexByName) {
    two_services();
    dev("dev_WANIPConnection_Name", kIpLoc, "internet");
    dev("dev_WANPPP_Name", kPppLoc, "iptv");
    // The index is the connection device number from the path, and the name is replaced by the one
    // stored on the device. An unknown or empty name is not an error: it returns 0 with index 0
    // and the caller's name echoed back.
    const struct {
        const char *name;
        uint32_t index;
        const char *out;
    } cases[] = {{"2_INTERNET_R_10", 2, "internet"}, {"1_MULTICAST_B_45", 1, "iptv"}, {"nobody", 0, "nobody"},
                 {"", 0, ""}};
    for (const auto &c : cases) {
        uint32_t index = 0;
        char out[TR069_WAN_NAME_SIZE];
        memset(out, 'z', sizeof out);
        ASSERT_EQ(0, deal_remote_get_wan_index_by_wanname(c.name, &index, out)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        EXPECT_STREQ(c.out, out) << c.name;
    }
    uint32_t index = 0;
    EXPECT_EQ(-1, deal_remote_get_wan_index_by_wanname("x", &index, nullptr));
}

TEST_F(WanQueries, LongDeviceNameStaysInsideTheAnswer) {
    two_services();
    dev("dev_WANIPConnection_Name", kIpLoc, std::string(600, 'n'));
    // The eight extra bytes act as a guard. A 600-character device name has to be cut to 255
    // characters plus terminator, and the first byte after the answer must still be 'z'.
    char out[TR069_WAN_NAME_SIZE + 8];
    memset(out, 'z', sizeof out);
    uint32_t index = 0;
    ASSERT_EQ(0, deal_remote_get_wan_index_by_wanname("2_INTERNET_R_10", &index, out));
    EXPECT_EQ(255u, strlen(out));
    EXPECT_EQ('z', out[TR069_WAN_NAME_SIZE]);
}

// Fixture for an activation of one multicast carrier on IP connection device 2, in edition 3 with
// mode 10 and type 0.
class WanQueriesActive : public WanQueries {
protected:
    void SetUp() override {
        // The base set-up must run first: it resets the edition, the table and the prepared
        // records, and would wipe out what follows.
        WanQueries::SetUp();
        U_ISP_NAME = 3;
        ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_IPTV_B_45"));
        // The empty name makes the fake keep whatever name the caller put in the record. The
        // logged "name=2_IPTV_B_45" then proves that it was filled in before the platform was
        // asked.
        fake::prepared[2] = service("", 10, 0, 0);
        dev("dev_WANIPConnection_MulticastVlan", kIpLoc, "45");
    }
};

TEST_F(WanQueriesActive, DisabledServiceKeepsItsVlanButTimeRestarts) {
    dev("dev_WANIPConnection_Enable", kIpLoc, "0");
    dev("dev_Time_Enable", nullptr, "1");
    EXPECT_EQ(0, deal_wan_active_set_wan_extend_params("2_IPTV_B_45"));
    // The search text has no " get" or " set", so it rules out reading the VLAN as well as writing
    // it.
    EXPECT_FALSE(called("dev_WANIPConnection_MulticastVlan"));
    EXPECT_FALSE(called("setWanMulticastVlanData"));
    // The value was already 1 and is written back unchanged; the write itself is the trigger. With
    // 0 stored, as in the next test, no write is expected.
    EXPECT_TRUE(called("sarnic dev_Time_Enable set locate=- value=1"));
}

TEST_F(WanQueriesActive, EnabledCarrierGetsItsVlan) {
    SKIP_UNLESS_LINKED_FUNCTIONS_READ_SIM_FILES();
    dev("dev_WANIPConnection_Enable", kIpLoc, "1");
    dev("dev_Time_Enable", nullptr, "0");
    EXPECT_EQ(0, deal_wan_active_set_wan_extend_params("2_IPTV_B_45"));
    EXPECT_EQ((std::vector<std::string>{"plat setWanMulticastVlanData name=2_IPTV_B_45 vlan=45 locate=1,2,1,0 -> 0"}),
              calls({"plat setWanMulticastVlanData"}));
    EXPECT_FALSE(called("dev_Time_Enable set"));

    // The platform's own code is not passed through: 5 becomes -1.
    fake::platform_result = 5;
    EXPECT_EQ(-1, deal_wan_active_set_wan_extend_params("2_IPTV_B_45"));
}

TEST_F(WanQueries, WanActiveRedialsPppInMinorEdition101) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(1, "WANPPPConnection").c_str(), "1_INTERNET_R_10"));
    fake::prepared[1] = service("", 1, 1, 2);
    dev("dev_WANPPP_ConnectionType", kPppLoc, "IP_Routed");

    // The minor edition is still 0 here, so the same routed PPP service is activated without a
    // redial.
    EXPECT_EQ(0, deal_wan_active_set_wan_extend_params("1_INTERNET_R_10"));
    EXPECT_FALSE(called("modifyPPPDialCfg"));

    U_ISP_MINOR_NAME = 101;
    EXPECT_EQ(0, deal_wan_active_set_wan_extend_params("1_INTERNET_R_10"));
    EXPECT_TRUE(called("plat modifyPPPDialCfg name=1_INTERNET_R_10 locate=1,1,1,0 -> 0"));
    fake::platform_result = 3;
    EXPECT_EQ(-1, deal_wan_active_set_wan_extend_params("1_INTERNET_R_10"));

    // The earlier calls left modifyPPPDialCfg lines in the log, so it has to be emptied before
    // their absence can be checked. platform_result is still 3, which means the success below also
    // shows that no acting helper's failure was met.
    testsupport::clear_calls_log();
    dev("dev_WANPPP_ConnectionType", kPppLoc, "PPPoE_Bridged");
    EXPECT_EQ(0, deal_wan_active_set_wan_extend_params("1_INTERNET_R_10"));
    EXPECT_FALSE(called("modifyPPPDialCfg"));
}

TEST_F(WanQueries, WanActiveFailures) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    ASSERT_EQ(0, newWanName2InstancePathEntry((std::string(WAN_WCD_PATH) + "3.").c_str(), "3_ODD"));
    EXPECT_EQ(-1, deal_wan_active_set_wan_extend_params(nullptr));
    EXPECT_EQ(-1, deal_wan_active_set_wan_extend_params("nobody"));
    // The name is known, but its path has no connection part, so there is nothing to activate.
    EXPECT_EQ(-1, deal_wan_active_set_wan_extend_params("3_ODD"));
    EXPECT_EQ(-1, deal_wan_active_set_wan_extend_params("2_INTERNET_R_10"));  // the platform cannot build it
    // None of the four failures may reach the time setting, not even to read it.
    EXPECT_FALSE(called("dev_Time_Enable"));
}

// Builds a record that passes every check when the mode is 1, 2 or 3, so that a test can break one
// field and know what caused the refusal. The mode is taken as given; a test may pass 5 to get a
// bad record.
WAN_EXTEND_INFO extend(const char *name, int mode) {
    WAN_EXTEND_INFO e;
    memset(&e, 0, sizeof e);
    snprintf(e.wanName, sizeof e.wanName, "%s", name);
    e.ipv4_v6_mode = mode;
    snprintf(e.iPv6IPAddressOrigin, sizeof e.iPv6IPAddressOrigin, "Static");
    snprintf(e.ipv6Address, sizeof e.ipv6Address, "2001:db8::2/64");
    snprintf(e.defaultIPv6Gateway, sizeof e.defaultIPv6Gateway, "2001:db8::1");
    snprintf(e.ipv6Dns1, sizeof e.ipv6Dns1, "2001:db8::53");
    snprintf(e.ipv6Dns2, sizeof e.ipv6Dns2, "2001:db8::54");
    snprintf(e.IPv6PrefixOrigin, sizeof e.IPv6PrefixOrigin, "Static");
    snprintf(e.iPv6Prefix, sizeof e.iPv6Prefix, "2001:db8:1::/48");
    e.Dislite_enable = 1;
    e.aftrMode = 1;
    snprintf(e.aftr, sizeof e.aftr, "aftr.example");
    return e;
}

TEST_F(WanQueries, ExtendInfoChecks) {
    // The checks depend on each other. The DS-Lite switch is examined in mode 2 but not in mode 3,
    // the AFTR mode matters only while the switch is on, and an empty AFTR name is refused in AFTR
    // mode 1 but accepted in mode 0. Origins must match exactly, so "static" and "PPPoE " with a
    // trailing space fail.
    const struct {
        const char *what;
        void (*edit)(WAN_EXTEND_INFO &);
        int expected;
    } cases[] = {
        {"valid", [](WAN_EXTEND_INFO &) {}, 0},
        {"empty name", [](WAN_EXTEND_INFO &e) { e.wanName[0] = '\0'; }, -1},
        {"mode 0", [](WAN_EXTEND_INFO &e) { e.ipv4_v6_mode = 0; }, -1},
        {"mode 4", [](WAN_EXTEND_INFO &e) { e.ipv4_v6_mode = 4; }, -1},
        {"dslite 2", [](WAN_EXTEND_INFO &e) { e.Dislite_enable = 2; }, -1},
        {"aftr mode 2", [](WAN_EXTEND_INFO &e) { e.aftrMode = 2; }, -1},
        {"aftr mode 2 without dslite", [](WAN_EXTEND_INFO &e) { e.aftrMode = 2; e.Dislite_enable = 0; }, 0},
        {"empty aftr, mode 1", [](WAN_EXTEND_INFO &e) { e.aftr[0] = '\0'; }, -1},
        {"empty aftr, mode 0", [](WAN_EXTEND_INFO &e) { e.aftr[0] = '\0'; e.aftrMode = 0; }, 0},
        {"dslite ignored in mode 3", [](WAN_EXTEND_INFO &e) { e.ipv4_v6_mode = 3; e.Dislite_enable = 7; }, 0},
        {"address origin", [](WAN_EXTEND_INFO &e) { snprintf(e.iPv6IPAddressOrigin, 33, "static"); }, -1},
        {"address origin auto", [](WAN_EXTEND_INFO &e) { snprintf(e.iPv6IPAddressOrigin, 33, "AutoConfigured"); }, 0},
        {"prefix origin", [](WAN_EXTEND_INFO &e) { snprintf(e.IPv6PrefixOrigin, 33, "PPPoE "); }, -1},
        {"prefix origin pppoe", [](WAN_EXTEND_INFO &e) { snprintf(e.IPv6PrefixOrigin, 33, "PPPoE"); }, 0},
    };
    for (const auto &c : cases) {
        // Each row starts from a fresh valid record, so one row's edit cannot affect the next.
        WAN_EXTEND_INFO e = extend("2_INTERNET_R_10", 2);
        c.edit(e);
        EXPECT_EQ(c.expected, check_wan_extend_info(&e)) << c.what;
    }
}

TEST_F(WanQueries, SetExtendInfoIpv4OnlyWritesButDoesNotActivate) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    WAN_EXTEND_INFO e = extend("2_INTERNET_R_10", 1);
    ASSERT_EQ(0, deal_remote_set_wan_extend_info(&e));
    // Mode 1 still stores the mode, the address origin and the static address. The DS-Lite values
    // are left out, and the connection is neither cleared nor activated.
    EXPECT_EQ("1", dev_value("dev_WANIPConnection_X_IPMode", kIpLoc));
    EXPECT_EQ("Static", dev_value("dev_WANIPConnection_X_IPv6IPAddressOrigin", kIpLoc));
    EXPECT_EQ("2001:db8::2/64", dev_value("dev_WANIPConnection_X_IPv6IPAddress", kIpLoc));
    EXPECT_EQ("<unset>", dev_value("dev_WANIPConnection_X_DWNET_Aftr", kIpLoc));
    EXPECT_FALSE(called("clearWanConnChangeRecord"));
    EXPECT_FALSE(called("activeWan"));
}

TEST_F(WanQueries, SetExtendInfoIpv6WritesEverythingAndActivates) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    WAN_EXTEND_INFO e = extend("2_INTERNET_R_10", 2);
    ASSERT_EQ(0, deal_remote_set_wan_extend_info(&e));
    const struct {
        const char *func, *value;
    } expect[] = {
        {"dev_WANIPConnection_X_IPMode", "2"},
        {"dev_WANIPConnection_X_DWNET_Dslite_Enable", "1"},
        {"dev_WANIPConnection_X_DWNET_AftrMode", "1"},
        {"dev_WANIPConnection_X_DWNET_Aftr", "aftr.example"},
        {"dev_WANIPConnection_X_IPv6IPAddressOrigin", "Static"},
        {"dev_WANIPConnection_X_IPv6IPAddress", "2001:db8::2/64"},
        {"dev_WANIPConnection_X_DefaultIPv6Gateway", "2001:db8::1"},
        {"dev_WANIPConnection_X_IPv6DNSServers", "2001:db8::53,2001:db8::54"},
        {"dev_WANIPConnection_X_IPv6PrefixOrigin", "Static"},
        {"dev_WANIPConnection_X_IPv6Prefix", "2001:db8:1::/48"},
    };
    for (const auto &x : expect) EXPECT_EQ(x.value, dev_value(x.func, kIpLoc)) << x.func;
    // The order matters here: the change record is cleared before the connection is activated. The
    // 2 in wcd=2 is the second number of the location.
    EXPECT_EQ((std::vector<std::string>{"plat clearWanConnChangeRecord wcd=2 -> 0",
                                        "plat activeWan locate=1,2,1,0 -> 0"}),
              calls({"plat clearWanConnChangeRecord", "plat activeWan"}));
}

TEST_F(WanQueries, SetExtendInfoSkipsStaticValuesOfOtherOrigins) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    WAN_EXTEND_INFO e = extend("2_INTERNET_R_10", 3);
    // The address, gateway and DNS servers are written for a "Static" address origin, and the
    // prefix for a "Static" prefix origin. Here both origins differ, so the record's static values
    // must be ignored; mode 3 leaves DS-Lite out as well.
    snprintf(e.iPv6IPAddressOrigin, sizeof e.iPv6IPAddressOrigin, "DHCPv6");
    snprintf(e.IPv6PrefixOrigin, sizeof e.IPv6PrefixOrigin, "PrefixDelegation");
    ASSERT_EQ(0, deal_remote_set_wan_extend_info(&e));
    EXPECT_EQ("DHCPv6", dev_value("dev_WANIPConnection_X_IPv6IPAddressOrigin", kIpLoc));
    EXPECT_EQ("PrefixDelegation", dev_value("dev_WANIPConnection_X_IPv6PrefixOrigin", kIpLoc));
    for (const char *f : {"dev_WANIPConnection_X_IPv6IPAddress", "dev_WANIPConnection_X_DefaultIPv6Gateway",
                          "dev_WANIPConnection_X_IPv6DNSServers", "dev_WANIPConnection_X_IPv6Prefix",
                          "dev_WANIPConnection_X_DWNET_Dslite_Enable"})
        EXPECT_EQ("<unset>", dev_value(f, kIpLoc)) << f;
}

TEST_F(WanQueries, PppDsliteOnlyInSomeEditions) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(1, "WANPPPConnection").c_str(), "1_INTERNET_R_10"));
    WAN_EXTEND_INFO e = extend("1_INTERNET_R_10", 2);
    U_ISP_NAME = 3;
    ASSERT_EQ(0, deal_remote_set_wan_extend_info(&e));
    // The stored mode shows that the call did write to the device, so the unset DS-Lite values
    // below come from the edition rule and not from an early exit.
    EXPECT_EQ("2", dev_value("dev_WANPPPConnection_X_IPMode", kPppLoc));
    EXPECT_EQ("<unset>", dev_value("dev_WANPPPConnection_X_DWNET_Dslite_Enable", kPppLoc));
    EXPECT_EQ("<unset>", dev_value("dev_WANPPPConnection_X_DWNET_Aftr", kPppLoc));
    U_ISP_NAME = 905;
    ASSERT_EQ(0, deal_remote_set_wan_extend_info(&e));
    EXPECT_EQ("1", dev_value("dev_WANPPPConnection_X_DWNET_Dslite_Enable", kPppLoc));
    EXPECT_EQ("aftr.example", dev_value("dev_WANPPPConnection_X_DWNET_Aftr", kPppLoc));
}

TEST_F(WanQueries, SetExtendInfoRefusals) {
    ASSERT_EQ(0, newWanName2InstancePathEntry((std::string(WAN_WCD_PATH) + "3.").c_str(), "3_ODD"));
    WAN_EXTEND_INFO bad = extend("2_INTERNET_R_10", 5);
    EXPECT_EQ(-1, deal_remote_set_wan_extend_info(&bad));
    WAN_EXTEND_INFO unknown = extend("nobody", 2);
    EXPECT_EQ(-1, deal_remote_set_wan_extend_info(&unknown));
    WAN_EXTEND_INFO odd = extend("3_ODD", 2);
    EXPECT_EQ(-1, deal_remote_set_wan_extend_info(&odd));
    EXPECT_EQ(-1, deal_remote_set_wan_extend_info(nullptr));
    // Each faked device call is logged with this prefix, so its absence shows that the refused
    // records caused no read or write through them.
    EXPECT_FALSE(called("sarnic"));

    // A client's record without a single terminator is read inside its bounds.
    std::string raw(sizeof(WAN_EXTEND_INFO), 'A');
    EXPECT_EQ(-1, deal_remote_set_wan_extend_info(&raw[0]));
}

TEST_F(WanQueries, SplitAddressAndLength) {
    // A missing length means 64. Empty text succeeds but leaves both outputs as they were, hence
    // "keep" and 7. For failed rows the outputs are not compared, so callers should not rely on
    // them after -1.
    const struct {
        const char *text;
        int rc;
        const char *address;
        int length;
    } cases[] = {
        {"2001:db8::1/64", 0, "2001:db8::1", 64},
        {"2001:db8::1", 0, "2001:db8::1", 64},
        {"2001:db8::1/56", 0, "2001:db8::1", 56},
        {"2001:db8::1/x4", -1, "keep", 7},
        {"2001:db8::1/", -1, "keep", 7},
        {"", 0, "keep", 7},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/64", -1, "keep", 7},  // 60 before "/"
    };
    for (const auto &c : cases) {
        char address[128] = "keep";
        int length = 7;
        EXPECT_EQ(c.rc, splitIPv6Adddress_adr_len(c.text, address, &length)) << c.text;
        if (c.rc == 0) {
            EXPECT_STREQ(c.address, address) << c.text;
            EXPECT_EQ(c.length, length) << c.text;
        }
    }
    char address[128];
    int length = 0;
    // Without a slash, an overlong address is cut to 127 characters and accepted, whereas 60
    // characters before a slash are refused in the table above. The caller's buffer must hold 128
    // bytes.
    ASSERT_EQ(0, splitIPv6Adddress_adr_len(std::string(200, 'b').c_str(), address, &length));
    EXPECT_EQ(127u, strlen(address));
}

TEST_F(WanQueries, SplitDnses) {
    // Empty parts between commas are skipped, so ",,a,,b,c" yields "a" and "b", and parts after
    // the second are ignored. An output with no matching part keeps its old content, so callers
    // must initialise both.
    const struct {
        const char *text, *dns1, *dns2;
    } cases[] = {
        {"a,b", "a", "b"},
        {",,a,,b,c,d,e,f,g", "a", "b"},
        {"a", "a", "keep2"},
        {"", "keep1", "keep2"},
    };
    for (const auto &c : cases) {
        char d1[60] = "keep1", d2[60] = "keep2";
        EXPECT_EQ(0, splitDnses_dns1_dns2(c.text, d1, d2)) << c.text;
        EXPECT_STREQ(c.dns1, d1) << c.text;
        EXPECT_STREQ(c.dns2, d2) << c.text;
    }
    char d1[60], d2[60];
    // The text of 201 characters is accepted and each part is cut to 59 characters plus
    // terminator, the size of the 60-byte outputs. A text of 512 characters is refused outright.
    const std::string longer = std::string(100, 'x') + "," + std::string(100, 'y');
    ASSERT_EQ(0, splitDnses_dns1_dns2(longer.c_str(), d1, d2));
    EXPECT_EQ(std::string(59, 'x'), d1);
    EXPECT_EQ(std::string(59, 'y'), d2);
    EXPECT_EQ(-1, splitDnses_dns1_dns2(std::string(512, 'x').c_str(), d1, d2));
}

TEST_F(WanQueries, ReadsAConnectionIntoARecord) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "3");
    dev("dev_WANIPConnection_AddressingType", kIpLoc, "Static");
    dev("dev_WANIPConnection_X_IPv6DNSServers", kIpLoc, "2001:db8::53,2001:db8::54");
    dev("dev_WANIPConnection_X_IPv6PrefixVltime", kIpLoc, "3600");
    dev("dev_WANIPConnection_X_IPv6IPAddressOrigin", kIpLoc, "AutoConfigured");
    dev("dev_WANIPConnection_X_DWNET_AftrMode", kIpLoc, "1");
    dev("dev_WANIPConnection_X_IPv6DomainName", kIpLoc, std::string(300, 'd'));

    WAN_EXTEND_INFO e;
    memset(&e, 0, sizeof e);
    int loc[4] = {1, 2, 1, 0};
    ASSERT_EQ(0, perpareIPV6InfoFrom_IPWanDataModel(loc, &e));
    EXPECT_STREQ("2_INTERNET_R_10", e.wanName);
    EXPECT_EQ(3, e.ipv4_v6_mode);
    EXPECT_STREQ("2001:db8::53", e.ipv6Dns1);
    EXPECT_STREQ("2001:db8::54", e.ipv6Dns2);
    EXPECT_EQ(3600u, e.prefixValidLifetime);
    EXPECT_STREQ("AutoConfigured", e.iPv6IPAddressOrigin);
    EXPECT_EQ(1, e.aftrMode);
    EXPECT_EQ(64u, strlen(e.ipv6DomainName));  // bounded to its field

    WAN_EXTEND_INFO kept;
    memset(&kept, 0, sizeof kept);
    snprintf(kept.wanName, sizeof kept.wanName, "mine");
    // This variant keeps the name already in the record and fills in the rest; the plain one above
    // takes the name from the table.
    ASSERT_EQ(0, perpareIPV6InfoFrom_IPWanDataModel_ExpectName(loc, &kept));
    EXPECT_STREQ("mine", kept.wanName);
    EXPECT_EQ(3, kept.ipv4_v6_mode);

    // Connection device 5 has no table entry, so there is no name to look up and the read fails.
    int other[4] = {1, 5, 1, 0};
    EXPECT_EQ(-1, perpareIPV6InfoFrom_IPWanDataModel(other, &e));
    EXPECT_EQ(-1, perpareIPV6InfoFrom_PPPWanDataModel(loc, &e));  // the table has no PPP path there
    EXPECT_EQ(-1, perpareIPV6InfoFrom_IPWanDataModel_ExpectName(nullptr, &e));
    EXPECT_EQ(-1, perpareIPV6InfoFrom_PPPWanDataModel_ExpectName(loc, nullptr));
}

// Cuts the five characters of "plat " from each line, leaving text that starts with the manager
// function's name, in call order.
std::vector<std::string> manager_ipv6_calls() {
    std::vector<std::string> out;
    for (const std::string &l : calls({"plat MAS_Set"})) out.push_back(l.substr(5));
    return out;
}

TEST_F(WanQueries, PushStaticIpv6OnlyWithDslite) {
    SKIP_UNLESS_LINKED_FUNCTIONS_READ_SIM_FILES();
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    // The last argument comes back as kind in the manager calls: 1 here, 2 in the PPP test and 0
    // in PushOutcomes.
    fake::prepared[2] = service("", 1, 1, 1);
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "2");
    dev("dev_WANIPConnection_AddressingType", kIpLoc, "Static");
    dev("dev_WANIPConnection_X_IPv6IPAddress", kIpLoc, "2001:db8::2/56");
    int loc[4] = {1, 2, 1, 0};
    ASSERT_EQ(0, Ipv6WanServiceHandle_new(loc, IPV6_HANDLE_IP));
    const std::vector<std::string> got = manager_ipv6_calls();
    // Mode 2 with static addressing takes three steps in this order: enable IPv6, send the static
    // settings, send the DS-Lite settings.
    ASSERT_EQ(3u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("MAS_SetIPv6EnableApi module=4 kind=1 mode=2")) << got[0];
    EXPECT_NE(std::string::npos, got[1].find("MAS_SetWanStaticIPv6InfoApi module=4 kind=1")) << got[1];
    EXPECT_NE(std::string::npos, got[2].find("MAS_SetIpv6DsliteCfgApi module=4")) << got[2];
}

TEST_F(WanQueries, PushPppDualStackAutoConfigured) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(1, "WANPPPConnection").c_str(), "1_INTERNET_R_10"));
    fake::prepared[1] = service("", 1, 1, 2);
    dev("dev_WANPPPConnection_X_IPMode", kPppLoc, "3");
    dev("dev_WANPPPConnection_X_IPv6IPAddressOrigin", kPppLoc, "AutoConfigured");
    int loc[4] = {1, 1, 1, 0};
    ASSERT_EQ(0, Ipv6WanServiceHandle_new(loc, IPV6_HANDLE_PPP));
    const std::vector<std::string> got = manager_ipv6_calls();
    // The stored mode 3 reaches the manager as mode=1, while a stored 2 stays 2. There is no
    // DS-Lite call in this mode, which leaves two calls, and "AutoConfigured" becomes auto=1.
    ASSERT_EQ(2u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("MAS_SetIPv6EnableApi module=4 kind=2 mode=1")) << got[0];
    EXPECT_NE(std::string::npos, got[1].find("MAS_SetWanIPv6IAModeApi module=4 kind=2 auto=1")) << got[1];
}

TEST_F(WanQueries, PushOutcomes) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd_path(2, "WANIPConnection").c_str(), "2_INTERNET_R_10"));
    int loc[4] = {1, 2, 1, 0};

    fake::prepared[2] = service("", 3, 0, 0);  // bridged: nothing to push
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "2");
    EXPECT_EQ(0, Ipv6WanServiceHandle_new(loc, IPV6_HANDLE_IP));
    EXPECT_TRUE(manager_ipv6_calls().empty());

    fake::prepared[2] = service("", 1, 1, 0);
    // Mode 1 sends no enable call, but the address mode is still pushed; "DHCPv6" gives auto=0.
    // The bridged push before it logged nothing, so the single line found must come from this
    // call.
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "1");  // IPv4 only, DHCPv6
    dev("dev_WANIPConnection_X_IPv6IPAddressOrigin", kIpLoc, "DHCPv6");
    EXPECT_EQ(0, Ipv6WanServiceHandle_new(loc, IPV6_HANDLE_IP));
    std::vector<std::string> got = manager_ipv6_calls();
    ASSERT_EQ(1u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("MAS_SetWanIPv6IAModeApi module=4 kind=0 auto=0")) << got[0];

    // A stored mode of 4 lies outside the 1 to 3 range and makes the push fail, as does a location
    // the table does not know.
    dev("dev_WANIPConnection_X_IPMode", kIpLoc, "4");
    EXPECT_EQ(-1, Ipv6WanServiceHandle_new(loc, IPV6_HANDLE_IP));
    int unknown[4] = {1, 7, 1, 0};
    EXPECT_EQ(-1, Ipv6WanServiceHandle_new(unknown, IPV6_HANDLE_IP));
}

}  // namespace
