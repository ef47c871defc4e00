// Table instances: the ACS's AddObject and DeleteObject, and the instance
// functions the device library, the local-management and the WAN-mirroring
// code call to keep the definition tree (and for some the value store) in
// step with the device's tables.
#pragma once
#include <mxml.h>

#include "datamodel/TRF_param.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OBJECT_NAME_SIZE 257  // ObjectName: at most 256 characters
#define OBJECT_KEY_SIZE 34    // ParameterKey: at most 33 characters

// The handlers: a response or a fault under xmlroot and 0; -1 when not even
// the fault could be built.
int process_addobj(mxml_node_t *method);
int process_delobj(mxml_node_t *method);
// Stores the ParameterKey through the device: 0 done, 1 a fault was written,
// -1 the fault could not be built.
int set_param_key_device(int status, const char *key, const char *method_name);
int gen_addobj_resp(int number, int status);
int gen_delobj_resp(int status);

// Calls a table's object function by name under devfunc_lock3: op 0 adds
// (the function writes the new number into *number), 1 deletes *number.
// The function's result (0 done, 1 done and a reboot is needed), or -1 when
// the library or the name is missing or the library cannot be closed.
int call_obj_func(const char *name, int op, int *number, int *locate, int max);

// Exported for the device library; 0 success, -1 failure unless said.
int mid_addobj(const char *path, int *number);
int mid_delobj(const char *path, int *number);
int just_del_wcd_dataObj_accessObj(const char *path, int *number);
int del_multi_obj(const char *path);
int add_multi_obj(const char *path, int number);
// max at most MIB_DEL_ALL_MAX.
#define MIB_DEL_ALL_MAX 50
int mib_del_all_entries(const char *path, int max);
int mib_delAllEntries(const char *path, int max);
int mib_add_readonly_obj(const char *path, int expected, int max);
// The caller holds cpe_mib_tree_lock.
int mib_addReadOnlyObj(const char *path, int expected, int max);
int portmapping_del_mib(const char *table_path, const char *inst_path, int *number, int *left);
// Instances of a table in the definition tree, or -1.
int check_trobj_instance_num(const char *obj_path);

#ifdef __cplusplus
}

// Shared by the two halves of the module: why a path cannot be added to or
// deleted from, so each caller reports it in its own words.
enum object_check {
    OBJ_OK,
    OBJ_NOT_FOUND,    // no such object (or no table above an instance)
    OBJ_WRONG_KIND,   // an instance where a table is wanted, or the reverse
    OBJ_READ_ONLY,    // the table's rw is 0
    OBJ_NOT_TABLE,    // no template "0" below it
    OBJ_FULL,         // max instances already there
};

// A table that may take one more instance; *table set when found.
object_check check_add_table(const char *path, TRFObject **table);
// An instance whose table may lose it; the instance, its number and its
// table set as far as they were found.
object_check check_del_instance(const char *path, TRFObject **instance, int *number,
                                TRFObject **table);
// Adds a number the device chose or a caller gave; numbers below 1 would
// read as a template and are refused. 0, or -1.
int add_instance_to_tree(int number, TRFObject *table);
#endif
