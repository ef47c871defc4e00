/*
 * Exercises the event list and the vendor reports made from its nodes. The list tests queue,
 * resend, drop and delete events and compare text snapshots of the nodes; the retry sleep goes
 * through the replaceable check_event_wait pointer, so most of them record a wait instead of
 * sleeping. The report tests fill a parameter store with WAN and LAN instances, pass nodes to
 * eventCallback and compare the parameter paths it puts on the changed list. Two mutexes matter:
 * event_list_lock guards the nodes, and process_inform_mutex_lock keeps add_event out while an
 * Inform is being built.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cwmp/event.h"
#include "cwmp/retry_interval.h"
#include "device/boot_version_control.h"
#include "event_test_support.h"
#include "mib_test_support.h"

namespace {

using evtest::changed;
using evtest::events;
using Strings = std::vector<std::string>;

// Taken before any test replaces it.
void (*const g_default_wait)(int) = check_event_wait;
// Gets one entry per call of the wait hook, so its length shows how often check_event waited and
// its values for how many seconds.
std::vector<int> g_waits;
void record_wait(int seconds) { g_waits.push_back(seconds); }

class EventList : public ::testing::Test {
protected:
    // The hook and the interval are globals and some tests replace them, so both are set again for
    // each test. The 7 is the value expected later in g_waits.
    void SetUp() override {
        evtest::reset_engine();
        g_waits.clear();
        check_event_wait = record_wait;
        retry_interval = 7;
    }
};

// Queueing a code that is already listed succeeds but adds no node and does not move the old one:
// four calls leave two nodes.
TEST_F(EventList, OneNodePerCodeInFirstQueuedOrder) {
    EXPECT_EQ(0, add_event("1 BOOT", ""));
    EXPECT_EQ(0, add_event("2 PERIODIC", ""));
    EXPECT_EQ(0, add_event("2 PERIODIC", ""));
    EXPECT_EQ(0, add_event("1 BOOT", ""));
    EXPECT_EQ((Strings{"1 BOOT||0", "2 PERIODIC||0"}), events());
}

// The second call finds the node by its code, keeps key "a" and ignores "b". If the node was
// already sent, its flag goes from 1 back to 0, so the event will be sent again without a second
// node.
TEST_F(EventList, RequeueKeepsTheFirstCommandKeyAndRearmsASentNode) {
    ASSERT_EQ(0, add_event("M ScheduleInform", "a"));
    EXPECT_EQ(0, add_event("M ScheduleInform", "b"));
    EXPECT_EQ((Strings{"M ScheduleInform|a|0"}), events());

    evtest::mark_events_sent();
    EXPECT_EQ(0, add_event("M ScheduleInform", "b"));
    EXPECT_EQ((Strings{"M ScheduleInform|a|0"}), events());
}

// Keys and codes are treated differently when too long. A 40-character key is cut to 34 and
// accepted, and a null key is stored as empty. A code of 64 characters fits, but one of 65 is
// refused with -1 and leaves no node.
TEST_F(EventList, LongCommandKeyIsCutAndOverlongCodeRefused) {
    std::string key(40, 'k');
    EXPECT_EQ(0, add_event("M Reboot", key.c_str()));
    EXPECT_EQ(0, add_event("M Download", nullptr));
    EXPECT_EQ(-1, add_event(std::string(65, 'X').c_str(), ""));
    EXPECT_EQ(0, add_event(std::string(64, 'X').c_str(), ""));
    EXPECT_EQ((Strings{"M Reboot|" + std::string(34, 'k') + "|0", "M Download||0",
                       std::string(64, 'X') + "||0"}),
              events());
}

TEST_F(EventList, EventCodeTableHoldsTheWireTexts) {
    EXPECT_STREQ("0 BOOTSTRAP", event_code(EVENT_BOOTSTRAP));
    EXPECT_STREQ("6 CONNECTION REQUEST", event_code(EVENT_CONNECTION_REQUEST));
    EXPECT_STREQ("M RETRY CONNECT", event_code(EVENT_M_RETRY_CONNECT));
    EXPECT_STREQ("X DW-NET STBBIND", event_code(EVENT_X_DW_NET_STBBIND));
    // A null entry would be an event number without a text. The strict comparison leaves room for
    // the terminating zero in a buffer of EVENT_CODE_SIZE.
    for (int i = 0; i < EVENT_CODE_COUNT; ++i) {
        ASSERT_NE(nullptr, event_code_table[i]);
        EXPECT_LT(strlen(event_code_table[i]), static_cast<size_t>(EVENT_CODE_SIZE));
    }
}

struct CheckCase {
    const char *name;
    // Flags are matched to list nodes by position, so the codes within a row must differ:
    // add_event would merge a repeated code and shift the flags after it.
    std::vector<std::pair<const char *, int>> nodes;  // code, sent flag
    int result;
    bool waits;
};

// The result is -1 when no node is waiting and no retry is listed, otherwise 0. A retry event
// counts even when its flag is 1: in the row with both nodes sent, check_event still waits 7
// seconds once and returns 0.
TEST_F(EventList, CheckEventDecidesAndWaitsOutARetry) {
    const CheckCase cases[] = {
        {"empty", {}, -1, false},
        {"all sent", {{"1 BOOT", 1}, {"2 PERIODIC", 1}}, -1, false},
        {"one waiting behind a sent one", {{"1 BOOT", 1}, {"2 PERIODIC", 0}}, 0, false},
        {"retry behind a sent boot", {{"1 BOOT", 1}, {"M RETRY CONNECT", 1}}, 0, true},
        {"waiting retry alone", {{"M RETRY CONNECT", 0}}, 0, true},
        {"retry after a waiting event", {{"2 PERIODIC", 0}, {"M RETRY CONNECT", 0}}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, init_event_list());
        g_waits.clear();
        for (const auto &n : c.nodes) ASSERT_EQ(0, add_event(n.first, ""));
        // add_event leaves every new node at flag 0, so the flags of the row are written straight
        // into the nodes. The lock is released again before check_event works on the same list.
        pthread_mutex_lock(&event_list_lock);
        size_t i = 0;
        for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next)
            n->sent_flag = c.nodes[i++].second;
        pthread_mutex_unlock(&event_list_lock);

        EXPECT_EQ(c.result, check_event());
        EXPECT_EQ(c.waits ? std::vector<int>{7} : std::vector<int>{}, g_waits);
        // check_event only decides: sent nodes and the retry node are still listed afterwards.
        EXPECT_EQ(c.nodes.size(), events().size());
    }
}

// A global, because the hook is a plain function pointer and its lambda can capture nothing. The
// start value -2 differs from the 0 and -1 that add_event returns, so a hook that never ran is
// noticed.
std::atomic<int> g_queued_during_wait{-2};

TEST_F(EventList, CheckEventReleasesTheListDuringTheRetryWait) {
    // Event sources must be able to queue while the main thread sleeps out a
    // retry.
    check_event_wait = [](int) {
        // Queueing happens on a second thread, and the hook waits for it. If check_event kept the
        // list locked during the wait, add_event would block and the join would never return, so a
        // regression shows as a hang and not as a failed check.
        std::thread t([] { g_queued_during_wait = add_event("2 PERIODIC", ""); });
        t.join();
    };
    ASSERT_EQ(0, add_event("M RETRY CONNECT", ""));
    EXPECT_EQ(0, check_event());
    EXPECT_EQ(0, g_queued_during_wait);
    EXPECT_EQ((Strings{"M RETRY CONNECT||0", "2 PERIODIC||0"}), events());
}

// The real wait function is put back and run with a one-second interval. The limits of 900 ms and
// 3 s leave slack for timer and scheduling differences.
TEST_F(EventList, DefaultRetryWaitSleepsTheInterval) {
    check_event_wait = g_default_wait;
    retry_interval = 1;
    ASSERT_EQ(0, add_event("M RETRY CONNECT", ""));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, check_event());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(3));
}

// The flag separates the two groups: nodes marked 1 are dropped, the retry event among them, while
// the request queued after the marking has flag 0 and stays for the next session.
TEST_F(EventList, InformResponseDropsSentNodesAndKeepsNewOnes) {
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    ASSERT_EQ(0, add_event("M RETRY CONNECT", ""));
    evtest::mark_events_sent();
    ASSERT_EQ(0, add_event("6 CONNECTION REQUEST", ""));  // queued while the session ran
    EXPECT_EQ(0, modify_event_list());
    EXPECT_EQ((Strings{"6 CONNECTION REQUEST||0"}), events());
}

// Deleting returns 0 only when the code was found, so a second delete and a code that was never
// queued both give -1 and leave the other nodes alone.
TEST_F(EventList, DelEventRemovesOnlyAQueuedCode) {
    ASSERT_EQ(0, add_event("0 BOOTSTRAP", ""));
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    EXPECT_EQ(0, del_event("1 BOOT"));
    EXPECT_EQ(-1, del_event("1 BOOT"));
    EXPECT_EQ(-1, del_event("4 VALUE CHANGE"));
    EXPECT_EQ((Strings{"0 BOOTSTRAP||0"}), events());
}

TEST_F(EventList, AddEventWaitsForTheInformBuilder) {
    // The Inform builder holds process_inform_mutex_lock while it walks the
    // list without event_list_lock: add_event must not slip in.
    pthread_mutex_lock(&process_inform_mutex_lock);
    std::atomic<bool> done{false};
    // The call needs its own thread because it blocks on the mutex held here; made from this
    // thread, it could not wait for the unlock below.
    std::thread source([&] {
        add_event("2 PERIODIC", "");
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    // Reading the list is possible at this point because events() takes only event_list_lock, not
    // the mutex held by this test.
    EXPECT_TRUE(events().empty());
    // A caller that holds it queues through _add_event.
    EXPECT_EQ(0, _add_event("4 VALUE CHANGE", ""));
    pthread_mutex_unlock(&process_inform_mutex_lock);
    // The thread can finish only after the unlock. Its event therefore comes second in the list,
    // although its call began before the value change was queued.
    source.join();
    EXPECT_EQ((Strings{"4 VALUE CHANGE||0", "2 PERIODIC||0"}), events());
}

TEST_F(EventList, InitEventListEmptiesTheList) {
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    ASSERT_EQ(0, add_event("2 PERIODIC", ""));
    EXPECT_EQ(0, init_event_list());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(-1, check_event());
}

// The vendor reports walk the value store: two WAN connection devices (the
// first with an IP connection, the second with two PPP connections) and two
// LAN Ethernet ports.
class EventReports : public EventList {
protected:
    // The base setup comes first because it clears the lists. Instances are then added from the
    // top down: the PPP table of connection device 2 can be found only once device 2 exists.
    void SetUp() override {
        EventList::SetUp();
        mibtest::reset_store();  // the reports list what the store holds
        evtest::load_definitions();
        using evtest::add_instance;
        add_instance("InternetGatewayDevice.WANDevice.", 1);
        add_instance("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.", 1);
        add_instance("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.", 2);
        add_instance("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.", 1);
        add_instance("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.", 2);
        add_instance("InternetGatewayDevice.LANDevice.", 1);
        add_instance("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.", 1);
        add_instance("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.", 2);
        // These counts describe the connections: one IP on the first device and two PPP on the
        // second. The definitions contain no WANIPConnection object, so the IP path in the
        // expected report has no stored instance behind it.
        set_u("1.WANIPConnectionNumberOfEntries", 1);
        set_u("1.WANPPPConnectionNumberOfEntries", 0);
        set_u("2.WANIPConnectionNumberOfEntries", 0);
        set_u("2.WANPPPConnectionNumberOfEntries", 2);
        set_s(kWcd + std::string("2.WANPPPConnection.1.Name"));
        set_s(kWcd + std::string("2.WANPPPConnection.2.Name"));
        set_s(kLan + std::string("1.MACAddress"));
        set_s(kLan + std::string("2.MACAddress"));
    }

    static void set_u(const char *rel, unsigned value) {
        ASSERT_EQ(0, setParamValue_u((kWcd + std::string(rel)).c_str(), &value)) << rel;
    }
    // The value "x" never shows up in a check, since the reports list paths and not values.
    static void set_s(const std::string &path) {
        ASSERT_EQ(0, setParamValue_s(path.c_str(), "x")) << path;
    }

    // The order is part of the expectation: access type, then for each connection device its VLAN
    // path followed by its connections, then the LAN ports. Each path ends in flag 0, still to be
    // sent.
    static Strings wan_lan_report() {
        const std::string wcd = kWcd;
        return {"InternetGatewayDevice.WANDevice.1.WANCommonInterfaceConfig.WANAccessType|0",
                wcd + "1.X_DW-NET_WANGponLinkConfig.VLANIDMark|0",
                wcd + "1.WANIPConnection.1.X_DW-NET_ServiceList|0",
                wcd + "2.X_DW-NET_WANGponLinkConfig.VLANIDMark|0",
                wcd + "2.WANPPPConnection.1.X_DW-NET_ServiceList|0",
                wcd + "2.WANPPPConnection.2.X_DW-NET_ServiceList|0",
                kLan + std::string("1.MACAddress|0"),
                kLan + std::string("2.MACAddress|0")};
    }

    // Two character pointers cannot be added, so one side of each concatenation with these
    // prefixes has to be a std::string.
    static constexpr const char *kWcd = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
    static constexpr const char *kLan =
        "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.";
};

// A row gives the minor edition, one node and the outcome. The report fields select whole expected
// lists, and stb replaces the WAN and LAN list if both are set.
struct ReportCase {
    int minor;
    const char *code;
    int sent;
    bool wan_lan;
    bool stb;
    int sn_calls;
};

// A node already sent reports nothing. A waiting boot or bootstrap event under 101 gives the WAN
// and LAN report and one reportSN call, whereas bootstrap under 107 gives only the call. A name
// change reports under 101, 111 and 112 but not 107, and without reportSN. The STB bind event
// gives the STBMAC path alone.
TEST_F(EventReports, ReportsFollowTheSubEditionAndTheWaitingCode) {
    const ReportCase cases[] = {
        {101, "1 BOOT", 0, true, false, 1},
        {101, "0 BOOTSTRAP", 0, true, false, 1},
        {101, "1 BOOT", 1, false, false, 0},
        {107, "0 BOOTSTRAP", 0, false, false, 1},
        {111, "1 BOOT", 0, false, false, 0},
        {0, "1 BOOT", 0, false, false, 0},
        {101, "X DW-NET NAME CHANGE", 0, true, false, 0},
        {111, "X DW-NET NAME CHANGE", 0, true, false, 0},
        {112, "X DW-NET NAME CHANGE", 0, true, false, 0},
        {107, "X DW-NET NAME CHANGE", 0, false, false, 0},
        {0, "X DW-NET STBBIND", 0, false, true, 0},
        {101, "X DW-NET STBBIND", 1, false, false, 0},
        {101, "2 PERIODIC", 0, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.minor) + " " + c.code + " sent " + std::to_string(c.sent));
        // The changed list is emptied for each row; otherwise paths from earlier rows would appear
        // in the comparison.
        ASSERT_EQ(0, init_changed_param_name_list());
        U_ISP_MINOR_NAME = c.minor;
        // The node lives on the stack and is never linked into the list, so the outcome depends
        // only on its own fields and the edition number.
        event_list_node node{};
        strcpy_s(node.event_code, c.code, sizeof node.event_code);
        node.sent_flag = c.sent;
        // The call log keeps the calls of earlier rows, so only the difference between two counts
        // belongs to this row.
        int sn_before = evtest::platform_calls("reportSN");

        eventCallback(&node);

        Strings want;
        if (c.wan_lan) want = wan_lan_report();
        if (c.stb) want = {"InternetGatewayDevice.Services.X_DW-NET_IPTV.STBMAC|0"};
        EXPECT_EQ(want, changed());
        EXPECT_EQ(c.sn_calls, evtest::platform_calls("reportSN") - sn_before);
    }
}

TEST_F(EventReports, BootAndBootstrapWaitingReportOnceAndCallReportSnForEach) {
    U_ISP_MINOR_NAME = 101;
    ASSERT_EQ(0, add_event("0 BOOTSTRAP", ""));
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    int sn_before = evtest::platform_calls("reportSN");
    // As the Inform builder: oldest first, under process_inform_mutex_lock.
    pthread_mutex_lock(&process_inform_mutex_lock);
    // The walk reads the links without event_list_lock and relies on the mutex taken above to keep
    // add_event from changing the list. Both nodes ask for the same paths, yet each path is listed
    // once, while reportSN is called twice.
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next)
        eventCallback(n);
    pthread_mutex_unlock(&process_inform_mutex_lock);
    EXPECT_EQ(wan_lan_report(), changed());
    EXPECT_EQ(2, evtest::platform_calls("reportSN") - sn_before);
}

TEST_F(EventReports, NullNodeIsIgnored) {
    // Under 101 a boot node would produce a report, so the empty list comes from the null pointer
    // and not from the edition.
    U_ISP_MINOR_NAME = 101;
    eventCallback(nullptr);
    EXPECT_TRUE(changed().empty());
}

}  // namespace
