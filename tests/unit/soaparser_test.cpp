/*
 * Takes an ACS message from raw HTTP text to dispatch. get_head_method loads the text into xmltop
 * and notes the header and method of the envelope in p[], process_soap_head copies header values
 * into globals, and process_method picks a handler by name and leaves an answer under xmlroot. The
 * steps share this global state, so the fixture clears it before a test and frees both trees
 * afterwards. Nodes in p[] belong to xmltop and must not be used after the next load. For the
 * dispatch test a fake handler records the locks and role it runs under.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cwmp/soapgen.h"
#include "cwmp/soaparser.h"
#include "soap_validate.h"

namespace {

// The length is fixed and not computed from the body that follows, so loading must not depend on
// it.
const char kHttpHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 999\r\n\r\n";

// The prefix is used for the envelope's elements, its namespace declaration and the mustUnderstand
// attributes alike. method_xml goes in unchanged, so an empty string gives an empty Body.
std::string envelope(const std::string &prefix, bool with_header, const std::string &method_xml) {
    std::string e = "<" + prefix + ":Envelope xmlns:" + prefix +
                    "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                    "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\">";
    if (with_header)
        e += "<" + prefix + ":Header><cwmp:ID " + prefix + ":mustUnderstand=\"1\">1234</cwmp:ID>"
             "<cwmp:HoldRequests " + prefix + ":mustUnderstand=\"1\">1</cwmp:HoldRequests></" +
             prefix + ":Header>";
    return e + "<" + prefix + ":Body>" + method_xml + "</" + prefix + ":Body></" + prefix +
           ":Envelope>";
}

class SoapParse : public ::testing::Test {
protected:
    void SetUp() override {
        xmltop = nullptr;
        xmlroot = nullptr;
        cpe_env_num = 0;
        have_soap_head = 0;
        header_id_val[0] = '\0';
    }
    void TearDown() override {
        if (xmltop != nullptr) mxmlDelete(xmltop);
        xmltop = nullptr;
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        // A null head resets the header globals, the same path a message without a Header takes.
        process_soap_head(nullptr);  // no header values carry over to the next session
        cpe_env_num = 0;
    }
    // Frees the previous tree first, since a test may load several messages. A failed assertion
    // here only leaves load, not the calling test.
    void load(const std::string &text) {
        if (xmltop != nullptr) mxmlDelete(xmltop);
        xmltop = nullptr;
        ASSERT_EQ(get_head_method(text.c_str()), 0) << text;
    }
};

// Text before the first tag and after the last is dropped, and so is a run of nothing but white
// space between two tags, even inside a value element. Text with anything else in it keeps its
// blanks, as "abc " does, and a lone closing bracket in text does not count as a tag.
TEST(SoapFilter, DropsWhiteSpaceBetweenElementsOnly) {
    const struct {
        const char *in;
        int rc;
        const char *out;
    } cases[] = {
        {"junk <a>\n  <b> x </b>\r\n\t<c/>  </a> trailing", 0, "<a><b> x </b><c/></a>"},
        {"<V>abc </V>", 0, "<V>abc </V>"},
        {"<V>   </V>", 0, "<V></V>"},
        {"<a>1 > 0</a>", 0, "<a>1 > 0</a>"},
        {"no tags", -1, nullptr},
        {"only < open", -1, nullptr},
    };
    for (const auto &c : cases) {
        // filter rewrites its buffer in place, so each case needs a writable copy.
        std::string buf = c.in;
        EXPECT_EQ(filter(&buf[0]), c.rc) << c.in;
        if (c.rc == 0) {
            // The string object still has its old length; comparing as C strings stops at the
            // terminator filter wrote.
            EXPECT_STREQ(buf.c_str(), c.out);
        }
    }
}

TEST_F(SoapParse, FourPrefixesWithAndWithoutHeader) {
    for (const char *prefix : {"SOAP-ENV", "soapenv", "soap-env", "soap"}) {
        for (bool with_header : {false, true}) {
            load(kHttpHead + envelope(prefix, with_header, "<cwmp:GetRPCMethods></cwmp:GetRPCMethods>"));
            ASSERT_NE(p[0].method, nullptr) << prefix;
            EXPECT_STREQ(mxmlGetElement(p[0].method), "cwmp:GetRPCMethods");
            EXPECT_EQ(p[0].head != nullptr, with_header) << prefix;
            // One envelope fills only the first slot; the next must be empty so that no second
            // message is seen.
            EXPECT_EQ(p[1].head, nullptr);
            EXPECT_EQ(p[1].method, nullptr);
        }
    }
}

TEST_F(SoapParse, LayoutDoesNotChangeTheTree) {
    const std::string one_line =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
        envelope("SOAP-ENV", true,
                 "<cwmp:SetParameterValues><ParameterList><ParameterValueStruct><Name>A.B</Name>"
                 "<Value>abc </Value></ParameterValueStruct></ParameterList></cwmp:SetParameterValues>");
    std::string pretty = one_line;
    // White space goes only in front of these tags. Before the closing Value tag it would become
    // part of the value and rightly change the tree.
    for (const char *tag : {"<SOAP-ENV:Header>", "<cwmp:ID", "<SOAP-ENV:Body>", "<cwmp:Set", "<ParameterList>",
                            "<ParameterValueStruct>", "<Name>", "<Value>", "</ParameterList>"}) {
        // Searched anew in each round, because every insertion shifts the positions after it.
        size_t at = pretty.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        pretty.insert(at, "\r\n\t  ");
    }
    load(std::string(kHttpHead) + pretty);
    // Saved as text now, because the second load deletes this tree.
    std::string from_pretty = soaptest::save_node(xmltop);
    mxml_node_t *method = p[0].method;
    EXPECT_STREQ(mxmlGetOpaque(mxmlFindElement(method, method, "Value", nullptr, nullptr, MXML_DESCEND)),
                 "abc ");
    load(std::string(kHttpHead) + one_line);
    EXPECT_EQ(soaptest::save_node(xmltop), from_pretty);
}

TEST_F(SoapParse, DeclarationAddedWhenMissing) {
    load(kHttpHead + envelope("soap", false, "<cwmp:Reboot><CommandKey>k</CommandKey></cwmp:Reboot>"));
    // mxml keeps the declaration as an element of its own, which is why the top node bears this
    // name.
    EXPECT_STREQ(mxmlGetElement(xmltop), "?xml version=\"1.0\" ?");
    EXPECT_STREQ(mxmlGetElement(p[0].method), "cwmp:Reboot");
}

TEST_F(SoapParse, RefusedAndEmptyResults) {
    EXPECT_EQ(get_head_method("HTTP/1.1 200 OK\r\n\r\nno xml at all"), -1);
    EXPECT_EQ(get_head_method(""), -1);
    // The closing tags do not match, so the parse fails and xmltop must stay null.
    EXPECT_EQ(get_head_method("HTTP/1.1 200 OK\r\n\r\n<a><b></a>"), -1);  // not well formed
    EXPECT_EQ(xmltop, nullptr);

    // No envelope under one of the four names: loaded, nothing found.
    load(std::string(kHttpHead) + "<env:Envelope><env:Body><cwmp:Reboot/></env:Body></env:Envelope>");
    EXPECT_EQ(p[0].head, nullptr);
    EXPECT_EQ(p[0].method, nullptr);
    // With no method found the pointer is null, and the dispatcher has to refuse it instead of
    // reading a name from it.
    EXPECT_EQ(process_method(p[0].method), -1);

    // An envelope with an empty body has no method either.
    load(kHttpHead + envelope("SOAP-ENV", true, ""));
    EXPECT_NE(p[0].head, nullptr);
    EXPECT_EQ(p[0].method, nullptr);
}

TEST_F(SoapParse, MethodWithoutPrefixIsEntered) {
    load(kHttpHead + envelope("soap", false,
                              "<GetRPCMethods xmlns=\"urn:dslforum-org:cwmp-1-0\"><x:Inner/></GetRPCMethods>"));
    ASSERT_NE(p[0].method, nullptr);
    // A Body child without a colon in its name is taken for a wrapper, and its first child becomes
    // the method. Without a child, as below, there is no method.
    EXPECT_STREQ(mxmlGetElement(p[0].method), "x:Inner");

    load(kHttpHead + envelope("soap", false, "<GetRPCMethods xmlns=\"urn:dslforum-org:cwmp-1-0\"/>"));
    EXPECT_EQ(p[0].method, nullptr);
}

TEST_F(SoapParse, HeaderValues) {
    load(kHttpHead + envelope("SOAP-ENV", true, "<cwmp:GetRPCMethods/>"));
    // Starts from a value the header does not carry, so the 1 checked below must have been copied
    // from it.
    hold_req_val = 5;
    process_soap_head(p[0].head);
    EXPECT_EQ(have_soap_head, 1);
    EXPECT_STREQ(header_id_val, "1234");
    EXPECT_EQ(hold_req_val, 1);

    std::string text = kHttpHead + envelope("soap", false, "<cwmp:GetRPCMethods/>");
    // Replacing zero characters inserts the Header just before the Body.
    text.replace(text.find("<soap:Body>"), 0,
                 "<soap:Header><cwmp:ID>" + std::string(300, 'i') +
                     "</cwmp:ID><cwmp:HoldRequests>true</cwmp:HoldRequests>"
                     "<cwmp:NoMoreRequests>1</cwmp:NoMoreRequests><cwmp:Other>9</cwmp:Other></soap:Header>");
    load(text);
    hold_req_val = 5;
    process_soap_head(p[0].head);
    EXPECT_EQ(hold_req_val, 1);
    EXPECT_EQ(acs_no_more_req_val, 1);
    // The ID of 300 characters is cut to 256 instead of running past its buffer.
    EXPECT_EQ(strlen(header_id_val), 256u);

    process_soap_head(nullptr);  // a message without a Header clears everything
    EXPECT_EQ(have_soap_head, 0);
    EXPECT_STREQ(header_id_val, "");
    EXPECT_EQ(hold_req_val, 0);
    EXPECT_EQ(acs_no_more_req_val, 0);
}

// White space around the word is ignored, but only "true" in lower case and "1" count as set;
// anything else reads as 0, not as an error. NoMoreRequests follows the same rule.
TEST_F(SoapParse, HoldRequestsIsABoolean) {
    const struct {
        const char *text;
        short hold;
    } cases[] = {
        {"true", 1}, {"1", 1}, {" true\n", 1}, {"false", 0}, {"0", 0},
        {"TRUE", 0}, {"2", 0}, {"yes", 0},
    };
    for (const auto &c : cases) {
        std::string text = kHttpHead + envelope("SOAP-ENV", false, "<cwmp:GetRPCMethods/>");
        text.replace(text.find("<SOAP-ENV:Body>"), 0,
                     std::string("<SOAP-ENV:Header><cwmp:HoldRequests>") + c.text +
                         "</cwmp:HoldRequests><cwmp:NoMoreRequests>" + c.text +
                         "</cwmp:NoMoreRequests></SOAP-ENV:Header>");
        load(text);
        // With 7 in both globals beforehand, an expected 0 shows that the value was really
        // written.
        hold_req_val = 7;
        acs_no_more_req_val = 7;
        process_soap_head(p[0].head);
        EXPECT_EQ(hold_req_val, c.hold) << c.text;
        EXPECT_EQ(acs_no_more_req_val, c.hold) << c.text;
    }
}

TEST_F(SoapParse, UnknownMethodAnsweredWithFault9000) {
    load(kHttpHead + envelope("SOAP-ENV", true, "<cwmp:SetVouchers><VoucherList/></cwmp:SetVouchers>"));
    process_soap_head(p[0].head);
    gen_xml_header();
    // An unknown method still counts as answered: the fault is an envelope of its own, so the
    // result is 0 and cpe_env_num goes from 0 to 1.
    EXPECT_EQ(process_method(p[0].method), 0);
    EXPECT_EQ(cpe_env_num, 1u);
    std::string doc = soaptest::save_node(mxmlGetFirstChild(xmlroot));
    EXPECT_NE(doc.find("<FaultCode>9000</FaultCode><FaultString>SetVouchers Method not supported</FaultString>"),
              std::string::npos)
        << doc;
    // The line break before the attribute comes from mxml wrapping long lines when it saves.
    EXPECT_NE(doc.find("<cwmp:ID\nSOAP-ENV:mustUnderstand=\"1\">1234</cwmp:ID>"), std::string::npos);
    EXPECT_CWMP_VALID(doc);

    // Locks are released.
    EXPECT_EQ(pthread_mutex_trylock(&param_root_obj_lock), 0);
    pthread_mutex_unlock(&param_root_obj_lock);

    // Without a document to write into there is no answer.
    mxmlDelete(xmlroot);
    // Must be cleared after the delete, since both process_method and TearDown look at this
    // pointer.
    xmlroot = nullptr;
    EXPECT_EQ(process_method(p[0].method), -1);
    EXPECT_EQ(cpe_env_num, 1u);
}

TEST_F(SoapParse, NameWithoutPrefixIsRefused) {
    mxml_node_t *bare = mxmlNewElement(MXML_NO_PARENT, "GetRPCMethods");
    gen_xml_header();
    // A name without a prefix is refused outright: not even a fault is written under xmlroot.
    EXPECT_EQ(process_method(bare), -1);
    EXPECT_EQ(mxmlGetFirstChild(xmlroot), nullptr);
    mxmlDelete(bare);
}

// What a handler saw of the dispatcher's state.
struct observed {
    int calls;
    int root_lock_busy;
    int tree_lock_busy;
    int config_role;
    const char *element;
};
// Global because a handler is a plain function and receives nothing but the method node.
observed seen;
int handler_result;

int fake_handler(mxml_node_t *method) {
    ++seen.calls;
    // A lock held by the dispatcher gives EBUSY even to its own thread. If the try succeeds, the
    // lock has been taken here and must be given back below, or it would stay held after the test.
    seen.root_lock_busy = pthread_mutex_trylock(&param_root_obj_lock) == EBUSY;
    seen.tree_lock_busy = pthread_mutex_trylock(&tree_lock) == EBUSY;
    if (!seen.root_lock_busy) pthread_mutex_unlock(&param_root_obj_lock);
    if (!seen.tree_lock_busy) pthread_mutex_unlock(&tree_lock);
    seen.config_role = config_role;
    seen.element = mxmlGetElement(method);
    return handler_result;
}

// Returns a pointer into the live table, so that a caller can exchange the handler. Names there
// carry no prefix.
soap_method_entry *table_row(const char *name) {
    for (soap_method_entry &e : soap_method_table)
        if (strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

TEST_F(SoapParse, DispatchLocksRoleAndEnvelopeCount) {
    const struct {
        const char *method;
        // Expected while the handler runs: whether tree_lock is held and which config_role is set.
        // counts tells whether a successful call adds one envelope; messages that only answer the
        // CPE's own requests, and Fault, add none.
        int tree_lock, role, counts;
    } cases[] = {
        {"GetParameterValues", 1, 1, 1}, {"SetParameterValues", 1, 0, 1},
        {"GetParameterNames", 1, 0, 1},  {"AddObject", 1, 0, 1},
        {"DeleteObject", 1, 0, 1},       {"SetParameterAttributes", 1, 0, 1},
        {"GetParameterAttributes", 1, 0, 1}, {"GetRPCMethods", 0, 0, 1},
        {"Download", 0, 0, 1},           {"Upload", 0, 0, 1},
        {"Reboot", 0, 0, 1},             {"FactoryReset", 0, 0, 1},
        {"ScheduleInform", 0, 0, 1},     {"InformResponse", 0, 0, 0},
        {"TransferCompleteResponse", 0, 0, 0}, {"Fault", 0, 0, 0},
    };
    for (const auto &c : cases) {
        soap_method_entry *row = table_row(c.method);
        ASSERT_NE(row, nullptr) << c.method;
        // The table outlives this test, so the handler is put back below. The checks in between do
        // not leave the function, which makes sure that line is reached.
        soap_method_handler saved = row->handler;
        row->handler = fake_handler;
        std::string element = std::string("x:") + c.method;  // the prefix is not checked
        mxml_node_t *m = mxmlNewElement(MXML_NO_PARENT, element.c_str());

        for (int result : {0, -1}) {
            seen = observed{};
            handler_result = result;
            cpe_env_num = 3;
            gen_xml_header();
            EXPECT_EQ(process_method(m), result) << c.method;
            EXPECT_EQ(seen.calls, 1) << c.method;
            EXPECT_EQ(seen.root_lock_busy, 1) << c.method;
            EXPECT_EQ(seen.tree_lock_busy, c.tree_lock) << c.method;
            EXPECT_EQ(seen.config_role, c.role) << c.method;
            EXPECT_STREQ(seen.element, element.c_str());
            // From 3, a successful Reboot gives 4, while InformResponse stays at 3. A handler
            // result of -1 leaves 3 for every method.
            EXPECT_EQ(cpe_env_num, 3u + (result == 0 ? c.counts : 0)) << c.method;
            // The role applies only during the call and is back at 0 whatever the handler
            // returned.
            EXPECT_EQ(config_role, 0);
            EXPECT_EQ(mxmlGetFirstChild(xmlroot), nullptr);  // the handler's answer only
            mxmlDelete(xmlroot);
            xmlroot = nullptr;
        }
        row->handler = saved;
        mxmlDelete(m);
    }
    EXPECT_EQ(pthread_mutex_trylock(&tree_lock), 0);
    pthread_mutex_unlock(&tree_lock);
}

}  // namespace
