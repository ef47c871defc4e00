/*
 * Sets and reads parameter attributes in the definition tree for the ACS. A set runs in two
 * passes: the request's structs are parsed and checked into an array, and only then are the
 * entries applied to the tree and handed to saveParamAttriUpdate. A get builds the response
 * envelope first, adds one struct per parameter found and, on a fault, deletes the response and
 * puts the fault into the same body. Both take a path ending in a dot as an object and walk its
 * subtree with a small callback. The get side counts its structs in struct_count, which has to be
 * reset for each request.
 */
#include "rpc/param_attri.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "cwmp/soapgen.h"
#include "datamodel/TRF_param.h"
#include "datamodel/mib_operation.h"
#include "rpc/param_walk.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const char kSetMethod[] = "SetParameterAttributes";
const char kGetMethod[] = "GetParameterAttributes";
const char kRootPrefix[] = "InternetGatewayDevice.";
// The access list a parameter can hold.
const size_t kAccessMax = TRF_ACCESS_LIST_SIZE - 1;

// Parse results.
const int PARSE_FAULT_WRITTEN = -3;

// The whole name is compared, so an element written with a namespace prefix does not match.
bool is_element_named(mxml_node_t *node, const char *name) {
    const char *el = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
    return el != nullptr && strcmp(el, name) == 0;
}

// Starts at the node itself and steps over text between elements, such as the whitespace of an
// indented request.
mxml_node_t *first_element(mxml_node_t *node) {
    for (; node != nullptr; node = mxmlGetNextSibling(node))
        if (mxmlGetType(node) == MXML_ELEMENT) return node;
    return nullptr;
}
mxml_node_t *first_child_element(mxml_node_t *parent) { return first_element(mxmlGetFirstChild(parent)); }
mxml_node_t *next_element(mxml_node_t *node) { return first_element(mxmlGetNextSibling(node)); }

// The final dot tells an object path from a parameter path, and with that which type the untyped
// result of param_search is cast to. The length test keeps an empty string from being indexed at
// -1.
bool ends_with_dot(const char *path) {
    const size_t len = strlen(path);
    return len > 0 && path[len - 1] == '.';
}

// "true"/"1" 1, "false"/"0" 0, anything else -1.
int parse_flag(const char *text) {
    // An element without text arrives here as null. Both callers answer -1 with fault 9003, as
    // they do for "TRUE", since the compare is case-sensitive.
    if (text == nullptr) return -1;
    if (strcmp(text, "true") == 0 || strcmp(text, "1") == 0) return 1;
    if (strcmp(text, "false") == 0 || strcmp(text, "0") == 0) return 0;
    return -1;
}

// Separates a fault that was written, which process_set_para_attr reports as 0, from one that
// could not be built, which it reports as -1.
int set_fault(int code) {
    return gen_soap_fault_frame(xmlroot, kSetMethod, code) != nullptr ? PARSE_FAULT_WRITTEN : -1;
}

// ---- SetParameterAttributes -------------------------------------------------

int notirw_param(void *, TRFParam *param, const char *) { return param->noti_rw == 0 ? 9009 : 0; }
// The leading 0 leaves skip_hidden off, as in kApplyWalk, so the parameters checked here are the
// same ones the second pass will write.
const param_walk_ops kNotiRwWalk = {0, nullptr, notirw_param};

// 0, or 9009 for a parameter below whose attributes may not be changed.
int parse_partialpath_notirw(TRFObject *obj, const char *prefix) {
    int rc = param_walk_subtree(obj, prefix, &kNotiRwWalk, nullptr);
    return rc == PARAM_WALK_PATH_TOO_LONG ? 9005 : rc;
}

