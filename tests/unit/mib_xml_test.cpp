// The cpe_mib.xml format: reader, structure check and writer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "datamodel/mib_xml_parse_to_objtree.h"
#include "mib_test_support.h"

// Under AddressSanitizer the malformed-file test asks for a leak check of its
// own; the variant runs with detect_leaks=1.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define MIB_TEST_LEAK_CHECK 1
#else
#define MIB_TEST_LEAK_CHECK 0
#endif

namespace {

using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

class MibXml : public ::testing::Test {
protected:
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
        file_ = path("/qvconf/test_mib.xml");
    }
    void TearDown() override { mibtest::reset_store(); }

    // A store around the given inner elements of X_ZOL_AGENT.
    static std::string store(const std::string &inner, const std::string &after = "") {
        return std::string(MIB_XML_DECLARATION) +
               "<obj name=\"InternetGatewayDevice\"><obj name=\"X_ZOL_AGENT\">"
               "<param name=\"Tr069Enable\">enable</param>" +
               inner + "</obj>" + after + "</obj>\n";
    }
    int load(const std::string &text) {
        write_file(file_, text);
        return load_cpe_xml_mib(&cpe_mib_root_node, file_.c_str());
    }
    // The text the save would write for the current store.
    static std::string render() {
        mxml_node_t *doc = createXMLTree(&cpe_mib_root_node, 1);
        if (doc == nullptr) return "<null>";
        mib_text text;
        const bool rendered = mib_document_text(doc, text);
        mxmlDelete(doc);
        return rendered ? std::string(text.data, text.size) : "<nothing>";
    }

    std::string file_;
};

// The library wraps long start tags at its margin; attributes then begin a
// line. Undo that so that tests can look for whole elements.
std::string flat(std::string text) {
    for (const char *attr : {"\nname=", "\nnoti=", "\nid="}) {
        for (size_t at = text.find(attr); at != std::string::npos; at = text.find(attr, at)) text[at] = ' ';
    }
    return text;
}

// The writer gives back, byte for byte, a store that it wrote: the project's
// own fixture and, where the build was given one, a store a gateway wrote.
TEST_F(MibXml, WriterIsAFixpointOfAWrittenStore) {
    const std::string stores[] = {std::string(SOURCE_DIR) + "/sim/fixtures/cpe_mib.xml", MIB_REFERENCE_STORE};
    for (const std::string &file : stores) {
        SCOPED_TRACE(file);
        const std::string ref = read_file(file);
        if (ref.empty() && file == MIB_REFERENCE_STORE) {
            std::printf("reference store not found at %s: checked on the project's fixture alone\n", file.c_str());
            continue;
        }
        ASSERT_FALSE(ref.empty());
        mibtest::reset_store();
        write_file(path("/qvconf/cpe_mib.xml"), ref);
        ASSERT_EQ(0, load_main_cpe_xml_mib());
        EXPECT_STREQ("InternetGatewayDevice", cpe_mib_root_node.name);
        ASSERT_EQ(0, save_cpe_mib_xml());
        EXPECT_EQ(ref, read_file(path("/qvconf/cpe_mib.xml")));
    }
}

