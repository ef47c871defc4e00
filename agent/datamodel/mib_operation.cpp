/*
 * Keeps parameter values in memory as a tree: object nodes hold child objects and a list of
 * parameters, and each value is stored as text. Typed getters and setters check the path against
 * the definition tree, take cpe_mib_tree_lock, find or create the parameter and convert its text.
 * The search and get-or-create functions beneath them take no tree lock, so their callers hold it
 * for as long as they use the returned node. Short values sit inside the node and long ones in a
 * separate block that takes precedence. Changes set a mark that tells the saving side there is
 * work.
 */
#include "datamodel/mib_operation.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "datamodel/TRF_param.h"
#include "datamodel/mib_defs.h"
#include "runtime/logger.h"
#include "runtime/paramvalue_check.h"
#include "runtime/utils.h"

// These checks stop the build when a field is moved or resized, so code that depends on the record
// layout cannot drift unnoticed.
static_assert(offsetof(ObjNode, nodeType) == 0, "ObjNode layout");
static_assert(offsetof(ObjNode, name) == 4, "ObjNode layout");
static_assert(offsetof(ObjNode, instanceNum) == 56, "ObjNode layout");
// instanceNum ends at byte 60. Four-byte pointers can start there, but eight-byte pointers are
// aligned to 64, hence the exception.
static_assert(offsetof(ObjNode, parent) == 60 || sizeof(void *) == 8, "ObjNode layout");
static_assert(offsetof(ParamNode, name) == sizeof(void *), "ParamNode layout");
static_assert(offsetof(ParamNode, value) == sizeof(void *) + 50, "ParamNode layout");
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
// The parent pointer at 60 and three more pointers of four bytes each give 76.
static_assert(sizeof(ObjNode) == 76, "ObjNode size on the gateway");
static_assert(sizeof(ParamNode) == 580, "ParamNode size on the gateway");
static_assert(offsetof(ParamNode, parent) == 568, "ParamNode layout");
static_assert(offsetof(ParamNode, noti) == 572, "ParamNode layout");
#endif

extern "C" {
// A static record, not one from calloc, so freeObjTree empties it but does not free it.
ObjNode cpe_mib_root_node = {MIB_NODE_OBJECT, "", 0, nullptr, nullptr, nullptr, nullptr};
// Guards the nodes, their links and their values. It is not recursive, so a function that takes it
// must not be called with it held.
pthread_mutex_t cpe_mib_tree_lock = PTHREAD_MUTEX_INITIALIZER;
// Read and written atomically, because it is set both inside and outside the tree lock.
int save_mib_mark = 0;
}

