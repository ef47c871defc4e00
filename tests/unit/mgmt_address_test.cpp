// The management address at start-up (tr069IPInit) and the readers of the two
// management-channel settings files it uses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "runtime/mgmt_address.h"
#include "runtime/startup_services.h"
#include "startup_test_support.h"

namespace {

using startuptest::called;
using testsupport::put;
using testsupport::path;

const char kChannel[] = "/qvconf/tr069channelconfig";
const char kPppoe[] = "/qvconf/tr069PPPoEparamconfig";

// The start values are ones no case in the table supplies, so a field the reader left alone can be
// told from one it set, even to 0.
struct ChannelOut {
    int service = -7, mode = -7;
    char ifname[TR069_IFNAME_MAX + 1] = "keep";
};

// A result of 0 does not mean that the outputs were set: "x 1 eth0" returns 0 and writes nothing,
// so callers must fill in defaults beforehand. An empty file gives -2, a missing, blank or
// overlong one -1, and a null output pointer -3.
TEST(ChannelFileReaders, ChannelFile) {
    struct Case {
        const char *content;  // null: no file
        int rc, service, mode;
        const char *ifname;
    } cases[] = {
        {"1 1 nas0_0\n", 0, 1, 1, "nas0_0"},
        {"6 3 ppp0", 0, 6, 3, "ppp0"},
        {"  5\t0\n  br0  ", 0, 5, 0, "br0"},
        {"5\n", 0, 5, -7, "keep"},                 // fewer fields: the rest untouched
        {"x 1 eth0\n", 0, -7, -7, "keep"},         // no first number
        {"1 1 ifname_ok\n", 0, 1, 1, "ifname_ok"},  // 9 characters
        {"1 1 ifname_10c\n", -1, -7, -7, "keep"},  // 10: refused, nothing written
        {"", -2, -7, -7, "keep"},
        {" \n\t ", -1, -7, -7, "keep"},
        {nullptr, -1, -7, -7, "keep"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "(none)");
        // The file of the previous case must go, or the case without a file would read it.
        testsupport::remove_file(path(kChannel));
        if (c.content != nullptr) put(kChannel, c.content);
        ChannelOut o;
        EXPECT_EQ(c.rc, readTr069ChannelFile(&o.service, &o.mode, o.ifname));
        EXPECT_EQ(c.service, o.service);
        EXPECT_EQ(c.mode, o.mode);
        EXPECT_STREQ(c.ifname, o.ifname);
    }
    ChannelOut o;
    EXPECT_EQ(-3, readTr069ChannelFile(nullptr, &o.mode, o.ifname));
    EXPECT_EQ(-3, readTr069ChannelFile(&o.service, &o.mode, nullptr));
}

// One read of at most 120 bytes: what lies beyond is not seen.
TEST(ChannelFileReaders, ReadsAtMost120Bytes) {
    // "1 1" and 117 spaces fill the 120 bytes exactly, so the name starts just past the read. The
    // result is still 0, as for a file with fewer fields.
    put(kChannel, "1 1" + std::string(117, ' ') + "eth0\n");
    ChannelOut o;
    EXPECT_EQ(0, readTr069ChannelFile(&o.service, &o.mode, o.ifname));
    EXPECT_EQ(1, o.mode);
    EXPECT_STREQ("keep", o.ifname);
}

TEST(ChannelFileReaders, PppoeFile) {
    // Six fields of 20 bytes, so 19 characters and the terminating zero.
    char f[6][20];
    auto reset = [&] {
        for (auto &x : f) strcpy(x, "keep");
    };
    reset();
    put(kPppoe, "ppp0 10.1.2.3 255.255.255.0 10.1.2.1 8.8.8.8 8.8.4.4\n");
    EXPECT_EQ(0, readTr069PPPoEParam(f[0], f[1], f[2], f[3], f[4], f[5]));
    EXPECT_STREQ("ppp0", f[0]);
    EXPECT_STREQ("10.1.2.3", f[1]);
    EXPECT_STREQ("255.255.255.0", f[2]);
    EXPECT_STREQ("10.1.2.1", f[3]);
    EXPECT_STREQ("8.8.4.4", f[5]);

    reset();
    put(kPppoe, "ppp0 1234567890123456789 x\n");  // 19 characters fit
    EXPECT_EQ(0, readTr069PPPoEParam(f[0], f[1], f[2], f[3], f[4], f[5]));
    EXPECT_STREQ("1234567890123456789", f[1]);
    EXPECT_STREQ("x", f[2]);
    EXPECT_STREQ("keep", f[3]);

    reset();
    // The overlong second field refuses the whole line: even "ppp0", which comes before it and
    // fits, must not be copied out.
    put(kPppoe, "ppp0 12345678901234567890 x\n");  // 20 do not
    EXPECT_EQ(-1, readTr069PPPoEParam(f[0], f[1], f[2], f[3], f[4], f[5]));
    for (auto &x : f) EXPECT_STREQ("keep", x);
    EXPECT_EQ(-3, readTr069PPPoEParam(f[0], f[1], f[2], f[3], nullptr, f[5]));
}

// Another process writes the file under a write lock; the reader waits for
// it and sees the new content.
TEST(ChannelFileReaders, WaitsForTheWritersLock) {
    put(kChannel, "1 1 old0\n");
    // "locked" tells the parent that the child holds the lock, and "go" tells the child to write.
    // Without the first, the reader could start before there is a lock to wait for.
    int go[2], locked[2];
    ASSERT_EQ(0, pipe(go));
    ASSERT_EQ(0, pipe(locked));
    // It has to be another process: fcntl record locks belong to the process, so a lock held by a
    // thread of this one would not stop the reader.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path(kChannel).c_str(), O_RDWR);
        struct flock lk = {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        fcntl(fd, F_SETLKW, &lk);
        char c = 'l';
        if (write(locked[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
        const char fresh[] = "1 1 new0\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, fresh, sizeof fresh - 1, 0) < 0) _exit(3);
        _exit(0);  // closing releases the lock
    }
    char c;
    ASSERT_EQ(1, read(locked[0], &c, 1));
    ChannelOut o;
    int rc = 99;
    std::thread reader([&] { rc = readTr069ChannelFile(&o.service, &o.mode, o.ifname); });
    // A reader that ignored the lock would finish within this time with "old0", which the last
    // check would catch.
    usleep(200 * 1000);  // the reader is now waiting for the lock
    ASSERT_EQ(1, write(go[1], "g", 1));
    // rc and o belong to the reader thread until this join, so they are looked at only afterwards.
    reader.join();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(0, rc);
    EXPECT_STREQ("new0", o.ifname);
}

class MgmtAddress : public ::testing::Test {
protected:
    // The address record and the channel variables are global and outlive a test, so both are
    // reset here. platform_conf supplies the simulated WAN that the WAN check reports.
    void SetUp() override {
        startuptest::remove_tree("/sim");
        testsupport::remove_file(path(kChannel));
        testsupport::remove_file(path(kPppoe));
        tr069_ipaddr_t zero;
        memset(&zero, 0, sizeof zero);
        tr069_ipaddr_set(&zero);
        tr069ChannelServiceType = 5;
        tr069ChannelIPMode = 0;
        tr069ChannelInterfaceName[0] = '\0';
        startuptest::log_to_file();
        startuptest::platform_conf(
            "wan.ip=10.9.8.7\nwan.netmask=255.255.0.0\nwan.gateway=10.9.0.1\nwan.ifname=nas1_0\n");
    }
    static tr069_ipaddr_t record() {
        tr069_ipaddr_t r;
        tr069_ipaddr_get(&r);
        return r;
    }
};

// Without a channel file the service type and mode keep their earlier values, the empty interface
// name becomes "voip0", and the address comes from the WAN check. The record's ifname is the WAN's
// own, "nas1_0", not the channel's name.
TEST_F(MgmtAddress, NoChannelFileUsesTheWanCheck) {
    EXPECT_EQ(0, tr069IPInit());
    EXPECT_STREQ("voip0", tr069ChannelInterfaceName);
    EXPECT_EQ(5, tr069ChannelServiceType);
    tr069_ipaddr_t r = record();
    EXPECT_STREQ("10.9.8.7", r.tr069_ip);
    EXPECT_STREQ("255.255.0.0", r.netmask);
    EXPECT_STREQ("10.9.0.1", r.gateway);
    EXPECT_STREQ("nas1_0", r.ifname);
    EXPECT_EQ(0u, r.mode);
    EXPECT_TRUE(startuptest::logged("Check TR069 wan ip first time \n"));
}

// IP mode 3 in the channel file selects the PPPoE file, and the record gets mode 2. The two names
// stay apart: "ppp0" from the channel file goes to the channel variable, "ppp1" from the PPPoE
// file to the record.
TEST_F(MgmtAddress, PppoeChannelTakesThePppoeFile) {
    put(kChannel, "1 3 ppp0\n");
    put(kPppoe, "ppp1 10.1.2.3 255.255.255.0 10.1.2.1 8.8.8.8 8.8.4.4\n");
    tr069_ipaddr_t before;
    memset(&before, 0, sizeof before);
    // Old values that must vanish. The PPPoE file has DNS servers too, but they are not taken into
    // the record, so both DNS fields end up empty.
    strcpy(before.route_gw, "old-route");
    strcpy(before.dns1, "old-dns");
    tr069_ipaddr_set(&before);

    EXPECT_EQ(0, tr069IPInit());
    EXPECT_EQ(1, tr069ChannelServiceType);
    EXPECT_EQ(3, tr069ChannelIPMode);
    EXPECT_STREQ("ppp0", tr069ChannelInterfaceName);
    tr069_ipaddr_t r = record();
    EXPECT_STREQ("10.1.2.3", r.tr069_ip);
    EXPECT_STREQ("255.255.255.0", r.netmask);
    EXPECT_STREQ("10.1.2.1", r.gateway);
    EXPECT_STREQ("ppp1", r.ifname);
    EXPECT_EQ(2u, r.mode);
    EXPECT_STREQ("", r.route_gw);  // the record is cleared first
    EXPECT_STREQ("", r.dns1);
    EXPECT_STREQ("", r.dns2);
    EXPECT_FALSE(called("GetTr069WanInfo"));
}

// The file is first missing, then has an address longer than the 19 characters a field can hold.
// Either way the address and mode 0 come from the WAN check, while the interface name from the
// channel file stays.
TEST_F(MgmtAddress, UnusablePppoeFileFallsBackToTheWanCheck) {
    put(kChannel, "1 3 ppp0\n");
    for (const char *pppoe : {"", "ppp0 10.1.2.3333333333333333 255.0.0.0 1 2 3\n"}) {
        SCOPED_TRACE(pppoe);
        testsupport::remove_file(path(kPppoe));
        if (pppoe[0] != '\0') put(kPppoe, pppoe);
        EXPECT_EQ(0, tr069IPInit());
        EXPECT_STREQ("10.9.8.7", record().tr069_ip);
        EXPECT_EQ(0u, record().mode);
        EXPECT_STREQ("ppp0", tr069ChannelInterfaceName);
    }
}

// The channel variables are set before the WAN check, so the new interface name stays even though
// the call fails and the record keeps its old address.
TEST_F(MgmtAddress, NoManagementWanKeepsTheRecord) {
    put(kChannel, "1 1 nas0_0\n");
    startuptest::platform_conf("wan.ip=\n");
    tr069_ipaddr_t before;
    memset(&before, 0, sizeof before);
    strcpy(before.tr069_ip, "192.0.2.1");
    tr069_ipaddr_set(&before);
    EXPECT_EQ(-1, tr069IPInit());
    EXPECT_STREQ("192.0.2.1", record().tr069_ip);
    EXPECT_STREQ("nas0_0", tr069ChannelInterfaceName);
    EXPECT_TRUE(startuptest::logged("Check TR069 wan ip first time return result=-1\n"));
}

// The name is longer than the 9 characters allowed, so the reader refuses the file as a whole.
// Mode 3 is lost with it, and the PPPoE file is not used although it is well formed.
TEST_F(MgmtAddress, OverlongChannelFieldMeansNoChannelFile) {
    put(kChannel, "1 3 averyverylongname\n");
    put(kPppoe, "ppp0 10.1.2.3 255.255.255.0 10.1.2.1 8.8.8.8 8.8.4.4\n");
    EXPECT_EQ(0, tr069IPInit());
    EXPECT_STREQ("voip0", tr069ChannelInterfaceName);
    EXPECT_STREQ("10.9.8.7", record().tr069_ip);
}

// Callback for tr069_ipaddr_update, which passes its second argument through as arg. It touches
// dns1 alone.
void widen_dns(tr069_ipaddr_t *r, void *arg) { strcpy(r->dns1, static_cast<const char *>(arg)); }

// The callback works on the current record, not on a cleared one, so the address set before is
// still there afterwards.
TEST_F(MgmtAddress, UpdateChangesOnlyWhatItWrites) {
    tr069_ipaddr_t r;
    memset(&r, 0, sizeof r);
    strcpy(r.tr069_ip, "10.0.0.1");
    tr069_ipaddr_set(&r);
    char dns[] = "10.0.0.53";
    tr069_ipaddr_update(widen_dns, dns);
    EXPECT_STREQ("10.0.0.1", record().tr069_ip);
    EXPECT_STREQ("10.0.0.53", record().dns1);
}

}  // namespace
