/*
 * Checks the SOAP text the CPE side builds, the fault table behind it and the conversion of times.
 * gen_xml_header starts a document in xmlroot, and the frame functions append envelopes below it,
 * with a Header that depends on the globals have_soap_head, header_id_val and cpe_no_more_req_val.
 * A fault frame returns the node to which per-parameter faults are then added. Results are
 * compared as saved text and, where possible, run through the schema validator. The fixture resets
 * the globals on both sides of a test.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cwmp/soapgen.h"
#include "soap_validate.h"

namespace {

class SoapBuild : public ::testing::Test {
protected:
    void SetUp() override {
        have_soap_head = 0;
        header_id_val[0] = '\0';
        cpe_no_more_req_val = 0;
        ASSERT_NE(gen_xml_header(), nullptr);
    }
    void TearDown() override {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        // A session's header state is the session engine's; leave it as found.
        have_soap_head = 0;
        header_id_val[0] = '\0';
        cpe_no_more_req_val = 0;
    }
    // The first envelope as the request writer sends it.
    static std::string envelope() { return soaptest::save_node(mxmlGetFirstChild(xmlroot)); }
};

TEST(CwmpFaultTable, CodesAndTexts) {
    const struct {
        int code;
        const char *text;
    } expected[] = {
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
    // A row added to the table without one here stops the build, and the loop below can use one
    // index for both.
    static_assert(sizeof expected / sizeof expected[0] == CWMP_FAULT_ROWS, "18 rows");
    for (int i = 0; i < CWMP_FAULT_ROWS; ++i) {
        EXPECT_EQ(cwmp_fault_table[i].fault_code, expected[i].code);
        EXPECT_EQ(fault_search(cwmp_fault_table, CWMP_FAULT_ROWS, expected[i].code), i);
        char out[260];
        ASSERT_EQ(get_fault_string(expected[i].code, out), 0);
        EXPECT_STREQ(out, expected[i].text);
    }
    // These lie just outside the two ranges 9000 to 9013 and 9800 to 9803, or far from them. The
    // marker text shows that a failed lookup leaves the caller's buffer alone.
    for (int code : {9014, 8999, 9799, 9804, 8005, 0, -1}) {
        EXPECT_EQ(fault_search(cwmp_fault_table, CWMP_FAULT_ROWS, code), -1) << code;
        char out[260] = "untouched";
        EXPECT_EQ(get_fault_string(code, out), -1);
        EXPECT_STREQ(out, "untouched");
    }
}

TEST_F(SoapBuild, FaultFrameWithAndWithoutHeader) {
    ASSERT_NE(gen_soap_fault_frame(xmlroot, "Inform", 9002), nullptr);
    std::string doc = envelope();
    // Compared in full, including mxml's line breaks, so any change of namespaces, order or layout
    // shows up here.
    EXPECT_EQ(doc,
              "<SOAP-ENV:Envelope\n"
              "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\n"
              "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"\n"
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n"
              "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
              "<faultcode>Client</faultcode><faultstring>CWMP fault</faultstring><detail>"
              "<cwmp:Fault><FaultCode>9002</FaultCode><FaultString>Internal error</FaultString>"
              "</cwmp:Fault></detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>\n");
    EXPECT_CWMP_VALID(doc);

    mxmlDelete(xmlroot);
    gen_xml_header();
    have_soap_head = 1;
    // The ID comes from the peer and may hold markup characters; they must be escaped on saving,
    // or the echoed Header would not be well formed.
    strcpy(header_id_val, "abc&<1>");
    ASSERT_NE(gen_soap_fault_frame(xmlroot, "Foo", 9000), nullptr);
    doc = envelope();
    EXPECT_NE(doc.find("><SOAP-ENV:Header><cwmp:ID\nSOAP-ENV:mustUnderstand=\"1\">abc&amp;&lt;1&gt;"
                       "</cwmp:ID></SOAP-ENV:Header><SOAP-ENV:Body>"),
              std::string::npos)
        << doc;
    // Only code 9000 puts the method name in front of the text; the 9002 frame above was given
    // "Inform" and does not mention it.
    EXPECT_NE(doc.find("<FaultString>Foo Method not supported</FaultString>"), std::string::npos);
    EXPECT_CWMP_VALID(doc);
}

TEST_F(SoapBuild, HeaderVariants) {
    mxml_node_t *env = gen_env(xmlroot);
    // Getting the envelope itself back lets a caller use the result without asking whether a
    // Header was made.
    EXPECT_EQ(gen_soap_header(env), env);  // no Header while have_soap_head is 0
    EXPECT_EQ(mxmlGetFirstChild(env), nullptr);

    have_soap_head = 1;  // an empty ID gives an empty element
    mxml_node_t *header = gen_soap_header(env);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(mxmlGetElement(header), "SOAP-ENV:Header");
    EXPECT_NE(soaptest::save_node(header).find("<cwmp:ID SOAP-ENV:mustUnderstand=\"1\" />"),
              std::string::npos);

    cpe_no_more_req_val = 1;
    // A new envelope is used because the first one already has its Header.
    header = gen_soap_header(gen_env(xmlroot));
    EXPECT_NE(soaptest::save_node(header).find("<cwmp:NoMoreRequests>1</cwmp:NoMoreRequests>"),
              std::string::npos);
}

TEST_F(SoapBuild, MethodFrames) {
    have_soap_head = 1;
    strcpy(header_id_val, "77");
    mxml_node_t *m = gen_soap_frame("RebootResponse");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(mxmlGetElement(m), "cwmp:RebootResponse");
    EXPECT_CWMP_VALID(envelope());

    // The limit is 66 characters: with "cwmp:" and the terminator that makes 72 bytes. One more is
    // refused, not cut.
    EXPECT_EQ(gen_soap_frame(std::string(67, 'M').c_str()), nullptr);
    EXPECT_NE(gen_soap_frame(std::string(66, 'M').c_str()), nullptr);
}

TEST_F(SoapBuild, MethodNotSupportedText) {
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"Foo", "Foo Method not supported"},
        {nullptr, " Method not supported"},
        {"", " Method not supported"},
    };
    for (const auto &c : cases) {
        mxml_node_t *detail = mxmlNewElement(xmlroot, "detail");
        mxml_node_t *f = gen_cwmp_fault(detail, 9000, c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(mxmlGetOpaque(mxmlFindElement(f, f, "FaultString", nullptr, nullptr, MXML_DESCEND)),
                     c.text.c_str());
    }
    std::string long_name(80, 'n');
    mxml_node_t *f = gen_cwmp_fault(mxmlNewElement(xmlroot, "detail"), 9000, long_name.c_str());
    const char *text = mxmlGetOpaque(mxmlFindElement(f, f, "FaultString", nullptr, nullptr, MXML_DESCEND));
    // The fixed part is 21 characters with its leading blank, so 46 of the 80 name characters
    // remain and the total is 67. The name is shortened so that the message stays whole.
    EXPECT_EQ(std::string(text), std::string(46, 'n') + " Method not supported");
    EXPECT_EQ(strlen(text), 67u);

    mxml_node_t *detail = mxmlNewElement(xmlroot, "detail");
    // A code missing from the table yields no fault node at all, and the frame function passes
    // that failure on as null.
    EXPECT_EQ(gen_cwmp_fault(detail, 9014, "Foo"), nullptr);
    EXPECT_EQ(gen_soap_fault_frame(xmlroot, "Foo", 1234), nullptr);
}

TEST_F(SoapBuild, PerParameterFaults) {
    const struct {
        const char *method;
        const char *element;
    } cases[] = {
        {"SetParameterValues", "SetParameterValuesFault"},
        {"GetParameterValues", "GetParamterValuesFault"},
        {"GetParameterNames", "GetParameterNamesFault"},
        {"SetParameterAttributes", "SetParameterAttributesFault"},
        {"GetParameterAttributes", "GetParameterAttributesFault"},
    };
    for (const auto &c : cases) {
        mxml_node_t *fault = mxmlNewElement(xmlroot, "cwmp:Fault");
        mxml_node_t *pf = gen_para_fault(fault, c.method, "InternetGatewayDevice.X", 9000);
        ASSERT_NE(pf, nullptr) << c.method;
        // Here 9000 gives the plain table text without a method name, unlike the fault built by
        // gen_cwmp_fault.
        EXPECT_EQ(soaptest::save_node(pf),
                  std::string("<") + c.element +
                      "><ParameterName>InternetGatewayDevice.X</ParameterName><FaultCode>9000"
                      "</FaultCode><FaultString>Method not supported</FaultString></" +
                      c.element + ">\n");
    }
    mxml_node_t *fault = mxmlNewElement(xmlroot, "cwmp:Fault");
    // AddObject has no per-parameter fault and 9900 is not in the table. Both must fail before
    // anything is attached, as the check for an empty parent confirms.
    EXPECT_EQ(gen_para_fault(fault, "AddObject", "X", 9003), nullptr);
    EXPECT_EQ(gen_para_fault(fault, "SetParameterValues", "X", 9900), nullptr);
    EXPECT_EQ(mxmlGetFirstChild(fault), nullptr);
}

TEST_F(SoapBuild, SetParameterValuesFaultValidates) {
    // 9003 is the fault for the whole request; each refused parameter then adds its own code and
    // name below the same node.
    mxml_node_t *fault = gen_soap_fault_frame(xmlroot, "SetParameterValues", 9003);
    ASSERT_NE(fault, nullptr);
    ASSERT_NE(gen_para_fault(fault, "SetParameterValues", "InternetGatewayDevice.A", 9007), nullptr);
    ASSERT_NE(gen_para_fault(fault, "SetParameterValues", "InternetGatewayDevice.B", 9008), nullptr);
    std::string doc = envelope();
    EXPECT_NE(doc.find("<FaultString>Invalid parameter value</FaultString>"), std::string::npos);
    EXPECT_CWMP_VALID(doc);
}

TEST_F(SoapBuild, OnlySetParameterValuesFaultIsInTheSchema) {
    // The other per-parameter elements are this agent's own; the schema
    // (and so the validator) knows only SetParameterValuesFault.
    if (!soaptest::have_validator()) GTEST_SKIP() << "no CWMP schema validator";
    mxml_node_t *fault = gen_soap_fault_frame(xmlroot, "GetParameterValues", 9005);
    ASSERT_NE(gen_para_fault(fault, "GetParameterValues", "InternetGatewayDevice.A", 9005), nullptr);
    soaptest::validation v = soaptest::validate_text(envelope());
    EXPECT_NE(v.status, 0);
    // A nonzero status alone could also mean that the validator did not run; finding the element's
    // name in its output ties the refusal to this element.
    EXPECT_NE(v.output.find("GetParamterValuesFault"), std::string::npos) << v.output;
}

TEST(DateTime, StrtimetosecExamples) {
    const struct {
        const char *text;
        // The fields are read as they stand: a fraction or a zone suffix is accepted but does not
        // change the result, so +08:00 gives the same number as Z. The result is kept in 32 bits:
        // year 1 is -62135596800 seconds, which wraps to -2006054656. Text that does not fit the
        // pattern, such as a blank in place of the T, gives -1.
        int32_t seconds;
    } cases[] = {
        {"2024-03-01T08:15:02", 1709280902},
        {"2024-03-01T08:15:02Z", 1709280902},
        {"2024-03-01T08:15:02+08:00", 1709280902},
        {"2024-03-01T08:15:02.123", 1709280902},
        {"1970-01-01T00:00:00", 0},
        {"2024-02-29T23:59:59", 1709251199},
        {"2000-01-01T00:00:00", 946684800},
        {"2038-01-19T03:14:07", 2147483647},
        {"1901-12-13T20:45:52", INT32_MIN},
        {"0001-01-01T00:00:00", -2006054656},
        {"2024-03-01 08:15:02", -1},
        {"not a time", -1},
        {"", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(strtimetosec(c.text), c.seconds) << c.text;
    EXPECT_EQ(strtimetosec(nullptr), -1);
}

TEST(DateTime, FormatTimeExamples) {
    const struct {
        int64_t seconds;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00"},
        {1709280902, "2024-03-01T08:15:02"},
        {1709280947, "2024-03-01T08:15:47"},
        {951782400, "2000-02-29T00:00:00"},
    };
    for (const auto &c : cases) {
        // The text is 19 characters long, so 20 bytes hold it exactly with its terminator.
        char out[20];
        ASSERT_EQ(format_time(c.seconds, out), 0) << c.seconds;
        EXPECT_STREQ(out, c.text);
        // Reading the text back must give the starting number, which holds while it fits in 32
        // bits.
        EXPECT_EQ(strtimetosec(out), static_cast<int32_t>(c.seconds));
    }
}

}  // namespace
