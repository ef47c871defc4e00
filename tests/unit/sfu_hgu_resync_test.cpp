// The SFU-to-HGU WAN re-sync, the delete-all request and the port-mapping
// slots, against the simulated WAN manager.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "device/boot_version_control.h"
#include "platform/wan_manager.h"
#include "test_support.h"
#include "wan/sfu_hgu_resync.h"

namespace {

// Zeroing the record first gives every field a test does not set the value 0. The record is later
// copied into the simulated list byte for byte, so stray stack contents would end up there too.
// The password is a recognisable literal that the record-log test searches for.
MAS_COMM_WAN_SERVICE_INFO comm_service(const char *name) {
    MAS_COMM_WAN_SERVICE_INFO s;
    memset(&s, 0, sizeof s);
    s.ucWanIndex = 1;
    snprintf(s.aucName, sizeof s.aucName, "%s", name);
    snprintf(s.aucPasswd, sizeof s.aucPasswd, "%s", "s3cret-pw");
    s.ucConnectMode = 1;
    return s;
}

// The file is the records back to back, with no count or separator: two names give twice sizeof s
// bytes, and an empty vector writes an empty file, which the cases below use as the empty list.
void set_comm_services(const std::vector<const char *> &names) {
    std::string raw;
    for (const char *n : names) {
        MAS_COMM_WAN_SERVICE_INFO s = comm_service(n);
        // The length is passed explicitly because the record contains zero bytes, at which a plain
        // C-string append would stop.
        raw.append(reinterpret_cast<const char *>(&s), sizeof s);
    }
    testsupport::put("/sim/wan/comm_services", raw);
}

// The WAN manager calls of the log, in order, with their arguments.
std::vector<std::string> wan_calls() {
    std::vector<std::string> out;
    const std::string log = testsupport::calls_log();
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a newline ends at the end of the log; at then becomes size + 1 and
        // the loop stops.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        // A line matches at its very start only, and the prefixes exclude one another, so it is
        // taken at most once. "plat " is five characters, hence substr(5).
        for (const char *f : {"sfu_hgu_", "mas_", "del_all_portmapping_mib"})
            if (line.rfind(std::string("plat ") + f, 0) == 0) out.push_back(line.substr(5));
    }
    return out;
}

class SfuHguResync : public ::testing::Test {
protected:
    void SetUp() override {
        // The edition is a global that DeleteAllKeepsTheSlotsInEdition921 leaves at 921, so each
        // test starts by setting it back.
        U_ISP_NAME = 1;
        testsupport::clear_calls_log();
    }
};

TEST_F(SfuHguResync, ReplaysTheCommonListAfterDeleting) {
    set_comm_services({"1_TR069_R_46", "2_INTERNET_R_10"});
    // Filler left in the service list before the sync. The count of exactly 2 at the end shows
    // that the replayed records replaced it and were not added to it.
    testsupport::put("/sim/wan/services", std::string(264, 'x'));
    EXPECT_EQ(0, sfu_hgu_init_sync_wan_config());
    // The order matters as much as the calls: delete, read the common list, then one notification
    // per record in list order, each with the same old and new name.
    EXPECT_EQ((std::vector<std::string>{
                  "sfu_hgu_del_wan_config -> 0",
                  "mas_get_all_comm_wan_service_api module=4 count=2 -> 0",
                  "sfu_hgu_notify_wanservice_change module=0 op=0 old=1_TR069_R_46 name=1_TR069_R_46 -> 0",
                  "sfu_hgu_notify_wanservice_change module=0 op=0 old=2_INTERNET_R_10 name=2_INTERNET_R_10 -> 0",
              }),
              wan_calls());
    mas_wan_service_list list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(0, MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list));
    ASSERT_EQ(2, list.count);
    EXPECT_STREQ("2_INTERNET_R_10", list.services[1].aucName);
}

