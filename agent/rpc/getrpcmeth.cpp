/*
 * Answers with the fixed list of supported method names. The handler copies the table into a
 * method list, and the generator writes that list as a response under the given root, so it can
 * serve other lists too. The result is a complete envelope or none.
 */
#include "rpc/getrpcmeth.h"

#include "cwmp/soapgen.h"
#include "device/boot_version_control.h"
#include "rpc/param_walk.h"
#include "runtime/logger.h"

namespace {

const char kMod[] = "handler";
const int MINOR_NO_XSI_ARRAY = 911;

const char *const kMethods[] = {
    "GetRPCMethods",          "SetParameterValues", "GetParameterValues", "GetParameterNames",
    "GetParameterAttributes", "SetParameterAttributes", "AddObject",      "DeleteObject",
    "Reboot",                 "Download",           "Upload",             "FactoryReset",
    "ScheduleInform",
};
// The handler's copy loop has no bounds check of its own and relies on this one when the table
// grows.
static_assert(sizeof kMethods / sizeof kMethods[0] <= RPC_METHOD_MAX, "method list holds them");

}  // namespace

extern "C" int gen_getrpc_method(const rpc_method_list *methods, mxml_node_t *root) {
    mxml_node_t *env = gen_env(root);
    // Each step runs only if the one before succeeded, so a single test of list covers them all.
    mxml_node_t *body = env != nullptr && gen_soap_header(env) != nullptr ? gen_soap_body(env) : nullptr;
    mxml_node_t *resp = body != nullptr ? gen_method_name("GetRPCMethodsResponse", body) : nullptr;
    mxml_node_t *list = resp != nullptr ? mxmlNewElement(resp, "MethodList") : nullptr;
    if (list == nullptr) {
        LOG(kMod, 1, "add RPC methodlist error\n");
        if (env != nullptr) mxmlDelete(env);
        return -1;
    }
    // The count is known in advance, 13 for the table above, so the attributes can precede the
    // entries.
    set_soap_array_attrs(list, U_ISP_MINOR_NAME != MINOR_NO_XSI_ARRAY, "cwmp:string", methods->count);
    for (int i = 0; i < methods->count; i++) {
        mxml_node_t *s = mxmlNewElement(list, "string");
        if (s == nullptr || mxmlNewOpaque(s, methods->name[i]) == nullptr) {
            LOG(kMod, 1, "add RPC methodlist error\n");
            // Removes the entries already written along with the frame, leaving no shortened list
            // behind.
            mxmlDelete(env);
            return -1;
        }
    }
    return 0;
}

extern "C" int process_getrpc(mxml_node_t *method) {
    (void)method;
    // Zeroing matters because count is the insertion index in the next line.
    rpc_method_list methods = {};
    // Only pointers are stored; the names are string literals and outlive the list.
    for (const char *name : kMethods) methods.name[methods.count++] = name;
    if (gen_getrpc_method(&methods, xmlroot) != 0) {
        LOG(kMod, 1, "generate rpcmethods xml date failure\n");
        return -1;
    }
    return 0;
}
