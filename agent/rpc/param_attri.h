// SetParameterAttributes and GetParameterAttributes: a parameter's
// notification attribute (kept in the definition tree and persisted in the
// value store) and its access list (kept in memory only).
#pragma once
#include <mxml.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ATTR_NAME_SIZE 260
#define ATTR_ACCESS_SIZE 68

// One SetParameterAttributesStruct of the request.
typedef struct TR_set_para_attr_struct {
    char Name[ATTR_NAME_SIZE];
    int NotificationChange;
    int Notification;
    int AccessListChange;
    char AccessList[ATTR_ACCESS_SIZE];
} TR_set_para_attr_struct;

// The handlers: the response, or a fault in its place, under xmlroot. 0 when
// either was written, -1 when neither could be.
int process_set_para_attr(mxml_node_t *method);
int process_get_para_attr(mxml_node_t *method);

#ifdef __cplusplus
}
#endif