namespace {

const char *const kMod = "tr069_mib";

// Paths of the agent's own settings that the value store accepts even when
// the definition tree does not hold them.
const char *const kFixedPaths[] = {
    "InternetGatewayDevice.ManagementServer.LANACSEnable",
    "InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries",
    "InternetGatewayDevice.ManagementServer.PeriodInformTime",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_retry_times",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_command_key",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_authtype",
    "InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable",
    "InternetGatewayDevice.X_ZOL_AGENT.CfgSavePeriod",
    "InternetGatewayDevice.X_ZOL_AGENT.ISPName",
    "InternetGatewayDevice.UDPEchoConfig.Enable",
    "InternetGatewayDevice.DeviceInfo.ProductClass",
    "InternetGatewayDevice.DeviceInfo.SerialNumber",
    "InternetGatewayDevice.DeviceInfo.SoftwareVersion",
    "InternetGatewayDevice.DeviceInfo.HardwareVersion",
    "InternetGatewayDevice.ManagementServer.PeriodicInformTime",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.X_QV_SetKey",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.X_QV_SetKey",
    "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_Try_IPv6_first",
};
static_assert(sizeof kFixedPaths / sizeof kFixedPaths[0] == 21, "fixed path table");

// Releases the lock on every way out of a scope, including the early returns. Copying is barred
// because a second object would unlock twice.
class TreeLock {
public:
    TreeLock() { pthread_mutex_lock(&cpe_mib_tree_lock); }
    ~TreeLock() { pthread_mutex_unlock(&cpe_mib_tree_lock); }
    TreeLock(const TreeLock &) = delete;
    TreeLock &operator=(const TreeLock &) = delete;
};

bool is_digits(const char *s) {
    // An empty text is not a number; without this test the loop would accept it.
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Walks a dotted object path from root; creates missing nodes when create is
// set. Empty segments are skipped and a segment equal to the name of the node
// reached is absorbed, so the root matches the leading "InternetGatewayDevice".
ObjNode *walk_path(ObjNode *root, const char *path, bool create) {
    // strtok_r overwrites the dots with terminators, so it works on a copy and the caller's path
    // stays whole.
    char work[MIB_PATH_SIZE];
    strcpy_s(work, path, sizeof work);
    ObjNode *cur = root;
    char *save = nullptr;
    for (char *seg = strtok_r(work, ".", &save); seg != nullptr;
         seg = strtok_r(nullptr, ".", &save)) {
        // A stored name cannot be this long, so a search has no match, and creating would have to
        // cut the name and could merge two objects.
        if (strlen(seg) > MIB_NAME_MAX) {
            if (create) mib_log_long_name(path);
            return nullptr;
        }
        if (strcmp(seg, cur->name) == 0) continue;
        ObjNode *child = cur->firstChild;
        while (child != nullptr && strcmp(child->name, seg) != 0) child = child->next;
        if (child == nullptr) {
            if (!create) return nullptr;
            // calloc leaves the links and the parameter list null, as the list walks require.
            child = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
            if (child == nullptr) {
                LOG(kMod, 0, "malloc object child memory failed\n");
                return nullptr;
            }
            strcpy_s(child->name, seg, sizeof child->name);
            // A segment of digits becomes a numbered row: "12" gets instanceNum 12 for sorting,
            // while "12a" becomes a named object. Lookups still compare the text.
            if (is_digits(seg)) {
                child->nodeType = MIB_NODE_INSTANCE;
                child->instanceNum = strtoul32(seg, nullptr, 10);
            } else {
                child->nodeType = MIB_NODE_OBJECT;
            }
            // This may reorder the siblings, but nodes are only relinked, so child stays valid.
            mib_append_child(cur, child);
        }
        cur = child;
    }
    return cur;
}

ParamNode *find_param(ObjNode *node, const char *name) {
    for (ParamNode *p = node->firstParam; p != nullptr; p = p->next)
        if (strcmp(p->name, name) == 0) return p;
    return nullptr;
}

// long_name is kept apart so that get-or-create can log it while a plain search stays quiet.
enum class Split { ok, refused, long_name };

// paramPathSplit, telling a name that does not fit from other refusals.
Split split_param_path(const char *path, char *objpath, char *name) {
    if (path == nullptr || path[0] == '\0' || objpath == nullptr || name == nullptr) return Split::refused;
    const size_t len = strlen(path);
    if (len >= MIB_PATH_SIZE) {
        LOG(kMod, 0, "param  path %s len overflow \n", path);
        return Split::refused;
    }
    // A final dot marks an object path, which has no parameter name to split off.
    if (path[len - 1] == '.') return Split::refused;
    char work[MIB_PATH_SIZE];
    strcpy_s(work, path, sizeof work);
    char *blank = strchr(work, ' ');
    // The path ends at its first blank, and anything after it is ignored.
    if (blank != nullptr) *blank = '\0';
    char *dot = strrchr(work, '.');
    // Both an object part and a name are needed. The name can turn out empty even after the
    // earlier test, when the blank directly follows a dot.
    if (dot == nullptr || dot[1] == '\0') return Split::refused;
    if (strlen(dot + 1) > MIB_NAME_MAX) return Split::long_name;
    // Both output buffers must hold MIB_PATH_SIZE bytes. "A.B.C" gives the name "C" and the object
    // path "A.B.", with its dot kept.
    strcpy_s(name, dot + 1, MIB_PATH_SIZE);
    dot[1] = '\0';
    strcpy_s(objpath, work, MIB_PATH_SIZE);
    return Split::ok;
}

// Leaves the tree as it is: a missing object or parameter gives null, unlike param_get_in.
ParamNode *param_search_in(ObjNode *root, const char *path) {
    char objpath[MIB_PATH_SIZE];
    char name[MIB_PATH_SIZE];
    if (paramPathSplit(path, objpath, name) != 0) return nullptr;
    ObjNode *node = walk_path(root, objpath, false);
    return node != nullptr ? find_param(node, name) : nullptr;
}

ParamNode *param_get_in(ObjNode *root, const char *path) {
    char objpath[MIB_PATH_SIZE];
    char name[MIB_PATH_SIZE];
    const Split split = split_param_path(path, objpath, name);
    if (split == Split::long_name) mib_log_long_name(path);
    if (split != Split::ok) return nullptr;
    // Only the live tree goes through getObject, which also logs paths unknown to the definition
    // tree; other roots are walked directly.
    ObjNode *node = root == &cpe_mib_root_node ? getObject(objpath) : walk_path(root, objpath, true);
    if (node == nullptr) return nullptr;
    ParamNode *p = find_param(node, name);
    if (p != nullptr) return p;
    // A new parameter starts with an empty value and sets the save mark, so even a read of an
    // unknown parameter can cause a save.
    p = addParamNodeToCurrentObjNode_byParamName(name, node);
    if (p != nullptr) tr069mib_need_save();
    return p;
}

void release_ex_value(ParamNode *p) {
    free(p->ex_value);
    // The pointer must become null, since effective_value takes any other pointer as the current
    // value.
    p->ex_value = nullptr;
}

const char *effective_value(const ParamNode *p) { return p->ex_value != nullptr ? p->ex_value : p->value; }

// The checks every typed function makes before it takes the lock: -1 refused,
// 0 refused at the gate (the caller returns 0), 1 go on.
int typed_precheck(const char *path, bool log_gate) {
    // The caller then returns 0 as well, without having stored or written anything, so output
    // variables need a sensible start value.
    if (mibPathCheck(path) != 0) {
        if (log_gate) LOG(kMod, 0, "path  %s donot match param.xml\n", path);
        return 0;
    }
    if (valid_param_printable_str(path) != 1) {
        LOG(kMod, 0, " input param %s value   illegal \n ", path);
        return -1;
    }
    return 1;
}

int get_text(const char *path, char *out, size_t size) {
    if (path == nullptr || out == nullptr) return -1;
    int pre = typed_precheck(path, true);
    if (pre != 1) return pre;
    TreeLock lock;
    ParamNode *p = paramNode_get(path);
    if (p == nullptr) return -1;
    // Copied while the lock is held, because another thread's write could free the long value.
    strcpy_s(out, effective_value(p), size);
    return 0;
}

int store_number(const char *path, const char *text) {
    TreeLock lock;
    ParamNode *p = paramNode_get(path);
    if (p == nullptr) return -1;
    memset(p->value, 0, sizeof p->value);
    strcpy_s(p->value, text, sizeof p->value);
    // A long value left over from before would hide the number just written. Setting the save mark
    // is left to the callers.
    release_ex_value(p);
    return 0;
}

}  // namespace

// ---- helpers shared by the mib_ modules ----

int mib_param_write(ParamNode *p, const char *value) {
    // Strictly less, so that the terminator fits too. Going back to a short value frees the block,
    // as the block would otherwise win over the inline text.
    if (strlen(value) < MIB_VALUE_SIZE) {
        memset(p->value, 0, sizeof p->value);
        strcpy_s(p->value, value, sizeof p->value);
        release_ex_value(p);
        return 0;
    }
    // The block has one fixed size, so later long values reuse it. If it cannot be had, the old
    // inline value remains in force.
    if (p->ex_value == nullptr) {
        p->ex_value = static_cast<char *>(malloc(MIB_EX_VALUE_SIZE));
        if (p->ex_value == nullptr) {
            LOG(kMod, 0, " malloc ex_value failed\n");
            return -1;
        }
    }
    memset(p->ex_value, 0, MIB_EX_VALUE_SIZE);
    strcpy_s(p->ex_value, value, MIB_EX_VALUE_SIZE);
    return 0;
}

void mib_sort_children(ObjNode *parent) {
    // Stable insertion sort by instanceNum; named objects count as 0.
    ObjNode *sorted = nullptr;
    // Each node is taken off the old list and inserted after all keys not above its own: 1, 5, 3
    // becomes 1, 3, 5. The <= keeps equal keys in their previous order, so named objects stay in
    // sequence at the front.
    ObjNode *cur = parent->firstChild;
    while (cur != nullptr) {
        ObjNode *next = cur->next;
        const uint32_t key = cur->nodeType == MIB_NODE_INSTANCE ? cur->instanceNum : 0;
        ObjNode **link = &sorted;
        while (*link != nullptr &&
               ((*link)->nodeType == MIB_NODE_INSTANCE ? (*link)->instanceNum : 0) <= key)
            link = &(*link)->next;
        cur->next = *link;
        *link = cur;
        cur = next;
    }
    parent->firstChild = sorted;
}

void mib_append_child(ObjNode *parent, ObjNode *child) {
    child->parent = parent;
    child->next = nullptr;
    ObjNode **link = &parent->firstChild;
    while (*link != nullptr) link = &(*link)->next;
    *link = child;
    // Named objects stay where they were appended; only a numbered row requires sorting.
    if (child->nodeType == MIB_NODE_INSTANCE) mib_sort_children(parent);
}

bool mib_value_text_ok(const char *text) {
    // Read as unsigned, because with a signed char the bytes from 0x80 up would be negative and
    // miss the first test. Tab, line feed and carriage return are the only control characters
    // below 0x20 that pass.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        if (*p >= 0x80) return false;
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') return false;
    }
    return true;
}

