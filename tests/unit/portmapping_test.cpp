/*
 * Tests port-mapping rules that live in twelve slots, held by the WAN manager and mirrored as
 * instances in the device tree. An update checks sender and slot, hands the rule to the WAN
 * manager and then creates the tree instance; get and delete succeed only while the slot has an
 * instance. The WAN manager is simulated: tests read its slot file, preset its results and count
 * calls in a log. That log and the tree are reset before each test.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "devlib_support.h"
#include "event_test_support.h"
#include "localmsg/remote_manage_portmapping.h"
#include "mib_test_support.h"
#include "platform/portmapping.h"
#include "startup_test_support.h"

namespace {

// Two parents of different kinds. The fixture ties one WAN name to each, so the name in a rule
// decides where its instance is created.
const char kIpConn[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.";
const char kPppConn[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.1.";

MAS_PORT_MAPPING_INFO rule(int port, const char *wan = "1_INTERNET_R_VID_10") {
    MAS_PORT_MAPPING_INFO r;
    // The whole record is zeroed, padding included, because tests compare rules with memcmp.
    memset(&r, 0, sizeof r);
    r.iused = 1;
    r.ienable = 1;
    r.iport_start = r.iport_end = port;
    // The local port is one above the outer port, so a mix-up of the two would show in a
    // comparison.
    r.iport_start_local = r.iport_end_local = port + 1;
    r.iprotocol = 1;
    strcpy(r.wanname, wan);
    strcpy(r.aclocal_ip, "192.168.1.20");
    strcpy(r.acdescription, "game");
    return r;
}

// The rule the simulated WAN manager holds in a slot.
MAS_PORT_MAPPING_INFO wan_manager_slot(int slot) {
    std::string slots = testsupport::read_file(testsupport::path("/sim/wan/portmap"));
    // The file is a plain array of records. Padding it with zeros to its full size lets a short
    // file read as empty slots and keeps the copy below in bounds.
    slots.resize(MAS_PORT_MAPPING_SLOTS * sizeof(MAS_PORT_MAPPING_INFO), '\0');
    MAS_PORT_MAPPING_INFO r;
    memcpy(&r, slots.data() + slot * sizeof r, sizeof r);
    return r;
}

std::string slot_path(int slot) {
    // The buffer starts uninitialised, so the query must write it even when the slot has no
    // instance; the result is then an empty string.
    char path[PORTMAPPING_PATH_SIZE];
    query_portmapping_path_by_index(slot, path);
    return path;
}

class PortMapping : public ::testing::Test {
protected:
    void SetUp() override {
        evtest::reset_engine();
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
        startuptest::platform_conf(std::string("portmapping.conn.1_INTERNET_R_VID_10=") + kIpConn +
                                   "\nportmapping.conn.2_PPP=" + kPppConn + "\n");
        // Cleared last, so calls made during set-up do not count towards a test.
        testsupport::clear_calls_log();
    }
    static int wan_manager_sets() { return evtest::platform_calls("mas_set_port_mapping_api"); }
};

TEST_F(PortMapping, OnlyTheWebServerAndTheOmciDaemonAreServed) {
    MAS_PORT_MAPPING_INFO r = rule(8080);
    // Senders 4 and 20 are the ones served. 0x105 has the low byte 5 and is refused, while 0x114
    // further down has the low byte 20 and is accepted.
    for (int sender : {2, 28, 0x105}) {
        EXPECT_EQ(-1, get_portmapping_one_entry(sender, 0, &r)) << sender;
        EXPECT_EQ(-1, update_portmapping_one_entry(sender, 0, &r)) << sender;
        EXPECT_EQ(-1, del_portmapping_one_entry(sender, 0)) << sender;
    }
    EXPECT_EQ("", testsupport::calls_log());  // nothing read or written
    // Only the low byte of the sender id counts.
    EXPECT_EQ(0, update_portmapping_one_entry(0x114, 0, &r));
}

TEST_F(PortMapping, SlotsZeroToElevenOnly) {
    MAS_PORT_MAPPING_INFO r = rule(8080);
    // The values just outside the range on either side; slot 11 below is the last good one.
    for (int slot : {-1, 12}) {
        EXPECT_EQ(-1, update_portmapping_one_entry(4, slot, &r)) << slot;
        EXPECT_EQ(-1, get_portmapping_one_entry(4, slot, &r)) << slot;
        EXPECT_EQ(-1, del_portmapping_one_entry(20, slot)) << slot;
        EXPECT_EQ(-1, sync_portmapping_one_entry_to_tr069(4, slot, &r)) << slot;
    }
    // The slot must be checked before the WAN manager is called, not after.
    EXPECT_EQ(0, wan_manager_sets());
    EXPECT_EQ(-1, update_portmapping_one_entry(4, 0, nullptr));
    EXPECT_EQ(-1, get_portmapping_one_entry(4, 0, nullptr));

    EXPECT_EQ(0, update_portmapping_one_entry(4, 11, &r));
    MAS_PORT_MAPPING_INFO back;
    memset(&back, 0, sizeof back);
    EXPECT_EQ(0, get_portmapping_one_entry(20, 11, &back));
    EXPECT_EQ(0, memcmp(&r, &back, sizeof r));
    EXPECT_EQ(0, del_portmapping_one_entry(4, 11));
}

TEST_F(PortMapping, ANewRuleCreatesItsInstanceAndTellsTheWanManagerOnce) {
    MAS_PORT_MAPPING_INFO r = rule(8080);
    ASSERT_EQ("", slot_path(3));
    EXPECT_EQ(0, update_portmapping_one_entry(4, 3, &r));
    EXPECT_EQ(1, wan_manager_sets());
    std::string path = slot_path(3);
    ASSERT_NE("", path);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // path begins with the prefix.
    EXPECT_EQ(0u, path.rfind(std::string(kIpConn) + "PortMapping.", 0)) << path;
    EXPECT_NE(nullptr, devlib::obj(path.c_str()));
    EXPECT_EQ(8080, wan_manager_slot(3).iport_start);
}

TEST_F(PortMapping, ANewRuleForAnExistingInstanceReplacesIt) {
    MAS_PORT_MAPPING_INFO first = rule(8080);
    ASSERT_EQ(0, update_portmapping_one_entry(4, 5, &first));
    // The old path has to be kept now, as the slot will point elsewhere after the update.
    std::string old_path = slot_path(5);
    // From here on the log covers the replacement alone, which takes two calls to the WAN manager
    // where a fresh rule takes one.
    testsupport::clear_calls_log();

    // The other WAN name moves the rule beneath the PPP connection, so the instance cannot simply
    // be edited in place.
    MAS_PORT_MAPPING_INFO second = rule(9090, "2_PPP");
    EXPECT_EQ(0, update_portmapping_one_entry(20, 5, &second));
    EXPECT_EQ(nullptr, devlib::obj(old_path.c_str()));  // deleted ...
    std::string new_path = slot_path(5);
    EXPECT_EQ(0u, new_path.rfind(std::string(kPppConn) + "PortMapping.", 0)) << new_path;
    EXPECT_NE(nullptr, devlib::obj(new_path.c_str()));  // ... and made anew
    EXPECT_EQ(2, wan_manager_sets());
    EXPECT_EQ(9090, wan_manager_slot(5).iport_start);

    MAS_PORT_MAPPING_INFO back;
    memset(&back, 0, sizeof back);
    EXPECT_EQ(0, get_portmapping_one_entry(4, 5, &back));
    EXPECT_EQ(0, memcmp(&second, &back, sizeof back));
}

// The WAN manager is asked first. Its refusal, whatever the code, becomes -1, and the tree is not
// touched.
TEST_F(PortMapping, TheWanManagersRefusalStopsTheSet) {
    startuptest::platform_result("mas_set_port_mapping_api", "-3\n");
    MAS_PORT_MAPPING_INFO r = rule(8080);
    EXPECT_EQ(-1, update_portmapping_one_entry(4, 1, &r));
    EXPECT_EQ(0, evtest::platform_calls("add_portmapping_one_entry_to_tr069"));
}

// Here the WAN manager has already accepted the rule. The mirror's own code is passed on
// unchanged, and the rule is not taken back, so the two sides differ afterwards.
TEST_F(PortMapping, AFailedMirrorIsReported) {
    startuptest::platform_result("add_portmapping_one_entry_to_tr069", "-7\n");
    MAS_PORT_MAPPING_INFO r = rule(8080);
    EXPECT_EQ(-7, update_portmapping_one_entry(4, 1, &r));
    EXPECT_EQ(8080, wan_manager_slot(1).iport_start);  // the WAN manager keeps it
}

TEST_F(PortMapping, GetOfASlotWithoutInstanceFails) {
    MAS_PORT_MAPPING_INFO r;
    memset(&r, 0, sizeof r);
    EXPECT_EQ(-1, get_portmapping_one_entry(4, 0, &r));
}

TEST_F(PortMapping, GetOfAConnectionDeviceOfNeitherKindGivesAnEmptyRule) {
    MAS_PORT_MAPPING_INFO r = rule(8080);
    ASSERT_EQ(0, update_portmapping_one_entry(4, 2, &r));
    // The type is changed only after the rule has been stored, so the update runs normally and
    // just the get meets the unknown kind. It still returns 0, so the return code alone does not
    // tell a caller that the rule is empty.
    startuptest::platform_conf(std::string("portmapping.wan_type.1=0\n"));
    MAS_PORT_MAPPING_INFO back;
    memset(&back, 0, sizeof back);
    EXPECT_EQ(0, get_portmapping_one_entry(4, 2, &back));
    MAS_PORT_MAPPING_INFO zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, memcmp(&zero, &back, sizeof back));
}

TEST_F(PortMapping, DeleteRemovesTheInstance) {
    MAS_PORT_MAPPING_INFO r = rule(8080);
    ASSERT_EQ(0, update_portmapping_one_entry(4, 7, &r));
    // Read before the delete, because the slot no longer leads to the path afterwards.
    std::string path = slot_path(7);
    EXPECT_EQ(0, del_portmapping_one_entry(20, 7));
    EXPECT_EQ(nullptr, devlib::obj(path.c_str()));
    EXPECT_EQ(-1, del_portmapping_one_entry(20, 7));  // nothing left to delete
    EXPECT_EQ(-1, get_portmapping_one_entry(4, 7, &r));
}

// The terminator is written into the caller's own record, and 63 and 31 characters survive.
// Without it, building the strings below would read past the fields. The return value is ignored,
// since the garbled name belongs to no configured connection.
TEST_F(PortMapping, UnterminatedTextsFromTheSenderAreCut) {
    MAS_PORT_MAPPING_INFO r = rule(8080);
    memset(r.wanname, 'w', sizeof r.wanname);
    memset(r.acdescription, 'd', sizeof r.acdescription);
    update_portmapping_one_entry(4, 0, &r);
    EXPECT_EQ(std::string(63, 'w'), std::string(r.wanname));
    EXPECT_EQ(std::string(31, 'd'), std::string(r.acdescription));
}

}  // namespace
