/*
 * Feeds hand-built queue records to tr069MsgDispatch and checks the traces they leave: the return
 * code, a reply on sendmid, the values in the parameter store, the changed-parameter and event
 * lists, and posts on SEM_INFORM. The MsgProcess fixture loads a small data model and gives most
 * of its parameters the value "old", so a test sends one record and compares the state before and
 * after. MsgMerge runs that pattern over a table, and ManualInform adds the files and flags needed
 * by a forced Inform, whose reply waits for a session result. Much of this state is process-wide,
 * so the fixtures set it up again before a test relies on it.
 */
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "cwmp/global_res.h"
#include "cwmp/remote_manage_status.h"
#include "devlib_support.h"
#include "event_test_support.h"
#include "localmsg/msg_process.h"
#include "localmsg/tr069_msgServer.h"
#include "localmsg_test_support.h"
#include "mib_test_support.h"
#include "platform/status_store.h"
#include "runtime/logger.h"

namespace {

using Strings = std::vector<std::string>;
using lmtest::add_pair;
using lmtest::request;

// The URL has no noti attribute in the definitions below, yet a change to it still queues a
// bootstrap event, so it behaves differently from kQuiet, which also has none.
const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kPassive[] = "InternetGatewayDevice.ManagementServer.Username";           // noti 1
const char kActive[] = "InternetGatewayDevice.ManagementServer.ConnectionRequestURL";  // noti 2
const char kQuiet[] = "InternetGatewayDevice.ManagementServer.PeriodicInformInterval";  // noti 0
const char kLanAcs[] = "InternetGatewayDevice.ManagementServer.LANACSEnable";
const char kVoiceVlan[] = "InternetGatewayDevice.X_ZOL_VOIP_IPPARAMS.AddressingType";
// Paths with an instance number, here and in the voice names below, resolve only after SetUp has
// added instance 1 under the matching object.
const char kLanHost[] = "InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DHCPServerEnable";
const char kRegistrar[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.RegistrarServer";
const char kStandby[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_QV_Standby-ProxyServer";
// Deliberately absent from the definitions: a value sent under this name can only be stored after
// the name has been mapped to kStandby.
const char kOldStandby[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_DW-NET_Standby-ProxyServer";
const char kUnknown[] = "InternetGatewayDevice.ManagementServer.NoSuchThing";
const char kValueChange[] = "4 VALUE CHANGE||0";

// Data model for the tests. The paths of the constants above, apart from kUnknown and kOldStandby,
// must match this tree. An object named "0" describes the children of a numbered instance, so
// LANDevice.1 takes its parameters from LANDevice's "0". The noti value decides how a change is
// announced: in the merge cases 1 queues the value-change event only, while 2 also posts
// SEM_INFORM.
const char *definitions() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib>
        <lib name="/qvrom/lib/libsarnic.so"/>
    </devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <obj name="ManagementServer" rw="0">
            <param name="URL" type="s" rw="2" dev_func="dev_ManagementServer_URL"/>
            <param name="Username" type="s" rw="2" dev_func="dev_ManagementServer_Username" noti="1"/>
            <param name="ConnectionRequestURL" type="s" rw="0" dev_func="dev_ManagementServer_ConnectionRequestURL" noti="2"/>
            <param name="PeriodicInformInterval" type="u" rw="2" dev_func="dev_ManagementServer_PeriodicInformInterval"/>
            <param name="LANACSEnable" type="b" rw="2" dev_func="dev_ManagementServer_LANACSEnable"/>
        </obj>
        <obj name="X_ZOL_VOIP_IPPARAMS" rw="0">
            <param name="AddressingType" type="s" rw="2" dev_func="dev_X_ZOL_VOIP_IPPARAMS_AddressingType" noti="2"/>
        </obj>
        <obj name="Services" rw="0">
            <obj name="VoiceService" rw="1" max="1">
                <obj name="0" rw="0">
                    <obj name="VoiceProfile" rw="1" max="1">
                        <obj name="0" rw="0">
                            <obj name="SIP" rw="0">
                                <param name="RegistrarServer" type="s" rw="2" dev_func="dev_SIP_RegistrarServer" noti="1"/>
                                <param name="X_QV_Standby-ProxyServer" type="s" rw="2" dev_func="dev_SIP_X_QV_Standby_ProxyServer" noti="1"/>
                            </obj>
                        </obj>
                    </obj>
                </obj>
            </obj>
        </obj>
        <obj name="LANDevice" rw="1" max="4">
            <obj name="0" rw="0">
                <obj name="LANHostConfigManagement" rw="0">
                    <param name="DHCPServerEnable" type="s" rw="2" dev_func="dev_LANHostConfigManagement_DHCPServerEnable" noti="1"/>
                </obj>
            </obj>
        </obj>
    </obj>
</TR069>
)";
}

class MsgProcess : public ::testing::Test {
protected:
    // The order matters: the IPC namespace comes before the queues so that they are created inside
    // it, the definitions come before the instances built from them, and both come before the
    // values, because the seeded paths include instance numbers.
    void SetUp() override {
        LMTEST_ENTER_IPC_NAMESPACE();
        msgserver_create_queues();
        evtest::reset_engine();
        ASSERT_EQ(0, devlib::load_param_xml(definitions()));
        evtest::add_instance("InternetGatewayDevice.LANDevice.", 1);
        evtest::add_instance("InternetGatewayDevice.Services.VoiceService.", 1);
        evtest::add_instance("InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.", 1);
        mibtest::reset_store();
        // A known starting value lets a test tell a real change ("new") from a repeat ("old").
        // kLanAcs is left out, so its test starts without a seeded value.
        for (const char *p : {kUrl, kPassive, kActive, kQuiet, kVoiceVlan, kLanHost, kRegistrar, kStandby})
            ASSERT_EQ(0, setParamValue_s(p, "old"));
        // A process-wide flag; left at 1 by an earlier test, it would hold back registrar names in
        // the next merge.
        setUADFlag = 0;
    }
    void TearDown() override { mibtest::reset_store(); }

    // The reply the handler sent, or a record of mtype 0 when none came.
    static tr069_msgbuf reply(int wait_ms = 1000) {
        // The type argument 0 does not ask for a particular reply type, so tests that care about
        // the addressee compare mtype themselves.
        tr069_msgbuf r;
        if (lmtest::receive(sendmid, 0, &r, wait_ms) < 0) memset(&r, 0, sizeof r);
        return r;
    }
    static std::string stored(const char *path) { return mibtest::value_of(path); }
    // Nothing in these tests takes SEM_INFORM, not even the session thread, which only peeks at
    // it. Its count therefore tells how often an Inform was asked for.
    static int inform_posts() { return testsupport::sem_count(&SEM_INFORM); }
};

// Pairs carry names only, since this class says that values have already changed. Two known names
// give two list entries but a single value-change event and a single post.
TEST_F(MsgProcess, ValuesChangedReportsTheKnownNames) {
    tr069_msgbuf msg = request(4, MSG_CLASS_VALUES_CHANGED);
    add_pair(&msg, kPassive);
    add_pair(&msg, kUnknown);  // must not lose the report of the others
    add_pair(&msg, kActive);
    EXPECT_EQ(0, tr069MsgDispatch(&msg));
    EXPECT_EQ((Strings{std::string(kPassive) + "|0", std::string(kActive) + "|0"}), evtest::changed());
    EXPECT_EQ((Strings{kValueChange}), evtest::events());
    EXPECT_EQ(1, inform_posts());
    EXPECT_EQ(0, lmtest::messages_in(sendmid));  // notifications are never answered
}

TEST_F(MsgProcess, ValuesChangedOfTheAcsUrlQueuesBootstrap) {
    tr069_msgbuf msg = request(2, MSG_CLASS_VALUES_CHANGED);
    add_pair(&msg, kUrl);
    tr069MsgDispatch(&msg);
    EXPECT_EQ((Strings{"0 BOOTSTRAP||0"}), evtest::events());  // URL notifies nothing itself
    EXPECT_EQ(1, inform_posts());
}

// One row of the merge table: the record to send and the state expected once it has been
// dispatched.
struct MergeCase {
    const char *what;
    int sender;
    // Name and value pairs in sending order; the order also fixes the order expected in the
    // changed list.
    std::vector<std::pair<const char *, const char *>> pairs;
    Strings changed;       // the changed-parameter list afterwards
    Strings events;
    int inform_posts;
    std::vector<std::pair<const char *, const char *>> stored;  // values afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// MergeCase. It makes a failing row show its description.
void PrintTo(const MergeCase &c, std::ostream *os) { *os << c.what; }

// MsgProcess already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MsgMerge : public MsgProcess, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MsgMerge, ChangedValuesAreMergedAndReported) {
    const MergeCase &c = GetParam();
    tr069_msgbuf msg = request(c.sender, MSG_CLASS_CHANGED_VALUE_NOTIFY);
    for (const auto &p : c.pairs) add_pair(&msg, p.first, p.second);
    tr069MsgDispatch(&msg);
    EXPECT_EQ(c.changed, evtest::changed());
    EXPECT_EQ(c.events, evtest::events());
    EXPECT_EQ(c.inform_posts, inform_posts());
    for (const auto &s : c.stored) EXPECT_EQ(s.second, stored(s.first)) << s.first;
    // Like the names-only notification, a merge is never answered, whether or not something
    // changed.
    EXPECT_EQ(0, lmtest::messages_in(sendmid));
}

// In the second row kPassive and kQuiet repeat "old" and only kActive differs, so one name is
// listed, one event queued and, with noti 2, one post made. The row after it changes kPassive,
// noti 1: the event is queued but the post count stays 0. In the refused value, \x01 ends before
// the "v"; a following letter from a to f would be read as part of the escape. Rows are named by
// index because GoogleTest names cannot hold the spaces in the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsgMerge,
    ::testing::Values(
        MergeCase{"value already stored", 4, {{kPassive, "old"}}, {}, {}, 0, {{kPassive, "old"}}},
        MergeCase{"only the second of three changes",
                  2,
                  {{kPassive, "old"}, {kActive, "new"}, {kQuiet, "old"}},
                  {std::string(kActive) + "|0"},
                  {kValueChange},
                  1,
                  {{kActive, "new"}}},
        MergeCase{"unknown name stores nothing and does not hide the others",
                  2,
                  {{kUnknown, "x"}, {kPassive, "new"}},
                  {std::string(kPassive) + "|0"},
                  {kValueChange},
                  0,
                  {{kPassive, "new"}, {kUnknown, "<none>"}}},
        MergeCase{"unknown name alone raises nothing", 2, {{kUnknown, "x"}}, {}, {}, 0, {}},
        MergeCase{"voice IP VLAN names are left alone", 2, {{kVoiceVlan, "new"}}, {}, {}, 0,
                  {{kVoiceVlan, "old"}}},
        MergeCase{"the old standby proxy name lands on the new one",
                  2,
                  {{kOldStandby, "proxy2"}},
                  {std::string(kStandby) + "|0"},
                  {kValueChange},
                  0,
                  {{kStandby, "proxy2"}}},
        MergeCase{"a changed ACS URL asks for a bootstrap first",
                  2,
                  {{kUrl, "http://new"}},
                  {},
                  {"0 BOOTSTRAP||0"},
                  1,
                  {{kUrl, "http://new"}}},
        MergeCase{"a value the store could not keep is refused and not reported",
                  2,
                  {{kPassive, "bad\x01value"}, {kActive, "line1\nline2"}},
                  {std::string(kActive) + "|0"},
                  {kValueChange},
                  1,
                  {{kPassive, "old"}, {kActive, "line1\nline2"}}},
        MergeCase{"a keyword without handler changes nothing",
                  28,
                  {{"GATEWAY_NOTIFY", "x"}},
                  {},
                  {},
                  0,
                  {}}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return "case" + std::to_string(info.index); });

// Proves the order of two steps from the saved file: it must hold "oldlan" and not "newlan", while
// the store ends with "newlan". Saving after the merge would fail both searches.
TEST_F(MsgProcess, WebsLastLanHostSettingIsSavedBeforeItIsMerged) {
    // A value of its own, because "old" is shared by the other parameters and would be found in
    // the file anyway.
    ASSERT_EQ(0, setParamValue_s(kLanHost, "oldlan"));
    tr069_msgbuf msg = request(4, MSG_CLASS_CHANGED_VALUE_NOTIFY);
    add_pair(&msg, kPassive, "new");
    add_pair(&msg, kLanHost, "newlan");
    tr069MsgDispatch(&msg);
    std::string saved = testsupport::read_file(testsupport::path("/qvconf/cpe_mib.xml"));
    EXPECT_NE(std::string::npos, saved.find("oldlan"));
    EXPECT_EQ(std::string::npos, saved.find("newlan"));
    EXPECT_EQ("newlan", stored(kLanHost));
    EXPECT_EQ((Strings{std::string(kPassive) + "|0", std::string(kLanHost) + "|0"}), evtest::changed());
}

// With the flag set, a merge skips the registrar name but still applies the other pairs of the
// same record.
TEST_F(MsgProcess, RegistrarNamesWaitWhileTheFlagIsSet) {
    tr069_msgbuf msg = request(4, MSG_CLASS_CHANGED_VALUE_NOTIFY);
    add_pair(&msg, kRegistrar, "sip.example");
    add_pair(&msg, kPassive, "new");
    setUADFlag = 1;
    tr069MsgDispatch(&msg);
    EXPECT_EQ(0, setUADFlag);  // cleared by every merge
    EXPECT_EQ("new", stored(kPassive));
    EXPECT_EQ("old", stored(kRegistrar));

    // The same record again: the first merge cleared the flag, so the registrar value is now
    // taken.
    tr069MsgDispatch(&msg);
    EXPECT_EQ("sip.example", stored(kRegistrar));
}

// Checks both ends of the range, 12 as too many and 0 as too few. The record still holds a valid
// pair, so the final checks show that a bad count rejects the whole record rather than the
// surplus.
TEST_F(MsgProcess, NotificationWithTooManyPairsIsDropped) {
    for (int cls : {MSG_CLASS_VALUES_CHANGED, MSG_CLASS_CHANGED_VALUE_NOTIFY}) {
        tr069_msgbuf msg = request(4, cls);
        add_pair(&msg, kPassive, "new");
        msg.num = 12;
        EXPECT_EQ(-1, tr069MsgDispatch(&msg)) << cls;
        msg.num = 0;
        EXPECT_EQ(-1, tr069MsgDispatch(&msg)) << cls;
    }
    EXPECT_EQ("old", stored(kPassive));
    EXPECT_TRUE(evtest::events().empty());
}

TEST_F(MsgProcess, NamesAreReadOnlyUpToTheirFieldsEnd) {
    // Nothing in the record is terminated: every text the handler uses must
    // end at its field's end, not run on through the record.
    tr069_msgbuf msg = request(4, MSG_CLASS_CHANGED_VALUE_NOTIFY);
    memset(msg.mtext, 'n', sizeof msg.mtext);
    // The highest count the record has room for, so that the last slot is covered as well. It is
    // set after the fill.
    msg.num = TR069_MAX_PARAM_NUM;
    tr069MsgDispatch(&msg);
    for (int i = 0; i < TR069_MAX_PARAM_NUM; ++i) {
        // A full field without a terminator reads as its size less one: 199 characters for the
        // name and 515 for the value. The check reads the caller's own record, so the handler must
        // put the terminators there, in place.
        EXPECT_EQ(std::string(199, 'n'), msg.params[i].paramName);
        EXPECT_EQ(std::string(515, 'n'), msg.params[i].paramValue);
    }
    EXPECT_TRUE(evtest::events().empty());
}

// Unlike notifications, these requests get an answer even when malformed, so the client learns the
// reason from the result. The rows pair a valid command with a bad count, or a valid count with a
// command the class does not take.
TEST_F(MsgProcess, RequestsWithAWrongCountOrCommand) {
    struct {
        int msgclass, cmd, num, result;
    } cases[] = {
        {MSG_CLASS_READ, CMD_OPT_CPEGET, 0, MSG_NUM_ERROR},
        {MSG_CLASS_READ, CMD_OPT_CPEGET, 12, MSG_NUM_ERROR},
        {MSG_CLASS_READ, CMD_OPT_CPESET, 1, MSG_CMD_UNKNOWN},
        {MSG_CLASS_WRITE, CMD_OPT_CPESET, 12, MSG_NUM_ERROR},
        {MSG_CLASS_WRITE, CMD_OPT_CPEGET, 1, MSG_CMD_UNKNOWN},
        {MSG_CLASS_WRITE, 99, 1, MSG_CMD_UNKNOWN},
        {MSG_CLASS_LOGGER_SET, CMD_OPT_CPESET, 0, MSG_NUM_ERROR},
        {MSG_CLASS_LOGGER_SET, CMD_OPT_CPESET, 12, MSG_NUM_ERROR},
    };
    // A fresh id for each row ties the reply to its own request; a leftover reply from an earlier
    // row would show the wrong id.
    int id = 100;
    for (const auto &c : cases) {
        tr069_msgbuf msg = request(20, c.msgclass, c.cmd);
        msg.num = c.num;
        msg.req_id = ++id;
        msg.reserved = 0x55;
        tr069MsgDispatch(&msg);
        tr069_msgbuf r = reply();
        // The reply type depends on the sender: 20 is answered on 21, but 4 is answered on 12 in
        // the manual Inform tests, so it is not simply the sender plus one.
        EXPECT_EQ(21, r.mtype) << c.msgclass << "/" << c.cmd << "/" << c.num;
        EXPECT_EQ(c.result, r.result) << c.msgclass << "/" << c.cmd << "/" << c.num;
        EXPECT_EQ(id, r.req_id);
        EXPECT_EQ(0x55, r.reserved);
        // The count comes back as sent, even when it was the reason for the refusal.
        EXPECT_EQ(c.num, r.num);
    }
}

// Without a reply type, or with an unassigned class, the only sign of failure is the -1 returned
// by the dispatcher; the queue must stay empty.
TEST_F(MsgProcess, SendersWithoutReplyTypeAndUnassignedClassesGetNoReply) {
    for (long sender : {1L, 19L, 0L}) {
        tr069_msgbuf msg = request(sender, MSG_CLASS_READ, CMD_OPT_CPEGET);
        add_pair(&msg, kUrl);
        EXPECT_EQ(-1, tr069MsgDispatch(&msg));
    }
    for (int cls : {6, 12, -1}) {
        tr069_msgbuf msg = request(4, cls, CMD_OPT_CPEGET);
        add_pair(&msg, kUrl);
        EXPECT_EQ(-1, tr069MsgDispatch(&msg));
    }
    EXPECT_EQ(0, lmtest::messages_in(sendmid));
}

TEST_F(MsgProcess, LoggerSettings) {
    // def_level is global to the process, so it is kept here and put back at the end for the tests
    // that follow.
    int saved_level = def_level;
    tr069_msgbuf msg = request(30, MSG_CLASS_LOGGER_SET, CMD_OPT_CPESET);
    add_pair(&msg, "-level", "1");
    add_pair(&msg, "-mode", "0");
    add_pair(&msg, "-file_size", "20");
    tr069MsgDispatch(&msg);
    tr069_msgbuf r = reply();
    EXPECT_EQ(-1, r.result);  // no "-module": nothing changes
    EXPECT_EQ(saved_level, def_level);
    EXPECT_EQ("-file_size", lmtest::name_of(r, 2));

    // Appended to the same record, so these become pairs 3 and 4. The unknown "-other" must not
    // make the request fail.
    add_pair(&msg, "-module", "all");
    add_pair(&msg, "-other", "ignored");
    tr069MsgDispatch(&msg);
    r = reply();
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(1, def_level);
    EXPECT_EQ("-module", lmtest::name_of(r, 3));
    // The reply repeats the names but not the values: "all" was sent in pair 3 and comes back
    // empty.
    EXPECT_EQ("", lmtest::value_of(r, 3));
    set_logger(saved_level, 0, 0, "all");
}

// An unknown block type is answered for set and get, while the notify class returns 0 and sends
// nothing. Both earlier replies are taken off the queue first, so the final count of 0 speaks for
// the notification alone.
TEST_F(MsgProcess, RawRequestsOfUnknownTypes) {
    tr069_msgbuf msg = request(4, MSG_CLASS_SET_RAW_BLOCK);
    msg.block.blockType = 1234;
    tr069MsgDispatch(&msg);
    EXPECT_EQ(MSG_RAW_TYPE_UNKNOWN, reply().result);

    msg.msgclass = MSG_CLASS_GET_RAW_BLOCK;
    tr069MsgDispatch(&msg);
    tr069_msgbuf r = reply();
    EXPECT_EQ(MSG_RAW_TYPE_UNKNOWN, r.result);
    EXPECT_EQ(0u, r.block.blockType);

    msg.msgclass = MSG_CLASS_RAW_BLOCK_NOTIFY;
    EXPECT_EQ(0, tr069MsgDispatch(&msg));
    EXPECT_EQ(0, lmtest::messages_in(sendmid));
}

// The switch travels as a raw 32-bit integer at the start of the block data, and must reach both
// the running flag and the store, there as the text "1".
TEST_F(MsgProcess, LanAcsSwitchIsStored) {
    tr069_msgbuf msg = request(4, MSG_CLASS_SET_RAW_BLOCK);
    msg.block.blockType = RAW_SET_LAN_ACS_ENABLE;
    uint32_t on = 1;
    memcpy(msg.block.blockData, &on, sizeof on);
    tr069MsgDispatch(&msg);
    EXPECT_EQ(0, reply().result);
    EXPECT_EQ(1, lan_tr069_acs_flag);
    EXPECT_EQ("1", stored(kLanAcs));
}

// Fixture for forced Informs, which depend on the WAN address, the status file, the marker file
// and the semaphores shared with the session engine.
class ManualInform : public MsgProcess {
protected:
    void SetUp() override {
        MsgProcess::SetUp();
        // A skip raised in the base SetUp only ends that function, so it has to be checked here
        // before this one goes on.
        if (IsSkipped()) return;
        hasManualInform = 0;
        strcpy(old_tr069_ip, "127.0.0.2");  // the address is known: no change to report
        // A neutral status first, so that a 5, 6 or 10 seen later was written during the test.
        write_hgstatus_inform(0, 0);
        // The marker exists beforehand so that a failed Inform can be seen to remove it.
        testsupport::write_file(testsupport::path("/var/inform_success"), "");
    }
    static void set_wan_ip(const std::string &ip) {
        testsupport::write_file(testsupport::path("/sim/platform.conf"), "wan.ip=" + ip + "\n");
    }
    static std::string informstatus() {
        char value[32] = "";
        getcfgx(testsupport::path("/var/hgstatus").c_str(), "informstatus", value, sizeof value);
        return value;
    }
    static tr069_msgbuf ask() {
        tr069_msgbuf msg = request(4, MSG_CLASS_FORCE_INFORM);
        msg.req_id = 9;
        EXPECT_EQ(0, tr069MsgDispatch(&msg));
        // Longer than the ten seconds the request may wait for a session, so the timeout answer
        // arrives before this gives up.
        return reply(15000);
    }
};

// With no usable address, no event is queued and no session awaited. Result 5 goes to the reply
// and the status file alike, and hasManualInform stays at 1. An empty address gives result 1
// instead.
TEST_F(ManualInform, NoAddressAnswersAtOnce) {
    set_wan_ip("0.0.0.0");
    tr069_msgbuf r = ask();
    EXPECT_EQ(12, r.mtype);
    EXPECT_EQ(9, r.req_id);
    EXPECT_EQ(5, r.result);
    EXPECT_EQ("5", informstatus());
    EXPECT_FALSE(testsupport::exists(testsupport::path("/var/inform_success")));
    EXPECT_TRUE(evtest::events().empty());
    EXPECT_EQ(1, hasManualInform);

    set_wan_ip("");  // no management channel at all
    EXPECT_EQ(1, ask().result);
}

TEST_F(ManualInform, AnsweredInformReportsTheSecondsWaited) {
    set_wan_ip("127.0.0.2");
    // If this old post were taken as the answer, the request would finish before the thread below
    // had written status 10.
    sem_post(&SEM_INFORM_STATUS);  // an earlier session's outcome, not this one's
    // The session engine answers once the request has asked for an Inform.
    std::thread session([] {
        // sem_getvalue only looks at the count and does not lower it, which is why inform_posts
        // can still be 1 after the session has ended.
        int value = 0;
        while (sem_getvalue(&SEM_INFORM, &value) == 0 && value == 0) usleep(1000);
        // The status must be written before the post, since the post is what lets the waiting
        // request go on and read it.
        write_hgstatus_inform(10, 0);
        sem_post(&SEM_INFORM_STATUS);
    });
    tr069_msgbuf r = ask();
    session.join();
    EXPECT_EQ(10, r.result);
    // The text is the waiting time in whole seconds. The session answers within moments, but a
    // second boundary may pass meanwhile, so 0 and 1 are both right.
    EXPECT_TRUE(strcmp(r.mtext, "0") == 0 || strcmp(r.mtext, "1") == 0) << r.mtext;
    EXPECT_EQ((Strings{"6 CONNECTION REQUEST||0"}), evtest::events());
    EXPECT_EQ(1, inform_posts());
    EXPECT_EQ(0, hasManualInform);
    EXPECT_TRUE(testsupport::exists(testsupport::path("/var/inform_success")));
}

// No thread plays the session here, so the wait runs out. This test therefore takes about ten
// seconds.
TEST_F(ManualInform, NoEndOfTheInformWithinTenSeconds) {
    set_wan_ip("127.0.0.2");
    tr069_msgbuf r = ask();
    EXPECT_EQ(6, r.result);
    EXPECT_EQ("6", informstatus());
    EXPECT_FALSE(testsupport::exists(testsupport::path("/var/inform_success")));
}

// Plain name checks that need no queues, store or fixture.
TEST(MsgProcessNames, VoiceNamesAndStandbyServers) {
    const char prefix[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.";
    struct {
        std::string in, out;
    } maps[] = {
        {std::string(prefix) + "X_DW-NET_Standby-ProxyServer", std::string(prefix) + "X_QV_Standby-ProxyServer"},
        {std::string(prefix) + "X_DW-NET_Standby-ProxyServerPort", std::string(prefix) + "X_QV_Standby-ProxyServerPort"},
        {std::string(prefix) + "X_DW-NET_Standby-RegistrarServer", std::string(prefix) + "X_DW-NET_Standby-RegistrarServer"},
        {std::string(prefix) + "X_DW-NET_Standby-ProxyServerPortX", std::string(prefix) + "X_DW-NET_Standby-ProxyServerPortX"},
    };
    // The mapping rewrites the buffer in place and compares whole names: ProxyServer and
    // ProxyServerPort are renamed, while RegistrarServer and the longer ProxyServerPortX stay as
    // they are.
    for (const auto &m : maps) {
        char name[TR069_PARAM_NAME_SIZE];
        strcpy_s(name, m.in.c_str(), sizeof name);
        mapStandbyServerName(name);
        EXPECT_EQ(m.out, name);
    }
    EXPECT_EQ(1, isVoiceIpVlanParam(kVoiceVlan));
    EXPECT_EQ(1, isVoiceIpVlanParam((std::string(prefix) + "EthernetPriorityMark").c_str()));
    // One trailing dot is enough to miss, so a prefix match would be wrong here; a null name
    // simply does not match.
    EXPECT_EQ(0, isVoiceIpVlanParam((std::string(prefix) + "EthernetPriorityMark.").c_str()));
    EXPECT_EQ(0, isVoiceIpVlanParam(nullptr));
    EXPECT_EQ(-1, do_value_changed(nullptr, 0));
}

}  // namespace