bool mib_name_text_ok(const char *name) {
    // Stricter than for values: only 0x20 to 0x7E pass, so tabs and line breaks are refused. An
    // empty name passes.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
        if (*p < 0x20 || *p > 0x7E) return false;
    return true;
}

std::string mib_node_path(const ObjNode *node) {
    std::string path;
    // Climbs to the root and puts each name in front of the last, so the row 1 of WANDevice ends
    // up as "...WANDevice.1.". The string grows as needed, without the limits of getObjPath.
    for (const ObjNode *n = node; n != nullptr; n = n->parent)
        path.insert(0, std::string(n->name, strnlen(n->name, sizeof n->name)) + ".");
    return path;
}

void mib_log_long_name(const std::string &path) {
    LOG(kMod, 0, " name len overflow, refused %s \n", path.c_str());
}

// ---- lock and mark ----

extern "C" int init_cpe_mib_tree_lock(void) {
    if (pthread_mutex_init(&cpe_mib_tree_lock, nullptr) != 0) {
        LOG("init", 0, "Init Mutex cpe_mib_tree_lock   failed.\n");
        return -1;
    }
    return 0;
}

// A flag, not a counter: many changes before a save merge into one.
extern "C" void tr069mib_need_save(void) { __atomic_store_n(&save_mib_mark, 1, __ATOMIC_SEQ_CST); }

