// Shared by the parameter-method tests: an ACS request parsed the way the
// session engine parses it, the serialised answer, reading the answer back,
// the listing order as recursion defines it, and the schema check.
#pragma once
#include <gtest/gtest.h>
#include <mxml.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "cwmp/soapgen.h"
#include "cwmp/soaparser.h"
#include "datamodel/TRF_param.h"
#include "device/boot_version_control.h"
#include "devlib_support.h"
#include "soap_validate.h"
#include "test_support.h"

namespace rpctest {

// The method element of an ACS envelope carrying method_xml, loaded by the
// session's own parser (header included, so the answer carries cwmp:ID).
inline mxml_node_t *load_request(const std::string &method_xml) {
    if (xmltop != nullptr) mxmlDelete(xmltop);
    xmltop = nullptr;
    const std::string text =
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\">\n"
        "  <soapenv:Header>\n    <cwmp:ID soapenv:mustUnderstand=\"1\">req-7</cwmp:ID>\n"
        "  </soapenv:Header>\n  <soapenv:Body>\n" +
        method_xml + "\n  </soapenv:Body>\n</soapenv:Envelope>\n";
    if (get_head_method(text.c_str()) != 0) return nullptr;
    process_soap_head(p[0].head);
    return p[0].method;
}

inline void new_response() {
    if (xmlroot != nullptr) mxmlDelete(xmlroot);
    xmlroot = nullptr;
    gen_xml_header();
}

inline void clear_documents() {
    if (xmltop != nullptr) mxmlDelete(xmltop);
    xmltop = nullptr;
    if (xmlroot != nullptr) mxmlDelete(xmlroot);
    xmlroot = nullptr;
}

// Every envelope under xmlroot as the request writer sends it.
inline std::string response() {
    std::string out;
    for (mxml_node_t *c = mxmlGetFirstChild(xmlroot); c != nullptr; c = mxmlGetNextSibling(c))
        out += soaptest::save_node(c);
    return out;
}

inline int envelope_count() {
    int n = 0;
    for (mxml_node_t *c = mxmlGetFirstChild(xmlroot); c != nullptr; c = mxmlGetNextSibling(c)) ++n;
    return n;
}

// Runs a method handler on a request body, expecting the request to parse and
// the handler to return expect; the answer as sent.
inline std::string run_method(int (*handler)(mxml_node_t *), const std::string &method_xml, int expect = 0) {
    mxml_node_t *m = load_request(method_xml);
    EXPECT_NE(nullptr, m) << method_xml;
    new_response();
    EXPECT_EQ(expect, handler(m)) << method_xml;
    return response();
}

// The same for a handler that answers with exactly one envelope.
inline std::string run_single(int (*handler)(mxml_node_t *), const std::string &method_xml) {
    std::string out = run_method(handler, method_xml);
    EXPECT_EQ(1, envelope_count()) << method_xml;
    return out;
}

// The answer, parsed back.
struct doc {
    mxml_node_t *top = nullptr;
    explicit doc(const std::string &xml) { top = mxmlLoadString(nullptr, xml.c_str(), MXML_OPAQUE_CALLBACK); }
    ~doc() {
        if (top != nullptr) mxmlDelete(top);
    }
    doc(const doc &) = delete;
    doc &operator=(const doc &) = delete;