TEST_F(SfuHguResync, ResultsOfTheSteps) {
    // The call count is one delete, one list read and one notification per service, so two
    // services give 4. A refused module makes no call, a failed delete stops after 1 and a failed
    // list after 2. A delete result of 5 comes back as -1, while the list's -3 is passed on
    // unchanged.
    const struct {
        const char *name;
        int module;
        std::vector<const char *> services;
        const char *del_result, *list_result, *notify_result;  // null: default
        int rc;
        size_t calls;
    } cases[] = {
        {"empty list", 0, {}, nullptr, nullptr, nullptr, 0, 2},
        {"OMCI", 2, {"a"}, nullptr, nullptr, nullptr, 0, 3},
        {"web", 5, {"a"}, nullptr, nullptr, nullptr, 0, 3},
        {"command line is refused", 3, {"a"}, nullptr, nullptr, nullptr, -1, 0},
        {"the agent is refused", 4, {"a"}, nullptr, nullptr, nullptr, -1, 0},
        {"delete fails: nothing read", 0, {"a"}, "5\n", nullptr, nullptr, -1, 1},
        {"list fails with its result", 0, {"a"}, nullptr, "-3\n", nullptr, -3, 2},
        {"the last replay decides", 0, {"a", "b"}, nullptr, nullptr, "7\n0\n", 0, 4},
        {"a failed last replay", 0, {"a", "b"}, nullptr, nullptr, "0\n7\n", 7, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_comm_services(c.services);
        const std::pair<const char *, const char *> results[] = {
            {"sfu_hgu_del_wan_config", c.del_result},
            {"mas_get_all_comm_wan_service_api", c.list_result},
            {"sfu_hgu_notify_wanservice_change", c.notify_result}};
        // A null result removes the file, so that an override from an earlier row, such as the
        // failing delete, does not carry over into the next.
        for (const auto &r : results) {
            const std::string file = "/sim/result/" + std::string(r.first);
            if (r.second != nullptr)
                testsupport::put(file, r.second);
            else
                testsupport::remove_file(testsupport::path(file));
        }
        testsupport::clear_calls_log();
        EXPECT_EQ(c.rc, sfu_hgu_omci_modify_tr069_wan_datamodel(c.module));
        EXPECT_EQ(c.calls, wan_calls().size());
    }
}

TEST_F(SfuHguResync, ConfigFlagFollowsTheCommonList) {
    set_comm_services({"a"});
    EXPECT_EQ(0, tr069_wan_config_flag());
    EXPECT_EQ(1, wan_config_flag);
    set_comm_services({});
    EXPECT_EQ(0, tr069_wan_config_flag());
    EXPECT_EQ(0, wan_config_flag);
    // The list holds a record again, so the -1 below comes from the overridden result and not from
    // an empty list.
    set_comm_services({"a"});
    testsupport::put("/sim/result/mas_get_all_comm_wan_service_api", "-1\n");
    EXPECT_EQ(-1, tr069_wan_config_flag());
    EXPECT_EQ(0, wan_config_flag);
}

TEST_F(SfuHguResync, AFailedSlotDoesNotStopTheClearing) {
    // Answers are used in call order and slots count from 0, so the sixth answer, -1, falls on
    // slot 5. The clearing still reaches slot 11, and the result is that of the last slot.
    testsupport::put("/sim/result/mas_del_port_mapping_api", "0\n0\n0\n0\n0\n-1\n0\n");
    EXPECT_EQ(0, del_all_portmapping_configure());
    std::vector<std::string> calls = wan_calls();
    ASSERT_EQ(12u, calls.size());
    EXPECT_EQ("mas_del_port_mapping_api module=4 slot=5 -> -1", calls[5]);
    EXPECT_EQ("mas_del_port_mapping_api module=4 slot=11 -> 0", calls[11]);

    // Eleven zeros put the -2 on the twelfth call, slot 11, so this time the failure is what the
    // function returns.
    testsupport::put("/sim/result/mas_del_port_mapping_api", "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n-2\n");
    EXPECT_EQ(-2, del_all_portmapping_configure());
}

TEST_F(SfuHguResync, DeleteAllKeepsTheSlotsInEdition921) {
    const struct {
        int isp;
        const char *del_result;
        int rc;
        // Edition 1 makes 1 + 12 + 1 = 14 calls; edition 921 leaves out the twelve slots and makes
        // 2.
        size_t calls;  // mib, slots, delete
    } cases[] = {
        {1, "0\n", 0, 14},
        {921, "0\n", 0, 2},
        {921, "-1\n", -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isp);
        U_ISP_NAME = c.isp;
        testsupport::put("/sim/result/sfu_hgu_del_wan_config", c.del_result);
        testsupport::clear_calls_log();
        EXPECT_EQ(c.rc, sfu_hgu_del_all_tr069wan_datamodel());
        std::vector<std::string> calls = wan_calls();
        ASSERT_EQ(c.calls, calls.size());
        EXPECT_EQ("del_all_portmapping_mib -> 0", calls.front());
        // Only the start of the line is compared, because the logged result after the arrow
        // differs between the rows.
        EXPECT_EQ(0u, calls.back().rfind("sfu_hgu_del_wan_config", 0));
    }
}

TEST_F(SfuHguResync, TheRecordLogNamesTheFieldsButNeverThePassword) {
    MAS_COMM_WAN_SERVICE_INFO s = comm_service("1_INTERNET_R_10");
    s.usVlanId = 10;
    s.ucFeBind = 3;
    s.ucSsidBind = 5;
    // Both dumps fall into one capture, so comparing the first and last position of the opening
    // line proves that it was written exactly once.
    testing::internal::CaptureStderr();
    sfu_hgu_dumpWanService(&s);
    sfu_hgu_dumpWanService(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, log.find("s3cret-pw"));
    for (const char *line : {"input MAS_COMM_WAN_SERVICE_INFO............\n",
                             "pstSrv->stWanCfg.aucName:1_INTERNET_R_10\n",
                             "pstSrv->stWanVlanCfg.stCvlan.usVlanId:10\n",
                             "pstSrv->stWanPortBind.ucFeBind:3\n", "pstSrv->stWanPortBind.ucFeBind:5\n",
                             "input MAS_COMM_WAN_SERVICE_INFO END........\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    // Without a record nothing is logged.
    EXPECT_EQ(log.find("input MAS_COMM_WAN_SERVICE_INFO..."),
              log.rfind("input MAS_COMM_WAN_SERVICE_INFO..."));
}

}  // namespace
