// The operator's pre-configuration patch: numbered versions of parameter
// values in /qvconf/tr069/qvconf/tr069_pre_config_sp.xml, applied to the
// value store once at start-up from the first version newer than the one
// recorded in tr069_pre_config_sp_version_old.
#pragma once
#include <mxml.h>
#include <stdint.h>

#include "datamodel/mib_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PATCH_PATH_SIZE 512
#define PATCH_VALUE_SIZE 512

typedef struct patch_node {
    ObjNode *obj;  // the tree of one version; the list's first node holds an empty one
    struct patch_node *next;
} patch_node;

typedef struct patch_param_node {
    char path[PATCH_PATH_SIZE];  // an object path ends in "."
    char value[PATCH_VALUE_SIZE];
    struct patch_param_node *next;
} patch_param_node;

// The whole run; returns the status of the clean-up's last file operation.
int load_cpe_xml_patch_mib(void);

patch_node *get_cpe_patch_mib_objnode(void);
patch_node *load_tr069_pre_config_patch(const char *path);
// 0 when every element below top is one of the patch's and has the
// attributes it needs, else -1.
int check_patch_xmlnode(mxml_node_t *top);
// Collects the value of every "version" element, in document order; the
// array is malloc'd (null when there is none).
int64_t *get_patch_version_array_from_xmlnode(mxml_node_t *top, int *count);
patch_node *create_tr069_patch_linklist(mxml_node_t *top, const int64_t *versions, int count);
// The last applied version: 0 when the file is missing, -1 on error.
int64_t read_tr069_pre_config_version(void);

// Appends the entries of one version's tree to the list that head starts.
int get_config_from_patch_mib(ObjNode *root, patch_param_node *head);
int get_param_from_patch_mib(ObjNode *obj, patch_param_node **tail);
int upgrade_from_patch_mib(patch_param_node *list, ObjNode *root);
int is_wan_param_and_parent_not_exists(const char *path);
int upgrade_param_from_patch_mib(const patch_param_node *entry, ObjNode *root);
int upgrade_param_node(ParamNode *dst, const ParamNode *src);
void patch_param_list_free(patch_param_node *list);
patch_node *patch_node_list_init(void);
void patch_node_list_free(patch_node *list);
int clean_pre_config_patch_files(int success);

#ifdef __cplusplus
}
#endif
