// GetParameterValues: every value read live through its device function.
#pragma once
#include <mxml.h>

#include "datamodel/TRF_param.h"

#ifdef __cplusplus
extern "C" {
#endif

// A text value is read into this many bytes.
#define GPV_TEXT_SIZE 2048

// The handler: writes GetParameterValuesResponse, or a fault in its place,
// under xmlroot. 0 when either was written, -1 when neither could be.
int process_get_param_val(mxml_node_t *method);

// Appends the response frame (Envelope to ParameterList) under xmlroot; 0/-1.
int gen_getparamval_resp(void);
// Lists one requested name (null: the root); 0, 9005 or 9002.
int gen_param_node(mxml_node_t *list, const char *name);
// Writes one ParameterValueStruct; 0 or 9002.
int gen_param_struct(mxml_node_t *list, TRFParam *param, const char *path);
// Reads one value and writes its typed text into the Value element; 0 or 9002.
int get_param_val(mxml_node_t *value, TRFParam *param);

#ifdef __cplusplus
}
#endif
