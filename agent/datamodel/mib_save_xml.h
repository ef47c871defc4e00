// Writing the value store: the XML document built from the tree, the save
// through cpe_mib.xml_tmp and the renames, and the save thread.
#pragma once
#include <mxml.h>
#include <stdio.h>

#include "datamodel/mib_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MIB_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"

extern unsigned int cfgSavePeriod;

mxml_node_t *createXMLTree(ObjNode *node, int depth);
mxml_node_t *createXMLObjElementFromObjNode(ObjNode *node);
mxml_node_t *createParamElement(ParamNode *param);
int createParamElements(ObjNode *node, mxml_node_t *element, int depth);
mxml_node_t *mxmlNewUInteger(mxml_node_t *parent, unsigned int value);

int save_cpe_mib_xml(void);
int saveCpeMib_pthread(void);
void *func_saveCpeMibXml(void *arg);
void setCfgSavePeriodNew(unsigned int seconds);

#ifdef __cplusplus
}

// The text of a save. It comes from malloc, so that a store too large for
// the memory left fails its save instead of ending the process.
struct mib_text {
    char *data = nullptr;
    size_t size = 0;
    mib_text() = default;
    mib_text(const mib_text &) = delete;
    mib_text &operator=(const mib_text &) = delete;
    ~mib_text();
};

// The text the save writes for a document: the declaration line, then the
// library's output, in a buffer that grows to whatever the document needs.
// Tab, line feed, carriage return and the blanks the reader would fold or
// drop come out as character references. false when the library wrote
// nothing or memory ran out.
bool mib_document_text(mxml_node_t *doc, mib_text &out);

// One pass of the save thread: saves when the store is marked. Returns the
// save's result, or 1 when there was nothing to save.
int mib_save_thread_pass();

// The file operations of a save, replaceable by tests to inject failures.
struct mib_save_ops {
    int (*check)(void);
    size_t (*write)(const void *data, size_t size, size_t count, FILE *fp);
    int (*flush)(FILE *fp);
    int (*sync)(int fd);
    int (*link)(const char *from, const char *to);
    int (*rename)(const char *from, const char *to);
};
extern mib_save_ops mib_save_hooks;
extern const mib_save_ops mib_save_default_ops;
#endif
