// AddObject and DeleteObject: the device's object function makes or removes
// the instance, the definition tree follows, and the ParameterKey is stored.
#define LOG_SOURCE_FILE "object.cpp"
#include <semaphore.h>
#include <string.h>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "datamodel/call_dev_func.h"
#include "device/boot_version_control.h"
#include "rpc/cpe_task_list.h"
#include "rpc/object.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const char kAdd[] = "AddObject";
const char kDel[] = "DeleteObject";

// Sub-editions whose ACS learns of a deleted instance by an event.
const int kNameChangeEditions[] = {101, 111, 112};

// Nodes that are not elements, such as the whitespace text between tags, have no name and never
// match. The comparison covers the whole name, so a prefixed or differently cased tag is a
// different element.
bool is_element_named(mxml_node_t *node, const char *name) {
    const char *el = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
    return el != nullptr && strcmp(el, name) == 0;
}

// An object path must close with a dot, so "A.B." passes while "A.B" and the empty text do not;
// the length test keeps path[n - 1] from reading before the text.
bool ends_in_dot(const char *path) {
    const size_t n = strlen(path);
    return n > 0 && path[n - 1] == '.';
}

// Returns 0 once the fault frame is built in xmlroot. A handler's 0 therefore means that an answer
// is ready to send, not that the object was added or deleted.
int fault(const char *method, int code) {
    return gen_soap_fault_frame(xmlroot, method, code) != nullptr ? 0 : -1;
}

bool name_change_edition() {
    for (int e : kNameChangeEditions)
        if (U_ISP_MINOR_NAME == e) return true;
    return false;
}

// The device's result of an add or a delete as a Status; -1 for a failure,
// which the caller reports in its own words.
int status_of(int rc) {
    // The device function answers 0 for a change already in force and 1 for one that needs a
    // reboot. A 1 queues dev_reboot and becomes Status 1. The separate -2 marks a reboot that
    // could not be queued, already logged here, so callers print their device failure message for
    // -1 alone yet stop on both.
    if (rc == 0) return 0;
    if (rc != 1) return -1;
    if (add_task_list("dev_reboot", nullptr) != 0) {
        LOG(kMod, 1, "add task list error\n");
        return -2;
    }
    return 1;
}

// ObjectName into name[OBJECT_NAME_SIZE], ParameterKey into
// key[OBJECT_KEY_SIZE]; 0, or -1 when either is missing. ScheduleInform has
// its own reader of the same name, so this one stays in the module.
int get_argument_val(mxml_node_t *method, char *name, char *key) {
    if (method == nullptr || mxmlGetFirstChild(method) == nullptr) {
        LOG(kMod, 1, "empty method body\n");
        return -1;
    }
    bool have_name = false;
    bool have_key = false;
    // The two arguments may come in either order and other elements are passed over; the scan
    // stops as soon as both have been seen.
    for (mxml_node_t *c = mxmlGetFirstChild(method); c != nullptr && !(have_name && have_key);
         c = mxmlGetNextSibling(c)) {
        if (is_element_named(c, "ObjectName")) {
            const char *text = mxmlGetOpaque(c);
            if (text == nullptr || text[0] == '\0') {
                LOG(kMod, 1, "argument ObjectName is empty\n");
                return -1;
            }
            strcpy_s(name, text, OBJECT_NAME_SIZE);
            have_name = true;
        } else if (is_element_named(c, "ParameterKey")) {
            const char *text = mxmlGetOpaque(c);
            // An empty ParameterKey is valid and is stored as the empty text, unlike ObjectName,
            // which must name something.
            strcpy_s(key, text != nullptr ? text : "", OBJECT_KEY_SIZE);
            have_key = true;
        }
    }
    if (!have_name || !have_key) {
        LOG(kMod, 1, "Only have one argument or none in ACS request\n");
        return -1;
    }
    return 0;
}

}  // namespace

// Three results: 0 when the key is stored, 1 when it was refused and a fault frame for method_name
// is ready, -1 when even the fault could not be built. The caller must not add a normal response
// after a 1.
extern "C" int set_param_key_device(int status, const char *key, const char *method_name) {
    char value[OBJECT_KEY_SIZE];
    strcpy_s(value, key != nullptr ? key : "", sizeof value);
    const int rc = call_dev_func(pk_dev_func, 1, value, nullptr);
    int code = 9002;
    switch (rc) {
    case 0:
        LOG(kMod, 4, "set param_key to device success and doesn't need reboot!\n");
        return 0;
    case 1:
        // A non-zero status means status_of has already queued the reboot for the object change,
        // so it is queued here only when the key alone needs it.
        if (status != 0 || add_task_list("dev_reboot", nullptr) == 0) return 0;
        LOG(kMod, 1, "add task list error\n");
        break;
    case -2:
        code = 9007;
        break;
    default:
        break;
    }
    return gen_soap_fault_frame(xmlroot, method_name, code) != nullptr ? 1 : -1;
}

