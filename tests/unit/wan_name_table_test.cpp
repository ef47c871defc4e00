// The WAN-name table, the ServiceList texts, the connection choice and
// instance functions, and the class-7 WAN-change entry points.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "mib_test_support.h"
#include "test_support.h"
#include "wan/wan_name_table.h"

namespace {

// An empty instancePath marks a free entry, so the count needs no separate field and is right
// after deletions that leave gaps.
int used_entries() {
    int n = 0;
    for (const auto &e : wanName2InstancePathTable) n += e.instancePath[0] != '\0';
    return n;
}

std::string wcd(int n, const char *rest = "") {
    return std::string(WAN_WCD_PATH) + std::to_string(n) + "." + rest;
}

class WanNameTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Table and edition are globals. The ServiceList test ends with edition 3, which would
        // change the texts seen by a test that runs after it.
        initWanName2InstancePathTable();
        U_ISP_NAME = 1;
    }
    static int used() { return used_entries(); }
    // Turns a null result into a text, since building a std::string from a null pointer is
    // undefined; a failed lookup then shows up as a plain mismatch.
    static std::string str(const char *s) { return s != nullptr ? s : "<null>"; }
};

TEST_F(WanNameTable, SamePathRenamesAndTheTableHoldsTwenty) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(1, "WANIPConnection.1.").c_str(), "1_TR069_R_46"));
    // The path is the key here: adding a path that is already present replaces its name and takes
    // no second entry.
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(1, "WANIPConnection.1.").c_str(), "renamed"));
    EXPECT_EQ(1, used());
    EXPECT_EQ("renamed", str(queryWanNameByInstancePath(wcd(1, "WANIPConnection.1.").c_str())));

    // Entries 2 to 20 join the one from above and fill the table exactly.
    for (int i = 2; i <= WAN_NAME_TABLE_SIZE; ++i)
        ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(i).c_str(), ("w" + std::to_string(i)).c_str()));
    // A full table refuses the new entry and overwrites none; the count and the failed lookup
    // below confirm both.
    EXPECT_EQ(-1, newWanName2InstancePathEntry(wcd(21).c_str(), "one too many"));
    EXPECT_EQ(WAN_NAME_TABLE_SIZE, used());
    EXPECT_EQ("<null>", str(queryInstancePathByWanName("one too many")));
    // A freed entry is taken again.
    EXPECT_EQ(0, deleteEntryByWanName("w7"));
    EXPECT_EQ(0, newWanName2InstancePathEntry(wcd(21).c_str(), "one too many"));
    EXPECT_EQ(wcd(21), str(queryInstancePathByWanName("one too many")));
}

TEST_F(WanNameTable, BadArgumentsAndMisses) {
    // Null and empty texts are refused alike. Storing an empty path would also make the entry look
    // free.
    EXPECT_EQ(-1, newWanName2InstancePathEntry(nullptr, "n"));
    EXPECT_EQ(-1, newWanName2InstancePathEntry("", "n"));
    EXPECT_EQ(-1, newWanName2InstancePathEntry("p.", nullptr));
    EXPECT_EQ(-1, newWanName2InstancePathEntry("p.", ""));
    EXPECT_EQ(0, used());
    EXPECT_EQ(nullptr, queryWanNameByInstancePath(""));
    EXPECT_EQ(nullptr, queryInstancePathByWanName(nullptr));
    EXPECT_EQ(-1, deleteEntryByInstancePath(""));
    // Deleting something that is not there is a success; -1 is kept for an unusable argument.
    EXPECT_EQ(0, deleteEntryByInstancePath("not.there."));
    EXPECT_EQ(-1, deleteEntryByWanName(nullptr));
    EXPECT_EQ(0, deleteEntryByWanName("not there"));
    EXPECT_EQ(0, updateInstancePathToTable(nullptr, "x."));
    char buf[8];
    EXPECT_EQ(-1, get_first_Internet_ppp_wan_Instance_path(nullptr, 8));
    // Here the buffer is fine and the table is empty, so -1 also stands for "none found".
    EXPECT_EQ(-1, get_first_Internet_ppp_wan_Instance_path(buf, sizeof buf));
    EXPECT_EQ(nullptr, get_first_Internet_route_wan_Instance_path());
}

TEST_F(WanNameTable, LookupsTakeTheLowestIndexAndMatchExactly) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(3).c_str(), "dup"));
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(1).c_str(), "dup"));
    // The order of insertion decides, not the device number: path 3 was entered first and has the
    // lower index.
    EXPECT_EQ(wcd(3), str(queryInstancePathByWanName("dup")));
    EXPECT_EQ(nullptr, queryInstancePathByWanName("du"));
    // The path without its first character is a suffix of the stored one and must not match
    // either.
    EXPECT_EQ(nullptr, queryWanNameByInstancePath(wcd(3).substr(1).c_str()));

    // The second entry of a name is found once the first is gone.
    EXPECT_EQ(0, deleteEntryByWanName("dup"));
    EXPECT_EQ(wcd(1), str(queryInstancePathByWanName("dup")));
}

