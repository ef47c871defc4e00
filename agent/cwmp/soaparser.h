// The ACS's SOAP messages: loading, the CWMP header values, and the dispatch
// of the method to its handler.
#pragma once
#include <mxml.h>
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

// The SOAP Header and the method element of one envelope.
struct soap_head_method {
    mxml_node_t *head;
    mxml_node_t *method;
};

// The parsed message of the ACS.
extern mxml_node_t *xmltop;
// Only the first pair is filled: one envelope per message.
extern struct soap_head_method p[2];

// Header values of the last ACS message.
extern short hold_req_val;
extern short acs_no_more_req_val;
// 1 while a GetParameterValues is handled (read by the device library).
extern int config_role;

// Envelopes already in the CPE message being built (session handler).
extern unsigned cpe_env_num;
// Keep the definition tree stable around the method handlers.
extern pthread_mutex_t param_root_obj_lock;
extern pthread_mutex_t tree_lock;

typedef int (*soap_method_handler)(mxml_node_t *method);

struct soap_method_entry {
    const char *name;            // method name, compared exactly
    soap_method_handler handler; // NULL until its module is built: answered as unknown
    const char *handler_name;
    int tree_lock;               // 1: called under tree_lock
    int counts_envelope;         // 1: a result of 0 adds an envelope
    void (*after_ok)(void);      // run after a result of 0
};

#define SOAP_METHOD_COUNT 16
extern struct soap_method_entry soap_method_table[SOAP_METHOD_COUNT];

int get_head_method(const char *msg);
int filter(char *text);
void process_soap_head(mxml_node_t *head);
int process_method(mxml_node_t *method);

#ifdef __cplusplus
}
#endif