// ret is handed back unchanged and has no part in clearing the mark.
extern "C" int tr069mib_saved(int ret) {
    __atomic_store_n(&save_mib_mark, 0, __ATOMIC_SEQ_CST);
    return ret;
}

extern "C" int isTr069mib_need_save(void) { return __atomic_load_n(&save_mib_mark, __ATOMIC_SEQ_CST); }

// ---- gate ----

extern "C" int mibPathCheck(const char *path) {
    // 0 means accepted and 1 refused, so null is refused. The fixed list is tried first, by exact
    // match, which spares its paths the lookup in the definition tree.
    if (path == nullptr) return 1;
    for (const char *fixed : kFixedPaths)
        if (strcmp(path, fixed) == 0) return 0;
    return mib_definition_lookup(path) ? 0 : 1;
}

// ---- typed access ----

extern "C" int getParamValue_s(const char *path, char *out) { return get_text(path, out, MIB_EX_VALUE_SIZE); }

extern "C" int getParamValue_s_n(const char *path, char *out, size_t size) {
    // With no room even for a terminator, nothing can be returned.
    if (size == 0) return -1;
    return get_text(path, out, size);
}

extern "C" int setParamValue_s(const char *path, const char *value) {
    if (path == nullptr || value == nullptr) return -1;
    int pre = typed_precheck(path, true);
    if (pre != 1) return pre;
    // Refused, not shortened: 1023 characters is the longest value the long block can hold.
    if (strlen(value) >= MIB_EX_VALUE_SIZE) {
        LOG(kMod, 0, " input param %s value len overflow ", path);
        return -1;
    }
    // Refused like bytes of 0x80 and above: the save could not keep them.
    if (!mib_value_text_ok(value)) {
        LOG(kMod, 0, " input param %s value   illegal \n ", path);
        return -1;
    }
    {
        // The block ends the lock before the mark is set; the mark is atomic and needs no lock.
        TreeLock lock;
        ParamNode *p = paramNode_get(path);
        if (p == nullptr || mib_param_write(p, value) != 0) return -1;
    }
    tr069mib_need_save();
    return 0;
}

extern "C" int getParamValue_u(const char *path, unsigned int *out) {
    if (path == nullptr || out == nullptr) return -1;
    int pre = typed_precheck(path, true);
    if (pre != 1) return pre;
    TreeLock lock;
    ParamNode *p = paramNode_get(path);
    if (p == nullptr) return -1;
    *out = strtoul32(effective_value(p), nullptr, 10);
    return 0;
}

