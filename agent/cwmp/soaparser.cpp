/*
 * Turns a received message into an XML tree and runs the handler for the method it carries.
 * get_head_method comes first: it tidies the text, loads the tree and notes the header and method
 * nodes in p[0]. process_soap_head then copies the header values into globals, and process_method
 * looks the method up in the table and calls its handler under the locks. The noted nodes belong
 * to the tree at xmltop, so it has to stay alive until both have finished.
 */
#include "cwmp/soaparser.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "cwmp/inform.h"
#include "cwmp/soap_fault.h"
#include "cwmp/soapgen.h"
#include "cwmp/transfercomplete.h"
#include "rpc/download.h"
#include "rpc/factory_reset.h"
#include "rpc/get_param_name.h"
#include "rpc/get_param_val.h"
#include "rpc/getrpcmeth.h"
#include "rpc/object.h"
#include "rpc/param_attri.h"
#include "rpc/reboot.h"
#include "rpc/scheduleinform.h"
#include "rpc/set_param_val.h"
#include "rpc/upload.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" {

mxml_node_t *xmltop = nullptr;
// Cleared for each message; only the first element is filled here.
soap_head_method p[2];
short hold_req_val = 0;
short acs_no_more_req_val = 0;
// Set to 1 just while the GetParameterValues handler runs, under param_root_obj_lock.
int config_role = 0;

// Order matters: the first exact match is called. Handlers of methods not
// built yet stay NULL and are answered with fault 9000.
soap_method_entry soap_method_table[SOAP_METHOD_COUNT] = {
    {"InformResponse", process_inform_resp, "process_inform_resp", 0, 0, inform_response_accepted},
    {"Download", process_dl, "process_dl", 0, 1, nullptr},
    {"SetParameterValues", process_set_param_val, "process_set_param_val", 1, 1, nullptr},
    {"GetParameterValues", process_get_param_val, "process_get_param_val", 1, 1, nullptr},
    {"Reboot", process_reboot, "process_reboot", 0, 1, nullptr},
    {"GetRPCMethods", process_getrpc, "process_getrpc", 0, 1, nullptr},
    {"GetParameterNames", process_getparamname, "process_getparamname", 1, 1, nullptr},
    {"SetParameterAttributes", process_set_para_attr, "process_set_para_attr", 1, 1, nullptr},
    {"GetParameterAttributes", process_get_para_attr, "process_get_para_attr", 1, 1, nullptr},
    {"AddObject", process_addobj, "process_addobj", 1, 1, nullptr},
    {"DeleteObject", process_delobj, "process_delobj", 1, 1, nullptr},
    {"TransferCompleteResponse", process_tran_comp_resp, "process_tran_comp_resp", 0, 0, nullptr},
    {"Upload", process_ul, "process_ul", 0, 1, nullptr},
    {"FactoryReset", process_factoryreset, "process_factoryreset", 0, 1, nullptr},
    {"ScheduleInform", process_schedule_inform, "process_schedule_inform", 0, 1, nullptr},
    {"Fault", process_soap_fault, "process_soap_fault", 0, 0, nullptr},
};

}  // extern "C"

