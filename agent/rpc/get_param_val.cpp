/*
 * Answers a request for parameter values by resolving each requested name and reading the matching
 * values from the device at that moment. The handler builds the response frame first, then takes
 * the names in order: each may trigger a data refresh and is then listed as a single parameter or
 * as a whole subtree. Both routes end in the same struct writer, which sets the instance numbers
 * and reads the value. The first name that fails discards everything gathered so far and a fault
 * replaces it. The frame pointers, the count and the refresh flags are shared module state, valid
 * for one request.
 */
#include "rpc/get_param_val.h"

#include <stdint.h>
#include <string.h>

#include "cwmp/soapgen.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "rpc/param_refresh.h"
#include "rpc/param_walk.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const char kMethod[] = "GetParameterValues";
const char kRootPrefix[] = "InternetGatewayDevice.";

// Editions whose ACS also prefixes the argument elements and means the root
// by an empty name.
bool prefixed_names_edition() { return U_ISP_NAME == 5 || U_ISP_NAME == 8; }
// Editions whose ACS takes unsigned values as xsd:integer and times as text.
bool plain_types_edition() { return U_ISP_NAME == 912 || U_ISP_NAME == 922; }
const int MINOR_NO_XSI_ARRAY = 911;

// One request at a time: the dispatcher serialises them.
mxml_node_t *resp_envelope = nullptr;
// Points into resp_envelope and is freed with it, so the two must be cleared together.
mxml_node_t *resp_list = nullptr;
int struct_count = 0;
// These two flags limit the host and WiFi refreshes to one run per request, however many names ask
// for them. The handler resets them.
bool hosts_refreshed = false;
bool wifi_refreshed = false;

bool is_element_named(mxml_node_t *node, const char *name) {
    const char *el = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
    return el != nullptr && strcmp(el, name) == 0;
}

// Returns the first child bearing either name; a null alt means that no second spelling is
// accepted.
mxml_node_t *find_child(mxml_node_t *parent, const char *name, const char *alt) {
    for (mxml_node_t *c = mxmlGetFirstChild(parent); c != nullptr; c = mxmlGetNextSibling(c))
        if (is_element_named(c, name) || (alt != nullptr && is_element_named(c, alt))) return c;
    return nullptr;
}

void refresh_for(const char *name) {
    if (!hosts_refreshed && refresh_wants_hosts(name)) {
        hosts_refreshed = true;
        param_refresh_hooks.hosts();
    }
    if (!wifi_refreshed && refresh_wants_wifi(name)) {
        wifi_refreshed = true;
        param_refresh_hooks.wifi();
    }
    // No flag guards this one, so it runs again for each requested name that wants it.
    if (refresh_wants_gpon(name)) param_refresh_hooks.gpon();
}

int list_one_param(void *ctx, TRFParam *param, const char *path) {
    mxml_node_t *list = static_cast<mxml_node_t *>(ctx);
    // A write-only parameter is answered as when it is named on its own (a
    // text one empty): refusing it would fail every listing of a subtree
    // that holds a password.
    if (gen_param_struct(list, param, path) != 0) return 9002;
    ++struct_count;
    return 0;
}

// The object callback is null because objects have no value; only parameters produce entries.
const param_walk_ops kValueWalk = {1, nullptr, list_one_param};

// Walk results as the request's fault codes.
int walk_code(int rc) {
    if (rc == 0) return 0;
    return rc == PARAM_WALK_PATH_TOO_LONG ? 9005 : 9002;
}

int value_fault(const char *func, int rc) {
    LOG(kMod, 1, "get value through %s failed: %d\n", func, rc);
    return 9002;
}

}  // namespace

extern "C" int gen_getparamval_resp(void) {
    // The frame is kept in module state because the handler needs the envelope for clean-up and
    // the list for appending. On failure both pointers end up null.
    resp_envelope = gen_env(xmlroot);
    if (resp_envelope == nullptr) return -1;
    mxml_node_t *body = nullptr;
    mxml_node_t *method = nullptr;
    if (gen_soap_header(resp_envelope) != nullptr) body = gen_soap_body(resp_envelope);
    if (body != nullptr) method = gen_method_name("GetParameterValuesResponse", body);
    resp_list = method != nullptr ? mxmlNewElement(method, "ParameterList") : nullptr;
    if (resp_list == nullptr) {
        if (method != nullptr) LOG(kMod, 1, "generate parameter list node failed\n");
        mxmlDelete(resp_envelope);
        resp_envelope = nullptr;
        return -1;
    }
    return 0;
}