extern "C" int gen_addobj_resp(int number, int status) {
    mxml_node_t *method = gen_soap_frame("AddObjectResponse");
    if (method == nullptr) return -1;
    mxml_node_t *n = mxmlNewElement(method, "InstanceNumber");
    if (n == nullptr || mxmlNewInteger(n, number) == nullptr) return -1;
    mxml_node_t *s = mxmlNewElement(method, "Status");
    if (s == nullptr || mxmlNewInteger(s, status) == nullptr) return -1;
    return 0;
}

extern "C" int gen_delobj_resp(int status) {
    mxml_node_t *method = gen_soap_frame("DeleteObjectResponse");
    if (method == nullptr) return -1;
    mxml_node_t *s = mxmlNewElement(method, "Status");
    if (s == nullptr || mxmlNewInteger(s, status) == nullptr) return -1;
    return 0;
}

// Works in a fixed order: check the path against the tree, let the device create the instance,
// mirror it in the tree, store the key, then answer. Nothing reaches the device until
// check_add_table has accepted the path, so the refusals in the switch leave no trace.
extern "C" int process_addobj(mxml_node_t *method) {
    char name[OBJECT_NAME_SIZE] = "";
    char key[OBJECT_KEY_SIZE] = "";
    if (get_argument_val(method, name, key) != 0) {
        LOG(kMod, 1, "get_argument_val failed!\n");
        return fault(kAdd, 9005);
    }
    if (!ends_in_dot(name)) return fault(kAdd, 9005);

    TRFObject *table = nullptr;
    switch (check_add_table(name, &table)) {
    case OBJ_OK:
        break;
    case OBJ_WRONG_KIND:
        LOG(kMod, 1, "Object path is invalid!\n");
        return fault(kAdd, 9005);
    case OBJ_READ_ONLY:
        return fault(kAdd, 9001);
    case OBJ_NOT_TABLE:
        LOG(kMod, 1, "in param.xml the %s the next layer obj name is not \"0\"!\n", name);
        return fault(kAdd, 9002);
    case OBJ_FULL:
        LOG(kMod, 1, "device exist multi object num is equal to or more than max isntance!\n");
        return fault(kAdd, 9004);
    case OBJ_NOT_FOUND:
    default:
        LOG(kMod, 1, "param_search is NULL. obj name = %s\n", name);
        return fault(kAdd, 9005);
    }

    int number = 0;
    // The device picks the instance number and writes it into number; the tree node and the
    // response both take it from there. If it gives 3 and returns 1, the ACS reads InstanceNumber
    // 3 and Status 1, with dev_reboot queued.
    const int rc = call_obj_func(table->obj_dev_func, 0, &number, table->locate, table->max);
    const int status = status_of(rc);
    if (status == -1) LOG(kMod, 1, "add object to device fail!res = %d\n", rc);
    if (status < 0) return fault(kAdd, 9002);
    if (add_instance_to_tree(number, table) != 0) return fault(kAdd, 9002);

    const int pk = set_param_key_device(status, key, kAdd);
    // A 1 means the fault frame is already in xmlroot, so the request counts as answered and no
    // AddObjectResponse is built.
    if (pk == 1) return 0;
    if (pk != 0) return -1;
    if (gen_addobj_resp(number, status) != 0) return fault(kAdd, 9002);
    return 0;
}

// The path names one instance. check_del_instance yields that node, its number and the table above
// it, all of which the rest needs: the table carries the device function, the instance its own
// locate numbers.
extern "C" int process_delobj(mxml_node_t *method) {
    char name[OBJECT_NAME_SIZE] = "";
    char key[OBJECT_KEY_SIZE] = "";
    if (get_argument_val(method, name, key) != 0 || !ends_in_dot(name)) return fault(kDel, 9005);

    TRFObject *inst = nullptr;
    TRFObject *table = nullptr;
    int number = 0;
    switch (check_del_instance(name, &inst, &number, &table)) {
    case OBJ_OK:
        break;
    case OBJ_WRONG_KIND:
        LOG(kMod, 1, "delete object path is invalid!\n");
        return fault(kDel, 9005);
    case OBJ_READ_ONLY:
        return fault(kDel, 9001);
    default:
        return fault(kDel, 9005);
    }

    const int rc = call_obj_func(table->obj_dev_func, 1, &number, inst->locate, table->max);
    const int status = status_of(rc);
    if (status == -1) LOG(kMod, 1, "Delete object to device fail\n");
    if (status < 0) return fault(kDel, 9002);

    const int pk = set_param_key_device(status, key, kDel);
    if (pk == 1) return 0;
    if (pk != 0) return -1;
    // The node goes from the tree only after the device call, which still reads inst->locate, and
    // after the key has been stored.
    del_object(table, inst);

    if (name_change_edition()) {
        // The event is queued before the semaphore is posted, so that whoever wakes on SEM_INFORM
        // finds it there.
        add_event(event_code(EVENT_X_DW_NET_NAME_CHANGE), "");
        sem_post(&SEM_INFORM);
    }
    return gen_delobj_resp(status) == 0 ? 0 : -1;
}