namespace {

// Names are compared with their prefix as plain text, so each accepted spelling is listed.
const char *const kEnvelopeNames[] = {"SOAP-ENV:Envelope", "soapenv:Envelope",
                                      "soap-env:Envelope", "soap:Envelope"};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// An xsd:boolean header value: "true" or "1", white space around it allowed;
// anything else is false.
short header_boolean(const char *text) {
    while (is_space(*text)) ++text;
    size_t len = strlen(text);
    while (len > 0 && is_space(text[len - 1])) --len;
    std::string value(text, len);
    // The comparison is case-sensitive: " 1\n" gives 1, but "TRUE" gives 0.
    return value == "true" || value == "1" ? 1 : 0;
}

// Walks down to the first prefixed element that is neither header nor body. For an envelope
// holding soap:Header and soap:Body with cwmp:Reboot inside, it notes the header, steps over its
// contents, enters the body and notes cwmp:Reboot. It does not climb back up, so a branch that
// ends without a method leaves p[0].method null.
void walk_envelope(mxml_node_t *env) {
    mxml_node_t *node = mxmlGetFirstChild(env);
    while (node != nullptr) {
        if (mxmlGetType(node) != MXML_ELEMENT) {
            // Text between elements is stepped over; when nothing follows it, the walk ends.
            mxml_node_t *next = mxmlGetNextSibling(node);
            node = next != nullptr ? next : mxmlGetFirstChild(node);
            continue;
        }
        const char *name = mxmlGetElement(node);
        if (strstr(name, ":Header") != nullptr) {
            p[0].head = node;
            node = mxmlGetNextSibling(node);
        } else if (strstr(name, ":Body") != nullptr) {
            node = mxmlGetFirstChild(node);
        } else if (strchr(name, ':') != nullptr) {
            // Header and Body contain a colon too, so their tests have to come first. A soap:Fault
            // in the body is noted here like any method, which is how it reaches its table row.
            p[0].method = node;
            return;
        } else {
            node = mxmlGetFirstChild(node);
        }
    }
}

}  // namespace

// Trims the text in place to the span from the first '<' to the last '>' and drops white space
// between tags, so that it does not become nodes of its own. "x<a> \n<b>1 </b></a>\r\n" becomes
// "<a><b>1 </b></a>"; the space after 1 stays because it follows text. The result is never longer
// than the input, so it fits the caller's buffer. Without a usable pair of brackets the text is
// unchanged and the result is -1.
extern "C" int filter(char *text) {
    char *first = strchr(text, '<');
    char *last = strrchr(text, '>');
    if (first == nullptr || last == nullptr || last < first) return -1;
    size_t len = static_cast<size_t>(last - first) + 1;
    char *out = static_cast<char *>(malloc(len + 1));
    if (out == nullptr) {
        LOG("handler", 1, "malloc failed.\n");
        return -1;
    }
    size_t n = 0;
    for (const char *c = first; c <= last; ++c) {
        out[n++] = *c;
        if (*c != '>') continue;
        // Drop a run that is only white space up to the next tag.
        const char *r = c + 1;
        while (r <= last && *r != '<' && is_space(*r)) ++r;
        // Stops one short of the tag, because the loop's own step moves on to it.
        if (r <= last && *r == '<') c = r - 1;
    }
    memcpy(text, out, n);
    text[n] = '\0';
    free(out);
    return 0;
}

extern "C" int get_head_method(const char *msg) {
    memset(p, 0, sizeof p);
    std::string work;
    // A message without a declaration gets one, and whatever stands before its first '<' is left
    // out.
    if (strstr(msg, "<?xml") == nullptr) {
        const char *lt = strchr(msg, '<');
        if (lt == nullptr) {
            LOG("handler", 1, "XML FORMAT ERROR: Can't Find <?xml>\n");
            return -1;
        }
        work = "<?xml version=\"1.0\" ?>";
        work += lt;
    } else {
        work = msg;
    }
    // The edit happens inside the string's storage and does not change its size(), so from here on
    // only the text up to the terminator counts.
    if (filter(&work[0]) != 0) {
        LOG("handler", 4, "filter() failed.\n");
        return -1;
    }
    const char *decl = strstr(work.c_str(), "<?xml");
    if (decl == nullptr) {
        LOG("handler", 1, "recvbuf not contain <?xml data \n");
        return -1;
    }
    // The opaque callback keeps an element's text as one string, which the mxmlGetOpaque calls on
    // header and fault elements depend on.
    xmltop = mxmlLoadString(nullptr, decl, MXML_OPAQUE_CALLBACK);
    if (xmltop == nullptr) {
        LOG("handler", 1, "mxmlloadstring: unable get enough memory\n");
        return -1;
    }
    mxml_node_t *env = nullptr;
    for (const char *name : kEnvelopeNames) {
        env = mxmlFindElement(xmltop, xmltop, name, nullptr, nullptr, MXML_DESCEND);
        if (env != nullptr) break;
        LOG("handler", 4, "find %s failed\n", name);
    }
    if (env == nullptr) {
        LOG("handler", 0, "find :Envelope failed\n");
        // A tree without a known envelope still gives 0, with both nodes null. process_soap_head
        // accepts a null header, and process_method answers a null method with -1.
        return 0;
    }
    walk_envelope(env);
    return 0;
}

