// The value store: the tree of stored parameter values and notification
// attributes behind cpe_mib.xml, its typed get/set functions, lookups and
// node paths. The typed functions and saveParamAttriUpdate lock
// cpe_mib_tree_lock themselves; every other function here takes no lock, and
// a caller working on the main tree holds cpe_mib_tree_lock around the whole
// sequence (the lock is not recursive).
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MIB_NODE_OBJECT 1
#define MIB_NODE_INSTANCE 2

#define MIB_PATH_SIZE 200      // paths of at most 199 characters
#define MIB_NAME_MAX 49        // node and parameter names
#define MIB_VALUE_SIZE 512     // inline values hold at most 511 characters
#define MIB_EX_VALUE_SIZE 1024 // long values hold at most 1023 characters
#define MIB_PATH_DEPTH 29      // levels of getObjPath, root included

struct ParamNode;

// The device library receives these records: the field order is fixed.
typedef struct ObjNode {
    int nodeType;  // MIB_NODE_OBJECT or MIB_NODE_INSTANCE
    char name[52];
    uint32_t instanceNum;
    struct ObjNode *parent;
    struct ObjNode *firstChild;
    struct ParamNode *firstParam;
    struct ObjNode *next;
} ObjNode;

typedef struct ParamNode {
    char *ex_value;  // null, or a MIB_EX_VALUE_SIZE block holding a long value
    char name[50];
    char value[MIB_VALUE_SIZE];
    struct ObjNode *parent;
    int noti;
    struct ParamNode *next;
} ParamNode;

extern ObjNode cpe_mib_root_node;
extern pthread_mutex_t cpe_mib_tree_lock;
extern int save_mib_mark;

int init_cpe_mib_tree_lock(void);
void tr069mib_need_save(void);
// Clears the mark and hands back its argument (callers pass the result of the
// save they just made).
int tr069mib_saved(int ret);
int isTr069mib_need_save(void);

// 0 when the path is one of the fixed agent paths or is in the definition
// tree, 1 when not.
int mibPathCheck(const char *path);

int getParamValue_s(const char *path, char *out);  // out holds 1024 bytes
int setParamValue_s(const char *path, const char *value);
int getParamValue_u(const char *path, unsigned int *out);
int setParamValue_u(const char *path, const unsigned int *value);
int getParamValue_i(const char *path, int *out);
int setParamValue_i(const char *path, const int *value);

// Lookups without creation.
ParamNode *paramNode_search(const char *path);
ObjNode *objNode_search(const char *path);
ParamNode *paramNodeSpecifyTree_search(const char *path, ObjNode *root);
ObjNode *objNodeSpecifyTree_search(const char *path, ObjNode *root);

// Get-or-create.
ObjNode *getObject(const char *path);
ParamNode *paramNode_get(const char *path);
ParamNode *specify_ParamNode_get(ObjNode *root, const char *path);
int specify_getParamValue_s(ObjNode *root, const char *path, char *out);
ParamNode *addParamNodeToCurrentObjNode_byParamName(const char *name, ObjNode *node);
int paramPathSplit(const char *path, char *objpath, char *name);

int getObjPath(const ObjNode *node, char *out, int *len);  // out holds 200 bytes
int getParamPath(const ParamNode *param, char *out);       // out holds 200 bytes

int saveParamAttriUpdate(int noti_change, int access_change, const char *path, int noti,
                         const char *access);

void freeObjTree(ObjNode *node);

#ifdef __cplusplus
}

// True when the store keeps a value as it is through a save and a load: no
// byte of 0x80 or above and no control byte but tab, line feed and carriage
// return (those three are saved as character references).
bool mib_value_text_ok(const char *text);

// True when the store keeps a node or parameter name as it is through a save
// and a load: printable ASCII only.
bool mib_name_text_ok(const char *name);

// For our own callers whose buffer is smaller than 1024 bytes: as
// getParamValue_s, with the copy cut to size - 1 characters.
extern "C" int getParamValue_s_n(const char *path, char *out, size_t size);

// The exported forms take the extra arguments of their older callers.
inline int tr069mib_saved() { return tr069mib_saved(0); }
inline int saveParamAttriUpdate(int noti_change, int access_change, const char *path,
                                int noti) {
    return saveParamAttriUpdate(noti_change, access_change, path, noti, nullptr);
}
#endif
