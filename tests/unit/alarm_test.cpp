// Operator alarms: filtering by the operator's settings, raise and clear
// matching, the bounded history the device library reads, the AlarmInfo
// instances and the Inform request.
#include "wan/x_py_alarm.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "cwmp/conn_req_server.h"
#include "devlib_support.h"
#include "event_test_support.h"
#include "mib_test_support.h"

namespace {

const char kDefinitions[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib><lib name="/qvrom/lib/libsarnic.so"/></devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <obj name="X_ZOL_AlarmDefine" rw="0">
            <param name="lastest_alarm_id" type="u" rw="2" dev_func="dev_X_ZOL_AlarmDefine_lastest_alarm_id"/>
            <obj name="Severity" rw="0">
                <param name="TXPowerHighAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_Severity"/>
                <param name="TXPowerLowAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_Severity"/>
                <param name="RXPowerHighAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_Severity"/>
                <param name="RXPowerLowAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_Severity"/>
            </obj>
            <obj name="AlarmCode" rw="0">
                <param name="TXPowerHighAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_AlarmCode"/>
                <param name="TXPowerLowAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_AlarmCode"/>
                <param name="RXPowerHighAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_AlarmCode"/>
                <param name="RXPowerLowAlarm" type="u" rw="2" dev_func="dev_AlarmDefine_AlarmCode"/>
            </obj>
        </obj>
        <obj name="X_PY_Function" rw="0">
            <obj name="Log" rw="0">
                <obj name="AlarmInfo" rw="1" max="64">
                    <obj name="0" rw="0">
                        <param name="AlarmID" type="u" rw="0" dev_func="dev_AlarmInfo_AlarmID"/>
                        <param name="AlarmDetail" type="s" rw="0" dev_func="dev_AlarmInfo_AlarmDetail"/>
                    </obj>
                </obj>
            </obj>
        </obj>
    </obj>
</TR069>
)";

const char *const kNames[] = {"TXPowerHighAlarm", "TXPowerLowAlarm", "RXPowerHighAlarm",
                              "RXPowerLowAlarm"};
const char kNextId[] = "InternetGatewayDevice.X_ZOL_AlarmDefine.lastest_alarm_id";
const char kTable[] = "InternetGatewayDevice.X_PY_Function.Log.AlarmInfo.";

enum { RAISE = ALARM_STATUS_RAISED, CLEAR = ALARM_STATUS_CLEARED };

void set_device(const char *fn, int v) { devlib::write_state("values/" + std::string(fn), std::to_string(v)); }
void set_enable(int v) { set_device("dev_X_PY_Function_log_AlarmEnable", v); }
void set_level(int v) { set_device("dev_X_PY_Function_log_AlarmLevel", v); }
void set_limit(int v) { set_device("dev_X_PY_Function_log_NumberOfAlarmInfo", v); }

void store(const std::string &path, unsigned v) { ASSERT_EQ(0, setParamValue_u(path.c_str(), &v)); }
void set_severity(const char *name, unsigned v) {
    store(std::string("InternetGatewayDevice.X_ZOL_AlarmDefine.Severity.") + name, v);
}
void set_code(const char *name, unsigned v) {
    store(std::string("InternetGatewayDevice.X_ZOL_AlarmDefine.AlarmCode.") + name, v);
}
unsigned next_id() {
    unsigned v = 0;
    EXPECT_EQ(0, getParamValue_u(kNextId, &v));
    return v;
}

// A class-3 message as notifyAlarm_toTr069 sends it.
void notify(uint32_t private_code, uint32_t status) {
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = 28;
    msg.msgclass = MSG_CLASS_ALARM;
    tr069_alarm_record rec = {private_code, status, 0};
    memcpy(&msg.req_id, &rec, sizeof rec);
    EXPECT_EQ(0, __msg_notify_x_py_alarm(&msg));
}

std::vector<std::string> names_of(const AlarmNode *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next) out.push_back(list->alarmName);
    return out;
}
// "name/status" per history record, oldest first.
std::vector<std::string> history() {
    std::vector<std::string> out;
    for (const AlarmNode *n = historyAlarmList; n != nullptr; n = n->next)
        out.push_back(std::string(n->alarmName) + "/" + std::to_string(n->AlarmStatus));
    return out;
}
std::string instances() { return devlib::children(devlib::obj(kTable)); }

