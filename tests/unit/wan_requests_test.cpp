// Local WAN requests against the simulated device library and WAN manager:
// dispatch, the generated names, create, delete, modify and the camera rules.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/session_sems.h"
#include "devlib_support.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "mib_test_support.h"
#include "platform/wan_manager.h"
#include "rpc/object.h"
#include "test_support.h"
#include "wan/wan_name_table.h"
#include "wan/wan_requests.h"

namespace {
// The entries stand in call order, and the modify tests compare the whole vector, so a call too
// many fails them as surely as a missing one. SetUp empties it, and a test with two modifies
// clears it in between.
std::vector<std::string> g_carry;  // the platform's port-mapping calls
}

// The platform's port-mapping carry-over, recorded.
extern "C" __attribute__((weak)) int del_all_portmapping_by_wanname(const char *name) {
    g_carry.push_back(std::string("del ") + name);
    return 0;
}
// Weak, so a strong definition of the same symbol in the link takes over without a
// duplicate-symbol error; g_carry would then stay empty.
extern "C" __attribute__((weak)) int sync_all_portmapping_by_wanname(const char *n, const char *o) {
    g_carry.push_back(std::string("sync ") + n + " " + o);
    return 0;
}
// Recorded under its own word, "sync_bz", so that a test expecting "sync" fails if this call is
// made instead.
extern "C" __attribute__((weak)) int sync_all_portmapping_by_wanname_bz(const char *n, const char *o) {
    g_carry.push_back(std::string("sync_bz ") + n + " " + o);
    return 0;
}

namespace {

// Offsets into aucServiceName, which carries extra settings as raw bytes here. The idle time is
// split over two of them, high byte first.
const size_t kTriggerByte = 31, kIdleHigh = 27, kIdleLow = 28;

// Zeroing the record first leaves the name empty and the extras at 0. The int arguments are
// narrowed to the field widths: 65535 is the largest VLAN that survives the 16-bit field.
TR069_WAN_SERVICE_INFO service(int mode, int type, int ip_mode, int vlan) {
    TR069_WAN_SERVICE_INFO r;
    memset(&r, 0, sizeof r);
    r.stWanServiceInfo.ucConnectMode = static_cast<uint8_t>(mode);
    r.stWanServiceInfo.ucConnectType = static_cast<uint8_t>(type);
    r.stWanServiceInfo.ucGetIpMode = static_cast<uint8_t>(ip_mode);
    r.stWanServiceInfo.usVlanId = static_cast<uint16_t>(vlan);
    r.stWanServiceInfo.ucWanEnable = 1;
    r.ipv4_v6_mode = 1;
    return r;
}
const TR069_WAN_SERVICE_INFO kRoutedInternet = service(1, 1, 0, 100);  // INTERNET_R_VID_100, IP
const TR069_WAN_SERVICE_INFO kPppInternet = service(1, 1, 2, 200);     // INTERNET_R_VID_200, PPP

// Holds the block beyond the call, because the request handler writes back into the new record:
// the generated name, the dial pattern and the idle time can be read from it after send().
struct Request {
    REMOTE_UPDATE_WAN_SERVICE_INFO block;
    Request(int module, int opt, const TR069_WAN_SERVICE_INFO *old_rec, const TR069_WAN_SERVICE_INFO &new_rec) {
        memset(&block, 0, sizeof block);
        block.ucModuleId = static_cast<uint8_t>(module);
        block.optFlag = static_cast<int8_t>(opt);
        // Without an old record that half stays zero, so the handler sees an empty old name and
        // not a null pointer.
        if (old_rec != nullptr) block.oldTr069WanServiceInfo = *old_rec;
        block.newTr069WanServiceInfo = new_rec;
    }
    int send() { return deal_remote_update_wanservice_info(&block); }
};

// Takes the new record before the old one, the reverse of Request's constructor. The block is a
// temporary, so whatever the handler writes back is lost; use Request where a test has to read it.
int request(int opt, const TR069_WAN_SERVICE_INFO &rec, const TR069_WAN_SERVICE_INFO *old_rec = nullptr) {
    return Request(0, opt, old_rec, rec).send();
}

// Searches the whole log since it was last cleared. Clear the log before the step under test, or a
// match may come from an earlier step and a check for absence may fail because of one.
bool has_call(const std::string &text) { return testsupport::calls_log().find(text) != std::string::npos; }

// An unknown name becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string path_of(const char *name) {
    const char *p = queryInstancePathByWanName(name);
    return p != nullptr ? p : "";
}

