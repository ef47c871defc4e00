/*
 * Walks the definition tree for the RPC handlers, calling back for each object and parameter with
 * its full path. Templates are left out, and hidden objects too where the ops and the edition ask
 * for it. A non-zero callback result stops the walk and is returned unchanged.
 */
#include "rpc/param_walk.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "device/boot_version_control.h"

namespace {

const int EDITION_HIDDEN_OBJECTS = 925;

// The first character is enough: "0" is the template, while "10" starts with 1.
bool is_template(const TRFObject *obj) { return obj->name[0] == '0'; }

bool left_out(const TRFObject *obj, const param_walk_ops *ops) {
    if (is_template(obj)) return true;
    return ops->skip_hidden && param_hide_edition() && obj->hide == 1;
}

}  // namespace

extern "C" int param_hide_edition(void) { return U_ISP_NAME == EDITION_HIDDEN_OBJECTS; }

extern "C" int param_obj_hidden(const TRFObject *obj) {
    if (!param_hide_edition()) return 0;
    // A hidden ancestor hides everything below it. The walk itself tests only the object's own
    // flag, since it never descends into one it left out.
    for (; obj != nullptr; obj = obj->parent)
        if (obj->hide == 1) return 1;
    return 0;
}

extern "C" int param_walk_params(TRFObject *obj, const char *prefix, const param_walk_ops *ops,
                                 void *ctx) {
    std::string path = prefix;
    const size_t base = path.size();
    for (TRFParam *p = obj->first_param; p != nullptr; p = p->next) {
        // Cuts the previous name off again, leaving the prefix, which must already end in a dot.
        path.resize(base);
        path += p->name;
        if (path.size() >= RPC_PATH_SIZE) return PARAM_WALK_PATH_TOO_LONG;
        int rc = ops->param(ctx, p, path.c_str());
        if (rc != 0) return rc;
    }
    return 0;
}

// Siblings iteratively and depth recursively: the same order as recursing
// into the next sibling before the first child, without a stack frame per
// instance.
extern "C" int param_walk_subtree(TRFObject *first, const char *prefix,
                                  const param_walk_ops *ops, void *ctx) {
    std::vector<TRFObject *> listed;
    std::string path;
    for (TRFObject *x = first; x != nullptr; x = x->next) {
        if (left_out(x, ops)) continue;
        listed.push_back(x);
        path = prefix;
        path += x->name;
        path += '.';
        if (path.size() >= RPC_PATH_SIZE) return PARAM_WALK_PATH_TOO_LONG;
        int rc = ops->object != nullptr ? ops->object(ctx, x, path.c_str()) : 0;
        if (rc == 0) rc = param_walk_params(x, path.c_str(), ops, ctx);
        if (rc != 0) return rc;
    }
    // For siblings 1 and 2 the callbacks see 1, 2, then what lies below 2 and last what lies below
    // 1.
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        if ((*it)->next_layer == nullptr) continue;
        path = prefix;
        path += (*it)->name;
        path += '.';
        int rc = param_walk_subtree((*it)->next_layer, path.c_str(), ops, ctx);
        if (rc != 0) return rc;
    }
    return 0;
}

extern "C" void set_soap_array_attrs(mxml_node_t *list, int with_xsi_type, const char *item_type,
                                     int count) {
    if (with_xsi_type) mxmlElementSetAttr(list, "xsi:type", "SOAP-ENC:Array");
    char text[96];
    snprintf(text, sizeof text, "%s[%d]", item_type, count);
    mxmlElementSetAttr(list, "SOAP-ENC:arrayType", text);
}
