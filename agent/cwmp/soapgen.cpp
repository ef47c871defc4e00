/*
 * Builds outgoing SOAP messages as mxml trees and converts between epoch seconds and dateTime
 * text. gen_xml_header creates the document and publishes it in xmlroot, under which
 * gen_soap_frame hangs an envelope and returns its method element for the caller to fill.
 * gen_soap_fault_frame takes the same path below a root given by the caller and ends in a CWMP
 * fault, to which gen_para_fault can add details. The header state is read while an envelope is
 * built, so it must be set beforehand. A failing builder returns nullptr but removes nothing it
 * has already attached, so the tree can hold a partial envelope.
 */
#include "cwmp/soapgen.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" {

// Row order is fixed: fault_search computes the index from the code, so rows 0 to 13 must hold
// 9000 to 9013 and rows 14 to 17 must hold 9800 to 9803. Inserting or moving a row requires
// changing that arithmetic too.
const cwmp_fault cwmp_fault_table[CWMP_FAULT_ROWS] = {
    {9000, "Method not supported"},
    {9001, "Request denied"},
    {9002, "Internal error"},
    {9003, "Invalid arguments"},
    {9004, "Resources exceeded"},
    {9005, "Invalid parameter name"},
    {9006, "Invalid parameter type"},
    {9007, "Invalid parameter value"},
    {9008, "Attempt to set non_writable parameter"},
    {9009, "notification request rejected"},
    {9010, "Download failure"},
    {9011, "Upload failure"},
    {9012, "File Transfer server authentication failure"},
    {9013, "Unsupported protocol for file transfer"},
    {9800, "Unknow method in envelop"},
    {9801, "Too many envelopes"},
    {9802, "String too long"},
    {9803, "Not a valid time zone value"},
};

// Null until gen_xml_header succeeds. That call only replaces the pointer and deletes no tree, so
// an earlier document stays with whoever holds it.
mxml_node_t *xmlroot = nullptr;
// 0 leaves the SOAP Header out of each envelope, whatever the other two header values are.
short have_soap_head = 0;
// Room for 256 characters and the terminator.
char header_id_val[257] = "";
short cpe_no_more_req_val = 0;

}  // extern "C"

namespace {

// Per-parameter fault element for each method that reports them.
struct para_fault_name {
    const char *method;
    const char *element;
};

// Names are compared exactly, and a method without a row here gets no per-parameter fault from
// gen_para_fault.
const para_fault_name kParaFaultNames[] = {
    {"SetParameterValues", "SetParameterValuesFault"},
    {"GetParameterValues", "GetParamterValuesFault"},
    {"GetParameterNames", "GetParameterNamesFault"},
    {"SetParameterAttributes", "SetParameterAttributesFault"},
    {"GetParameterAttributes", "GetParameterAttributesFault"},
};

// Null or empty text still succeeds and gives an element with no child. A nullptr result can also
// mean that the element exists under parent but its text could not be added.
mxml_node_t *new_text_element(mxml_node_t *parent, const char *name, const char *text) {
    mxml_node_t *e = mxmlNewElement(parent, name);
    if (e == nullptr) return nullptr;
    if (text != nullptr && text[0] != '\0' && mxmlNewOpaque(e, text) == nullptr) return nullptr;
    return e;
}

mxml_node_t *new_int_element(mxml_node_t *parent, const char *name, int value) {
    mxml_node_t *e = mxmlNewElement(parent, name);
    if (e == nullptr || mxmlNewInteger(e, value) == nullptr) return nullptr;
    return e;
}

}  // namespace

extern "C" mxml_node_t *gen_xml_header(void) {
    mxml_node_t *root = mxmlNewElement(MXML_NO_PARENT, "?xml");
    if (root == nullptr) {
        LOG("handler", 1, "gen xml header failed\n");
        return nullptr;
    }
    // An XML declaration needs version ahead of encoding, so keep these two calls in this order.
    mxmlElementSetAttr(root, "version", "1.0");
    mxmlElementSetAttr(root, "encoding", "UTF-8");
    xmlroot = root;
    return root;
}