// Expects a zeroed entry: a change flag whose element is absent is not touched here, and 0 means
// the attribute is left alone.
int parse_set_param_attr_struct(mxml_node_t *st, TR_set_para_attr_struct *e) {
    mxml_node_t *name = nullptr, *nc = nullptr, *noti = nullptr, *alc = nullptr, *al = nullptr;
    int seen = 0;
    // Elements are counted whatever their names and may come in any order; a repeated name keeps
    // the last one. An unknown name also uses up one of the five places, so the pointers other
    // than name can still be null below.
    for (mxml_node_t *c = first_child_element(st); c != nullptr && seen < 5; c = next_element(c), ++seen) {
        if (is_element_named(c, "Name")) name = c;
        else if (is_element_named(c, "NotificationChange")) nc = c;
        else if (is_element_named(c, "Notification")) noti = c;
        else if (is_element_named(c, "AccessListChange")) alc = c;
        else if (is_element_named(c, "AccessList")) al = c;
    }
    if (seen < 5 || name == nullptr) return set_fault(9003);

    const char *path = mxmlGetOpaque(name);
    // This strcpy_s takes the size as its last argument, unlike the C11 function of that name.
    strcpy_s(e->Name, path != nullptr && path[0] != '\0' ? path : "InternetGatewayDevice",
             sizeof e->Name);
    if (ends_with_dot(e->Name)) {
        TRFObject *obj = static_cast<TRFObject *>(param_search(e->Name));
        if (obj == nullptr) {
            LOG(kMod, 1, "Error parameter name.\n");
            return set_fault(9005);
        }
        // The subtree walk starts at next_layer and does not visit obj itself, so its own
        // parameters are tested here first.
        for (TRFParam *p = obj->first_param; p != nullptr; p = p->next)
            if (p->noti_rw == 0) return set_fault(9009);
        // A single parameter with noti_rw 0 below the object refuses the whole request, not just
        // this entry, because a fault ends the first pass.
        int rc = parse_partialpath_notirw(obj->next_layer, e->Name);
        if (rc != 0) return set_fault(rc);
    } else {
        TRFParam *p = static_cast<TRFParam *>(param_search(e->Name));
        if (p == nullptr) return set_fault(9005);
        if (p->noti_rw == 0) return set_fault(9009);
    }

    if (nc != nullptr) {
        const char *text = mxmlGetOpaque(nc);
        switch (parse_flag(text)) {
        case 1:
            e->NotificationChange = 1;
            if (noti != nullptr) {
                const char *n = mxmlGetOpaque(noti);
                // Takes one character no higher than '2': "2" is stored as 2, while "3" fails the
                // character test and "10" the length test.
                if (n == nullptr || is_number_str(0, n) != 0 || strlen(n) > 1 || n[0] > '2') {
                    LOG(kMod, 1, "Error value of Notification: %d\n", n != nullptr ? atoi32(n) : -1);
                    return set_fault(9003);
                }
                e->Notification = n[0] - '0';
            }
            break;
        case 0:
            e->NotificationChange = 0;
            break;
        default:
            LOG(kMod, 1, "Error value of NotificationChange: %s\n", text != nullptr ? text : "");
            return set_fault(9003);
        }
    }
    if (alc != nullptr) {
        const char *text = mxmlGetOpaque(alc);
        switch (parse_flag(text)) {
        case 1: {
            e->AccessListChange = 1;
            // A change of the access list needs the AccessList element, even when the new list is
            // to be empty.
            if (al == nullptr) {
                LOG(kMod, 1, "Accelist error.\n");
                return set_fault(9003);
            }
            // Only the first string counts.
            mxml_node_t *first = first_child_element(al);
            const char *access = first != nullptr ? mxmlGetOpaque(first) : nullptr;
            // No string element, or one without text, means an empty list, and applying it clears
            // the one stored.
            if (access == nullptr) access = "";
            // The limit comes from TRF_ACCESS_LIST_SIZE, but the copy goes into a field of
            // ATTR_ACCESS_SIZE, 68 bytes. Raising the first above the second would let through
            // lists that the entry cannot hold.
            if (strlen(access) > kAccessMax) {
                LOG(kMod, 1, "Accelist error.\n");
                return set_fault(9003);
            }
            strcpy_s(e->AccessList, access, sizeof e->AccessList);
            break;
        }
        case 0:
            e->AccessListChange = 0;
            break;
        default:
            LOG(kMod, 1, "Accelist_change error: %s.\n", text != nullptr ? text : "");
            return set_fault(9003);
        }
    }
    return 0;
}

int handle_noti_list(const char *path, TRFParam *param, const TR_set_para_attr_struct *e) {
    int noti_changed = 0;
    int access_changed = 0;
    if (e->NotificationChange == 1) {
        // The comparison has to come before the assignment; afterwards both sides would be equal
        // and the change would go unreported.
        noti_changed = e->Notification != param->noti;
        param->noti = e->Notification;
    }
    if (e->AccessListChange == 1) {
        access_changed = strcmp(e->AccessList, param->access_list) != 0;
        strcpy_s(param->access_list, e->AccessList, sizeof param->access_list);
    }
    // Called even when nothing changed, with the two flags telling what did. The values come from
    // the parameter, not the entry, because an entry may change only one attribute and the other
    // must keep its current value.
    return saveParamAttriUpdate(noti_changed, access_changed, path, param->noti,
                                param->access_list) == 0
               ? 0
               : -1;
}

// Fits handle_noti_list to the walker's callback form; ctx is the request entry, and a non-zero
// result stops the walk.
int apply_param(void *ctx, TRFParam *param, const char *path) {
    return handle_noti_list(path, param, static_cast<const TR_set_para_attr_struct *>(ctx));
}
const param_walk_ops kApplyWalk = {0, nullptr, apply_param};