int devices() { return check_trobj_instance_num(WAN_WCD_PATH); }

class WanRequests : public ::testing::Test {
protected:
    // Editions, flags, the instance list and the name table are global and outlive a test, so they
    // are put back here; tests that need another edition set it afterwards.
    void SetUp() override {
        U_ISP_NAME = 1;
        U_ISP_MINOR_NAME = 0;
        g_del_portmapping_flag = 0;
        g_carry.clear();
        // Tests count devices from 0, so no instance may be left over from an earlier one.
        devlib::write_state("instances/dev_WANConnectionDevice_inst.1", "");
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
        initWanName2InstancePathTable();
        set_agent_init_done(1);
        // Cleared last, so that calls made during set-up do not show up in a test that expects an
        // empty log.
        testsupport::clear_calls_log();
    }
    void TearDown() override { mibtest::reset_store(); }
};

TEST_F(WanRequests, BeforeStartUpEverythingIsAnsweredAsDone) {
    set_agent_init_done(0);
    // Even a null block gets 0, so the start-up check has to come before the null check; the next
    // test gets -1 for the same call once start-up is done.
    EXPECT_EQ(0, deal_remote_update_wanservice_info(nullptr));
    EXPECT_EQ(0, request(0, kRoutedInternet));
    EXPECT_EQ(0, Request(3, 0, nullptr, kRoutedInternet).send());
    EXPECT_EQ(0, devices());
    EXPECT_EQ("", testsupport::calls_log());
}

TEST_F(WanRequests, DispatchByModuleAndFlag) {
    EXPECT_EQ(-1, deal_remote_update_wanservice_info(nullptr));
    // The valid flags are 0 for create, 1 and 3 for modify and 2 for delete; 4 and -1 lie just
    // outside that range.
    EXPECT_EQ(-1, request(4, kRoutedInternet));
    EXPECT_EQ(-1, request(-1, kRoutedInternet));
    EXPECT_EQ(0, devices());

    // The command line's modify changes nothing; create and delete go to the
    // WAN manager alone, with its result.
    EXPECT_EQ(0, Request(3, 1, &kRoutedInternet, kRoutedInternet).send());
    EXPECT_FALSE(has_call("MAS_"));
    // The results 7 and 4 differ from the handler's own 0 and -1, so they can have come from the
    // WAN manager alone.
    testsupport::put("/sim/result/MAS_CreateSingleWanServiceApi", "7\n");
    EXPECT_EQ(7, Request(3, 0, nullptr, kRoutedInternet).send());
    testsupport::put("/sim/result/MAS_DelSingleWanServiceApi", "4\n");
    EXPECT_EQ(4, Request(3, 2, nullptr, kRoutedInternet).send());
    // The request came in as module 3, yet the manager is called with module 4.
    EXPECT_TRUE(has_call("plat MAS_CreateSingleWanServiceApi module=4"));
    EXPECT_TRUE(has_call("plat MAS_DelSingleWanServiceApi module=4"));
    EXPECT_EQ(0, devices());

    // Flag 3 from the command line takes the data-model path: with no old
    // service it fails before changing anything.
    EXPECT_EQ(-1, Request(3, 3, nullptr, kRoutedInternet).send());
    EXPECT_EQ(0, devices());
}

