/*
 * Drives the event handlers that record how an Inform or a connection request ended, and checks
 * the two global status values, the inform_success marker file and the hgstatus file. Handlers
 * take no arguments, so each case first prepares what they look at: the marker and the answer of
 * the simulated WAN manager. A handler sets the status and may create or remove the marker, while
 * hgstatus is written by separate functions that are tested on their own. Simulated answers are
 * files that stay until replaced, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "cwmp/global_res.h"
#include "cwmp/remote_manage_status.h"
#include "platform/status_store.h"
#include "test_support.h"

namespace {

using testsupport::exists;
using testsupport::path;

std::string marker() { return path("/var/inform_success"); }

// Every test starts from the registry of a fresh start and leaves it so.
class StatusRegistry : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Both status values are globals and are reset directly. The marker and hgstatus are files and
    // are not touched here, so a test that depends on them has to set them up itself.
    static void clear() {
        informStatus = 0;
        connReqStatus = 0;
    }
};

// The management WAN as the simulated WAN manager reports it: an address,
// or a failed answer.
void wan_address(const char *ip) {
    // The address alone is not enough: a failure forced earlier by wan_unreadable would still win,
    // so its result file is removed as well.
    testsupport::write_file(path("/sim/platform.conf"), std::string("wan.ip=") + ip + "\n");
    testsupport::remove_file(path("/sim/result/GetTr069WanInfo"));
}

void wan_unreadable() {
    // The result of mkdir is ignored because the directory may be there from an earlier call. The
    // file written next makes the WAN query fail until wan_address removes it.
    mkdir(path("/sim/result").c_str(), 0755);
    testsupport::write_file(path("/sim/result/GetTr069WanInfo"), "1\n");
}

std::string hgstatus(const char *key) {
    char value[64];
    // A missing key or file gives a text that no expected value equals, so it cannot be mistaken
    // for an empty value.
    if (getcfgx(path("/var/hgstatus").c_str(), key, value, sizeof value) != 0) return "<none>";
    return value;
}

TEST_F(StatusRegistry, NothingRecordedAtStart) {
    EXPECT_EQ(0, getInformStatus());
    EXPECT_EQ(0, getConnReqStatus());
}

// A null wan leaves the simulated WAN as the previous case set it, which suits handlers whose
// expected outcome does not depend on it. The last field is the state of the marker after the
// handler, whatever it was before.
struct HandlerCase {
    const char *name;
    void (*handler)(void);
    void (*wan)(void);
    int status;
    bool marker_after;
};

TEST_F(StatusRegistry, InformOutcomesSetStatusAndMarker) {
    const HandlerCase cases[] = {
        {"no ACS URL", noAcsURLEventHandle, nullptr, 4, false},
        {"connect failed", commFailedEventHandle, nullptr, 8, false},
        {"no InformResponse", informFailedEventHandle, nullptr, 9, false},
        {"InformResponse", informSucceedEventHandle, nullptr, 10, true},
        {"unresolved, WAN up", AcsURLDnsParseFailedEventHandle, [] { wan_address("192.0.2.7"); }, 7,
         false},
        {"unresolved, WAN 0.0.0.0", AcsURLDnsParseFailedEventHandle,
         [] { wan_address("0.0.0.0"); }, 2, false},
        {"unresolved, WAN unreadable", AcsURLDnsParseFailedEventHandle, wan_unreadable, -1, false},
        {"no socket address, WAN up", noCpeIPEventHandle, [] { wan_address("192.0.2.7"); }, 0,
         false},
        {"no socket address, WAN 0.0.0.0", noCpeIPEventHandle, [] { wan_address("0.0.0.0"); }, 2,
         false},
        {"no socket address, WAN unreadable", noCpeIPEventHandle, wan_unreadable, -1, false},
    };
    for (bool marker_before : {false, true}) {
        // The status is not cleared between cases, so each handler has to write its own value. The
        // case expecting 0 with the WAN up follows one that left -1, so it passes only if 0 is
        // really stored.
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (marker_before ? ", marker present" : ""));
            if (marker_before)
                testsupport::write_file(marker(), "");
            else
                testsupport::remove_file(marker());
            if (c.wan != nullptr) c.wan();
            c.handler();
            EXPECT_EQ(c.status, getInformStatus());
            // Both passes expect the same result: success creates a missing marker, and every
            // other outcome removes one that is present.
            EXPECT_EQ(c.marker_after, exists(marker()));
            EXPECT_EQ(0, getConnReqStatus());
            // The handlers leave the status file to their callers.
            EXPECT_FALSE(exists(path("/var/hgstatus")));
        }
    }
}

TEST_F(StatusRegistry, ConnectionRequestOutcomesLeaveTheMarker) {
    testsupport::write_file(marker(), "");
    ReverseConnFailedEventHandle();
    EXPECT_EQ(1, getConnReqStatus());
    ReverseConnSucceedEventHandle();
    EXPECT_EQ(2, getConnReqStatus());
    EXPECT_TRUE(exists(marker()));
    EXPECT_EQ(0, getInformStatus());
}

TEST_F(StatusRegistry, WanCheckAnswers) {
    wan_address("192.0.2.7");
    testsupport::write_file(marker(), "");
    EXPECT_EQ(11, wanConnConfigCheck());
    EXPECT_TRUE(exists(marker()));
    wan_address("0.0.0.0");
    EXPECT_EQ(2, wanConnConfigCheck());
    EXPECT_FALSE(exists(marker()));
    wan_unreadable();
    testsupport::write_file(marker(), "");
    EXPECT_EQ(-1, wanConnConfigCheck());
    EXPECT_TRUE(exists(marker()));
}

TEST_F(StatusRegistry, StatusFileTakesEachOutcomeValue) {
    struct {
        int status;
        int with_handlestatus;
    } const informs[] = {{0, 1}, {4, 1}, {7, 1}, {9, 1}, {10, 1}, {1, 0}, {5, 0}, {6, 0}};
    for (const auto &c : informs) {
        SCOPED_TRACE(c.status);
        // The file is rewritten for each status. That way "x" can only survive if the call left
        // handlestatus alone, and the unrelated key shows that the rest of the file is preserved.
        testsupport::write_file(path("/var/hgstatus"), "handlestatus=x\nother=kept\n");
        EXPECT_EQ(0, write_hgstatus_inform(c.status, c.with_handlestatus));
        EXPECT_EQ(std::to_string(c.status), hgstatus("informstatus"));
        EXPECT_EQ(c.with_handlestatus ? "0" : "x", hgstatus("handlestatus"));
        EXPECT_EQ("kept", hgstatus("other"));
    }
    for (int status : {1, 2}) {
        EXPECT_EQ(0, write_hgstatus_conn_req(status));
        EXPECT_EQ(std::to_string(status), hgstatus("connectionrequeststatus"));
    }
}

TEST_F(StatusRegistry, StatusFileRefusalIsReported) {
    mkdir(path("/sim/result").c_str(), 0755);
    // This makes the simulated setcfgx refuse, and both writers must hand the -1 on to their
    // caller.
    testsupport::write_file(path("/sim/result/setcfgx"), "-1\n");
    EXPECT_EQ(-1, write_hgstatus_inform(10, 1));
    EXPECT_EQ(-1, write_hgstatus_conn_req(2));
}

TEST_F(StatusRegistry, FarAcsIpIsAlwaysTerminated) {
    strcpy(acs_ip, "192.0.2.1");
    char buffer[ACS_IP_SIZE];
    getFarAcsIp(buffer);
    EXPECT_STREQ("192.0.2.1", buffer);

    memset(acs_ip, 'a', ACS_IP_SIZE);  // no terminator at all
    // Filling the buffer clears the terminator left by the first copy, so the one found afterwards
    // must come from getFarAcsIp. ACS_IP_SIZE - 1 characters are kept and the last byte ends the
    // string.
    memset(buffer, 'z', sizeof buffer);
    getFarAcsIp(buffer);
    EXPECT_EQ(std::string(ACS_IP_SIZE - 1, 'a'), std::string(buffer));
    // A null destination is accepted; the test passes if the call returns.
    getFarAcsIp(nullptr);
}

}  // namespace