    mxml_node_t *find(const char *element, mxml_node_t *from = nullptr) const {
        mxml_node_t *start = from != nullptr ? from : top;
        return mxmlFindElement(start, start, element, nullptr, nullptr, MXML_DESCEND);
    }
    static std::string text(mxml_node_t *n) {
        const char *t = n != nullptr ? mxmlGetOpaque(n) : nullptr;
        return t != nullptr ? t : "";
    }
    std::string text_of(const char *element) const { return text(find(element)); }
    std::string attr(const char *element, const char *name) const {
        mxml_node_t *n = find(element);
        const char *v = n != nullptr ? mxmlElementGetAttr(n, name) : nullptr;
        return v != nullptr ? v : "<none>";
    }
    // Texts of every element of that name, in document order.
    std::vector<std::string> all(const char *element) const {
        std::vector<std::string> out;
        for (mxml_node_t *n = find(element); n != nullptr;
             n = mxmlFindElement(n, top, element, nullptr, nullptr, MXML_DESCEND))
            out.push_back(text(n));
        return out;
    }
    int count(const char *element) const { return static_cast<int>(all(element).size()); }
    std::string fault_code() const { return text_of("FaultCode"); }
};

struct value_entry {
    std::string type;
    std::string text;
};

// Name -> (xsi:type, text) of a GetParameterValuesResponse, in order.
inline std::vector<std::pair<std::string, value_entry>> values(const doc &d) {
    std::vector<std::pair<std::string, value_entry>> out;
    for (mxml_node_t *s = d.find("ParameterValueStruct"); s != nullptr;
         s = mxmlFindElement(s, d.top, "ParameterValueStruct", nullptr, nullptr, MXML_DESCEND)) {
        mxml_node_t *name = mxmlFindElement(s, s, "Name", nullptr, nullptr, MXML_DESCEND);
        mxml_node_t *value = mxmlFindElement(s, s, "Value", nullptr, nullptr, MXML_DESCEND);
        const char *type = value != nullptr ? mxmlElementGetAttr(value, "xsi:type") : nullptr;
        out.push_back({doc::text(name), {type != nullptr ? type : "<none>", doc::text(value)}});
    }
    return out;
}

inline std::vector<std::string> names_of(const std::vector<std::pair<std::string, value_entry>> &v) {
    std::vector<std::string> out;
    for (const auto &e : v) out.push_back(e.first);
    return out;
}

// The listing order defined by recursion: an object's parameters, then its
// next sibling, then its first child; one leading template skipped.
inline void listing(const TRFObject *x, const std::string &prefix, bool with_objects,
                    std::vector<std::string> &out) {
    if (x == nullptr) return;
    if (x->name[0] == '0') x = x->next;
    if (x == nullptr) return;
    const std::string q = prefix + x->name + ".";
    if (with_objects) out.push_back(q);
    for (const TRFParam *p = x->first_param; p != nullptr; p = p->next) out.push_back(q + p->name);
    listing(x->next, prefix, with_objects, out);
    listing(x->next_layer, q, with_objects, out);
}

// A small tree for the walk order: siblings A, B and C, each with a parameter
// and a child object, a table with its template beside them, and the
// template's subtree that must never show.
inline std::string abc_param_xml() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib><lib name="/qvrom/lib/libsarnic.so"/><paramkey name="dev_ManagementServer_ParameterKey"/></devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <param name="Top" type="s" rw="0" dev_func="dev_DeviceSummary"/>
        <obj name="A" rw="0">
            <param name="P" type="s" rw="0" dev_func="dev_DeviceSummary"/>
            <obj name="Sub" rw="0">
                <param name="Q" type="u" rw="2" dev_func="dev_DeviceInfo_UpTime"/>
            </obj>
        </obj>
        <obj name="B" rw="0">
            <param name="P" type="s" rw="2" dev_func="dev_DeviceSummary"/>
            <obj name="Sub" rw="0">
                <param name="Q" type="u" rw="0" dev_func="dev_DeviceInfo_UpTime"/>
            </obj>
        </obj>
        <obj name="C" rw="0">
            <param name="P" type="s" rw="0" dev_func="dev_DeviceSummary"/>
            <obj name="Sub" rw="0">
                <param name="Q" type="u" rw="0" dev_func="dev_DeviceInfo_UpTime"/>
            </obj>
        </obj>
        <obj name="T" rw="1" max="4">
            <obj name="0" rw="1">
                <param name="X" type="s" rw="2" dev_func="dev_DeviceSummary"/>
                <obj name="Deep" rw="0">
                    <param name="Y" type="s" rw="0" dev_func="dev_DeviceSummary"/>
                </obj>
            </obj>
        </obj>
    </obj>
</TR069>
)";
}

// The A/B/C tree with instances 1 and 2 of T.
inline void load_abc() {
    ASSERT_EQ(0, devlib::load_tree(abc_param_xml()));
    TRFObject *t = devlib::obj("InternetGatewayDevice.T.");
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(0, add_object_tree(1, t));
    ASSERT_EQ(0, add_object_tree(2, t));
}

// The documented expectation of an A/B/C listing (parameters only).
inline std::vector<std::string> abc_param_order() {
    return {"InternetGatewayDevice.Top",
            "InternetGatewayDevice.A.P",        "InternetGatewayDevice.B.P",
            "InternetGatewayDevice.C.P",        "InternetGatewayDevice.T.1.X",
            "InternetGatewayDevice.T.2.X",      "InternetGatewayDevice.T.2.Deep.Y",
            "InternetGatewayDevice.T.1.Deep.Y", "InternetGatewayDevice.C.Sub.Q",
            "InternetGatewayDevice.B.Sub.Q",    "InternetGatewayDevice.A.Sub.Q"};
}

// The agent writes xsi:type="SOAP-ENC:Array" on its arrays and "xsd:base64"
// on base64 values, as the ACSs it serves expect; the reference schema
// refuses both spellings. Everything else must validate.
inline bool known_deviation(const std::string &line) {
    return line.find("'{http://schemas.xmlsoap.org/soap/encoding/}Array', specified by xsi:type") !=
               std::string::npos ||
           line.find("'{http://www.w3.org/2001/XMLSchema}base64' of the xsi:type") != std::string::npos;
}

inline std::string unexpected_validation_errors(const std::string &xml) {
    soaptest::validation v = soaptest::validate_text(xml);
    if (v.status == 0) return "";
    std::string bad;
    size_t pos = 0;
    int errors = 0;
    while (pos < v.output.size()) {
        size_t nl = v.output.find('\n', pos);
        std::string line = v.output.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? v.output.size() : nl + 1;
        if (line.find("fails to validate") != std::string::npos || line.empty()) continue;
        ++errors;
        if (!known_deviation(line)) bad += line + "\n";
    }
    if (errors == 0) bad = v.output;  // failed without saying why
    return bad;
}

}  // namespace rpctest

// The answer validates but for the two spellings named above.
#define EXPECT_CWMP_VALID_BUT_KNOWN(xml)                                                \
    do {                                                                                \
        if (soaptest::validator_or_skip()) {                                            \
            std::string bad_ = rpctest::unexpected_validation_errors(xml);              \
            EXPECT_EQ(bad_, "") << (xml);                                               \
        }                                                                               \
    } while (0)