TEST_F(WanRequests, GeneratedNames) {
    // The mode picks the service part, the type picks R (1) or B (0), and the VLAN is appended as
    // it is: mode 10, type 0, VLAN 45 gives IPTV_B_VID_45. Modes 6 and 9 and type 2 have no name
    // and must leave the buffer alone.
    const struct {
        int mode, type, vlan, rc;
        const char *name;
    } cases[] = {
        {1, 1, 4094, 0, "INTERNET_R_VID_4094"}, {10, 0, 45, 0, "IPTV_B_VID_45"},
        {17, 1, 65535, 0, "TR069_VOIP_INTERNET_R_VID_65535"}, {100, 0, 0, 0, "OTHER_B_VID_0"},
        {6, 1, 10, -1, "keep"}, {9, 1, 10, -1, "keep"}, {1, 2, 10, -1, "keep"},
    };
    for (const auto &c : cases) {
        TR069_WAN_SERVICE_INFO r = service(c.mode, c.type, 0, c.vlan);
        // A known text in the buffer tells a name left untouched apart from one that was emptied.
        strcpy(r.stWanServiceInfo.aucName, "keep");
        EXPECT_EQ(c.rc, tr069_use_gl3_generate_wan_name(&r)) << c.name;
        EXPECT_STREQ(c.name, r.stWanServiceInfo.aucName);
    }
}

TEST_F(WanRequests, CreateMirrorsAndEnablesTheService) {
    Request req(0, 0, nullptr, kRoutedInternet);
    // The trigger byte must come back as ucDiaPattern on the same record.
    req.block.newTr069WanServiceInfo.stWanServiceInfo.aucServiceName[kTriggerByte] = 2;
    EXPECT_EQ(0, req.send());
    EXPECT_STREQ("INTERNET_R_VID_100", req.block.newTr069WanServiceInfo.stWanServiceInfo.aucName);
    EXPECT_EQ(2, req.block.newTr069WanServiceInfo.stWanServiceInfo.ucDiaPattern);
    EXPECT_EQ(std::string(WAN_WCD_PATH) + "1.WANIPConnection.1.", path_of("INTERNET_R_VID_100"));
    EXPECT_TRUE(has_call("sarnic dev_WANIPConnection_Enable set locate=1,1,1,0 value=1 result=0"));

    // A type without a name creates nothing.
    EXPECT_EQ(-1, request(0, service(6, 1, 0, 7)));
    EXPECT_EQ(1, devices());
}

TEST_F(WanRequests, FailedEnableTakesTheServiceAway) {
    // Scripts the result of the enable step, which follows the creation. The create has to be
    // undone: neither the device nor its entry in the name table may remain, and the caller gets
    // the library's -5.
    devlib::write_state("result/dev_WANIPConnection_Enable", "-5\n");
    EXPECT_EQ(-5, request(0, kRoutedInternet));
    EXPECT_EQ(0, devices());
    EXPECT_EQ("", path_of("INTERNET_R_VID_100"));
}

TEST_F(WanRequests, PppExtrasAndTheirCheck) {
    Request req(0, 0, nullptr, kPppInternet);
    // A reference into the block that is sent, so the checks after send() see what the handler
    // wrote.
    TR069_WAN_SERVICE_INFO &r = req.block.newTr069WanServiceInfo;
    // The two bytes give 1 * 256 + 44 = 300, which replaces the 9 set directly in the record.
    r.stWanServiceInfo.aucServiceName[kIdleHigh] = 1;
    r.stWanServiceInfo.aucServiceName[kIdleLow] = 44;
    r.idleDisconnectTime = 9;
    EXPECT_EQ(0, req.send());
    EXPECT_EQ(300u, r.idleDisconnectTime);
    EXPECT_TRUE(has_call("sarnic dev_WANPPP_Enable set locate=1,1,1,0 value=1 result=0"));

    // A trigger out of range refuses the extras, not the service.
    TR069_WAN_SERVICE_INFO bad = service(4, 1, 2, 300);
    bad.uconnectionTrigger = 3;
    bad.idleDisconnectTime = 9;
    EXPECT_EQ(-1, more_set_wan_check(&bad));
    Request req2(0, 0, nullptr, bad);
    EXPECT_EQ(0, req2.send());
    // The refused extras leave the idle time at 9, although the create itself answers 0 and the
    // service exists.
    EXPECT_EQ(9u, req2.block.newTr069WanServiceInfo.idleDisconnectTime);
    EXPECT_NE("", path_of("VOIP_R_VID_300"));
    EXPECT_EQ(2, devices());

    bad = kRoutedInternet;
    bad.multicastVlan = 4097;
    EXPECT_EQ(-1, more_set_wan_check(&bad));
    bad.multicastVlan = 4096;
    bad.ipv4_v6_mode = 4;
    EXPECT_EQ(-1, more_set_wan_check(&bad));
}