void free_list(AlarmNode **list) {
    while (*list != nullptr) {
        AlarmNode *n = *list;
        *list = n->next;
        free(n);
    }
}
// Both lists empty and no event waiting, as after a start.
void reset_alarms() {
    free_list(&currAlarmList);
    free_list(&historyAlarmList);
    evtest::reset_engine();
}

class Alarm : public ::testing::Test {
protected:
    void SetUp() override {
        reset_alarms();
        devlib::install_library();
        if (!devlib_symbol("dev_X_PY_Function_log_AlarmEnable").found())
            GTEST_SKIP() << "the simulated device library lacks the alarm settings functions";
        ASSERT_EQ(0, devlib::load_param_xml(kDefinitions));
        mibtest::reset_store();
        set_enable(1);
        set_level(3);
        set_limit(10);
        for (const char *name : kNames) {
            set_severity(name, 2);
            set_code(name, 100);
        }
    }
    // Nothing was reported: no record, no event, no doorbell, id untouched.
    static void expect_nothing_reported(unsigned id_before) {
        EXPECT_TRUE(history().empty());
        EXPECT_TRUE(evtest::events().empty());
        EXPECT_TRUE(evtest::changed().empty());
        EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
        EXPECT_EQ(id_before, next_id());
    }
};

TEST_F(Alarm, RaiseAndClearAreReportedAsTwoRecordsOfOneAlarm) {
    store(kNextId, 7);
    set_code("TXPowerHighAlarm", 301);
    set_severity("TXPowerHighAlarm", 1);
    notify(1, RAISE);

    ASSERT_EQ(1u, history().size());
    const AlarmNode *raised = getAlarmNodeFromHistoryAlarmListByLocate(1);
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(7u, raised->AlarmID);
    EXPECT_EQ(301u, raised->AlarmCode);
    EXPECT_EQ(1u, raised->AlarmStatus);
    EXPECT_EQ(1u, raised->PerceivedSeverity);
    EXPECT_EQ(0u, raised->reserved);
    EXPECT_EQ(24u, strlen(raised->AlarmRaisedTime)) << raised->AlarmRaisedTime;
    EXPECT_STREQ("", raised->AlarmClearedTime);
    EXPECT_STREQ("TXPowerHighAlarm", raised->AlarmDetail);
    EXPECT_EQ(8u, next_id());
    // Stamped through the listener's Date text.
    pthread_mutex_lock(&s_date_lock);
    EXPECT_STREQ(s_date, raised->AlarmRaisedTime);
    pthread_mutex_unlock(&s_date_lock);
    EXPECT_EQ(std::vector<std::string>{"TXPowerHighAlarm"}, names_of(currAlarmList));
    EXPECT_NE(raised, currAlarmList) << "the current list keeps its own copy";

    EXPECT_EQ("0,1", instances());
    const std::vector<std::string> reported = {
        "AlarmID", "AlarmCode", "AlarmStatus", "PerceivedSeverity",
        "AlarmRaisedTime", "AlarmClearedTime", "AlarmDetail"};
    std::vector<std::string> expected;
    for (const std::string &p : reported) expected.push_back(std::string(kTable) + "1." + p + "|0");
    EXPECT_EQ(expected, evtest::changed());
    EXPECT_EQ(std::vector<std::string>{"M X_PY_ALARM||0"}, evtest::events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));

    evtest::mark_changed_sent();
    evtest::mark_events_sent();
    notify(1, CLEAR);
    ASSERT_EQ(2u, history().size());
    const AlarmNode *cleared = getAlarmNodeFromHistoryAlarmListByLocate(2);
    ASSERT_NE(nullptr, cleared);
    EXPECT_EQ(7u, cleared->AlarmID);
    EXPECT_EQ(3u, cleared->AlarmStatus);
    EXPECT_STREQ(raised->AlarmRaisedTime, cleared->AlarmRaisedTime);
    EXPECT_EQ(24u, strlen(cleared->AlarmClearedTime));
    EXPECT_EQ(8u, next_id()) << "a clear takes no new id";
    EXPECT_EQ(nullptr, currAlarmList);
    EXPECT_EQ("0,1,2", instances());
    EXPECT_EQ(std::string(kTable) + "2.AlarmID|0", evtest::changed()[7]);
    EXPECT_EQ(std::vector<std::string>{"M X_PY_ALARM||0"}, evtest::events()) << "re-armed";
    EXPECT_EQ(2, testsupport::sem_count(&SEM_INFORM));
}

