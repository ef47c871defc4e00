// The event list: the CWMP events the next Inform carries, one node per code,
// oldest first.
#pragma once
#include <pthread.h>

#define EVENT_CODE_SIZE 65  // at most 64 characters
#define EVENT_KEY_SIZE 35   // at most 34 characters

#ifdef __cplusplus
extern "C" {
#endif

typedef struct event_list_node {
    char event_code[EVENT_CODE_SIZE];
    char cmd_key[EVENT_KEY_SIZE];
    int sent_flag;  // 0 waiting, 1 put into the Inform being built or sent
    struct event_list_node *next;
    struct event_list_node *prev;
} event_list_node;

// The codes the agent queues, declared once; index with event_code_id.
enum event_code_id {
    EVENT_BOOTSTRAP,
    EVENT_BOOT,
    EVENT_PERIODIC,
    EVENT_VALUE_CHANGE,
    EVENT_CONNECTION_REQUEST,
    EVENT_TRANSFER_COMPLETE,
    EVENT_DIAGNOSTICS_COMPLETE,
    EVENT_M_REBOOT,
    EVENT_M_DOWNLOAD,
    EVENT_M_SCHEDULE_INFORM,
    EVENT_M_RETRY_CONNECT,
    EVENT_M_X_PY_ALARM,
    EVENT_X_DW_NET_BIND,
    EVENT_X_DW_NET_BIND2,
    EVENT_X_RBSV_BIND,
    EVENT_X_PY_BIND,
    EVENT_X_PLUMORA_BIND,
    EVENT_X_DW_NET_NAME_CHANGE,
    EVENT_X_DW_NET_STBBIND,
    EVENT_CODE_COUNT
};
extern const char *const event_code_table[EVENT_CODE_COUNT];

// Circular list with a static head; empty when the head points to itself.
// Walks and changes hold event_list_lock (inner to process_inform_mutex_lock).
extern event_list_node event_list_head;
extern pthread_mutex_t event_list_lock;

// Exported for the device library. add_event takes process_inform_mutex_lock;
// _add_event expects the caller to hold it. A code already waiting is kept as
// it is, a sent one is made to wait again with its old key. 0, or -1 when
// memory runs out or the code is longer than 64 characters. The caller posts
// SEM_INFORM when it wants a session.
int add_event(const char *code, const char *cmd_key);
int _add_event(const char *code, const char *cmd_key);
// Removes the first node with the code; 0, or -1 when none has it.
int del_event(const char *code);
// 0 when a session is worth opening, -1 when not. A queued "M RETRY CONNECT"
// makes it wait retry_interval seconds first and answer 0.
int check_event(void);
// Drops every sent node (after an InformResponse); 0.
int modify_event_list(void);
// Extra parameter reports some events add to the changed-parameter list;
// called by the Inform builder for each node, oldest first.
void eventCallback(event_list_node *node);
// Empties the list and creates its mutexes, the session pass lock and the
// periodic-inform settings locks; 0, or -1.
int init_event_list(void);

// The retry wait of check_event (a select on no descriptors by default).
extern void (*check_event_wait)(int seconds);

#ifdef __cplusplus
}

inline const char *event_code(event_code_id id) { return event_code_table[id]; }
#endif
