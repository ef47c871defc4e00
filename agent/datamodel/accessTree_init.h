// Copies the notification attributes kept in the value store into the
// definition tree at start-up, so that it reflects what the ACS set before.
#pragma once
#include "datamodel/mib_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*param_attri_cb_t)(const char *path, int noti);

// Walks the whole value store; never fails (returns 0).
int accessTree_init(void);
void checkParamList(ObjNode *node, param_attri_cb_t callback);
int paramAttriUpdateInAccessObjTree(const char *path, int noti);

#ifdef __cplusplus
}
#endif