TEST_F(WanNameTable, UpdateMovesEveryEntryOfThePath) {
    ASSERT_EQ(0, newWanName2InstancePathEntry("a.", "one"));
    ASSERT_EQ(0, newWanName2InstancePathEntry("b.", "two"));
    // Only newWanName2InstancePathEntry keeps paths unique; the device
    // library may rename into a used path.
    EXPECT_EQ(0, updateInstancePathToTable("b.", "a."));
    // After the first update both entries hold "a.", so this one has to go through the whole
    // table; stopping at the first match would leave "two" behind.
    EXPECT_EQ(0, updateInstancePathToTable("a.", "c."));
    EXPECT_EQ("c.", str(queryInstancePathByWanName("one")));
    EXPECT_EQ("c.", str(queryInstancePathByWanName("two")));
    // The old path may be a pointer into the table itself.
    EXPECT_EQ(0, updateInstancePathToTable(queryInstancePathByWanName("one"), "d."));
    // The first match overwrites the very text the pointer refers to. Had the function gone on
    // comparing with that pointer, the second entry would no longer match "c." and would have kept
    // it.
    EXPECT_EQ("d.", str(queryInstancePathByWanName("two")));
}

TEST_F(WanNameTable, FirstInternetConnectionsBySubstring) {
    // A management PPP connection placed first, to show that the PPP lookup goes by the name as
    // well as by the path.
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(1, "WANPPPConnection.1.").c_str(), "1_TR069_R_46"));
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(2, "WANIPConnection.1.").c_str(), "2_INTERNET_R_10"));
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(3, "WANPPPConnection.1.").c_str(), "3_INTERNET_B_20"));
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(4, "WANPPPConnection.1.").c_str(), "4_INTERNET_R_30"));
    EXPECT_EQ(wcd(2, "WANIPConnection.1."), str(get_first_Internet_route_wan_Instance_path()));

    char buf[200];
    ASSERT_EQ(0, get_first_Internet_ppp_wan_Instance_path(buf, sizeof buf));
    // The PPP lookup takes the bridged WAN of device 3 ahead of the routed one of device 4,
    // because it comes first in the table.
    EXPECT_EQ(wcd(3, "WANPPPConnection.1."), buf);
    char small[10];
    // A buffer that is too small is no error: the path is cut to 9 characters plus the terminator,
    // so the caller can't learn of the cut from the return value.
    ASSERT_EQ(0, get_first_Internet_ppp_wan_Instance_path(small, sizeof small));
    EXPECT_EQ(wcd(3).substr(0, 9), small);
}

TEST_F(WanNameTable, DumpPrintsUsedEntries) {
    ASSERT_EQ(0, newWanName2InstancePathEntry("a.", "one"));
    // Capture has to be on before the dump and is ended by GetCapturedStdout(). The exact
    // comparison also shows that free entries print nothing.
    testing::internal::CaptureStdout();
    dumpWanName2InstancePathTable();
    EXPECT_EQ("begin dumpWanName2InstancePathTable   ....  path=a.\n       wanName=one\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(WanNameTable, ServiceListTexts) {
    // The third column is filled where edition 3 uses another word, such as VOICE for VOIP. The
    // rows without text cover gaps between the known codes as well as values beyond both ends.
    const struct {
        int code;
        const char *text;      // null: no text
        const char *edition3;  // null: as text
    } cases[] = {
        {0, "TR069", nullptr},
        {1, "INTERNET", nullptr},
        {2, "TR069,INTERNET", nullptr},
        {3, "MULTICAST", "IPTV"},
        {4, "VOIP", "VOICE"},
        {5, "VOIP,INTERNET", "VOICE,INTERNET"},
        {7, "RADIUS", nullptr},
        {8, "RADIUS,INTERNET", nullptr},
        {16, "TR069,VOIP", "TR069,VOICE"},
        {17, "TR069,VOIP,INTERNET", "TR069,VOICE,INTERNET"},
        {100, "OTHER", nullptr},
        {6, nullptr, nullptr},
        {9, nullptr, nullptr},
        {10, nullptr, nullptr},
        {101, nullptr, nullptr},
        {-1, nullptr, nullptr},
    };
    for (int isp : {1, 3}) {
        U_ISP_NAME = isp;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(isp) + "/" + std::to_string(c.code));
            // Preset so that a failed call can be seen to leave the caller's buffer alone.
            char text[200] = "untouched";
            if (c.text == nullptr) {
                EXPECT_EQ(-1, getServiceNameByType(text, c.code));
                EXPECT_STREQ("untouched", text);
                continue;
            }
            EXPECT_EQ(0, getServiceNameByType(text, c.code));
            // For code 4 this expects "VOIP" in edition 1 and "VOICE" in edition 3; code 0 has no
            // special word and stays "TR069" in both.
            EXPECT_STREQ(isp == 3 && c.edition3 != nullptr ? c.edition3 : c.text, text);
        }
    }
}

