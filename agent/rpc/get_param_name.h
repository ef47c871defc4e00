// GetParameterNames: object and parameter paths with their Writable flag,
// from the definition tree alone.
#pragma once
#include <mxml.h>

#ifdef __cplusplus
extern "C" {
#endif

// The handler: GetParameterNamesResponse, or a fault in its place, under
// xmlroot. 0 when either was written, -1 when neither could be.
int process_getparamname(mxml_node_t *method);

#ifdef __cplusplus
}
#endif