// Applies one checked entry, looking its path up in the tree again. Any failure, including a path
// too long for the walk, becomes -1, which the handler turns into fault 9002.
int get_setattr_struct(TR_set_para_attr_struct *e) {
    void *found = param_search(e->Name);
    if (found == nullptr) {
        LOG(kMod, 1, "param_search:%s failed\n", e->Name);
        return -1;
    }
    if (!ends_with_dot(e->Name)) return handle_noti_list(e->Name, static_cast<TRFParam *>(found), e);
    TRFObject *obj = static_cast<TRFObject *>(found);
    // Own parameters first, then the layers below, since the subtree walk begins with the
    // children.
    if (param_walk_params(obj, e->Name, &kApplyWalk, e) != 0) return -1;
    return param_walk_subtree(obj->next_layer, e->Name, &kApplyWalk, e) != 0 ? -1 : 0;
}

int empty_set_response() {
    return gen_soap_frame("SetParameterAttributesResponse") != nullptr ? 0 : -1;
}

// ---- GetParameterAttributes -------------------------------------------------

int struct_count = 0;

// Null when a node could not be made; what was built so far stays attached to list and is freed
// with it.
mxml_node_t *gen_para_attr_struct(mxml_node_t *list, const char *path, int noti,
                                  const char *access) {
    mxml_node_t *st = mxmlNewElement(list, "ParameterAttributeStruct");
    if (st == nullptr) return nullptr;
    mxml_node_t *name = mxmlNewElement(st, "Name");
    if (name == nullptr || mxmlNewOpaque(name, path) == nullptr) return nullptr;
    mxml_node_t *n = mxmlNewElement(st, "Notification");
    if (n == nullptr || mxmlNewInteger(n, noti) == nullptr) return nullptr;
    mxml_node_t *al = mxmlNewElement(st, "AccessList");
    if (al == nullptr) return nullptr;
    // The size is fixed at 1 because exactly one string element follows, with empty text when the
    // parameter has no access list.
    mxmlElementSetAttr(al, "SOAP-ENC:arrayType", "xsd:string[1]");
    mxml_node_t *s = mxmlNewElement(al, "string");
    if (s == nullptr || mxmlNewOpaque(s, access) == nullptr) return nullptr;
    return st;
}

int attr_struct(void *ctx, TRFParam *param, const char *path) {
    if (gen_para_attr_struct(static_cast<mxml_node_t *>(ctx), path, param->noti,
                             param->access_list) == nullptr)
        return -1;
    // Counted only once the struct is complete, so the number matches the array size announced at
    // the end.
    ++struct_count;
    return 0;
}
const param_walk_ops kAttrWalk = {0, nullptr, attr_struct};

// The envelope is handed back before the checks, so the caller can delete a half-built one when
// the result is null.
mxml_node_t *gen_soap_part(mxml_node_t *root, mxml_node_t **envelope) {
    mxml_node_t *env = gen_env(root);
    *envelope = env;
    if (env == nullptr || gen_soap_header(env) == nullptr) return nullptr;
    return gen_soap_body(env);
}

// Reuses the body that already stands under the envelope. The caller must delete the response
// element first, or the body would carry both.
int gen_get_fault_code(mxml_node_t *body, int code) {
    mxml_node_t *detail = gen_soap_fault(body);
    return detail != nullptr && gen_cwmp_fault(detail, code, kGetMethod) != nullptr ? 0 : -1;
}

}  // namespace

