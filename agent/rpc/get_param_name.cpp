/*
 * Answers a request for parameter names by walking the definition tree and appending one entry per
 * object or parameter. The edition picks one of two argument readers, which leave the path and the
 * level flag in module state. The response frame is built next, the listing is generated into it,
 * and the array size is written last from the running count. A failure in the listing throws the
 * whole frame away and puts a fault in its place, so a partial list is not left under xmlroot.
 */
#include "rpc/get_param_name.h"

#include <stdio.h>
#include <string.h>

#include "cwmp/soapgen.h"
#include "datamodel/TRF_param.h"
#include "device/boot_version_control.h"
#include "rpc/param_refresh.h"
#include "rpc/param_walk.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const char kMethod[] = "GetParameterNames";
const char kRootPrefix[] = "InternetGatewayDevice.";
const int EDITION_GENERAL_ARGS = 5;

// One request at a time: the dispatcher serialises them.
char req_path[RPC_PATH_SIZE];
// Holds 0 or 1 once the arguments are accepted; a -1 from parse_flag ends the request before the
// listing reads it.
int next_level = 0;
// Entries written for the current request, reset by the handler because it outlives each call.
int info_count = 0;

// The type is checked first, so text nodes between the elements simply fail to match.
bool is_element_named(mxml_node_t *node, const char *name) {
    const char *el = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
    return el != nullptr && strcmp(el, name) == 0;
}

// "true"/"1" 1, "false"/"0" 0, anything else -1.
int parse_flag(const char *text) {
    if (text == nullptr) return -1;
    if (strcmp(text, "true") == 0 || strcmp(text, "1") == 0) return 1;
    if (strcmp(text, "false") == 0 || strcmp(text, "0") == 0) return 0;
    return -1;
}

// Copies at most max characters of the element's text (or fallback when it
// has none) into req_path.
void take_path(mxml_node_t *element, size_t max, const char *fallback) {
    const char *text = mxmlGetOpaque(element);
    if (text == nullptr || text[0] == '\0') text = fallback;
    // strnlen bounds the copy, and max must leave one byte of req_path for the terminator. A
    // longer path is cut without an error and then looked up in its cut form.
    const size_t n = strnlen(text, max);
    memcpy(req_path, text, n);
    req_path[n] = '\0';
}

// Strict reader: both elements must be present. Their order is free, and the scan stops once each
// has been seen. If the path is repeated before the flag arrives, the last one counts.
int get_param_names(mxml_node_t *method) {
    bool have_path = false;
    bool have_level = false;
    for (mxml_node_t *c = mxmlGetFirstChild(method); c != nullptr && !(have_path && have_level);
         c = mxmlGetNextSibling(c)) {
        if (is_element_named(c, "ParameterPath")) {
            take_path(c, PARAM_PATH_SIZE - 1, "");
            have_path = true;
        } else if (is_element_named(c, "NextLevel")) {
            const char *text = mxmlGetOpaque(c);
            if (text == nullptr) LOG(kMod, 1, "no NextLevel in ACS request");
            // A missing text only logs above; parse_flag turns the null into -1, and that is what
            // rejects the request here.
            next_level = parse_flag(text);
            if (next_level < 0) return -1;
            have_level = true;
        }
    }
    if (!have_path || !have_level) {
        LOG(kMod, 1, "there is no correct parameter for GetParameterNames\n");
        return -1;
    }
    return 0;
}

// Lenient reader: a missing path or level falls back to the defaults set below, and an empty path
// becomes the root prefix. Only a level that is present but unreadable fails.
int get_param_names_general(mxml_node_t *method) {
    bool have_path = false;
    bool have_level = false;
    // Without a path element the top is listed, as an empty one means.
    strcpy_s(req_path, kRootPrefix, sizeof req_path);
    next_level = 0;
    for (mxml_node_t *c = mxmlGetFirstChild(method); c != nullptr && !(have_path && have_level);
         c = mxmlGetNextSibling(c)) {
        if (is_element_named(c, "ParameterPath") || is_element_named(c, "cwmp:string") ||
            is_element_named(c, "cwmp:")) {
            take_path(c, RPC_PATH_SIZE - 1, kRootPrefix);
            have_path = true;
        } else if (is_element_named(c, "NextLevel") || is_element_named(c, "cwmp:NextLevel")) {
            const char *text = mxmlGetOpaque(c);
            if (text == nullptr)
                LOG(kMod, 1, is_element_named(c, "NextLevel") ? "no NextLevel in ACS request"
                                                                : "no cwmp:NextLevel in ACS request");
            next_level = parse_flag(text);
            if (next_level < 0) return -1;
            have_level = true;
        }
    }
    if (!have_level) next_level = 0;
    return 0;
}

int writable(int rw) { return rw > 0 ? 1 : 0; }

// Appends one ParameterInfoStruct; 0 or 9002.
int add_info(mxml_node_t *list, const char *path, int rw) {
    // On failure the half-built element stays in the list. The handler deletes the whole envelope
    // on a non-zero result, so nothing is undone here.
    mxml_node_t *info = mxmlNewElement(list, "ParameterInfoStruct");
    mxml_node_t *name = info != nullptr ? mxmlNewElement(info, "Name") : nullptr;
    if (name == nullptr || mxmlNewOpaque(name, path) == nullptr) return 9002;
    mxml_node_t *w = mxmlNewElement(info, "Writable");
    if (w == nullptr || mxmlNewInteger(w, writable(rw)) == nullptr) return 9002;
    // Counted only after both children are complete, so the array size matches the finished
    // entries.
    ++info_count;
    return 0;
}