struct SequenceCase {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> messages;  // private code, status
    std::vector<std::string> history;
    std::vector<std::string> current;
};

TEST_F(Alarm, RaisesAndClearsAreMatchedByAlarmName) {
    const SequenceCase cases[] = {
        {"a repeated raise is one record", {{1, RAISE}, {1, RAISE}},
         {"TXPowerHighAlarm/1"}, {"TXPowerHighAlarm"}},
        {"codes 4 and 5 are one alarm", {{4, RAISE}, {5, RAISE}, {5, CLEAR}},
         {"RXPowerLowAlarm/1", "RXPowerLowAlarm/3"}, {}},
        {"a clear without a raise", {{2, CLEAR}}, {}, {}},
        {"a clear leaves the other raised alarms", {{1, RAISE}, {3, RAISE}, {2, RAISE}, {3, CLEAR}},
         {"TXPowerHighAlarm/1", "RXPowerHighAlarm/1", "TXPowerLowAlarm/1", "RXPowerHighAlarm/3"},
         {"TXPowerHighAlarm", "TXPowerLowAlarm"}},
        {"a later clear finds the one left", {{1, RAISE}, {3, RAISE}, {1, CLEAR}, {3, CLEAR}},
         {"TXPowerHighAlarm/1", "RXPowerHighAlarm/1", "TXPowerHighAlarm/3", "RXPowerHighAlarm/3"},
         {}},
        {"a raise again after its clear", {{2, RAISE}, {2, CLEAR}, {2, RAISE}},
         {"TXPowerLowAlarm/1", "TXPowerLowAlarm/3", "TXPowerLowAlarm/1"}, {"TXPowerLowAlarm"}},
        {"statuses other than raise and clear", {{1, 0}, {1, 2}, {1, 4}}, {}, {}},
        {"private codes outside the table", {{0, RAISE}, {6, RAISE}, {0xffffffffu, RAISE}}, {}, {}},
    };
    for (const SequenceCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &m : c.messages) notify(m.first, m.second);
        EXPECT_EQ(c.history, history());
        EXPECT_EQ(c.current, names_of(currAlarmList));
        EXPECT_EQ(c.history.empty() ? 0u : 1u, evtest::events().size());
        reset_alarms();
    }
}