// Markup characters in values are escaped on the way out and back in.
TEST_F(MibXml, MarkupInValuesSurvivesTheRoundTrip) {
    ASSERT_EQ(0, load(store("<param name=\"ISPName\">ISP &lt;A&gt; &amp; co</param>")));
    EXPECT_EQ("ISP <A> & co", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.ISPName"));
    write_file(path("/qvconf/cpe_mib.xml"), render());
    mibtest::reset_store();
    ASSERT_EQ(0, load_main_cpe_xml_mib());
    EXPECT_EQ("ISP <A> & co", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.ISPName"));
}

TEST_F(MibXml, ValuesAreJoinedFromWords) {
    const std::string long_word(700, 'w');
    std::string spaced;
    while (spaced.size() < 700) spaced += "ab ";
    spaced.resize(700);
    const std::string huge(1500, 'h');
    struct Case {
        std::string text;
        std::string value;
        bool extended;
    };
    const Case cases[] = {
        {"a   b", "a b", false},
        {" a", " a", false},
        {"a ", "a", false},
        {"a\n\t\r b", "a b", false},
        {"a&#9;b c&#13;&#10;", "a\tb c\r\n", false},
        {"", "", false},
        {"   ", "", false},
        {"&lt;x&gt; &amp;&quot;", "<x> &\"", false},
        {long_word, long_word, true},
        {spaced, spaced, true},
        {huge, huge.substr(0, 1023), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        mibtest::reset_store();
        ASSERT_EQ(0, load(store("<param name=\"V\">" + c.text + "</param>")));
        ParamNode *p = paramNode_search("InternetGatewayDevice.X_ZOL_AGENT.V");
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.value, mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.V"));
        EXPECT_EQ(c.extended, p->ex_value != nullptr);
    }
}

TEST_F(MibXml, LongValuesAndSpecialCharactersSurviveARoundTrip) {
    const std::string long_word(700, 'w');
    ASSERT_EQ(0, load(store("<param name=\"L\">" + long_word + "</param><param name=\"S\">a&lt;b&amp;c</param>")));
    const std::string text = render();
    mibtest::reset_store();
    ASSERT_EQ(0, load(text));
    EXPECT_EQ(long_word, mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.L"));
    EXPECT_EQ("a<b&c", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.S"));
}

TEST_F(MibXml, StructureCheckRefusals) {
    const std::string no_enable = std::string(MIB_XML_DECLARATION) +
                                  "<obj name=\"InternetGatewayDevice\"><param name=\"Other\">x</param></obj>\n";
    const std::string enable_elsewhere = std::string(MIB_XML_DECLARATION) +
                                         "<obj name=\"InternetGatewayDevice\"><obj name=\"X\"/></obj>\n"
                                         "<obj name=\"Y\"><param name=\"Tr069Enable\">x</param></obj>\n";
    const std::string cases[] = {
        no_enable,
        enable_elsewhere,
        store("<value>1</value>"),
        store("<param name=\"A\"><value>1</value></param>"),
        store("<obj><param name=\"A\">1</param></obj>"),
        store("<param name=\"\">1</param>"),
        store("<param>1</param>"),
        "",
        store("", "<obj name=\"WANDevice\"><instance><param name=\"A\">1</param></instance></obj>"),
        store("", "<obj name=\"WANDevice\"><instance id=\"\"/></obj>"),
        std::string(MIB_XML_DECLARATION) + "<list><param name=\"Tr069Enable\">x</param></list>\n",
        "not xml at all",
        store("<param name=\"Broken\">x</param"),
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(-1, load(text));
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstParam);
    }
    EXPECT_EQ(-1, load_cpe_xml_mib(&cpe_mib_root_node, path("/qvconf/missing.xml").c_str()));
    EXPECT_EQ(-1, load_cpe_xml_mib(nullptr, file_.c_str()));
    EXPECT_EQ(-1, load_cpe_xml_mib(&cpe_mib_root_node, nullptr));
}

TEST_F(MibXml, OnlyTheFirstObjIsRead) {
    const std::string text = std::string(MIB_XML_DECLARATION) +
                             "  \n<obj name=\"InternetGatewayDevice\"><param name=\"Tr069Enable\">on</param></obj>\n"
                             "<obj name=\"InternetGatewayDevice\"><obj name=\"Second\"><param name=\"Tr069Enable\">x</param></obj></obj>\n";
    ASSERT_EQ(0, load(text));
    EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
    EXPECT_EQ("on", mibtest::value_of("InternetGatewayDevice.Tr069Enable"));
}

TEST_F(MibXml, DuplicatesAreDroppedAndInstancesSorted) {
    const std::string tables =
        "<obj name=\"WANDevice\">"
        "<instance id=\"3\"><param name=\"N\">three</param></instance>"
        "<instance id=\"1\"><param name=\"N\">one</param></instance>"
        "<instance id=\"2\"><param name=\"N\">two</param></instance>"
        "<instance id=\"2\"><param name=\"N\">second two</param><obj name=\"Sub\"/></instance>"
        "</obj>"
        "<obj name=\"WANDevice\"><param name=\"Dropped\">x</param></obj>";
    ASSERT_EQ(0, load(store("<param name=\"Twice\">first</param><param name=\"Twice\">second</param>", tables)));
    ObjNode *table = objNode_search("InternetGatewayDevice.WANDevice.");
    ASSERT_NE(nullptr, table);
    std::vector<std::string> order;
    for (ObjNode *c = table->firstChild; c != nullptr; c = c->next) order.push_back(c->name);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), order);
    EXPECT_EQ("two", mibtest::value_of("InternetGatewayDevice.WANDevice.2.N"));
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.WANDevice.2.Sub."));
    EXPECT_EQ(nullptr, paramNode_search("InternetGatewayDevice.WANDevice.Dropped"));
    EXPECT_EQ("first", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Twice"));

    const std::string text = render();
    EXPECT_LT(text.find("id=\"1\""), text.find("id=\"2\""));
    EXPECT_LT(text.find("id=\"2\""), text.find("id=\"3\""));
    EXPECT_NE(std::string::npos, text.find(">second</param>"));  // repeated params are all kept
}

TEST_F(MibXml, NotificationAttributes) {
    ASSERT_EQ(0, load(store("<param name=\"Zero\" noti=\"0\">a</param><param name=\"None\">b</param>"
                            "<param name=\"One\" noti=\"1\">c</param><param name=\"Two\" noti=\"2\">d</param>"
                            "<param name=\"Seven\" noti=\"7\">e</param><param name=\"Word\" noti=\"on\">f</param>")));
    struct Case {
        const char *name;
        int noti;
        const char *written;
    };
    const Case cases[] = {{"Zero", 0, "<param name=\"Zero\">a</param>"},
                          {"None", 0, "<param name=\"None\">b</param>"},
                          {"One", 1, "<param name=\"One\" noti=\"1\">c</param>"},
                          {"Two", 2, "<param name=\"Two\" noti=\"2\">d</param>"},
                          {"Seven", 7, "<param name=\"Seven\">e</param>"},
                          {"Word", 0, "<param name=\"Word\">f</param>"}};
    const std::string text = flat(render());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParamNode *p = paramNode_search((std::string("InternetGatewayDevice.X_ZOL_AGENT.") + c.name).c_str());
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.noti, p->noti);
        EXPECT_NE(std::string::npos, text.find(c.written));
    }
}

TEST_F(MibXml, InvalidBytesAreReplacedSoTheFileLoadsAgain) {
    ASSERT_EQ(0, load(store("<param name=\"Good\">tab\tok</param>")));
    ObjNode *agent = objNode_search("InternetGatewayDevice.X_ZOL_AGENT.");
    ASSERT_NE(nullptr, agent);
    struct Case {
        const char *name;
        const char *value;
        const char *written;  // nullptr: replaced
    };
    const Case cases[] = {
        {"High", "caf\xc3\xa9", nullptr}, {"Ctl1", "a\x01z", nullptr}, {"Ctl8", "a\x08z", nullptr},
        {"Vt", "a\x0bz", nullptr},        {"Esc", "a\x1bz", nullptr},  {"Tab", "a\tz", "a&#9;z"},
        {"Cr", "a\rz", "a&#13;z"},        {"Del", "a\x7fz", "a\x7fz"},
    };
    for (const Case &c : cases) {
        ParamNode *p = addParamNodeToCurrentObjNode_byParamName(c.name, agent);
        ASSERT_NE(nullptr, p);
        strcpy(p->value, c.value);
    }
    // A long value is checked too, and so is a bad name.
    ParamNode *longp = addParamNodeToCurrentObjNode_byParamName("Long", agent);
    longp->ex_value = static_cast<char *>(calloc(1, MIB_EX_VALUE_SIZE));
    memset(longp->ex_value, 'x', 600);
    longp->ex_value[300] = '\x02';
    ParamNode *badname = addParamNodeToCurrentObjNode_byParamName("Bad", agent);
    badname->name[1] = '\x05';
    ObjNode *badobj = getObject("InternetGatewayDevice.Odd.");
    badobj->name[0] = '\x7f';

    const std::string text = render();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = c.written != nullptr ? c.written : "INVALID_TEXT_REPLACED_BY_AGENT";
        EXPECT_NE(std::string::npos, text.find(std::string("\"") + c.name + "\">" + shown + "</param>"));
    }
    EXPECT_NE(std::string::npos, text.find("\"Long\">INVALID_TEXT_REPLACED_BY_AGENT<"));
    EXPECT_NE(std::string::npos, text.find("\"INVALID_PARAM_NAME_VALUE\""));
    EXPECT_NE(std::string::npos, text.find("\"INVALID_OBJ_NAME_VALUE\""));

    mibtest::reset_store();
    ASSERT_EQ(0, load(text));
    EXPECT_EQ("INVALID_TEXT_REPLACED_BY_AGENT", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Ctl1"));
    EXPECT_EQ("a\tz", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Tab"));
    EXPECT_EQ("tab ok", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Good"));  // raw white space
}

// A name longer than the store's name field is never cut: the element is
// left out with everything under it, logged with its whole path, and the
// rest of the file loads as before.
TEST_F(MibXml, NamesTooLongAreLeftOutWholeAndTheRestLoads) {
    const std::string long_param = "SubscribeToNotificationsOfSMSSentToApplicationSupport";
    const std::string long_obj(50, 'O');
    const std::string long_id(50, '7');
    const std::string fifty_minus_one(49, 'n');
    const std::string text = store(
        "<param name=\"Before\">b</param>",
        "<obj name=\"FAP\"><obj name=\"ApplicationPlatform\"><obj name=\"Capabilities\">"
        "<param name=\"" + long_param + "\">1</param>"
        "<param name=\"" + fifty_minus_one + "\">fits</param>"
        "</obj></obj></obj>"
        "<obj name=\"" + long_obj + "\"><param name=\"Inside\">x</param></obj>"
        "<obj name=\"WANDevice\"><instance id=\"" + long_id + "\"><param name=\"N\">x</param></instance>"
        "<instance id=\"1\"><param name=\"N\">one</param></instance></obj>"
        "<obj name=\"After\"><param name=\"A\">a</param></obj>");
    int result = -1;
    const std::string log = mibtest::logged([&] { result = load(text); });
    ASSERT_EQ(0, result);
    EXPECT_EQ("b", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Before"));
    EXPECT_EQ("enable", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable"));
    EXPECT_EQ("fits", mibtest::value_of(
                          ("InternetGatewayDevice.FAP.ApplicationPlatform.Capabilities." + fifty_minus_one).c_str()));
    EXPECT_EQ("one", mibtest::value_of("InternetGatewayDevice.WANDevice.1.N"));
    EXPECT_EQ("a", mibtest::value_of("InternetGatewayDevice.After.A"));
    for (const std::string &refused :
         {std::string(mibtest::kLongNamePath), "InternetGatewayDevice." + long_obj + ".",
          "InternetGatewayDevice.WANDevice." + long_id + "."}) {
        EXPECT_NE(std::string::npos, log.find("refused " + refused + " ")) << refused << "\n" << log;
    }
    // Nothing stands under a name cut to the field.
    ObjNode *caps = objNode_search("InternetGatewayDevice.FAP.ApplicationPlatform.Capabilities.");
    ASSERT_NE(nullptr, caps);
    int params = 0;
    for (ParamNode *p = caps->firstParam; p != nullptr; p = p->next) ++params;
    EXPECT_EQ(1, params);
    EXPECT_EQ(nullptr, objNode_search(("InternetGatewayDevice." + long_obj.substr(0, 49) + ".").c_str()));
    ObjNode *table = objNode_search("InternetGatewayDevice.WANDevice.");
    ASSERT_NE(nullptr, table);
    EXPECT_STREQ("1", table->firstChild->name);
    EXPECT_EQ(nullptr, table->firstChild->next);
}

// A control byte inside an attribute makes the library refuse the file after
// it has built some nodes; a load must free them. The fall-back at start-up
// loads such a file again and again.
TEST_F(MibXml, MalformedFileLoadsNothingAndLeaksNothing) {
    const std::string text("<obj name=\"Int\x1c" "ev\"><obj name=\"X\"></obj></obj>", 45);
    ASSERT_EQ(45u, text.size());
    for (int attempt = 0; attempt < 4; ++attempt) {
        int result = 0;
        const std::string log = mibtest::logged([&] { result = load(text); });
        EXPECT_EQ(-1, result);
        EXPECT_NE(std::string::npos, log.find("load   " + file_ + " l file failed")) << log;
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstParam);
    }
#if MIB_TEST_LEAK_CHECK
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

TEST_F(MibXml, WriterLayout) {
    ASSERT_NE(nullptr, paramNode_get("InternetGatewayDevice.ManagementServer.PeriodicInformEnable"));
    paramNode_search("InternetGatewayDevice.ManagementServer.PeriodicInformEnable")->noti = 2;
    strcpy(paramNode_search("InternetGatewayDevice.ManagementServer.PeriodicInformEnable")->value, "1");
    strcpy(paramNode_get("InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries")->value, "1");
    EXPECT_EQ(std::string(MIB_XML_DECLARATION) +
                  "<obj name=\"InternetGatewayDevice\">\n"
                  "    <obj name=\"ManagementServer\">\n"
                  "        <param name=\"PeriodicInformEnable\" noti=\"2\">1</param> \n"
                  "    </obj>\n"
                  "    <obj name=\"WANDevice\">\n"
                  "        <instance id=\"1\">\n"
                  "            <param name=\"WANConnectionNumberOfEntries\">1</param> \n"
                  "        </instance>\n"
                  "    </obj>\n"
                  "</obj>\n",
              flat(render()));

    // A node whose path cannot be built fails the whole document.
    std::string deep = "InternetGatewayDevice.";
    for (int level = 2; level <= 30; ++level) deep += "d" + std::to_string(level) + ".";
    ASSERT_NE(nullptr, getObject(deep.c_str()));
    EXPECT_EQ(nullptr, createXMLTree(&cpe_mib_root_node, 1));
}

TEST_F(MibXml, BuildFromElementsReportsBadRecords) {
    mxml_node_t *obj = mxmlNewElement(MXML_NO_PARENT, "obj");
    mxmlElementSetAttr(obj, "name", "InternetGatewayDevice");
    mxml_node_t *child = mxmlNewElement(obj, "obj");
    mxmlElementSetAttr(child, "name", "A");
    mxmlNewText(mxmlNewElement(child, "param"), 0, "no name");
    ObjNode *root = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    EXPECT_EQ(-1, createObjectTreeFromXMLNode(root, obj));
    EXPECT_EQ(nullptr, root->firstChild);  // the failed child was not linked
    freeObjTree(root);

    mxml_node_t *wrong = mxmlNewElement(MXML_NO_PARENT, "table");
    ObjNode node = {};
    EXPECT_EQ(-1, populateObjNode(wrong, &node));
    mxmlDelete(wrong);
    mxmlDelete(obj);
}

TEST_F(MibXml, CallerOwnedLoaders) {
    mkdir(path("/qvconf/tr069/qvconf").c_str(), 0755);
    write_file(path("/qvconf/tr069/qvconf/cpe_mib.xml"), store("<param name=\"From\">factory</param>"));
    write_file(path("/qvconf/reserve_cpe_mib.xml"), store("<param name=\"From\">reserve</param>"));
    for (int which = 0; which < 2; ++which) {
        ObjNode *root = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
        ASSERT_EQ(0, which == 0 ? load_default_cpe_xml_mib(root) : load_cpe_xml_reserved_mib(root));
        ParamNode *p = paramNodeSpecifyTree_search("InternetGatewayDevice.X_ZOL_AGENT.From", root);
        ASSERT_NE(nullptr, p);
        EXPECT_STREQ(which == 0 ? "factory" : "reserve", p->value);
        EXPECT_EQ(0, free_specify_cpe_xml_mib(root));
    }
    EXPECT_EQ(-1, load_default_cpe_xml_mib(nullptr));
    EXPECT_EQ(-1, load_cpe_xml_reserved_mib(nullptr));
    EXPECT_EQ(-1, free_specify_cpe_xml_mib(nullptr));
    EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);  // the main store was not touched
}

TEST_F(MibXml, UnsignedValueNode) {
    mxml_node_t *el = mxmlNewElement(MXML_NO_PARENT, "Value");
    EXPECT_EQ(nullptr, mxmlNewUInteger(nullptr, 1));
    ASSERT_NE(nullptr, mxmlNewUInteger(el, 2147483648u));
    ASSERT_NE(nullptr, mxmlNewUInteger(el, 4294967295u));
    char buf[128];
    mxmlSaveString(el, buf, sizeof buf, MXML_NO_CALLBACK);
    EXPECT_STREQ("<Value>2147483648 4294967295</Value>\n", buf);
    mxmlDelete(el);
}

}  // namespace