int list_object(void *ctx, TRFObject *obj, const char *path) {
    return add_info(static_cast<mxml_node_t *>(ctx), path, obj->rw);
}
int list_param(void *ctx, TRFParam *param, const char *path) {
    return add_info(static_cast<mxml_node_t *>(ctx), path, param->rw);
}
const param_walk_ops kNameWalk = {1, list_object, list_param};

// A path that outgrows its buffer is answered as an invalid name, and every other walk failure,
// including one from add_info, as an internal error.
int walk_code(int rc) {
    if (rc == 0) return 0;
    return rc == PARAM_WALK_PATH_TOO_LONG ? 9005 : 9002;
}

// The object's direct children, each as path + name + ".".
int list_children(mxml_node_t *list, TRFObject *obj, const char *path) {
    TRFObject *c = obj->next_layer;
    // A first child whose name starts with "0" is not listed. Only the head of the list is tested
    // for this.
    if (c != nullptr && c->name[0] == '0') c = c->next;
    char child[RPC_PATH_SIZE];
    for (; c != nullptr; c = c->next) {
        if (param_hide_edition() && c->hide == 1) continue;
        // snprintf returns the length it needed, so a result equal to the buffer size already
        // means a cut path. The request fails rather than list a wrong name.
        if (snprintf(child, sizeof child, "%s%s.", path, c->name) >= static_cast<int>(sizeof child))
            return 9005;
        if (add_info(list, child, c->rw) != 0) return 9002;
    }
    return 0;
}

int gen_param_list(mxml_node_t *list) {
    const char *path = req_path;
    // The refresh hooks run before any look-up, so whatever they change in the tree is seen by the
    // search and the walk below. An empty path covers the whole tree and therefore runs both.
    if (path[0] == '\0' || refresh_wants_hosts(path)) param_refresh_hooks.hosts();
    if (path[0] == '\0' || refresh_wants_wifi(path)) param_refresh_hooks.wifi();

    if (path[0] == '\0') {
        // An empty path lists everything from the root down when the level flag is 0, but only the
        // root object itself when it is 1.
        if (!next_level) return walk_code(param_walk_subtree(&param_root_obj, "", &kNameWalk, list));
        if (param_obj_hidden(&param_root_obj)) return 0;
        return add_info(list, kRootPrefix, param_root_obj.rw);
    }
    const size_t len = strlen(path);
    // A trailing dot tells an object from a parameter, and it also decides which type the untyped
    // param_search result is cast to.
    if (path[len - 1] != '.') {
        TRFParam *param = static_cast<TRFParam *>(param_search(path));
        if (param == nullptr) {
            LOG(kMod, 1, "full path search parameter path failure\n");
            return 9005;
        }
        // A hidden parameter gets the same code as an unknown one, so the answer does not reveal
        // that it exists.
        if (param_obj_hidden(param->owner)) return 9005;
        // A single parameter has no next level. This comes after the look-up, so an unknown path
        // yields 9005 even when the flag is set.
        if (next_level) return 9003;
        return add_info(list, path, param->rw);
    }
    TRFObject *obj = static_cast<TRFObject *>(param_search(path));
    if (obj == nullptr) {
        LOG(kMod, 1, "partial path search parameter path failure\n");
        return 9005;
    }
    if (param_obj_hidden(obj)) return 9005;
    // With the flag set the named object itself is left out: its own parameters come first, then
    // its direct child objects, without descending further.
    if (next_level) {
        int rc = walk_code(param_walk_params(obj, path, &kNameWalk, list));
        return rc != 0 ? rc : list_children(list, obj, path);
    }
    // The full listing starts with the object itself, then its own parameters, then everything
    // below. The subtree walk starts at next_layer because the first two steps have already
    // covered obj.
    int rc = add_info(list, path, obj->rw);
    if (rc == 0) rc = walk_code(param_walk_params(obj, path, &kNameWalk, list));
    if (rc == 0) rc = walk_code(param_walk_subtree(obj->next_layer, path, &kNameWalk, list));
    return rc;
}

// Returns 0 when the fault was written, since a fault is also a complete answer to the request.
int fault(int code) { return gen_soap_fault_frame(xmlroot, kMethod, code) != nullptr ? 0 : -1; }

}  // namespace

extern "C" int process_getparamname(mxml_node_t *method) {
    info_count = 0;
    // Arguments are read before any response node exists, so a rejected request has nothing to
    // clean up.
    const int parsed = method == nullptr                      ? -1
                       : U_ISP_NAME == EDITION_GENERAL_ARGS ? get_param_names_general(method)
                                                             : get_param_names(method);
    if (parsed != 0) return fault(9005);

    mxml_node_t *env = gen_env(xmlroot);
    if (env == nullptr) return -1;
    mxml_node_t *body = gen_soap_header(env) != nullptr ? gen_soap_body(env) : nullptr;
    mxml_node_t *resp = body != nullptr ? gen_method_name("GetParameterNamesResponse", body) : nullptr;
    mxml_node_t *list = resp != nullptr ? mxmlNewElement(resp, "ParameterList") : nullptr;
    // The steps above pass a null along, so this one test catches a failure at any of them.
    // Deleting the envelope frees whatever was attached.
    if (list == nullptr) {
        mxmlDelete(env);
        return -1;
    }
    mxmlElementSetAttr(list, "xsi:type", "SOAP-ENC:Array");

    const int rc = gen_param_list(list);
    if (rc != 0) {
        // The envelope has to go first, or xmlroot would hold both a response and a fault.
        mxmlDelete(env);
        return fault(rc);
    }
    // The size attribute can only be set now, because the walk decides how many entries there are.
    set_soap_array_attrs(list, 0, "cwmp:ParameterInfoStruct", info_count);
    return 0;
}
