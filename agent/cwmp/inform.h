// The Inform that opens every ACS session (device identity, events, retry
// count, parameter list with live values) and the ACS's InformResponse.
#pragma once
#include <mxml.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct inform_event {
    char event_code[65];
    char cmd_key[33];
} inform_event;

typedef struct inform_param {
    char name[260];
    union {
        char text[256];  // types s and d: terminated text
        int value;       // types b, i and u
    } value;
    char type;  // the parameter's type letter; 0 when it has no definition
} inform_param;

#ifdef __cplusplus
static_assert(sizeof(inform_event) == 98, "inform_event is 98 bytes");
static_assert(sizeof(inform_param) == 520, "inform_param is 520 bytes");
#endif

typedef struct inform_info {
    char Manufacturer[65];
    char OUI[7];
    char ProductClass[65];
    char SerialNumber[65];
    struct {
        inform_event *_ptr;
        int _size;
    } event;
    int MaxEnvelopes;
    int RetryCount;
    struct {
        inform_param *_ptr;
        int _size;
    } para_list;
} inform_info;

// Builds the Inform (or, when the data cannot be gathered, the fault that
// replaces it) under xmlroot; the caller holds msgserver_tr069_mutex_lock.
// 0 built; -1 nothing built; 1001 in edition 5 when the event array could not
// be had.
int init_inform(void);
// The same inside the dispatcher's hold of param_root_obj_lock (the Inform
// sent again after a fault 8005).
int init_inform_in_dispatch(void);
int process_inform(inform_info *info);
int get_deviceid_struct(inform_info *info);
int get_para_val(int index, inform_info *info);
// Calls the device function name(buffer) by name; 0 when it returns 0.
int dev_dll_func(void *buffer, const char *name);
int gen_inform_method(inform_info *info, mxml_node_t *root);
int gen_inform_argument(inform_info *info, mxml_node_t *method);
int gen_para_list(inform_info *info, mxml_node_t *method);
int gen_anytype(mxml_node_t *value, const inform_param *entry);

// The InformResponse: MaxEnvelopes, answered Inform, sent events and changed
// parameters freed. 0, or -1 when MaxEnvelopes has no value.
int process_inform_resp(mxml_node_t *response);
int get_maxenvelopes(mxml_node_t *response);
void modify_list(void);
// A cwmp:ID for the CPE's own requests: a random number in low..2147483647.
int gen_cwmp_id(int low);
// Run by the dispatcher after an accepted InformResponse: the success is
// recorded for local processes.
void inform_response_accepted(void);

#ifdef __cplusplus
}
#endif