TEST_F(WanRequests, PppTriggerByEdition) {
    // In edition 3 the trigger field decides and the web byte is ignored: 2 with byte 7 is Manual.
    // Edition 6 turns the same pair into AlwaysOn. In edition 906 the web byte decides: trigger 1
    // is Manual with byte 2 but OnDemand with byte 0.
    const struct {
        int edition;
        uint32_t trigger;
        int web_byte;
        const char *text;
    } cases[] = {
        {3, 2, 7, "Manual"},   {6, 2, 7, "AlwaysOn"}, {3, 1, 0, "AlwaysOn"}, {3, 0, 2, "OnDemand"},
        {906, 1, 2, "Manual"}, {906, 1, 0, "OnDemand"},
    };
    for (const auto &c : cases) {
        U_ISP_NAME = c.edition;
        TR069_WAN_SERVICE_INFO r = kPppInternet;
        r.uconnectionTrigger = c.trigger;
        r.stWanServiceInfo.aucServiceName[kTriggerByte] = static_cast<char>(c.web_byte);
        EXPECT_STREQ(c.text, wan_request_ppp_trigger(&r)) << c.edition << " " << c.trigger;
    }
}

TEST_F(WanRequests, DeleteRemovesTheDeviceAndItsRules) {
    ASSERT_EQ(0, request(0, kRoutedInternet));
    // Two rules on the connection, given both as a count and as an instance list; the delete must
    // remove instances 1 and 2 one by one.
    devlib::write_state("values/dev_wanipconnection_portmappingnumberofentries.1.1.1", "2");
    devlib::write_state("instances/dev_WANIPConnection_PortMapping_inst.1.1.1", "1 2\n");
    testsupport::clear_calls_log();
    TR069_WAN_SERVICE_INFO del = kRoutedInternet;
    // Deletion goes by name. The generated name was written to request()'s temporary block, so it
    // is filled in by hand here.
    strcpy(del.stWanServiceInfo.aucName, "INTERNET_R_VID_100");
    EXPECT_EQ(0, request(2, del));
    EXPECT_EQ(0, devices());
    EXPECT_TRUE(has_call("dev_obj_wanipconnportmapping del locate=1,1,1,1 instance=1 max=1 result=0"));
    EXPECT_TRUE(has_call("dev_obj_wanipconnportmapping del locate=1,1,1,2 instance=2 max=1 result=0"));

    // An unknown name changes nothing.
    EXPECT_EQ(-1, request(2, del));
}

TEST_F(WanRequests, DeleteWithInvalidAddressModeStillDeletes) {
    ASSERT_EQ(0, request(0, kRoutedInternet));
    TR069_WAN_SERVICE_INFO del = kRoutedInternet;
    strcpy(del.stWanServiceInfo.aucName, "INTERNET_R_VID_100");
    // Mode 3 is neither the IP (0) nor the PPP (2) mode used here, so the rule count is never
    // read, but the device still goes. An answer of -1 therefore does not mean that nothing was
    // deleted.
    del.stWanServiceInfo.ucGetIpMode = 3;
    testsupport::clear_calls_log();
    EXPECT_EQ(-1, request(2, del));
    EXPECT_EQ(0, devices());
    EXPECT_FALSE(has_call("portmappingnumberofentries"));
}