extern "C" void process_soap_head(mxml_node_t *head) {
    // Reset before the null check, so that a message without a header does not inherit values from
    // the previous one.
    have_soap_head = 0;
    header_id_val[0] = '\0';
    hold_req_val = 0;
    acs_no_more_req_val = 0;
    if (head == nullptr) return;
    have_soap_head = 1;
    LOG("handler", 4, "Have SOAP Header\n");
    for (mxml_node_t *c = mxmlGetFirstChild(head); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT) continue;
        const char *name = mxmlGetElement(c);
        const char *text = mxmlGetOpaque(c);
        // An element without text leaves its value as reset above.
        if (text == nullptr) continue;
        if (strstr(name, ":ID") != nullptr)
            strcpy_s(header_id_val, text, sizeof header_id_val);
        else if (strstr(name, ":HoldRequests") != nullptr)
            hold_req_val = header_boolean(text);
        else if (strstr(name, ":NoMoreRequests") != nullptr)
            acs_no_more_req_val = header_boolean(text);
    }
}

extern "C" int process_method(mxml_node_t *method) {
    const char *element = method != nullptr ? mxmlGetElement(method) : nullptr;
    const char *colon = element != nullptr ? strchr(element, ':') : nullptr;
    // A missing method or a name without a prefix is turned away before any lock is taken.
    if (colon == nullptr) return -1;
    const char *name = colon + 1;

    // Always taken before tree_lock and released after it; code that needs both has to keep this
    // order to avoid a deadlock.
    pthread_mutex_lock(&param_root_obj_lock);
    LOG("handler", 4, "Method name : %s\n", name);
    device_logger(3, "Rcv method %s \n", name);

    const soap_method_entry *entry = nullptr;
    for (const soap_method_entry &e : soap_method_table) {
        if (strcmp(e.name, name) == 0) {
            entry = &e;
            break;
        }
    }
    int rc;
    // An unknown name and a row without a handler are treated alike.
    if (entry != nullptr && entry->handler != nullptr) {
        const bool gpv = strcmp(entry->name, "GetParameterValues") == 0;
        if (entry->tree_lock) pthread_mutex_lock(&tree_lock);
        if (gpv) config_role = 1;
        // Any nonzero handler result is reported as -1.
        rc = entry->handler(method) == 0 ? 0 : -1;
        if (gpv) config_role = 0;
        if (entry->tree_lock) pthread_mutex_unlock(&tree_lock);
        // A failed handler neither counts an envelope nor triggers the follow-up. The follow-up
        // runs with tree_lock already released but param_root_obj_lock still held, so it must not
        // lock the latter again.
        if (rc == 0) {
            if (entry->counts_envelope) ++cpe_env_num;
            if (entry->after_ok != nullptr) entry->after_ok();
        }
    } else {
        LOG("handler", 4, "CPE can't support this RPC method at present, will generate soap fault\n");
        // A fault frame built under xmlroot is a valid answer, so it gives 0 and counts as an
        // envelope. Without xmlroot, or when the frame cannot be built, the result is -1.
        rc = xmlroot != nullptr && gen_soap_fault_frame(xmlroot, name, 9000) != nullptr ? 0 : -1;
        if (rc == 0) ++cpe_env_num;
    }
    pthread_mutex_unlock(&param_root_obj_lock);
    return rc;
}
