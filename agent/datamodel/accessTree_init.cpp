/*
 * Visits the value store depth first and passes the path and setting of parameters with a non-zero
 * notification to a callback. At start-up that callback finds the same path in the definition tree
 * and overwrites the setting there; a path the tree lacks is logged and the walk goes on.
 */
#include "datamodel/accessTree_init.h"

#include "datamodel/TRF_param.h"
#include "runtime/logger.h"

namespace {

void walk(ObjNode *node, param_attri_cb_t callback) {
    for (; node != nullptr; node = node->next) {
        if (node->firstParam != nullptr) checkParamList(node, callback);
        walk(node->firstChild, callback);
    }
}

}  // namespace

extern "C" void checkParamList(ObjNode *node, param_attri_cb_t callback) {
    if (node == nullptr || callback == nullptr) return;
    for (ParamNode *p = node->firstParam; p != nullptr; p = p->next) {
        // A stored 0 is not passed on, so the definition tree keeps the setting it already has.
        if (p->noti == 0) continue;
        char path[MIB_PATH_SIZE];
        if (getParamPath(p, path) != 0) continue;
        LOG("tr069_mib", 3, " need check param Attribute param=%s\n", path);
        callback(path, p->noti);
    }
}

extern "C" int paramAttriUpdateInAccessObjTree(const char *path, int noti) {
    if (path == nullptr) {
        LOG("device", 1, "Param_path is null\n");
        return -1;
    }
    // Held from lookup to write so the record cannot be deleted in between; param_search nests its
    // own read hold.
    param_tree_rdlock();
    TRFParam *param = static_cast<TRFParam *>(param_search(path));
    if (param == nullptr) {
        param_tree_unlock();
        LOG("device", 1, "Do not find match parameter  =%s\n", path);
        return -1;
    }
    const bool changed = param->noti != noti;
    param->noti = noti;
    param_tree_unlock();
    if (changed) LOG("device", 3, " update  access obj tree  param  =%s ,  attri =%d\n", path, noti);
    return 0;
}

extern "C" int accessTree_init(void) {
    // Runs once at start-up, before the threads that change the store exist.
    ObjNode *root = &cpe_mib_root_node;
    if (root->firstParam != nullptr) checkParamList(root, paramAttriUpdateInAccessObjTree);
    walk(root->firstChild, paramAttriUpdateInAccessObjTree);
    return 0;
}
