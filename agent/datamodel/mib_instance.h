// Instances (table rows) of the value store. Except mib_getinstances and
// update_number_in_cpe_mib, the caller holds cpe_mib_tree_lock around the
// whole sequence it performs.
#pragma once
#include "datamodel/mib_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MIB_MAX_INSTANCES 200

int get_obj_instances_number_under_parentObj_path(const char *path);
int get_obj_instances_under_parentObj_path(const char *path, int *list, int max);
int mib_getinstances(const char *path, int *list);  // list holds 200 entries
ObjNode *addObjectInstance(const char *path, int *number, int max);
void delObjectInstance(const char *path);
int is_in_existed_isntance_num_list(int number, const int *list, int count);
int update_number_in_cpe_mib(void);

#ifdef __cplusplus
}
#endif