TEST_F(WanRequests, DeleteTellsTheAcsInSomeMinorEditions) {
    U_ISP_MINOR_NAME = 111;
    ASSERT_EQ(0, request(0, kRoutedInternet));
    TR069_WAN_SERVICE_INFO del = kRoutedInternet;
    strcpy(del.stWanServiceInfo.aucName, "INTERNET_R_VID_100");
    // Compared with the count before the call, because the semaphore may already hold posts from
    // elsewhere.
    int before = testsupport::sem_count(&SEM_INFORM);
    EXPECT_EQ(0, web_delete_wan(&del));
    EXPECT_EQ(before + 1, testsupport::sem_count(&SEM_INFORM));
}

TEST_F(WanRequests, ModifyCarriesPortMappingsByName) {
    ASSERT_EQ(0, request(0, kRoutedInternet));
    TR069_WAN_SERVICE_INFO old_rec = kRoutedInternet;
    strcpy(old_rec.stWanServiceInfo.aucName, "INTERNET_R_VID_100");

    // Same name: the mappings are synced back onto the new connection.
    TR069_WAN_SERVICE_INFO same = kRoutedInternet;
    same.stWanServiceInfo.ucWanEnable = 0;
    EXPECT_EQ(0, request(1, same, &old_rec));
    EXPECT_EQ(1, g_del_portmapping_flag);
    // The names match because the new record has the same mode, type and VLAN and so generates the
    // old name again.
    EXPECT_EQ(std::vector<std::string>{"sync INTERNET_R_VID_100 INTERNET_R_VID_100"}, g_carry);
    EXPECT_TRUE(has_call("dev_WANIPConnection_Enable set locate=1,1,1,0 value=0"));
    EXPECT_EQ(1, devices());

    // A new name: the old name's mappings go.
    g_carry.clear();
    // VLAN 101 changes the generated name, so the service moves to INTERNET_R_VID_101. The device
    // count stays at 1, as the old one is replaced.
    EXPECT_EQ(0, request(3, service(1, 1, 0, 101), &old_rec));
    EXPECT_EQ(std::vector<std::string>{"del INTERNET_R_VID_100"}, g_carry);
    EXPECT_NE("", path_of("INTERNET_R_VID_101"));
    EXPECT_EQ(1, devices());
}

TEST_F(WanRequests, ModifyKeepsTheOldServiceWhenTheNewCannotBeMade) {
    ASSERT_EQ(0, request(0, kRoutedInternet));
    TR069_WAN_SERVICE_INFO old_rec = kRoutedInternet;
    strcpy(old_rec.stWanServiceInfo.aucName, "INTERNET_R_VID_100");
    // Same name, failed enable: the old one is back and the failure answered.
    devlib::write_state("result/dev_WANIPConnection_Enable", "-3\n0\n");
    EXPECT_EQ(-3, request(1, kRoutedInternet, &old_rec));
    EXPECT_NE("", path_of("INTERNET_R_VID_100"));
    EXPECT_EQ(1, devices());
    EXPECT_TRUE(g_carry.empty());
}

TEST_F(WanRequests, ModifyToAnUnnamedTypeAnswersFromTheNewName) {
    ASSERT_EQ(0, request(0, kRoutedInternet));
    TR069_WAN_SERVICE_INFO old_rec = kRoutedInternet;
    strcpy(old_rec.stWanServiceInfo.aucName, "INTERNET_R_VID_100");
    // The old one is back; the new name has no path.
    TR069_WAN_SERVICE_INFO unnamed = service(6, 1, 0, 5);
    // The generator leaves the name alone when it fails, so the lookup that decides the answer is
    // made for "X".
    strcpy(unnamed.stWanServiceInfo.aucName, "X");
    EXPECT_EQ(-1, request(1, unnamed, &old_rec));
    EXPECT_NE("", path_of("INTERNET_R_VID_100"));
    EXPECT_EQ(1, devices());
}