extern "C" mxml_node_t *gen_env(mxml_node_t *parent) {
    mxml_node_t *env = mxmlNewElement(parent, "SOAP-ENV:Envelope");
    if (env == nullptr) {
        LOG("handler", 1, "gen xml envenvelope failed");
        return nullptr;
    }
    // The element names built below use the SOAP-ENV and cwmp prefixes, which are bound only by
    // these declarations on the envelope.
    mxmlElementSetAttr(env, "xmlns:SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/");
    mxmlElementSetAttr(env, "xmlns:SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/");
    mxmlElementSetAttr(env, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    mxmlElementSetAttr(env, "xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
    mxmlElementSetAttr(env, "xmlns:cwmp", "urn:dslforum-org:cwmp-1-0");
    return env;
}

extern "C" mxml_node_t *gen_soap_header(mxml_node_t *envelope) {
    // Callers test only for nullptr, so the envelope is returned as a success value when no header
    // is wanted.
    if (have_soap_head == 0) return envelope;
    mxml_node_t *header = mxmlNewElement(envelope, "SOAP-ENV:Header");
    if (header == nullptr) {
        LOG("handler", 1, "Gen soap header failed\n");
        return nullptr;
    }
    mxml_node_t *id = mxmlNewElement(header, "cwmp:ID");
    if (id == nullptr) {
        LOG("handler", 1, "Gen ID node failed\n");
        return nullptr;
    }
    mxmlElementSetAttr(id, "SOAP-ENV:mustUnderstand", "1");
    // The buffer is shared and writable from elsewhere, and mxmlNewOpaque reads up to a
    // terminator, so one is forced into the last byte first.
    header_id_val[sizeof header_id_val - 1] = '\0';
    if (header_id_val[0] != '\0' && mxmlNewOpaque(id, header_id_val) == nullptr) {
        LOG("handler", 1, "Gen ID value failed\n");
        return nullptr;
    }
    if (cpe_no_more_req_val != 0) {
        mxml_node_t *nmr = mxmlNewElement(header, "cwmp:NoMoreRequests");
        if (nmr == nullptr) {
            LOG("handler", 1, "Gen No more request node failed\n");
            return nullptr;
        }
        if (mxmlNewInteger(nmr, cpe_no_more_req_val) == nullptr) {
            LOG("handler", 1, "gen No more request value falied\n");
            return nullptr;
        }
    }
    return header;
}

extern "C" mxml_node_t *gen_soap_body(mxml_node_t *envelope) {
    mxml_node_t *body = mxmlNewElement(envelope, "SOAP-ENV:Body");
    if (body == nullptr) LOG("handler", 1, "Gen soap body node failed\n");
    return body;
}

extern "C" mxml_node_t *gen_method_name(const char *name, mxml_node_t *body) {
    char element[72];
    mxml_node_t *method = nullptr;
    // "cwmp:" takes 5 characters, so 66 more and the terminator fill the 72 bytes exactly. A
    // longer name is refused rather than cut, since a shortened name would be a different method.
    if (name != nullptr && strlen(name) <= 66) {
        snprintf(element, sizeof element, "cwmp:%s", name);
        method = mxmlNewElement(body, element);
    }
    if (method == nullptr) LOG("handler", 1, "gen method name node failed\n");
    return method;
}

extern "C" mxml_node_t *gen_soap_frame(const char *name) {
    mxml_node_t *env = gen_env(xmlroot);
    if (env == nullptr) return nullptr;
    if (gen_soap_header(env) == nullptr) return nullptr;
    mxml_node_t *body = gen_soap_body(env);
    if (body == nullptr) return nullptr;
    return gen_method_name(name, body);
}

extern "C" int fault_search(const cwmp_fault *table, int rows, int code) {
    (void)table;
    (void)rows;
    // The row comes from the code alone: 9005 gives 5, while 9803 gives 3 + 14 = 17. Codes between
    // or outside the two ranges give -1.
    if (code >= 9000 && code <= 9013) return code - 9000;
    if (code >= 9800 && code <= 9803) return code - 9800 + 14;
    LOG("handler", 4, "Not find the value you want\n");
    return -1;
}

// Returns the empty detail element, which is where gen_cwmp_fault attaches its part.
extern "C" mxml_node_t *gen_soap_fault(mxml_node_t *body) {
    mxml_node_t *fault = mxmlNewElement(body, "SOAP-ENV:Fault");
    if (fault == nullptr) return nullptr;
    if (new_text_element(fault, "faultcode", "Client") == nullptr) return nullptr;
    if (new_text_element(fault, "faultstring", "CWMP fault") == nullptr) return nullptr;
    return mxmlNewElement(fault, "detail");
}

extern "C" mxml_node_t *gen_cwmp_fault(mxml_node_t *detail, int code, const char *method) {
    mxml_node_t *fault = mxmlNewElement(detail, "cwmp:Fault");
    if (fault == nullptr) return nullptr;
    if (new_int_element(fault, "FaultCode", code) == nullptr) return nullptr;
    mxml_node_t *fs = mxmlNewElement(fault, "FaultString");
    if (fs == nullptr) return nullptr;
    int row = fault_search(cwmp_fault_table, CWMP_FAULT_ROWS, code);
    // FaultCode and an empty FaultString are already attached at this point, so an unknown code
    // fails with both left in the tree.
    if (row < 0) {
        LOG("handler", 4, "Can't find your fault code value\n");
        return nullptr;
    }
    char text[320];
    // Only this fault names the method it concerns: "Reboot" gives "Reboot Method not supported".
    // A null method leaves the text starting with the space.
    if (code == 9000) {
        // 46 + " " + "Method not supported" fills the 67 characters.
        snprintf(text, sizeof text, "%.46s %s", method != nullptr ? method : "",
                 cwmp_fault_table[row].fault_string);
    } else {
        snprintf(text, sizeof text, "%s", cwmp_fault_table[row].fault_string);
    }
    if (mxmlNewOpaque(fs, text) == nullptr) return nullptr;
    return fault;
}

// Returns the cwmp:Fault element, the parent that gen_para_fault needs for its entries.
extern "C" mxml_node_t *gen_soap_fault_frame(mxml_node_t *root, const char *method, int code) {
    mxml_node_t *env = gen_env(root);
    if (env == nullptr) return nullptr;
    if (gen_soap_header(env) == nullptr) return nullptr;
    mxml_node_t *body = gen_soap_body(env);
    if (body == nullptr) return nullptr;
    mxml_node_t *detail = gen_soap_fault(body);
    if (detail == nullptr) return nullptr;
    return gen_cwmp_fault(detail, code, method);
}

extern "C" mxml_node_t *gen_para_fault(mxml_node_t *fault, const char *method,
                                       const char *param_name, int code) {
    const char *element = nullptr;
    for (const para_fault_name &n : kParaFaultNames) {
        if (method != nullptr && strcmp(method, n.method) == 0) element = n.element;
    }
    if (element == nullptr) return nullptr;
    // Both lookups come before any element is created, so an unknown method or code leaves the
    // fault unchanged.
    int row = fault_search(cwmp_fault_table, CWMP_FAULT_ROWS, code);
    if (row < 0) {
        LOG("handler", 1, "Can't find your fault code: %d\n", code);
        return nullptr;
    }
    // Each call adds one element, so several failing parameters take one call each.
    mxml_node_t *pf = mxmlNewElement(fault, element);
    if (pf == nullptr) return nullptr;
    if (new_text_element(pf, "ParameterName", param_name) == nullptr) return nullptr;
    if (new_int_element(pf, "FaultCode", code) == nullptr) return nullptr;
    if (new_text_element(pf, "FaultString", cwmp_fault_table[row].fault_string) == nullptr)
        return nullptr;
    return pf;
}

// When the code has no row, out is left untouched.
extern "C" int get_fault_string(int code, char *out) {
    int row = fault_search(cwmp_fault_table, CWMP_FAULT_ROWS, code);
    if (row < 0) return -1;
    strcpy_s(out, cwmp_fault_table[row].fault_string, sizeof cwmp_fault_table[row].fault_string);
    return 0;
}

extern "C" int format_time(int64_t seconds, char *out) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    // The text takes 19 characters plus the terminator, as in 1970-01-01T00:00:00 for 0. A
    // five-digit year does not fit, so strftime returns 0 and the call fails.
    if (gmtime_r(&t, &tm) == nullptr || strftime(out, 20, "%Y-%m-%dT%T", &tm) == 0) {
        LOG("handler", 1, "Don't copy any string to buffer\n");
        // strftime leaves the buffer contents undefined when it returns 0, so out is made an empty
        // string.
        out[0] = '\0';
        return -1;
    }
    return 0;
}

extern "C" int32_t strtimetosec(const char *text) {
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    if (text == nullptr || strptime(text, "%Y-%m-%dT%T", &tm) == nullptr) {
        LOG("handler", 1, "strptime error\n");
        return -1;
    }
    // Days from the civil date with March as the first month, so that the
    // leap day falls at the end of the counted year.
    int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
    // tm_mon counts from 0, so March becomes 1 and December 10. January and February give -1 and
    // 0, and become months 11 and 12 of the year before.
    int64_t month = tm.tm_mon + 1 - 2;
    if (month <= 0) {
        month += 12;
        year -= 1;
    }
    // 367 * month / 12 yields the days of the preceding months plus a constant offset, and 719499
    // moves day 0 to 1970-01-01. That date has year 1969 and month 11: 492 - 19 + 4 + 336 + 1 +
    // 718685 - 719499 = 0.
    int64_t days = year / 4 - year / 100 + year / 400 + 367 * month / 12 + tm.tm_mday +
                   365 * year - 719499;
    int64_t secs = ((days * 24 + tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec;
    // Going through unsigned types keeps the low 32 bits: 2038-01-19T03:14:08 is 2147483648 and
    // comes back as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(secs)));
}
