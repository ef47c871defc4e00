/*
 * Lists, adds and deletes the numbered rows of a table in the value store. A row is an instance
 * node whose name is its number in decimal, and the children of a table stay sorted by that
 * number. Several functions rely on this order and on a table holding instances only. Tables are
 * reached through getObject, which creates what is missing, while deletion only searches. Changes
 * to the rows set the save mark. The row functions take no lock themselves; the two that do lock
 * must be called without cpe_mib_tree_lock held.
 */
#include "datamodel/mib_instance.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "datamodel/mib_defs.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char *const kMod = "tr069_mib";

// Because getObject creates missing nodes, asking about a table that is not there yet adds it
// empty, and the count is then 0.
ObjNode *table_node(const char *path) {
    char work[MIB_PATH_SIZE];
    strcpy_s(work, path, sizeof work);
    return getObject(work);
}

// Unlinks a node from its parent and frees it with its subtree.
void unlink_and_free(ObjNode *node) {
    // The node must have a parent. Walking by the address of each link lets the first child be
    // removed like any other, without a special case.
    ObjNode *parent = node->parent;
    ObjNode **link = &parent->firstChild;
    while (*link != nullptr && *link != node) link = &(*link)->next;
    if (*link == node) *link = node->next;
    node->next = nullptr;
    freeObjTree(node);
}

}  // namespace

extern "C" int get_obj_instances_number_under_parentObj_path(const char *path) {
    if (path == nullptr) return -1;
    ObjNode *table = table_node(path);
    if (table == nullptr) return -1;
    int count = 0;
    for (ObjNode *c = table->firstChild; c != nullptr; c = c->next) {
        // One named object among the children means this is no table; -1 tells that apart from an
        // empty table's 0.
        if (c->nodeType != MIB_NODE_INSTANCE) return -1;
        ++count;
    }
    return count;
}

extern "C" int get_obj_instances_under_parentObj_path(const char *path, int *list, int max) {
    if (path == nullptr || list == nullptr) return -1;
    ObjNode *table = getObject(path);
    if (table == nullptr) return -1;
    // An empty table returns before the list is cleared, so the caller must go by the result and
    // not by the list contents.
    if (table->firstChild == nullptr) return 0;
    // A negative max would turn into a huge size in the memset below.
    if (max < 0) max = 0;
    memset(list, 0, sizeof(int) * static_cast<size_t>(max));
    int count = 0;
    for (ObjNode *c = table->firstChild; c != nullptr; c = c->next) {
        if (c->nodeType != MIB_NODE_INSTANCE) {
            LOG(kMod, 3, "currObjNode->nodeType fial! \n");
            return -1;
        }
        // Counting goes on after the list is full, since the surplus decides whether rows must be
        // removed.
        if (count < max) list[count] = static_cast<int>(c->instanceNum);
        ++count;
    }
    LOG(kMod, 3, "instance_counter = %d\n", count);
    if (count <= max) return count;

    // Keep the instances that were listed; the rest go, lowest first.
    ObjNode *c = table->firstChild;
    // Rows are in ascending order, so this skips exactly the listed ones. With max 200 and 203
    // rows, the three highest numbers are deleted. The walk cannot run off the end because count
    // is above max.
    for (int i = 0; i < max; ++i) c = c->next;
    while (c != nullptr) {
        ObjNode *next = c->next;
        char entry[MIB_PATH_SIZE];
        int len = 0;
        // The path is built before the node is freed, as it needs the node's name and parents. If
        // it does not fit, the bare name is logged.
        if (getObjPath(c, entry, &len) != 0) strcpy_s(entry, c->name, sizeof entry);
        LOG("tr069_devfun", 4, "entryPath = %s\n", entry);
        unlink_and_free(c);
        LOG(kMod, 3, " Need save param=%s\n", entry);
        tr069mib_need_save();
        c = next;
    }
    return max;
}