extern "C" int process_set_para_attr(mxml_node_t *method) {
    mxml_node_t *list =
        method != nullptr ? mxmlFindElement(method, method, "ParameterList", nullptr, nullptr, MXML_DESCEND)
                          : nullptr;
    mxml_node_t *first =
        list != nullptr
            ? mxmlFindElement(list, list, "SetParameterAttributesStruct", nullptr, nullptr, MXML_DESCEND)
            : nullptr;
    // A missing method, list or struct is not a fault: there is nothing to change, and the empty
    // response reports success.
    if (list == nullptr || first == nullptr || mxmlGetFirstChild(list) == nullptr)
        return empty_set_response();

    int count = 0;
    // Counts the following sibling elements without looking at their names. The parse loop steps
    // in the same way, which keeps i below count.
    for (mxml_node_t *s = first; s != nullptr; s = next_element(s)) ++count;
    TR_set_para_attr_struct *entries =
        static_cast<TR_set_para_attr_struct *>(calloc(static_cast<size_t>(count), sizeof *entries));
    // Marks the entries that were really parsed, so the second pass leaves the still zeroed ones
    // out.
    char *parsed = static_cast<char *>(calloc(static_cast<size_t>(count), 1));
    if (entries == nullptr || parsed == nullptr) {
        LOG(kMod, 1, "Malloc memory for TR_set_para_attr_struct failed.\n");
        free(entries);
        free(parsed);
        return -1;
    }

    // Everything is checked before anything changes.
    int i = 0;
    for (mxml_node_t *s = first; s != nullptr; s = next_element(s), ++i) {
        // A struct without child elements is passed over. The loop still advances i, so entries
        // and elements stay paired.
        if (first_child_element(s) == nullptr) continue;
        const int rc = parse_set_param_attr_struct(s, &entries[i]);
        if (rc != 0) {
            if (rc != PARSE_FAULT_WRITTEN) LOG(kMod, 1, "Parse set parameter attributes struct failed.\n");
            free(entries);
            free(parsed);
            // A written fault is a complete answer to the ACS and therefore counts as 0.
            return rc == PARSE_FAULT_WRITTEN ? 0 : -1;
        }
        parsed[i] = 1;
    }
    // Entries are applied in request order, so the later of two for the same parameter decides.
    // The first failure ends the loop with fault 9002.
    for (i = 0; i < count; i++) {
        if (!parsed[i] || get_setattr_struct(&entries[i]) == 0) continue;
        free(entries);
        free(parsed);
        return gen_soap_fault_frame(xmlroot, kSetMethod, 9002) != nullptr ? 0 : -1;
    }
    free(entries);
    free(parsed);
    return empty_set_response();
}

extern "C" int process_get_para_attr(mxml_node_t *method) {
    // The counter keeps its value between calls; without the reset the next array size would
    // include the previous request's structs.
    struct_count = 0;
    mxml_node_t *env = nullptr;
    mxml_node_t *body = gen_soap_part(xmlroot, &env);
    mxml_node_t *resp = body != nullptr ? gen_method_name("GetParameterAttributesResponse", body) : nullptr;
    if (resp == nullptr) {
        // Takes the unfinished envelope out of the document before failing.
        if (env != nullptr) mxmlDelete(env);
        return -1;
    }
    if (method == nullptr || mxmlGetFirstChild(method) == nullptr) return 0;
    mxml_node_t *names = mxmlFindElement(method, method, "ParameterNames", nullptr, nullptr, MXML_DESCEND);
    if (names == nullptr) return 0;

    mxml_node_t *list = mxmlNewElement(resp, "ParameterList");
    if (list == nullptr) return -1;
    for (mxml_node_t *c = first_child_element(names); c != nullptr; c = next_element(c)) {
        const char *text = mxmlGetOpaque(c);
        // An empty name asks for the whole tree. The fallback ends in a dot and so takes the
        // object branch.
        const char *path = text != nullptr && text[0] != '\0' ? text : kRootPrefix;
        int fault = 0;
        if (ends_with_dot(path)) {
            TRFObject *obj = static_cast<TRFObject *>(param_search(path));
            if (obj == nullptr) {
                fault = 9005;
            } else {
                // The named object's own parameters first; a structure that
                // cannot be built here ends the request without an answer.
                std::string p(path);
                for (TRFParam *q = obj->first_param; q != nullptr; q = q->next) {
                    // The same limit as in param_walk_params: the path and its terminator must fit
                    // in RPC_PATH_SIZE.
                    if (p.size() + strlen(q->name) >= RPC_PATH_SIZE) {
                        fault = 9005;
                        break;
                    }
                    if (attr_struct(list, q, (p + q->name).c_str()) != 0) return -1;
                }
                if (fault == 0) {
                    const int rc = param_walk_subtree(obj->next_layer, path, &kAttrWalk, list);
                    // Below the object, a struct that could not be built ends as fault 9002.
                    if (rc != 0) fault = rc == PARAM_WALK_PATH_TOO_LONG ? 9005 : 9002;
                }
            }
        } else {
            TRFParam *param = static_cast<TRFParam *>(param_search(path));
            if (param == nullptr) {
                fault = 9005;
            } else if (attr_struct(list, param, path) != 0) {
                return -1;
            }
        }
        if (fault != 0) {
            // The list hangs below resp, so the structs collected for earlier names go with it;
            // body stays and takes the fault.
            mxmlDelete(resp);
            return gen_get_fault_code(body, fault);
        }
    }
    // Set last because the total is known only now: one single parameter and an object with four
    // give "cwmp:ParameterAttributeStruct[5]".
    set_soap_array_attrs(list, 0, "cwmp:ParameterAttributeStruct", struct_count);
    return 0;
}
