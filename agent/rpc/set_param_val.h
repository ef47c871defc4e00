// SetParameterValues: every entry, its value included, is checked against the
// definition tree before any value reaches a device function, so a request
// that faults changes nothing the checks could foresee; the device's result
// decides the follow-up work.
#pragma once
#include <mxml.h>

#include "datamodel/TRF_param.h"

#ifdef __cplusplus
extern "C" {
#endif

// One ParameterValueStruct of the request.
typedef struct param_struct {
    mxml_node_t *name;   // the Name element (its text is the path)
    mxml_node_t *value;  // the Value element
    TRFParam *param;     // bound during validation
    int fault_code;      // 0: none
} param_struct;

// Read by device libraries: on a dual-band board, 1 when the request turns
// WPS on or off in both bands at once.
extern int signal_double_wps;

// The handler: SetParameterValuesResponse or fault 9003 under xmlroot; 0, or
// -1 when the request could not be parsed or nothing could be answered.
int process_set_param_val(mxml_node_t *method);
// The entry count of a ParameterList from its array-type attribute; -1 when
// absent or malformed.
int get_struct_num(mxml_node_t *list);

// The post-session task list the follow-up work is queued on. 0 when queued
// or already queued; -1 for an unknown name or no memory.
int add_task_list(const char *name, void *arg);
void init_task_list(void);
int count_task_list(void);

#ifdef __cplusplus
}
#endif