extern "C" int mib_getinstances(const char *path, int *list) {
    if (path == nullptr || list == nullptr) return -1;
    char work[MIB_PATH_SIZE];
    strcpy_s(work, path, sizeof work);
    LOG("tr069_msg", 4, " objpath=%s\n", work);
    // The lock spans the whole listing because that may also delete rows. A caller already holding
    // it would block itself.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    int res = get_obj_instances_under_parentObj_path(work, list, MIB_MAX_INSTANCES);
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    if (res < 0) {
        LOG("tr069_devfun", 0, "get obj instances error :%s\n", work);
        return -1;
    }
    return res;
}

extern "C" ObjNode *addObjectInstance(const char *path, int *number, int max) {
    if (path == nullptr || number == nullptr) {
        LOG(kMod, 0, "input para error, return\n");
        return nullptr;
    }
    if (strlen(path) >= MIB_PATH_SIZE) {
        LOG(kMod, 0, "obj path %s len overflow\n", path);
        return nullptr;
    }
    LOG(kMod, 4, "   parentObj_path=%s\n", path);
    ObjNode *table = getObject(path);
    if (table == nullptr) {
        LOG(kMod, 0, "input para error, return\n");
        return nullptr;
    }
    // The cap matches the size of taken. As count must stay below max further down, the search for
    // a free number sees every existing row.
    if (max > MIB_MAX_INSTANCES) max = MIB_MAX_INSTANCES;
    int taken[MIB_MAX_INSTANCES];
    int count = 0;
    for (ObjNode *c = table->firstChild; c != nullptr; c = c->next) {
        if (c->nodeType != MIB_NODE_INSTANCE) {
            LOG(kMod, 0, "instance_counter < 0, return\n");
            return nullptr;
        }
        if (count < MIB_MAX_INSTANCES) taken[count] = static_cast<int>(c->instanceNum);
        ++count;
    }
    LOG(kMod, 3, "      instance_counter =%d\n", count);
    if (count >= max) {
        LOG(kMod, 0, "instance_counter = %d, max_instance_num = %d, return\n", count, max);
        return nullptr;
    }
    // Takes the lowest free number: with 1, 2 and 4 taken, it stops at 3. At most count + 1
    // candidates are tried, and a deleted number is used again.
    int candidate = 1;
    while (is_in_existed_isntance_num_list(candidate, taken, count) == 0) ++candidate;

    ObjNode *node = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    if (node == nullptr) {
        LOG(kMod, 0, "currNameNode == NULL, return\n");
        return nullptr;
    }
    node->nodeType = MIB_NODE_INSTANCE;
    // Name and instanceNum must agree: path lookups compare the name, while sorting uses the
    // number.
    snprintf(node->name, sizeof node->name, "%d", candidate);
    node->instanceNum = static_cast<uint32_t>(candidate);
    mib_append_child(table, node);
    *number = candidate;
    tr069mib_need_save();
    return node;
}

extern "C" void delObjectInstance(const char *path) {
    if (path == nullptr) return;
    // Searches without creating, so deleting an unknown path does not first add it. The root is
    // refused because it has no parent to unlink it from.
    ObjNode *node = objNode_search(path);
    if (node == nullptr || node == &cpe_mib_root_node || node->parent == nullptr) return;
    unlink_and_free(node);
    LOG(kMod, 3, " Need save param=%s\n", path);
    tr069mib_need_save();
}

// Found is 0 and not found is -1, so the result must not be used as a truth value.
extern "C" int is_in_existed_isntance_num_list(int number, const int *list, int count) {
    if (list == nullptr) {
        LOG(kMod, 0, "instance_num_existed == NULL, return\n");
        return -1;
    }
    for (int i = 0; i < count; ++i)
        if (list[i] == number) return 0;
    return -1;
}

extern "C" int update_number_in_cpe_mib(void) {
    pthread_mutex_lock(&cpe_mib_tree_lock);
    int count = get_obj_instances_number_under_parentObj_path(
        "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.");
    LOG("init", 0, " check wcd number in datamodel =%d\n", count);
    // Released before setParamValue_u, which takes the same lock itself. Another thread may change
    // the table in between.
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    if (count < 0) return 0;
    unsigned int value = static_cast<unsigned int>(count);
    return setParamValue_u("InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries", &value);
}