// The type letter picks the buffer: text types are read into a character array, numeric ones into
// a 32-bit integer. The owner's locate array must already hold the instance numbers of the wanted
// path, which gen_param_struct sees to.
extern "C" int get_param_val(mxml_node_t *value, TRFParam *param) {
    int *locate = param->owner != nullptr ? param->owner->locate : nullptr;
    mxml_node_t *text = nullptr;
    switch (param->type) {
    case 's':
    case 'd':
    case 'B': {
        char buf[GPV_TEXT_SIZE];
        // Cleared first, so a device function that succeeds without writing anything yields an
        // empty text rather than stack contents.
        memset(buf, 0, sizeof buf);
        int rc = call_dev_func(param->dev_func, 0, buf, locate);
        if (rc != 0) return value_fault(param->dev_func, rc);
        // The device may fill the whole buffer.
        buf[sizeof buf - 1] = '\0';
        const char *type = "xsd:string";
        const char *shown = buf;
        if (param->type == 's') {
            // A text with rw equal to 1 is shown empty whatever the device returned. The read
            // above has still taken place, so its failure fails the entry as well.
            if (param->rw == 1) shown = "";
        } else if (param->type == 'd') {
            type = plain_types_edition() ? "xsd:string" : "xsd:dateTime";
        } else {
            type = "xsd:base64";
        }
        mxmlElementSetAttr(value, "xsi:type", type);
        text = mxmlNewOpaque(value, shown);
        break;
    }
    case 'i':
    case 'u':
    case 'b': {
        // One signed variable serves all three numeric types, so the device function must write 32
        // bits at most.
        int32_t number = 0;
        int rc = call_dev_func(param->dev_func, 0, &number, locate);
        if (rc != 0) return value_fault(param->dev_func, rc);
        if (param->type == 'u') {
            mxmlElementSetAttr(value, "xsi:type",
                               plain_types_edition() ? "xsd:integer" : "xsd:unsignedInt");
            // The cast keeps the bit pattern, so a stored -1 is written as 4294967295 and values
            // above 2147483647 survive.
            text = mxmlNewUInteger(value, static_cast<uint32_t>(number));
        } else {
            mxmlElementSetAttr(value, "xsi:type", param->type == 'i' ? "xsd:int" : "xsd:boolean");
            text = mxmlNewInteger(value, number);
        }
        break;
    }
    // An unknown type letter fails the whole request, even when it is met deep inside a subtree
    // listing.
    default:
        LOG(kMod, 1, "Don't support this data type\n");
        return 9002;
    }
    return text != nullptr ? 0 : 9002;
}

extern "C" int gen_param_struct(mxml_node_t *list, TRFParam *param, const char *path) {
    mxml_node_t *pvs = mxmlNewElement(list, "ParameterValueStruct");
    mxml_node_t *name = pvs != nullptr ? mxmlNewElement(pvs, "Name") : nullptr;
    if (name == nullptr || mxmlNewOpaque(name, path) == nullptr) return 9002;
    mxml_node_t *value = mxmlNewElement(pvs, "Value");
    if (value == nullptr) return 9002;
    // The locate array belongs to the object and is reused for each path that leads to it. It has
    // to be set from this path right before the read, or the value of a previously listed instance
    // would be returned.
    if (param->owner != nullptr) path_locate(path, param->owner->locate);
    return get_param_val(value, param);
}

extern "C" int gen_param_node(mxml_node_t *list, const char *name) {
    const size_t len = name != nullptr ? strlen(name) : 0;
    // Null or a trailing dot means an object and all below it; anything else is taken as one full
    // parameter name. An empty, non-null name has no dot and falls in the second group, so the
    // handler replaces it beforehand.
    if (name == nullptr || (len > 0 && name[len - 1] == '.')) {
        TRFObject *obj = static_cast<TRFObject *>(param_search(name));
        if (obj == nullptr) {
            LOG(kMod, 1, "Find Object failed\n");
            return 9005;
        }
        if (param_obj_hidden(obj)) return 9005;
        // A null name gives the walk no text to build on, so the root prefix stands in and the
        // listed paths are still complete.
        const char *prefix = name != nullptr ? name : kRootPrefix;
        int rc = param_walk_params(obj, prefix, &kValueWalk, list);
        // The first walk covers the object's own parameters and this one starts a layer lower, so
        // no parameter is listed by both.
        if (rc == 0) rc = param_walk_subtree(obj->next_layer, prefix, &kValueWalk, list);
        return walk_code(rc);
    }
    TRFParam *param = static_cast<TRFParam *>(param_search(name));
    if (param == nullptr) {
        LOG(kMod, 1, "Find parameter: %s failed\n", name);
        return 9005;
    }
    // Reported exactly like an unknown name, so hidden parameters cannot be told from absent ones.
    if (param_obj_hidden(param->owner)) return 9005;
    if (gen_param_struct(list, param, name) != 0) return 9002;
    // The walks count through their callback; a parameter named directly bypasses it and is
    // counted here.
    ++struct_count;
    return 0;
}

extern "C" int process_get_param_val(mxml_node_t *method) {
    struct_count = 0;
    hosts_refreshed = false;
    wifi_refreshed = false;
    // The frame comes before the names are looked at, so a request without a name list is answered
    // with an empty list and a count of 0.
    if (gen_getparamval_resp() != 0) return -1;

    const bool prefixed = prefixed_names_edition();
    mxml_node_t *names = method != nullptr
                             ? find_child(method, "ParameterNames",
                                          prefixed ? "cwmp:ParameterNames" : nullptr)
                             : nullptr;
    for (mxml_node_t *c = names != nullptr ? mxmlGetFirstChild(names) : nullptr; c != nullptr;
         c = mxmlGetNextSibling(c)) {
        // Other nodes, including whitespace between the elements, are skipped without an error.
        if (!is_element_named(c, "string") && !(prefixed && is_element_named(c, "xsd:string")))
            continue;
        const char *text = mxmlGetOpaque(c);
        int rc;
        if (text != nullptr && text[0] != '\0') {
            // The refresh precedes the listing so that the values read next come from the renewed
            // data.
            refresh_for(text);
            rc = gen_param_node(resp_list, text);
        } else {
            rc = gen_param_node(resp_list, prefixed ? kRootPrefix : nullptr);
        }
        if (rc == 0) continue;
        if (rc != 9005 && rc != 9002) return -1;
        // One bad name spoils the request: with nine good names and a tenth unknown, the nine
        // values are dropped and only the fault remains.
        mxmlDelete(resp_envelope);
        resp_envelope = nullptr;
        resp_list = nullptr;
        return gen_soap_fault_frame(xmlroot, kMethod, rc) != nullptr ? 0 : -1;
    }
    // Set after the loop, when the count is final. A name requested twice is listed twice and
    // counts twice.
    set_soap_array_attrs(resp_list, U_ISP_MINOR_NAME != MINOR_NO_XSI_ARRAY,
                         "cwmp:ParameterValueStruct", struct_count);
    return 0;
}
