/*
 * Turns a raw alarm message into a record the ACS can be told about. The message must pass the
 * enable and level settings, then the severity and code stored for its name, then the current
 * list, which stops repeated raises and unmatched clears. A record that survives is appended to
 * the history, and its position there becomes the AlarmInfo instance number used for the tree and
 * the Inform. That order matters, because the later steps need the number the history returns.
 */
#include "wan/x_py_alarm.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cwmp/conn_req_server.h"
#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

// Each list owns its calloc'd nodes and no node is ever in both: a raise makes one for each list.
// A clear frees the current one, and trimming frees history ones.
AlarmNode *currAlarmList = nullptr;
AlarmNode *historyAlarmList = nullptr;

namespace {

const char *const kMod = "alarm";

// Alarm names by the sender's private code; codes 4 and 5 are one alarm.
const char *const kAlarmNames[] = {
    nullptr,
    "TXPowerHighAlarm",
    "TXPowerLowAlarm",
    "RXPowerHighAlarm",
    "RXPowerLowAlarm",
    "RXPowerLowAlarm",
};
const uint32_t kAlarmNameCount = sizeof kAlarmNames / sizeof kAlarmNames[0];

const char kAlarmEnableFunc[] = "dev_X_PY_Function_log_AlarmEnable";
const char kAlarmLevelFunc[] = "dev_X_PY_Function_log_AlarmLevel";
const char kHistoryLimitFunc[] = "dev_X_PY_Function_log_NumberOfAlarmInfo";

// The trailing dot matters, as the alarm name is appended directly, giving for example a path
// ending in Severity.TXPowerHighAlarm.
const char kSeverityPrefix[] = "InternetGatewayDevice.X_ZOL_AlarmDefine.Severity.";
const char kCodePrefix[] = "InternetGatewayDevice.X_ZOL_AlarmDefine.AlarmCode.";
const char kNextIdPath[] = "InternetGatewayDevice.X_ZOL_AlarmDefine.lastest_alarm_id";

const char kAlarmInfoTable[] = "InternetGatewayDevice.X_PY_Function.Log.AlarmInfo.";
// What the Inform reports of one AlarmInfo instance, in this order.
const char *const kReportedParams[] = {
    "AlarmID", "AlarmCode", "AlarmStatus", "PerceivedSeverity",
    "AlarmRaisedTime", "AlarmClearedTime", "AlarmDetail",
};

const char kAlarmEvent[] = "M X_PY_ALARM";

// Code 0 and codes from 6 up give nullptr. Codes 4 and 5 both give RXPowerLowAlarm, so they share
// one entry in the current list.
const char *alarm_name_of(uint32_t private_code) {
    return private_code < kAlarmNameCount ? kAlarmNames[private_code] : nullptr;
}

// A setting read through its device function; a failed read counts as 0.
int read_setting(const char *func) {
    int value = 0;
    // Reset in case the failed call had already written something. For the enable and level
    // settings 0 means the alarm is dropped; for the history limit it means only the newest record
    // stays.
    if (call_dev_func(func, 0, &value, nullptr) != 0) value = 0;
    return value;
}

// A value that cannot be read counts as 0. As a severity that passes any nonzero level; as an
// alarm code it stops the alarm.
uint32_t stored_by_name(const char *prefix, const char *name) {
    char path[MIB_PATH_SIZE];
    snprintf(path, sizeof path, "%s%s", prefix, name);
    unsigned int value = 0;
    if (getParamValue_u(path, &value) != 0) value = 0;
    return value;
}

// The time goes through s_date, which the connection-request listener shares.
void stamp_time(char *out, size_t size) {
    update_conn_req_date();
    // The copy is made under the lock so the listener cannot change the text halfway through it.
    pthread_mutex_lock(&s_date_lock);
    strcpy_s(out, s_date, size);
    pthread_mutex_unlock(&s_date_lock);
}

int list_length(const AlarmNode *list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

// Walks the links rather than the nodes, so an empty list needs no special case. The returned
// length is also the new record's position counting from 1.
int append(AlarmNode **list, AlarmNode *record) {
    record->next = nullptr;
    AlarmNode **at = list;
    while (*at != nullptr) at = &(*at)->next;
    *at = record;
    return list_length(*list);
}

AlarmNode *find_current(const char *name) {
    for (AlarmNode *n = currAlarmList; n != nullptr; n = n->next)
        if (strcmp(n->alarmName, name) == 0) return n;
    return nullptr;
}

// Unlinks one record and leaves the rest of the list as it was.
void unlink_current(AlarmNode *record) {
    // The link walk removes the head like any other node. The record is not freed here, and a
    // record that is not in the list changes nothing.
    for (AlarmNode **at = &currAlarmList; *at != nullptr; at = &(*at)->next) {
        if (*at == record) {
            *at = record->next;
            record->next = nullptr;
            return;
        }
    }
}

AlarmNode *new_record(const char *name, uint32_t code, uint32_t severity, uint32_t status) {
    // Zeroed memory leaves AlarmID 0, both times empty, reserved 0 and next null; the callers set
    // the id and times they need.
    AlarmNode *r = static_cast<AlarmNode *>(calloc(1, sizeof(AlarmNode)));
    if (r == nullptr) return nullptr;
    r->AlarmCode = code;
    r->AlarmStatus = status;
    r->PerceivedSeverity = severity;
    strcpy_s(r->AlarmDetail, name, sizeof r->AlarmDetail);
    strcpy_s(r->alarmName, name, sizeof r->alarmName);
    return r;
}

AlarmNode *raise_alarm(const char *name, uint32_t code, uint32_t severity, const char *time) {
    // An alarm already raised under this name ends here, before an id is used or anything is
    // allocated.
    if (find_current(name) != nullptr) {
        LOG(kMod, 4, " alarm repeated alarmName=%s   ,abort\n", name);
        return nullptr;
    }
    AlarmNode *record = new_record(name, code, severity, ALARM_STATUS_RAISED);
    AlarmNode *copy = static_cast<AlarmNode *>(calloc(1, sizeof(AlarmNode)));
    // Both allocations must succeed before an id is taken, so a memory failure uses up no number.
    // Freeing the null one of the pair is harmless.
    if (record == nullptr || copy == nullptr) {
        free(record);
        free(copy);
        LOG(kMod, 1, "no memory for alarm %s\n", name);
        return nullptr;
    }
    // The stored number is the one to use now, and its successor is saved: with 7 stored, this
    // record gets 7 and 8 is stored. A failed read starts again from 0.
    unsigned int id = 0;
    if (getParamValue_u(kNextIdPath, &id) != 0) id = 0;
    record->AlarmID = id;
    save_lastest_alarm_id(id + 1);
    strcpy_s(record->AlarmRaisedTime, time, sizeof record->AlarmRaisedTime);
    // Copied only once the id and raise time are set, because the later clear takes both from the
    // current list's copy.
    memcpy(copy, record, sizeof *copy);
    int count = addAlarmToCurrentAlarmList(copy);
    LOG(kMod, 4, " add alarm  to current  alarm list ,alarmName=%s    totoal curr alarm is %d\n",
        name, count);
    return record;
}

AlarmNode *clear_alarm(const char *name, uint32_t code, uint32_t severity, const char *time) {
    AlarmNode *raised = find_current(name);
    if (raised == nullptr) {
        LOG(kMod, 4, "  cant  not   find  a matched  alarm %s  ,we think somethine wrong  ,abort \n",
            name);
        return nullptr;
    }
    // Allocated before the raised entry is touched, so a memory failure leaves the alarm current
    // and a later clear can still match it.
    AlarmNode *record = new_record(name, code, severity, ALARM_STATUS_CLEARED);
    if (record == nullptr) {
        LOG(kMod, 1, "no memory for alarm %s\n", name);
        return nullptr;
    }
    // The clear record carries the id and raise time of its raise, which ties the two reports
    // together. They must be copied out before the raised entry is freed below.
    record->AlarmID = raised->AlarmID;
    strcpy_s(record->AlarmRaisedTime, raised->AlarmRaisedTime, sizeof record->AlarmRaisedTime);
    strcpy_s(record->AlarmClearedTime, time, sizeof record->AlarmClearedTime);
    LOG(kMod, 4, " alarm clear , find a origin  alarm in curr alarm list  name=%s\n", name);
    unlink_current(raised);
    free(raised);
    LOG(kMod, 4, " delete  alarm in curr alarm list  name=%s\n", name);
    return record;
}

}  // namespace

extern "C" int save_lastest_alarm_id(uint32_t id) {
    unsigned int value = id;
    int rc = setParamValue_u(kNextIdPath, &value);
    LOG(kMod, 4, "save_lastest_alarm_id result = %d.\n", rc);
    return rc;
}

extern "C" AlarmNode *getAlarmNodeFromHistoryAlarmListByLocate(int k) {
    if (k < 1) return nullptr;
    AlarmNode *n = historyAlarmList;
    // Positions are not lasting: when the history drops its oldest record, what was record 2
    // becomes record 1.
    for (int i = 1; n != nullptr && i < k; ++i) n = n->next;
    return n;
}

extern "C" int addAlarmToCurrentAlarmList(AlarmNode *record) {
    if (record == nullptr) return list_length(currAlarmList);
    return append(&currAlarmList, record);
}

extern "C" int addAalrmToHistoryAlarmList(AlarmNode *record) {
    if (record == nullptr) return list_length(historyAlarmList);
    // Read at each addition, so a changed limit applies from the next record. If it falls from 5
    // to 2 with 5 records held, the loop drops 4 and the append brings the length to 2.
    int limit = read_setting(kHistoryLimitFunc);
    LOG(kMod, 4, " history alarmlist  sizeLimit=%d\n", limit);
    // Compared signed: a limit below 1 keeps only the newest record rather
    // than letting the history grow without bound.
    while (historyAlarmList != nullptr && list_length(historyAlarmList) >= limit) {
        AlarmNode *oldest = historyAlarmList;
        historyAlarmList = oldest->next;
        // A pointer to this node handed out earlier by the history lookup is invalid from here on,
        // so callers must not keep one across an addition.
        free(oldest);
    }
    int count = append(&historyAlarmList, record);
    LOG(kMod, 4, "add  alarm to  history alarm list  name=%s,  history alarm list  counter =%d\n",
        record->alarmName, count);
    return count;
}

extern "C" AlarmNode *checkRawAlarmInCurrentAlarmTable(const char *name, uint32_t code,
                                                       uint32_t severity, const char *time,
                                                       uint32_t status) {
    if (name == nullptr || time == nullptr) return nullptr;
    switch (status) {
    case ALARM_STATUS_RAISED:
        return raise_alarm(name, code, severity, time);
    case ALARM_STATUS_CLEARED:
        return clear_alarm(name, code, severity, time);
    // Any other status changes neither list and reports nothing.
    default:
        return nullptr;
    }
}

extern "C" int addAlarmInfoInstance_ToTR_Object_Tree(int k) {
    TRFObject *table = static_cast<TRFObject *>(param_search(kAlarmInfoTable));
    if (table == nullptr) {
        LOG(kMod, 0, " can't  find   obj  %s   in  TR_obj_tree\n", kAlarmInfoTable);
        return -1;
    }
    if (table->rw == 0) {
        LOG(kMod, 0, " obj   is not writable  %s   in  TR_obj_tree\n", kAlarmInfoTable);
        return -1;
    }
    // A failure is only a warning and 0 is still returned. Once the history is full, k stays at
    // the limit, so the same instance is asked for again with each record.
    if (add_object_tree(k, table) != 0)
        LOG(kMod, 3, "  WARNING: add obj tree  %s   in  TR_obj_tree failed \n", kAlarmInfoTable);
    return 0;
}

extern "C" int alarm_inform(AlarmNode *, int k) {
    // Held across the whole loop, so another holder of this lock sees all the parameters of the
    // instance added or none of them.
    pthread_mutex_lock(&process_inform_mutex_lock);
    for (const char *param : kReportedParams) {
        char path[CHANGED_PARAM_NAME_SIZE];
        // For k = 3 the first path ends in AlarmInfo.3.AlarmID. A parameter that cannot be added
        // is logged and the rest still go in.
        snprintf(path, sizeof path, "%s%d.%s", kAlarmInfoTable, k, param);
        LOG(kMod, 4, "add  alarm param =%s\n", path);
        if (add_changed_param(path) == 0)
            LOG(kMod, 4, "Invoke add_changed_param(%s) success.\n", path);
        else
            LOG(kMod, 1, "Invoke add_changed_param(%s) failed.\n", path);
    }
    pthread_mutex_unlock(&process_inform_mutex_lock);

    // Queued before the semaphore is posted, so the woken session finds the event. If queuing
    // fails nothing is posted, though the parameters stay listed.
    if (add_event(kAlarmEvent, "") != 0) {
        LOG(kMod, 1, "Add   M X_PY_ALARM   in event_list failed\n");
        return -1;
    }
    LOG("3", 4, "Add   M X_PY_ALARM     in event_list success\n");
    sem_post(&SEM_INFORM);
    return 0;
}

extern "C" int __msg_notify_x_py_alarm(tr069_msgbuf *msg) {
    if (msg == nullptr) return 0;
    // The record stands over req_id and the start of mtext.
    tr069_alarm_record raw;
    // Copied bytewise because the record spans two message fields; its layout must match the
    // message from req_id onward.
    memcpy(&raw, &msg->req_id, sizeof raw);
    LOG(kMod, 4, "  private_AlarmCode=%d   alarmStatus=%d\n", static_cast<int>(raw.private_AlarmCode),
        static_cast<int>(raw.alarmStatus));

    int enable = read_setting(kAlarmEnableFunc);
    LOG(kMod, 4, " conf_alarmEnable  =%d\n", enable);
    if (enable == 0) return 0;
    int level = read_setting(kAlarmLevelFunc);
    LOG(kMod, 4, " conf_alarmLevel   =%d\n", level);
    // Level 0 drops every alarm, whatever its severity.
    if (level == 0) return 0;

    const char *name = alarm_name_of(raw.private_AlarmCode);
    if (name == nullptr) {
        LOG(kMod, 1, "can nt  find  alarmName by private alarm code =%d.\n",
            static_cast<int>(raw.private_AlarmCode));
        return 0;
    }
    LOG(kMod, 4, "  private alarmcode =%d , alarmName=%s\n", static_cast<int>(raw.private_AlarmCode),
        name);

    uint32_t severity = stored_by_name(kSeverityPrefix, name);
    LOG(kMod, 4, "  alarnName =%s  , alarm_severity=%d\n  ", name, static_cast<int>(severity));
    // A lower number is more severe: at level 2, severities 1 and 2 pass and 3 is dropped. A
    // negative level becomes a huge unsigned value and lets everything through.
    if (severity > static_cast<uint32_t>(level)) {
        LOG(kMod, 4, "filter alarm:   alarmLevel=%d,  come alarm_severity=%d\n  ", level,
            static_cast<int>(severity));
        return 0;
    }
    uint32_t code = stored_by_name(kCodePrefix, name);
    LOG(kMod, 4, "  alarnName =%s  , x_py_alarm_code=%d\n  ", name, static_cast<int>(code));
    // Code 0 also covers a code that could not be read. The alarm is dropped before it touches the
    // lists, so it uses no id.
    if (code == 0) {
        LOG(kMod, 4, " sorry  :alarmName =%s  alarm code=%d\n  ", name, static_cast<int>(code));
        return 0;
    }

    char now[ALARM_TIME_SIZE] = "";
    stamp_time(now, sizeof now);
    LOG(kMod, 4, "%s  alarmcode=%d severity=%d  time=%s  staus=%d ,detail=%s\n", name,
        static_cast<int>(code), static_cast<int>(severity), now, static_cast<int>(raw.alarmStatus),
        name);

    AlarmNode *record = checkRawAlarmInCurrentAlarmTable(name, code, severity, now, raw.alarmStatus);
    if (record == nullptr) return 0;
    // The history takes ownership here. The record stays valid for the calls below because nothing
    // more is added to the history before they finish.
    int k = addAalrmToHistoryAlarmList(record);
    addAlarmInfoInstance_ToTR_Object_Tree(k);
    alarm_inform(record, k);
    return 0;
}
