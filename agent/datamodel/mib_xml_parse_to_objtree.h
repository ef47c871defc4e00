// Reading cpe_mib.xml (and its copies) into a value-store tree, with the
// structure check every file must pass first.
#pragma once
#include <mxml.h>
#include <stdio.h>

#include "datamodel/mib_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

mxml_node_t *Load_cpe_mib_file_to_memory(mxml_node_t *top, FILE *fp, mxml_load_cb_t cb);
// path is a real file system path (already under the gateway root).
int load_cpe_xml_mib(ObjNode *root, const char *path);
int load_main_cpe_xml_mib(void);
int load_cpe_xml_reserved_mib(ObjNode *root);
int load_default_cpe_xml_mib(ObjNode *root);
int free_specify_cpe_xml_mib(ObjNode *root);
int scan_mxml_tree(mxml_node_t *node, mxml_node_t *top, int descend);
int createObjectTreeFromXMLNode(ObjNode *node, mxml_node_t *element);
int populateObjNode(mxml_node_t *element, ObjNode *node);
int populateParamNode(mxml_node_t *element, ParamNode *param);
void addObjNodeToParent(ObjNode *parent, ObjNode *child);

#ifdef __cplusplus
}
#endif