TEST_F(WanRequests, ModifyWithoutAnOldServiceDependsOnTheEdition) {
    TR069_WAN_SERVICE_INFO blank;
    memset(&blank, 0, sizeof blank);
    EXPECT_EQ(-1, request(3, kRoutedInternet, &blank));
    EXPECT_EQ(0, devices());
    EXPECT_EQ(2, g_del_portmapping_flag);

    U_ISP_NAME = 15;  // group B: the failed delete is only logged
    EXPECT_EQ(0, request(3, kRoutedInternet, &blank));
    EXPECT_EQ(1, devices());

    TR069_WAN_SERVICE_INFO bad = kRoutedInternet;
    bad.stWanServiceInfo.ucGetIpMode = 7;
    // Reset first, so that a 0 afterwards shows the bad address mode was refused before the modify
    // touched the flag.
    g_del_portmapping_flag = 0;
    EXPECT_EQ(-1, request(1, bad, &kRoutedInternet));
    EXPECT_EQ(0, g_del_portmapping_flag);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the read fails,
// the caller gets a zeroed rule.
MAS_PORT_MAPPING_INFO slot_rule(int slot) {
    MAS_PORT_MAPPING_INFO r;
    memset(&r, 0, sizeof r);
    EXPECT_EQ(0, mas_get_port_mapping_api(MAS_MODULE_AGENT, slot, &r));
    return r;
}

TEST_F(WanRequests, CameraRulesTakeTheFreeSlots) {
    U_ISP_NAME = 906;
    MAS_PORT_MAPPING_INFO used;
    memset(&used, 0, sizeof used);
    used.iused = 1;
    // Leaves slots 3, 7, 10 and 11 free for five cameras. Four are written and stay; the fifth
    // finds no slot, hence the -1 below.
    for (int slot : {0, 1, 2, 4, 5, 6, 8, 9}) ASSERT_EQ(0, mas_set_port_mapping_api(MAS_MODULE_AGENT, slot, &used));
    EXPECT_EQ(-1, set_five_portmaping_configure("INTERNET_R_VID_100"));
    const struct {
        int slot;
        const char *desc, *ip;
        int port;
    } added[] = {{3, "Camara1", "192.168.1.231", 80}, {7, "Camara2", "192.168.1.232", 8001},
                 {10, "Camara3", "192.168.1.233", 8002}, {11, "Camara4", "192.168.1.234", 8003}};
    for (const auto &a : added) {
        MAS_PORT_MAPPING_INFO r = slot_rule(a.slot);
        EXPECT_STREQ(a.desc, r.acdescription);
        EXPECT_STREQ(a.ip, r.aclocal_ip);
        EXPECT_STREQ("INTERNET_R_VID_100", r.wanname);
        EXPECT_EQ(1, r.ienable);
        EXPECT_EQ(a.port, r.iport_start);
        EXPECT_EQ(a.port, r.iport_end);
        EXPECT_EQ(80, r.iport_start_local);
        EXPECT_EQ(80, r.iport_end_local);
        EXPECT_EQ(3, r.iprotocol);
    }
    EXPECT_EQ(-1, set_five_portmaping_configure(nullptr));
}

TEST_F(WanRequests, Edition906GivesANewRoutedInternetWanFiveCameras) {
    U_ISP_NAME = 906;
    ASSERT_EQ(0, request(0, kRoutedInternet));
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ("Camara" + std::to_string(slot + 1), slot_rule(slot).acdescription);
    // Slot 5 is the first after the five cameras. It must still be free after the IPTV service
    // too, which shows that a bridged service adds none.
    EXPECT_EQ(0, slot_rule(5).iused);
    ASSERT_EQ(0, request(0, service(10, 0, 0, 45)));  // IPTV: none
    EXPECT_EQ(0, slot_rule(5).iused);
}

}  // namespace
