// Operator alarms: optical power alarms reported by another process (message
// class 3) are filtered by the operator's settings, kept while raised, and the
// reported records kept in a bounded history that the device library reads as
// the AlarmInfo instances; each reported record asks for an Inform.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "localmsg/client/tr069_msg.h"

#define ALARM_TIME_SIZE 50
#define ALARM_DETAIL_SIZE 256
#define ALARM_NAME_SIZE 52

#define ALARM_STATUS_RAISED 1
#define ALARM_STATUS_CLEARED 3

#ifdef __cplusplus
extern "C" {
#endif

// The device library reads history records through
// getAlarmNodeFromHistoryAlarmListByLocate: the layout is fixed.
typedef struct AlarmNode {
    uint32_t AlarmID;
    uint32_t AlarmCode;
    uint32_t AlarmStatus;        // ALARM_STATUS_RAISED or ALARM_STATUS_CLEARED
    uint32_t PerceivedSeverity;
    uint32_t reserved;           // always 0
    char AlarmRaisedTime[ALARM_TIME_SIZE];   // ctime form, no newline
    char AlarmClearedTime[ALARM_TIME_SIZE];  // empty in a raise record
    char AlarmDetail[ALARM_DETAIL_SIZE];
    char alarmName[ALARM_NAME_SIZE];         // key of the current list
    struct AlarmNode *next;
} AlarmNode;

#ifdef __cplusplus
static_assert(offsetof(AlarmNode, AlarmRaisedTime) == 20, "AlarmNode layout");
static_assert(offsetof(AlarmNode, AlarmClearedTime) == 70, "AlarmNode layout");
static_assert(offsetof(AlarmNode, AlarmDetail) == 120, "AlarmNode layout");
static_assert(offsetof(AlarmNode, alarmName) == 376, "AlarmNode layout");
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(offsetof(AlarmNode, next) == 428, "AlarmNode layout on the 32-bit gateway");
static_assert(sizeof(AlarmNode) == 432, "AlarmNode on the 32-bit gateway");
#endif
#endif

// Raised alarms not yet cleared, one per name, in the order raised; and the
// records reported to the ACS, oldest first. Changed only in the message
// server thread under msgserver_tr069_mutex_lock; no lock of their own.
extern AlarmNode *currAlarmList;
extern AlarmNode *historyAlarmList;

// One class-3 message; never answered. 0.
int __msg_notify_x_py_alarm(tr069_msgbuf *msg);

// The k-th history record counting from 1 at the oldest, still owned by the
// list; NULL when k is below 1 or beyond the end.
AlarmNode *getAlarmNodeFromHistoryAlarmListByLocate(int k);

// Applies a raise or clear to the current list and hands back the record to
// report (the caller owns it), or NULL when there is nothing to report.
AlarmNode *checkRawAlarmInCurrentAlarmTable(const char *name, uint32_t code, uint32_t severity,
                                            const char *time, uint32_t status);

// Append a record (the list takes it) and return the list's new length. The
// history first drops its oldest records down to the operator limit.
int addAlarmToCurrentAlarmList(AlarmNode *record);
int addAalrmToHistoryAlarmList(AlarmNode *record);

// Makes AlarmInfo instance k exist in the definition tree; 0, or -1 when the
// table is missing or not writable.
int addAlarmInfoInstance_ToTR_Object_Tree(int k);

// Lists the parameters of AlarmInfo instance k for the next Inform, queues
// "M X_PY_ALARM" and rings SEM_INFORM; 0, or -1 when the event cannot be
// queued.
int alarm_inform(AlarmNode *record, int k);

// Stores the AlarmID the next raise gets.
int save_lastest_alarm_id(uint32_t id);

#ifdef __cplusplus
}
#endif