extern "C" int setParamValue_u(const char *path, const unsigned int *value) {
    if (path == nullptr || value == nullptr) return -1;
    int pre = typed_precheck(path, false);
    if (pre != 1) return pre;
    // Large enough for the longest unsigned text, 4294967295, with its terminator.
    char text[16];
    snprintf(text, sizeof text, "%u", *value);
    if (store_number(path, text) != 0) return -1;
    tr069mib_need_save();
    return 0;
}

extern "C" int getParamValue_i(const char *path, int *out) {
    if (path == nullptr || out == nullptr) return -1;
    int pre = typed_precheck(path, true);
    if (pre != 1) return pre;
    TreeLock lock;
    ParamNode *p = paramNode_get(path);
    if (p == nullptr) return -1;
    *out = atoi32(effective_value(p));
    return 0;
}

extern "C" int setParamValue_i(const char *path, const int *value) {
    if (path == nullptr || value == nullptr) return -1;
    int pre = typed_precheck(path, true);
    if (pre != 1) return pre;
    // The longest signed text is -2147483648, 11 characters and the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", *value);
    if (store_number(path, text) != 0) return -1;
    tr069mib_need_save();
    return 0;
}

// ---- lookups ----

extern "C" ParamNode *paramNode_search(const char *path) {
    if (path == nullptr) return nullptr;
    return param_search_in(&cpe_mib_root_node, path);
}

extern "C" ParamNode *paramNodeSpecifyTree_search(const char *path, ObjNode *root) {
    if (path == nullptr || root == nullptr) return nullptr;
    return param_search_in(root, path);
}

extern "C" ObjNode *objNodeSpecifyTree_search(const char *path, ObjNode *root) {
    if (path == nullptr || root == nullptr) return nullptr;
    // An overlong path is refused here, because walk_path works in a buffer of this size.
    if (strlen(path) >= MIB_PATH_SIZE) {
        LOG(kMod, 0, "obj path %s len overflow \n", path);
        return nullptr;
    }
    return walk_path(root, path, false);
}

extern "C" ObjNode *objNode_search(const char *path) {
    return objNodeSpecifyTree_search(path, &cpe_mib_root_node);
}

// ---- get-or-create ----

extern "C" ObjNode *getObject(const char *path) {
    if (path == nullptr) return nullptr;
    // A path unknown to the definition tree is only logged here and its nodes are still created.
    // The refusal happens in typed_precheck, before the typed functions get this far.
    if (mibPathCheck(path) != 0) LOG(kMod, 0, "path  %s donot match param.xml\n", path);
    char work[MIB_PATH_SIZE];
    strcpy_s(work, path, sizeof work);
    return walk_path(&cpe_mib_root_node, work, true);
}

extern "C" ParamNode *paramNode_get(const char *path) {
    if (path == nullptr) return nullptr;
    return param_get_in(&cpe_mib_root_node, path);
}

extern "C" ParamNode *specify_ParamNode_get(ObjNode *root, const char *path) {
    if (root == nullptr || path == nullptr) return nullptr;
    return param_get_in(root, path);
}

extern "C" int specify_getParamValue_s(ObjNode *root, const char *path, char *out) {
    if (out == nullptr) return -1;
    ParamNode *p = specify_ParamNode_get(root, path);
    if (p == nullptr) return -1;
    // The limit follows the source, so out must have room for a long value. Neither the path check
    // nor the lock happens here.
    if (p->ex_value != nullptr) strcpy_s(out, p->ex_value, MIB_EX_VALUE_SIZE);
    else strcpy_s(out, p->value, MIB_VALUE_SIZE);
    return 0;
}

extern "C" ParamNode *addParamNodeToCurrentObjNode_byParamName(const char *name, ObjNode *node) {
    if (name == nullptr || node == nullptr) return nullptr;
    // Does not look for an existing parameter of that name, so callers search first, as
    // param_get_in does; a duplicate would stay hidden behind the earlier one.
    if (strlen(name) > MIB_NAME_MAX) {
        LOG(kMod, 4, " input param name %s  len overflow \n", name);
        return nullptr;
    }
    ParamNode *p = static_cast<ParamNode *>(calloc(1, sizeof(ParamNode)));
    if (p == nullptr) {
        LOG(kMod, 0, "malloc parameter memory failed!\n");
        return nullptr;
    }
    strcpy_s(p->name, name, sizeof p->name);
    p->parent = node;
    // Appends at the end, which keeps parameters in the order they were added.
    ParamNode **link = &node->firstParam;
    while (*link != nullptr) link = &(*link)->next;
    *link = p;
    return p;
}

extern "C" int paramPathSplit(const char *path, char *objpath, char *name) {
    return split_param_path(path, objpath, name) == Split::ok ? 0 : -1;
}

