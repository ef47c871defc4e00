// The client end of the local message protocol: what the gateway's other
// processes call (through libpalomet.so) to read and write parameters and to
// notify the agent. The agent carries the same functions under the same
// names. Results: 0, -1 for an argument refused here, a code of
// param_result.h, or the agent's result unchanged.
//
// This module prints its diagnostics on standard output and never uses the
// agent's log: it runs inside other processes.
#pragma once
#include "tr069_msg.h"

#define TR069_CLIENT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Name/value calls: count 1 to 11, names of at most 199 characters, values of
// at most 515; every value buffer that receives a reply holds 516 bytes.
TR069_CLIENT_API int getParamVaules_fromTr069(int caller_type, char *paramNames[],
                                              char *paramValues[], int paramNum);
TR069_CLIENT_API int getCommonParamVaules_fromTr069(int caller_type, int msgclass, int cmd,
                                                    char *paramNames[], char *paramValues[],
                                                    int paramNum);
// The values come back as each entry's result code in decimal.
TR069_CLIENT_API int setParamValues_toTr069(int caller_type, char *paramNames[],
                                            char *paramValues[], int paramNum);
TR069_CLIENT_API int setLogger_toTr069(int caller_type, char *paramNames[], char *paramValues[],
                                       int paramNum);

// Notifications: no reply; 0 once the message is queued.
TR069_CLIENT_API int notifyValuesChanged_toTr069(int caller_type, char *paramNames[],
                                                 int paramNum);
TR069_CLIENT_API int notifyChangedValues_toTr069(int caller_type, char *paramNames[],
                                                 char *paramValues[], int paramNum);
TR069_CLIENT_API int notifyAlarm_toTr069(int caller_type, const tr069_alarm_record *alarm);
TR069_CLIENT_API int notify_RawBlock_toTr09(int caller_type, TR069_RAW_BLOCK *block);
TR069_CLIENT_API int notify_1boot_to_tr069(int caller_type);

// Raw-block requests with a result.
TR069_CLIENT_API int set_RawBlock_toTr09(int caller_type, TR069_RAW_BLOCK *block);
TR069_CLIENT_API int client_local_factory_reset_all(int caller_type);
TR069_CLIENT_API int set_acs_lan(int caller_type, int flag);

TR069_CLIENT_API void setTr069Logger(int level, int mode, int file_size, char *module);
// The reply type of a sender id, or -1 when the id is not a valid sender.
TR069_CLIENT_API int getRecvmsgTypeBySender(int caller_type);
// Prints the pairs; values of passwords and keys are printed masked.
TR069_CLIENT_API void displayResult(char *paramNames[], char *paramValues[], int paramNum);

// The agent and this library build with PALOMET_INTERNAL, which shows what
// stays inside them; a client of the library sees only what it exports.
#ifdef PALOMET_INTERNAL
// Transport, for this module and the agent.
int getCurrentReqId(void);
int SemaphoreInit(const char *path, int *semid, int id);
int GetSemaphore(int semid);
int ReleaseSemaphore(int semid);
int clearRecvMsgByType(int msgid, long msgtype);
int _syncMsgSndAndRcv(tr069_msgbuf *msg);
int lockedSyncMsgSndAndRcv(tr069_msgbuf *msg);
int setParamValuesByClass(int caller_type, int msgclass, char *paramNames[], char *paramValues[],
                          int paramNum);
int syncParamValuesByClassCmd(int caller_type, int msgclass, int cmd, char *paramNames[],
                              char *paramValues[], int paramNum);

// Empty polls of the reply queue before a synchronous call gives up (about
// 60 s), and the longest wait for the exchange semaphore in seconds.
extern int tr069_msg_poll_limit;
extern int tr069_sem_wait_seconds;
#endif

#ifdef __cplusplus
}
#endif