TEST_F(WanNameTable, ConnectionKindOfARecordAndOfAnAddressMode) {
    // Kind 1 is an IP connection, 2 a PPP connection and -1 neither. The address mode counts once
    // the connect type is not 0.
    const struct {
        uint8_t type, ip_mode;
        int kind;
    } cases[] = {
        {0, 0, 2}, {0, 7, 2},                         // bridged: PPP whatever the mode
        {1, 0, 1}, {1, 1, 1}, {1, 2, 2}, {1, 3, -1},  // routed by address mode
        {2, 1, 1}, {2, 2, 2},                         // any non-zero type is routed
    };
    for (const auto &c : cases) {
        mas_wan_service_info s;
        memset(&s, 0, sizeof s);
        s.ucConnectType = c.type;
        s.ucGetIpMode = c.ip_mode;
        EXPECT_EQ(c.kind, isWanIPorPPPConnnection(&s)) << int(c.type) << "/" << int(c.ip_mode);
    }
    EXPECT_EQ(-1, isWanIPorPPPConnnection(nullptr));
    // This function sees the address mode alone, without the bridged exception, and so gives -1
    // for modes outside 0 to 2.
    const int modes[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, -1}, {-1, -1}};
    for (const auto &m : modes) EXPECT_EQ(m[1], checkWanConnectType(m[0])) << m[0];
}

// The instance functions against the fixture data model.
class WanConnectionInstances : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance file is removed ahead of the load, so that instances from an earlier test
        // do not change the numbers handed out here.
        testsupport::remove_file(devlib::state("instances/dev_WANConnectionDevice_inst.1"));
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
    }
    void TearDown() override { mibtest::reset_store(); }
};

TEST_F(WanConnectionInstances, TheMirroredConnectionIsAlwaysInstanceOne) {
    int n = 0;
    // The number comes back through n and is used to build the paths below, so the test does not
    // depend on which number is free.
    ASSERT_EQ(0, addInstanceUnderWCD(&n));
    ASSERT_GT(n, 0);
    EXPECT_NE(nullptr, devlib::obj(wcd(n).c_str()));

    // None in the value store: one is added through the device.
    ASSERT_EQ(0, addInstanceUnderWANPPPConnection(n));
    EXPECT_NE(nullptr, devlib::obj(wcd(n, "WANPPPConnection.1.").c_str()));
    // Once the store holds it, a second call adds nothing and only puts the
    // counter right.
    ASSERT_NE(nullptr, getObject(wcd(n, "WANPPPConnection.1.").c_str()));
    ASSERT_EQ(0, addInstanceUnderWANPPPConnection(n));
    // devlib::obj looks at the device's side and getObject at the value store, so this shows that
    // no second instance was asked of the device.
    EXPECT_EQ(nullptr, devlib::obj(wcd(n, "WANPPPConnection.2.").c_str()));
    unsigned int count = 0;
    ASSERT_EQ(0, getParamValue_u(wcd(n, "WANPPPConnectionNumberOfEntries").c_str(), &count));
    EXPECT_EQ(1u, count);

    ASSERT_EQ(0, addInstanceUnderWANIPConnection(n));
    EXPECT_NE(nullptr, devlib::obj(wcd(n, "WANIPConnection.1.").c_str()));
}

TEST_F(WanConnectionInstances, AFailedAddIsReported) {
    // Sets the result that the device reports for the add, so it has to be written before the
    // call.
    devlib::write_state("result/dev_WANConnectionDevice_obj.add", "-1\n");
    int n = 0;
    EXPECT_EQ(-1, addInstanceUnderWCD(&n));
}