TEST_F(Alarm, SettingsFilterAlarmsBeforeAnythingChanges) {
    struct Case {
        const char *what;
        int enable, level;
        unsigned severity, code;
        bool reported;
    } const cases[] = {
        {"alarms disabled", 0, 3, 2, 100, false},
        {"level 0", 1, 0, 2, 100, false},
        {"severity above the level", 1, 2, 3, 100, false},
        {"severity at the level", 1, 2, 2, 100, true},
        {"operator code 0", 1, 3, 2, 0, false},
        {"a negative level compares as unsigned", 1, -1, 7, 100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_alarms();
        set_enable(c.enable);
        set_level(c.level);
        set_severity("RXPowerHighAlarm", c.severity);
        set_code("RXPowerHighAlarm", c.code);
        store(kNextId, 40);
        notify(3, RAISE);
        if (c.reported) {
            EXPECT_EQ(std::vector<std::string>{"RXPowerHighAlarm/1"}, history());
            EXPECT_EQ(41u, next_id());
        } else {
            expect_nothing_reported(40);
            EXPECT_EQ(nullptr, currAlarmList);
        }
    }
}

TEST_F(Alarm, FailedSettingReadsCountAsZero) {
    devlib::write_state("result/dev_X_PY_Function_log_AlarmEnable.get", "-1");
    notify(1, RAISE);
    expect_nothing_reported(0);
}

TEST_F(Alarm, HistoryKeepsTheNewestRecordsUpToTheLimit) {
    set_limit(2);
    notify(1, RAISE);
    notify(2, RAISE);
    evtest::mark_changed_sent();
    notify(3, RAISE);

    EXPECT_EQ((std::vector<std::string>{"TXPowerLowAlarm/1", "RXPowerHighAlarm/1"}), history());
    EXPECT_STREQ("TXPowerLowAlarm", getAlarmNodeFromHistoryAlarmListByLocate(1)->alarmName);
    EXPECT_STREQ("RXPowerHighAlarm", getAlarmNodeFromHistoryAlarmListByLocate(2)->alarmName);
    for (int k : {-1, 0, 3}) EXPECT_EQ(nullptr, getAlarmNodeFromHistoryAlarmListByLocate(k)) << k;
    // The third record is AlarmInfo.2; instance 2 was already there.
    EXPECT_EQ("0,1,2", instances());
    std::vector<std::string> waiting;
    for (const std::string &c : evtest::changed())
        if (c.back() == '0') waiting.push_back(c);
    ASSERT_EQ(7u, waiting.size());
    for (const std::string &c : waiting) EXPECT_EQ(0u, c.rfind(std::string(kTable) + "2.", 0)) << c;
    // All three raises stay current: the history is only what was reported.
    EXPECT_EQ(3u, names_of(currAlarmList).size());
}

TEST_F(Alarm, LimitsBelowTwoKeepOnlyTheNewestRecord) {
    for (int limit : {1, 0, -5}) {
        SCOPED_TRACE(limit);
        set_limit(limit);
        notify(1, RAISE);
        notify(1, CLEAR);
        EXPECT_EQ(std::vector<std::string>{"TXPowerHighAlarm/3"}, history());
    }
}

TEST_F(Alarm, AlarmInfoTableMustExistAndBeWritable) {
    EXPECT_EQ(0, addAlarmInfoInstance_ToTR_Object_Tree(3));
    EXPECT_EQ(0, addAlarmInfoInstance_ToTR_Object_Tree(3)) << "an existing instance is kept";
    EXPECT_EQ("0,3", instances());

    std::string fixed = kDefinitions;
    fixed.replace(fixed.find(R"("AlarmInfo" rw="1")"), 18, R"("AlarmInfo" rw="0")");
    ASSERT_EQ(0, devlib::load_param_xml(fixed));
    EXPECT_EQ(-1, addAlarmInfoInstance_ToTR_Object_Tree(1));

    std::string missing = kDefinitions;
    missing.replace(missing.find("\"AlarmInfo\""), 11, "\"OtherInfo\"");
    ASSERT_EQ(0, devlib::load_param_xml(missing));
    EXPECT_EQ(-1, addAlarmInfoInstance_ToTR_Object_Tree(1));

    // The record is still reported: the Inform asks the device for it.
    notify(1, RAISE);
    EXPECT_EQ(1u, history().size());
    EXPECT_EQ(std::vector<std::string>{"M X_PY_ALARM||0"}, evtest::events());
}

}  // namespace
