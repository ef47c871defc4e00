/*
 * Carries out SetParameterValues in passes over one array of entries: the XML is turned into
 * entries, valid_param checks them and binds them to their parameters, set_param_val hands the
 * values to the device functions, and a response or a fault is built. The passes share the
 * file-level variables below, which process_set_param_val resets first, so their order is fixed.
 * fault_flag decides between them: a fault in the checks keeps the device pass from running.
 * Entries point into the request's XML tree, which must outlive the handling.
 */
#include "rpc/set_param_val.h"

#include <semaphore.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "rpc/param_walk.h"
#include "runtime/edition_startup.h"
#include "runtime/logger.h"
#include "runtime/paramvalue_check.h"
#include "runtime/utils.h"

extern "C" {
int signal_double_wps = 0;
}

namespace {

const char kMod[] = "handler";
const char kMethod[] = "SetParameterValues";

const int EDITION_COUNT_BY_NAMES = 5;
const int EDITION_SET_KEY_FLAG = 916;

// A key or passphrase set in one of these radios raises the radio's
// X_QV_SetKey flag in the value store (edition 916).
const struct {
    const char *name;
    const char *flag;
} kSetKeyNames[] = {
    {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.KeyPassphrase",
     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.X_QV_SetKey"},
    {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.PreSharedKey.1.KeyPassphrase",
     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.X_QV_SetKey"},
    {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.KeyPassphrase",
     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.X_QV_SetKey"},
    {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.PreSharedKey.1.KeyPassphrase",
     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.X_QV_SetKey"},
};

// Tried in this order; the first attribute present decides, even when its text is malformed.
const char *const kArrayTypeAttrs[] = {"SOAP-ENC:arrayType", "soap:arrayType",
                                       "soap-enc:arrayType", "soapenc:arrayType"};

const struct {
    const char *name;
    char letter;
} kDeclaredTypes[] = {
    {"string", 's'}, {"unsignedInt", 'u'}, {"int", 'i'},     {"integer", 'i'},
    {"boolean", 'b'}, {"dateTime", 'd'},   {"base64", 'B'},
};

// Compared exactly, case included: "TRUE" and "true" are taken, "True" is refused.
const struct {
    const char *text;
    int32_t value;
} kBooleans[] = {
    {"true", 1},  {"1", 1}, {"Enable", 1},  {"TRUE", 1},
    {"false", 0}, {"0", 0}, {"Disable", 0}, {"FALSE", 0},
};

// One request at a time: the dispatcher serialises them.
param_struct *entries = nullptr;
int entry_count = 0;
// Becomes the Status of the response: 1 as soon as one device function returns 1, otherwise 0.
uint16_t resp_status = 0;
// Raised by set_fault together with the entry's own code; it tells the handler that at least one
// entry is at fault.
int16_t fault_flag = 0;
// The array type's count disagreed with the structures present.
bool count_mismatch = false;
mxml_node_t *param_key = nullptr;
bool wps_band_one = false;
bool wps_band_two = false;

// The type is tested first because text nodes, such as whitespace between elements, have no
// element name.
bool is_element_named(mxml_node_t *node, const char *name) {
    const char *el = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
    return el != nullptr && strcmp(el, name) == 0;
}

mxml_node_t *first_child_named(mxml_node_t *parent, const char *name) {
    for (mxml_node_t *c = mxmlGetFirstChild(parent); c != nullptr; c = mxmlGetNextSibling(c))
        if (is_element_named(c, name)) return c;
    return nullptr;
}

// Gives NULL both for a missing element and for one without text, so callers need a single test.
const char *text_of(mxml_node_t *element) {
    return element != nullptr ? mxmlGetOpaque(element) : nullptr;
}

// A later fault replaces an earlier one: a repeated name that is also read-only ends with 9008,
// not 9003.
void set_fault(param_struct &e, int code) {
    e.fault_code = code;
    fault_flag = 1;
}

// Leaves a null pointer and a count of 0, so it may be called again at any point. The nodes that
// the entries point to belong to the request tree and are not freed.
void free_param_struct() {
    free(entries);
    entries = nullptr;
    entry_count = 0;
}

// Counts Name elements, not structures. A structure with two names counts twice and then fails the
// comparison with count_structs.
int count_names(mxml_node_t *list) {
    int n = 0;
    for (mxml_node_t *s = mxmlGetFirstChild(list); s != nullptr; s = mxmlGetNextSibling(s)) {
        if (!is_element_named(s, "ParameterValueStruct")) continue;
        for (mxml_node_t *c = mxmlGetFirstChild(s); c != nullptr; c = mxmlGetNextSibling(c))
            if (is_element_named(c, "Name")) ++n;
    }
    return n;
}

int count_structs(mxml_node_t *list) {
    int n = 0;
    for (mxml_node_t *c = mxmlGetFirstChild(list); c != nullptr; c = mxmlGetNextSibling(c))
        if (is_element_named(c, "ParameterValueStruct")) ++n;
    return n;
}

// Entries are made for the structures present only: the count is the
// sender's claim, and a claim of millions in a short request must cost
// nothing.
int take_parameter_list(mxml_node_t *list) {
    int count = get_struct_num(list);
    // A missing or malformed attribute gives -1, which ends the request elsewhere. In this edition
    // the names are counted instead, so a list of three named structures without an attribute goes
    // on with 3.
    if (U_ISP_NAME == EDITION_COUNT_BY_NAMES && count < 1) count = count_names(list);
    if (count < 0) return -1;
    // A second ParameterList in the same request replaces the entries of the first.
    free_param_struct();
    const int present = count_structs(list);
    count_mismatch = count != present;
    if (count_mismatch) {
        LOG(kMod, 1, "array type counts %d ParameterValueStruct, the list holds %d\n", count, present);
        // Not an error to the caller: count_mismatch makes the handler answer with a fault,
        // whereas -1 would end the request without an answer.
        return 0;
    }
    if (count == 0) return 0;
    // The zeroed memory matters: fault_code 0 means no fault, and param stays null until
    // valid_param binds it.
    entries = static_cast<param_struct *>(calloc(static_cast<size_t>(count), sizeof(param_struct)));
    if (entries == nullptr) {
        LOG(kMod, 1, "Memory is not enough\n");
        return -1;
    }
    entry_count = count;
    int taken = 0;
    // Cannot run past the array, since count_structs applied the same test and its result equals
    // count.
    for (mxml_node_t *c = mxmlGetFirstChild(list); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (!is_element_named(c, "ParameterValueStruct")) continue;
        entries[taken].name = first_child_named(c, "Name");
        entries[taken].value = first_child_named(c, "Value");
        ++taken;
    }
    return 0;
}

// A request without a ParameterList is accepted: there are no entries to set, and the parameter
// key is still handed on.
int get_param_value(mxml_node_t *method) {
    if (method == nullptr || mxmlGetFirstChild(method) == nullptr) return -1;
    for (mxml_node_t *c = mxmlGetFirstChild(method); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (is_element_named(c, "ParameterList")) {
            if (take_parameter_list(c) != 0) return -1;
        } else if (is_element_named(c, "ParameterKey")) {
            param_key = c;
        }
    }
    return 0;
}

void check_wps_bands(const char *name) {
    static const char kPrefix[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.";
    static const char kSuffix[] = ".WPS.Enable";
    const size_t plen = sizeof kPrefix - 1;
    // Radios 1 to 4 count as one band and 5 to 8 as the other. The marks are kept across the
    // entries of a request, so WLANConfiguration.1.WPS.Enable followed by
    // WLANConfiguration.5.WPS.Enable gives 1. The value being set is not looked at.
    if (strncmp(name, kPrefix, plen) == 0 && name[plen] >= '1' && name[plen] <= '8' &&
        strcmp(name + plen + 1, kSuffix) == 0) {
        if (name[plen] <= '4')
            wps_band_one = true;
        else
            wps_band_two = true;
    }
    signal_double_wps = wps_band_one && wps_band_two ? 1 : 0;
}

// Drops the namespace prefix, whatever it is: "xsd:unsignedInt" and "unsignedInt" both give 'u'.
// An unknown type gives 0.
char declared_letter(const char *xsi_type) {
    const char *colon = strchr(xsi_type, ':');
    const char *name = colon != nullptr ? colon + 1 : xsi_type;
    for (const auto &t : kDeclaredTypes)
        if (strcmp(t.name, name) == 0) return t.letter;
    return 0;
}

// A value converted by its parameter's own type letter, as its device
// function takes it.
struct device_arg {
    int32_t i = 0;
    uint32_t u = 0;
    std::string text;
    // Points into this same object, at i, u or text. The object must stay in place until the
    // device call is over, and a copy would still point to the old one.
    void *ptr = nullptr;
};

// 0 converted; -2 a text the type refuses; 9002 an unknown type letter.
int convert_value(const TRFParam *p, const char *text, device_arg &out) {
    switch (p->type) {
    case 'b':
        for (const auto &b : kBooleans) {
            if (strcmp(text, b.text) != 0) continue;
            out.i = b.value;
            out.ptr = &out.i;
            return 0;
        }
        return -2;
    case 'd':
        // The parsed time is only a check; the device function receives the date as text.
        if (strtimetosec(text) == -1) return -2;
        break;
    case 'B':
        break;
    case 'i':
        if (valid_param_int_str(text) != 1) return -2;
        out.i = atoi32(text);
        out.ptr = &out.i;
        return 0;
    case 's':
        // Refuses what the value store could not keep either.
        if (!mib_value_text_ok(text)) return -2;
        break;
    case 'u':
        if (valid_param_uint_str(text) != 1) return -2;
        out.u = strtoul32(text, nullptr, 10);
        out.ptr = &out.u;
        return 0;
    default:
        return 9002;
    }
    // Types 's', 'd' and 'B' arrive here. The copy gives the device function a writable buffer
    // apart from the XML tree, and &text[0] is valid for an empty string too.
    out.text = text;
    out.ptr = &out.text[0];
    return 0;
}

// The value text of an entry; NULL when it has none and its type needs one.
const char *value_text(const param_struct &e) {
    const char *text = text_of(e.value);
    if (text != nullptr) return text;
    // An empty element is a legal empty string or base64 value; for the other types it is a
    // missing value, which check_value reports as 9007.
    return e.param->type == 's' || e.param->type == 'B' ? "" : nullptr;
}

// The value's own checks, made before any device call so that a request
// that faults leaves every value as it was.
void check_value(param_struct &e) {
    const char *text = value_text(e);
    device_arg arg;
    // Just the result code counts here. The converted value is dropped, and set_param_val converts
    // the text again for the device.
    const int rc = text != nullptr ? convert_value(e.param, text, arg) : -2;
    if (rc == 9002) {
        LOG(kMod, 1, "Don't support this data type\n");
        set_fault(e, 9002);
    } else if (rc != 0) {
        set_fault(e, 9007);
    }
}

// Goes on after a faulty entry so that one answer can report several. The result is always 0;
// faults are reported through fault_flag.
int valid_param() {
    for (int i = 0; i < entry_count; i++) {
        param_struct &e = entries[i];
        const char *name = text_of(e.name);
        // A name ending in "." is an object, not a parameter. The test for an empty name must come
        // before the one that reads the last character.
        if (name == nullptr || name[0] == '\0' || name[strlen(name) - 1] == '.') {
            set_fault(e, 9005);
            continue;
        }
        TRFParam *p = static_cast<TRFParam *>(param_search(name));
        // A parameter below a hidden object is answered exactly like an unknown one.
        if (p == nullptr || param_obj_hidden(p->owner)) {
            set_fault(e, 9005);
            continue;
        }
        if (U_ISP_NAME == EDITION_SET_KEY_FLAG) {
            const unsigned int one = 1;
            for (const auto &k : kSetKeyNames)
                if (strcmp(name, k.name) == 0) setParamValue_u(k.flag, &one);
        }
        // The first use of a name is left alone and the repeat is marked. The remaining checks
        // still run for the repeat and may replace the code.
        for (int j = 0; j < i; j++) {
            const char *earlier = text_of(entries[j].name);
            if (earlier != nullptr && strcmp(earlier, name) == 0) {
                LOG(kMod, 1, "param is repeat!\n");
                set_fault(e, 9003);
                break;
            }
        }
        if (wifi_single_frequency() == 1) check_wps_bands(name);

        e.param = p;
        // Fills the owner's locate from the name; set_param_val passes that array to the device
        // function.
        if (p->owner != nullptr) path_locate(name, p->owner->locate);

        // The declared type is optional; without it letter stays 0 and no comparison is made.
        const char *xsi_type = e.value != nullptr ? mxmlElementGetAttr(e.value, "xsi:type") : nullptr;
        char letter = 0;
        if (xsi_type != nullptr) {
            letter = declared_letter(xsi_type);
            if (letter == 0) {
                LOG(kMod, 1, "Don't support this data type\n");
                set_fault(e, 9006);
                continue;
            }
        }
        // Being read-only is a fault, while a declared type that differs is just logged, since the
        // parameter's own type governs the conversion: an "xsd:int" for a 'u' parameter is taken
        // if its text is a valid unsigned number.
        if (p->rw == 0) {
            set_fault(e, 9008);
        } else if (letter != 0 && letter != p->type) {
            LOG(kMod, 4, "%s declared as %s, set as type %c\n", name, xsi_type, p->type);
        }
        // Skipped for an entry already at fault, so that the earlier code is the one reported.
        if (e.fault_code == 0) check_value(e);
    }
    return 0;
}

// The device has already taken the value when this runs, so a task that cannot be queued turns an
// applied entry into a fault.
void queue_task(param_struct &e, const char *task) {
    if (add_task_list(task, nullptr) != 0) {
        LOG(kMod, 1, "add task list error\n");
        set_fault(e, 9002);
    }
}

// Must run only after valid_param found no fault: it relies on param being bound and on value_text
// giving a text for each entry. A failing entry does not stop the ones after it.
int set_param_val() {
    std::vector<bool> applied(static_cast<size_t>(entry_count), false);
    for (int i = 0; i < entry_count; i++) {
        param_struct &e = entries[i];
        TRFParam *p = e.param;
        int *locate = p->owner != nullptr ? p->owner->locate : nullptr;
        device_arg arg;
        int rc = convert_value(p, value_text(e), arg);
        // A failed conversion skips the device call and its code goes through the same switch: -2
        // becomes 9007 and 9002 falls to the default.
        if (rc == 0) rc = call_dev_func(p->dev_func, 1, arg.ptr, locate);
        switch (rc) {
        case 0:
            break;
        case 1:
            resp_status = 1;
            break;
        case 2:
            queue_task(e, "dev_diagnostic");
            break;
        case 3:
            // The session is woken only when the event is in the list.
            if (add_event(event_code(EVENT_BOOTSTRAP), "") == 0) sem_post(&SEM_INFORM);
            break;
        case 13:
            queue_task(e, "restart_stun");
            if (e.fault_code == 0) LOG(kMod, 4, "set parameters ok, and need restart stun.\n");
            break;
        case -2:
            LOG(kMod, 1, " call_dev_func :name=%s ,set invalid_param_val \n", p->dev_func);
            set_fault(e, 9007);
            break;
        default:
            LOG(kMod, 1, " call_dev_func :name=%s ,set :internal error \n", p->dev_func);
            set_fault(e, 9002);
            break;
        }
        // Records what the device accepted, so an entry whose follow-up task failed to queue still
        // counts as applied.
        applied[static_cast<size_t>(i)] = rc == 0 || rc == 1 || rc == 2 || rc == 3 || rc == 13;
    }
    // The parameter key is handed on only when the whole request went through; a missing key is
    // passed as an empty string.
    if (fault_flag == 0) {
        const char *key = text_of(param_key);
        std::string copy(key != nullptr ? key : "");
        call_dev_func(pk_dev_func, 1, &copy[0], nullptr);
        return 0;
    }
    // A device that refuses a value after others took theirs cannot be undone:
    // say which values the device now holds although the ACS sees a fault.
    for (int i = 0; i < entry_count; i++)
        if (applied[static_cast<size_t>(i)])
            LOG(kMod, 1, "set before the fault, stays set: %s\n", text_of(entries[i].name));
    return 0;
}

int gen_setparamval_resp(int status) {
    mxml_node_t *method = gen_soap_frame("SetParameterValuesResponse");
    mxml_node_t *st = method != nullptr ? mxmlNewElement(method, "Status") : nullptr;
    if (st == nullptr || mxmlNewInteger(st, status) == nullptr) return -1;
    return 0;
}

// Puts one parameter fault below the general 9003 for each faulty entry. An entry without a name
// is listed with an empty one.
int gen_fault_response() {
    mxml_node_t *fault = gen_soap_fault_frame(xmlroot, kMethod, 9003);
    if (fault == nullptr) return -1;
    for (int i = 0; i < entry_count; i++) {
        if (entries[i].fault_code == 0) continue;
        const char *name = text_of(entries[i].name);
        if (gen_para_fault(fault, kMethod, name != nullptr ? name : "", entries[i].fault_code) ==
            nullptr)
            return -1;
    }
    return 0;
}

}  // namespace

// Reads the number between the brackets: "cwmp:ParameterValueStruct[3]" gives 3, and a text
// without "[" or a following "]" gives -1.
extern "C" int get_struct_num(mxml_node_t *list) {
    for (const char *attr : kArrayTypeAttrs) {
        const char *v = mxmlElementGetAttr(list, attr);
        if (v == nullptr) continue;
        const char *open = strchr(v, '[');
        if (open == nullptr || strchr(open + 1, ']') == nullptr) return -1;
        return atoi32(open + 1);
    }
    return -1;
}

extern "C" int process_set_param_val(mxml_node_t *method) {
    free_param_struct();
    resp_status = 0;
    fault_flag = 0;
    count_mismatch = false;
    param_key = nullptr;
    wps_band_one = wps_band_two = false;

    if (get_param_value(method) != 0) {
        free_param_struct();
        return -1;
    }
    if (count_mismatch) {
        // Malformed as a whole: no entry of its own for any claimed structure.
        free_param_struct();
        return gen_soap_fault_frame(xmlroot, kMethod, 9003) != nullptr ? 0 : -1;
    }
    valid_param();
    // The flag is tested again afterwards because set_param_val can raise it too.
    if (fault_flag == 0) set_param_val();
    if (fault_flag != 0) {
        // The fault is built from the entries, so they are freed after it.
        const int rc = gen_fault_response();
        free_param_struct();
        return rc == 0 ? 0 : -1;
    }
    free_param_struct();
    return gen_setparamval_resp(resp_status) == 0 ? 0 : -1;
}