// The class-7 entry points.
class WanChangeEntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
        initWanName2InstancePathTable();
        testsupport::clear_calls_log();
    }
    void TearDown() override { mibtest::reset_store(); }

    // A type-1000 block with a new record named name (or none).
    static std::string service_block(int module, int op, const char *name) {
        // The block is addressed by byte offset: module at 0, operation at 1, the new record from
        // 268 on, starting with its index. With no name the record stays zero, which stands for no
        // record at all.
        std::string b(532, '\0');
        b[0] = static_cast<char>(module);
        b[1] = static_cast<char>(op);
        if (name != nullptr) {
            b[268] = 1;  // ucWanIndex
            // Copied without its terminator; the zero-filled block supplies it.
            memcpy(&b[269], name, strlen(name));
        }
        return b;
    }
};

TEST_F(WanChangeEntryPoints, OwnChangesAreIgnoredOthersAlwaysSave) {
    const struct {
        int module, op;
        const char *name;
        bool saved;
    } cases[] = {
        {4, 0, "1_INTERNET_R_10", false},  // the agent's own change
        {3, 0, "1_INTERNET_R_10", true},   // the command line: nothing mirrored, still saved
        {5, 0, "1_INTERNET_R_10", true},
        {3, 0, nullptr, true},             // a create without a record fails, still saved
        {3, 9, "1_INTERNET_R_10", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.module) + "/" + std::to_string(c.op));
        // Marks a save as pending before each row. A save clears the mark, so 0 afterwards means
        // saved and 1 means that the notification was ignored.
        tr069mib_need_save();
        std::string block = service_block(c.module, c.op, c.name);
        // The return value is not looked at, because the rows that fail must save just like those
        // that succeed.
        deal_notify_wanservice_change(&block[0]);
        EXPECT_EQ(c.saved ? 0 : 1, isTr069mib_need_save());
        EXPECT_EQ(0, used_entries());
    }
    EXPECT_EQ(-1, deal_notify_wanservice_change(nullptr));
}

TEST_F(WanChangeEntryPoints, Ipv6SwitchReachesThePlatformWithThePathOrNone) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(2, "WANIPConnection.1.").c_str(), "2_INTERNET_R_10"));
    const struct {
        const char *name;
        uint32_t enable;
        std::string expected;
    } cases[] = {
        {"2_INTERNET_R_10", 1, "name=2_INTERNET_R_10 enable=1 path=" + wcd(2, "WANIPConnection.1.")},
        {"9_UNKNOWN", 0, "name=9_UNKNOWN enable=0 path= "},
    };
    for (const auto &c : cases) {
        // Cleared for each row, so that a line logged for the previous name can't satisfy the
        // search.
        testsupport::clear_calls_log();
        std::string block(68, '\0');
        memcpy(&block[0], c.name, strlen(c.name));
        // The switch follows the 64-byte name field as four bytes in the machine's own order.
        memcpy(&block[64], &c.enable, sizeof c.enable);
        deal_notify_ipv6enable_change(&block[0]);
        // For the unknown name the platform is still called, with a single space as the path.
        EXPECT_NE(std::string::npos, testsupport::calls_log().find("setIpv6Info2CfgFile " + c.expected))
            << testsupport::calls_log();
    }
    // An unterminated 64-byte name is cut to 49 characters.
    testsupport::clear_calls_log();
    // The last four bytes are 'N' too, so nothing in the block ends the name. Looking for "
    // enable=" right after 49 letters shows that the cut is exact.
    std::string block(68, 'N');
    deal_notify_ipv6enable_change(&block[0]);
    EXPECT_NE(std::string::npos,
              testsupport::calls_log().find("name=" + std::string(49, 'N') + " enable="));
}

TEST_F(WanChangeEntryPoints, MulticastVlanChangesSaveUnlessTheyAreOurOwn) {
    ASSERT_EQ(0, newWanName2InstancePathEntry(wcd(2, "WANIPConnection.1.").c_str(), "2_IPTV_B_45"));
    // This block is laid out differently from the service block: the name follows the two leading
    // bytes directly.
    auto block = [](int module, int op, const char *name) {
        std::string b(126, '\0');
        b[0] = static_cast<char>(module);
        b[1] = static_cast<char>(op);
        memcpy(&b[2], name, strlen(name));
        return b;
    };
    std::string own = block(4, 1, "2_IPTV_B_45");
    // The mark set here serves both halves: the agent's own change must leave it standing, and the
    // unknown WAN after it must clear it although that call returns -1.
    tr069mib_need_save();
    EXPECT_EQ(0, deal_notify_wanmutivlan_change(&own[0]));
    EXPECT_EQ(1, isTr069mib_need_save());

    std::string unknown = block(5, 1, "9_UNKNOWN");
    EXPECT_EQ(-1, deal_notify_wanmutivlan_change(&unknown[0]));
    EXPECT_EQ(0, isTr069mib_need_save());
    EXPECT_EQ(-1, deal_notify_wanmutivlan_change(nullptr));
}

}  // namespace