// ---- node paths ----

extern "C" int getObjPath(const ObjNode *node, char *out, int *len) {
    if (node == nullptr || out == nullptr) return -1;
    memset(out, 0, MIB_PATH_SIZE);
    // Parents are met from the node upwards but written from the root down, so the nodes are
    // collected first and then read backwards.
    const ObjNode *chain[MIB_PATH_DEPTH];
    int depth = 0;
    size_t total = 0;
    for (const ObjNode *n = node; n != nullptr; n = n->parent) {
        if (depth == MIB_PATH_DEPTH) {
            LOG(kMod, 0, " obj layer couner %d  overflow \n", depth + 1);
            return -1;
        }
        const size_t nlen = strnlen(n->name, sizeof n->name);
        if (nlen > MIB_NAME_MAX) {
            LOG(kMod, 0, " className %.*s len  overflow \n", static_cast<int>(sizeof n->name), n->name);
            return -1;
        }
        // The extra one is for the dot: InternetGatewayDevice, WANDevice and 1 add up to 22 + 10 +
        // 2 = 34 characters.
        total += nlen + 1;
        chain[depth++] = n;
    }
    // One byte is kept for the terminator. Since the total is checked before any copying, the loop
    // below needs no checks of its own.
    if (total > MIB_PATH_SIZE - 1) {
        LOG(kMod, 0, " obj path line len %d   overflow \n", static_cast<int>(total));
        return -1;
    }
    size_t pos = 0;
    for (int i = depth - 1; i >= 0; --i) {
        const size_t nlen = strlen(chain[i]->name);
        memcpy(out + pos, chain[i]->name, nlen);
        pos += nlen;
        out[pos++] = '.';
    }
    out[pos] = '\0';
    if (len != nullptr) *len = static_cast<int>(pos);
    return 0;
}

extern "C" int getParamPath(const ParamNode *param, char *out) {
    if (param == nullptr || out == nullptr) return -1;
    int len = 0;
    if (getObjPath(param->parent, out, &len) != 0) return -1;
    // Equal is already too long, because the terminator needs a byte as well.
    if (static_cast<size_t>(len) + strlen(param->name) >= MIB_PATH_SIZE) {
        LOG(kMod, 0, "param line len overflow %s + %s \n", out, param->name);
        return -1;
    }
    strcat_s(out, param->name, MIB_PATH_SIZE);
    return 0;
}

// ---- notification attribute ----

extern "C" int saveParamAttriUpdate(int noti_change, int access_change, const char *path, int noti,
                                    const char * /*access: not kept in the store*/) {
    if (path == nullptr || path[0] == '\0') return -1;
    const bool noti_changed = noti_change == 1 || noti_change == 2;
    // A notification change of 1 or 2 is stored. An access change alone only confirms that the
    // parameter exists, since access is not kept here.
    if (!noti_changed && access_change != 1) return 0;
    TreeLock lock;
    // Searches rather than creates, so an attribute for an unknown parameter gives an error and no
    // empty entry.
    ParamNode *p = paramNode_search(path);
    if (p == nullptr) {
        LOG("handler", 1, "can't  get ParamNode in objTree  param=%s\n", path);
        return -1;
    }
    if (noti_changed) {
        p->noti = noti;
        tr069mib_need_save();
    }
    return 0;
}

// ---- freeing ----

void mib_clear_node(ObjNode *node) {
    ParamNode *p = node->firstParam;
    while (p != nullptr) {
        // The successor is read before its owner is freed. The parameter owns its long value, so
        // that goes first.
        ParamNode *next = p->next;
        free(p->ex_value);
        free(p);
        p = next;
    }
    node->firstParam = nullptr;
    ObjNode *c = node->firstChild;
    while (c != nullptr) {
        ObjNode *next = c->next;
        c->next = nullptr;
        // Frees the child with all below it, so the recursion goes as deep as the tree does.
        freeObjTree(c);
        c = next;
    }
    node->firstChild = nullptr;
}

extern "C" void freeObjTree(ObjNode *node) {
    if (node == nullptr) return;
    mib_clear_node(node);
    // The root is static storage and must not reach free; it stays usable as an empty tree.
    if (node != &cpe_mib_root_node) free(node);
}

// ---- definition tree ----

// param_search holds the definition tree's reader lock for its walk, so a
// concurrent instance deletion cannot free a record under it; only the
// answer is used here.
bool mib_definition_lookup(const char *path) { return param_search(path) != nullptr; }
