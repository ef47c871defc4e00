// The cpe_mib.xml format: reader, structure check and writer.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "datamodel/configFileInitCheck.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "mib_test_support.h"

// Under AddressSanitizer the malformed-file test asks for a leak check of its
// own; the variant runs with detect_leaks=1.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Turns on the leak check at the end of MalformedFileLoadsNothingAndLeaksNothing.
#define MIB_TEST_LEAK_CHECK 1
#else
// Without the sanitizer its header is not included, so the call has to be left out of the build.
#define MIB_TEST_LEAK_CHECK 0
#endif

namespace {

using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// Feeds store texts to the reader and looks at the tree, the log and the text that the writer
// makes of that tree. load() goes from text to tree by way of a file, render() from tree to text
// without one, and several tests chain the two to show that nothing is lost. Both work on the
// global cpe_mib_root_node, so a test that loads a second time calls reset_store in between.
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
        // The switch Tr069Enable is built in because a store without it is refused. inner lands
        // beside it in X_ZOL_AGENT, after lands behind that object, directly under the root.
        return std::string(MIB_XML_DECLARATION) +
               "<obj name=\"InternetGatewayDevice\"><obj name=\"X_ZOL_AGENT\">"
               "<param name=\"Tr069Enable\">enable</param>" +
               inner + "</obj>" + after + "</obj>\n";
    }
    // Returns the result of the load: 0, or -1 for a text that is refused. The same file is
    // overwritten by the next call.
    int load(const std::string &text) {
        write_file(file_, text);
        return load_cpe_xml_mib(&cpe_mib_root_node, file_.c_str());
    }
    // The text the save would write for the current store.
    static std::string render() {
        mxml_node_t *doc = createXMLTree(&cpe_mib_root_node, 1);
        // createXMLTree returns null when a node's path cannot be built. The two markers are not
        // store text, so a test that looks for an element in the result fails instead of crashing.
        if (doc == nullptr) return "<null>";
        mib_text text;
        const bool rendered = mib_document_text(doc, text);
        // The document belongs to this function and is deleted on both outcomes. text is read
        // after that, so it must not point into the document.
        mxmlDelete(doc);
        return rendered ? std::string(text.data, text.size) : "<nothing>";
    }

    std::string file_;
};

// The library wraps long start tags at its margin; attributes then begin a
// line. Undo that so that tests can look for whole elements.
std::string flat(std::string text) {
    for (const char *attr : {"\nname=", "\nnoti=", "\nid="}) {
        // Replacing the line feed with a blank keeps the length, and the next search from the same
        // position no longer finds it and moves on.
        for (size_t at = text.find(attr); at != std::string::npos; at = text.find(attr, at)) text[at] = ' ';
    }
    return text;
}

// The whole of a file, or why it could not be read.
::testing::AssertionResult read_whole(const std::string &file, std::string &text) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ::testing::AssertionFailure() << file << ": " << strerror(errno);
    text.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // A signal may interrupt the read before any data arrived; that is no error, and the read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may set errno itself, so the reason for the failed read is kept first.
            const int err = errno;
            close(fd);
            return ::testing::AssertionFailure() << file << ": " << strerror(err);
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (text.empty()) return ::testing::AssertionFailure() << file << " is empty";
    return ::testing::AssertionSuccess();
}

// The writer gives back, byte for byte, a store that it wrote.
void expect_fixpoint(const std::string &file) {
    std::string ref;
    // A reference that cannot be read ends the helper here, before the tree and the main file are
    // touched.
    ASSERT_TRUE(read_whole(file, ref));
    mibtest::reset_store();
    // The reference is copied to the main name because both the load and the save work there. The
    // save then replaces the copy, so the last comparison sees what the writer made from the tree.
    write_file(path("/qvconf/cpe_mib.xml"), ref);
    ASSERT_EQ(0, load_main_cpe_xml_mib());
    EXPECT_STREQ("InternetGatewayDevice", cpe_mib_root_node.name);
    ASSERT_EQ(0, save_cpe_mib_xml());
    EXPECT_EQ(ref, read_file(path("/qvconf/cpe_mib.xml")));
}

TEST_F(MibXml, WriterIsAFixpointOfItsOwnFixture) {
    expect_fixpoint(std::string(SOURCE_DIR) + "/sim/fixtures/cpe_mib.xml");
}

// A store a gateway wrote, where the build was given one. Only a file that
// is not there skips; one that is there but empty or unreadable fails.
TEST_F(MibXml, WriterIsAFixpointOfAWrittenStore) {
    struct stat st;
    // Any other failure of stat goes on to expect_fixpoint, where read_whole reports the file and
    // the reason.
    if (stat(MIB_REFERENCE_STORE, &st) != 0 && errno == ENOENT)
        GTEST_SKIP() << "reference store not found at " << MIB_REFERENCE_STORE;
    expect_fixpoint(MIB_REFERENCE_STORE);
}

// Markup characters in values are escaped on the way out and back in.
TEST_F(MibXml, MarkupInValuesSurvivesTheRoundTrip) {
    ASSERT_EQ(0, load(store("<param name=\"ISPName\">ISP &lt;A&gt; &amp; co</param>")));
    EXPECT_EQ("ISP <A> & co", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.ISPName"));
    // The rendered text becomes the main store file. If "<" or "&" had been written raw, this
    // second load would meet broken markup.
    write_file(path("/qvconf/cpe_mib.xml"), render());
    mibtest::reset_store();
    ASSERT_EQ(0, load_main_cpe_xml_mib());
    EXPECT_EQ("ISP <A> & co", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.ISPName"));
}

TEST_F(MibXml, ValuesAreJoinedFromWords) {
    const std::string long_word(700, 'w');
    std::string spaced;
    while (spaced.size() < 700) spaced += "ab ";
    // The loop stops at 702 characters, 234 times "ab ". Cut to 700 the text ends in "a" and not
    // in a blank, which the reader would drop and so make the value shorter than the text.
    spaced.resize(700);
    // Longer than a value can be: the load keeps the first 1023 characters and still succeeds.
    const std::string huge(1500, 'h');
    struct Case {
        std::string text;
        std::string value;
        bool extended;
    };
    // Raw white space separates words, and the words are joined with one blank, so "a   b" and
    // "a\n\t\r b" both load as "a b". One blank survives in front, none at the end, and blanks
    // alone give an empty value. White space written as a character reference belongs to its word
    // and stays as it is.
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
        // Tells where the value is held: a long one in the separate ex_value buffer, a short one
        // in the node itself.
        EXPECT_EQ(c.extended, p->ex_value != nullptr);
    }
}

// Everything a load puts into a tree, one line per node and parameter.
void tree_text(const ObjNode *node, std::string &out, const std::string &indent = "") {
    // Names, instance numbers, noti, the place of a value and the order of siblings all go into
    // the text, so two trees give the same string only when they agree in these as well.
    out += indent + (node->nodeType == MIB_NODE_INSTANCE ? "instance " : "obj ") + node->name + " #" +
           std::to_string(node->instanceNum) + "\n";
    for (const ParamNode *p = node->firstParam; p != nullptr; p = p->next)
        out += indent + "  param " + p->name + " noti=" + std::to_string(p->noti) + (p->ex_value ? " ex [" : " [") +
               (p->ex_value ? p->ex_value : p->value) + "]\n";
    for (const ObjNode *c = node->firstChild; c != nullptr; c = c->next) tree_text(c, out, indent + "  ");
}

// There is one main tree and the next load replaces it, so a test keeps this string of the first
// load to compare with the second.
std::string tree_text() {
    std::string out;
    tree_text(&cpe_mib_root_node, out);
    return out;
}

// A store whose root holds inner, beside the agent's object with its switch
// and agent_inner.
std::string store_with(const std::string &inner, const std::string &agent_inner = "") {
    // The order of the arguments is the reverse of store(): here the first goes under the root and
    // the second into the agent's object.
    return std::string(MIB_XML_DECLARATION) +
           "<obj name=\"InternetGatewayDevice\"><obj name=\"X_ZOL_AGENT\">"
           "<param name=\"Tr069Enable\">enable</param>" + agent_inner + "</obj>" + inner + "</obj>\n";
}

// nested("d", 2, x) gives d0 around d1 around x; the level number keeps the names apart.
std::string nested(const std::string &name, int levels, const std::string &innermost) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<obj name=\"" + name + std::to_string(i) + "\">";
        close += "</obj>";
    }
    return open + innermost + close;
}

// A store that loads is saved, and the saved file passes the start-up load
// at the first try and gives back the same tree. What the writer could not
// give back (names it replaces, paths it cannot build, values it changes) is
// left out or replaced when the file is read.
TEST_F(MibXml, StoresThatLoadReadBackTheSame) {
    const std::string agent = "InternetGatewayDevice.X_ZOL_AGENT.";
    // 51 characters, where a name of 49 is the longest that fits.
    const std::string long_agent = "X_ZOL_AGENT" + std::string(40, 'X');
    // With " b" added the text has 1024 characters. The cut at 1023 would leave a blank at the
    // end, which would be lost on the next way through the file, so the load drops it and keeps
    // the 1022 letters.
    const std::string a1022(1022, 'a');
    // With four blanks and the x there are 1025 characters. The cut at 1023 falls among the
    // blanks, and the three that remain are dropped, although blanks from references are kept at
    // the end of a value that was not cut.
    const std::string a1020(1020, 'a');
    // 22 + 3 * 50 = 172 characters of path: a fourth such level is too long,
    // and so is a parameter of 28 characters there.
    const std::string n1(49, 'n'), n2(49, 'm'), n3(49, 'o');
    // The parameter of 27 characters makes a path of 172 + 27 = 199, the longest that is accepted;
    // with 28 it would be 200. The object below adds 50 and would reach 222.
    const std::string long_levels = "<obj name=\"" + n1 + "\"><obj name=\"" + n2 + "\"><obj name=\"" + n3 + "\">" +
                                    "<param name=\"" + std::string(27, 'p') + "\">fits</param>" +
                                    "<param name=\"" + std::string(28, 'p') + "\">x</param>" + "<obj name=\"" + n1 +
                                    "\"><param name=\"P\">x</param></obj></obj></obj></obj>";
    const std::string long_path = "InternetGatewayDevice." + n1 + "." + n2 + "." + n3 + ".";
    // The root and 28 levels below it: a node one level further down has no path.
    std::string deep_path = "InternetGatewayDevice.";
    // The levels are d0 to d27, the same names that nested("d", 28, ...) produces.
    for (int i = 0; i < 28; ++i) deep_path += "d" + std::to_string(i) + ".";

    struct Case {
        const char *what;
        std::string text;
        int loads;
        // A piece that must occur in the log. An empty one is found in any log, so such a case
        // makes no demand on it.
        std::string logged;
        std::vector<std::pair<std::string, std::string>> values;  // "<none>": not held
        std::vector<std::pair<std::string, int>> notis;
    };
    // The first two texts must be refused whole: the switch is present, but under a name that is
    // too long or inside another parameter, and there it does not count. The others load with
    // parts left out or replaced, so that the tree holds only what a save can give back. An
    // instance id of 01, for example, would be written as 1, so that instance is not loaded, while
    // 0, 7 and 2147483647 are.
    const std::vector<Case> cases = {
        {"switch only under a name too long",
         std::string(MIB_XML_DECLARATION) + "<obj name=\"InternetGatewayDevice\"><obj name=\"" + long_agent +
             "\"><param name=\"Tr069Enable\">enable</param></obj></obj>\n",
         -1,
         "NO  OBJ  X_ZOL_AGENT   in  cpe_mib.xml",
         {},
         {}},
        {"switch only inside another parameter",
         std::string(MIB_XML_DECLARATION) + "<obj name=\"InternetGatewayDevice\"><obj name=\"X_ZOL_AGENT\">"
             "<param name=\"Outer\">x<param name=\"Tr069Enable\">enable</param></param></obj></obj>\n",
         -1,
         "NO  OBJ  X_ZOL_AGENT   in  cpe_mib.xml",
         {},
         {}},
        {"name too long beside the switch",
         store_with("<obj name=\"" + long_agent + "\"><param name=\"Tr069Enable\">off</param></obj>"),
         0,
         "refused InternetGatewayDevice." + long_agent + ". ",
         {{agent + "Tr069Enable", "enable"},
          {"InternetGatewayDevice." + long_agent.substr(0, 49) + ".Tr069Enable", "<none>"}},
         {}},
        {"cut after a blank",
         store_with("", "<param name=\"V\">" + a1022 + " b</param>"),
         0,
         "",
         {{agent + "V", a1022}},
         {}},
        {"cut inside blanks of references",
         store_with("", "<param name=\"V\">" + a1020 + "&#32;&#32;&#32;&#32;x</param>"),
         0,
         "",
         {{agent + "V", a1020}},
         {}},
        {"control characters in object names",
         store_with("<obj name=\"A&#9;1\"><param name=\"P\">1</param></obj>"
                    "<obj name=\"A&#9;2\"><obj name=\"Sub\"><param name=\"Q\">2</param></obj></obj>"
                    "<obj name=\"A3\"><param name=\"P\">3</param></obj>"),
         0,
         "name invalid, refused InternetGatewayDevice.A\\x092. ",
         {{"InternetGatewayDevice.A3.P", "3"}},
         {}},
        {"control and other characters in parameter names",
         store_with("", "<param name=\"P&#9;1\">x</param><param name=\"P&#10;2\">y</param>"
                        "<param name=\"caf&#233;\">z</param><param name=\"Kept\">k</param>"),
         0,
         "name invalid, refused InternetGatewayDevice.X_ZOL_AGENT.caf\\xc3\\xa9 ",
         {{agent + "Kept", "k"}},
         {}},
        {"blanks the words would lose",
         store_with("", "<param name=\"Run\">a&#32;&#32;b</param><param name=\"Trail\">a&#32;</param>"
                        "<param name=\"Lead\">&#32; a</param><param name=\"One\">&#32;</param>"
                        "<param name=\"Mixed\">a&#32;&#9;&#32;&#32;</param>"
                        "<param name=\"Long\">" + std::string(600, 'l') + "&#32;&#32;</param>"),
         0,
         "",
         {{agent + "Run", "a  b"}, {agent + "Trail", "a "}, {agent + "Lead", "  a"}, {agent + "One", " "},
          {agent + "Mixed", "a \t  "}, {agent + "Long", std::string(600, 'l') + "  "}},
         {}},
        {"text outside ASCII",
         store_with("", "<param name=\"Name\">caf&#233;</param>"),
         0,
         "FATAL : find a INVALID paramValue ,parampath=InternetGatewayDevice.X_ZOL_AGENT.Name ",
         {{agent + "Name", "INVALID_TEXT_REPLACED_BY_AGENT"}},
         {}},
        {"instance ids the writer would change",
         store_with("<obj name=\"WANDevice\">"
                    "<instance id=\"01\"><param name=\"N\">a</param></instance>"
                    "<instance id=\"4294967295\"><param name=\"N\">b</param></instance>"
                    "<instance id=\"2147483648\"><param name=\"N\">c</param></instance>"
                    "<instance id=\"-1\"><param name=\"N\">d</param></instance>"
                    "<instance id=\"x\"><param name=\"N\">e</param></instance>"
                    "<instance id=\" 1\"><param name=\"N\">f</param></instance>"
                    "<instance id=\"0\"><param name=\"N\">zero</param></instance>"
                    "<instance id=\"7\"><param name=\"N\">seven</param></instance>"
                    "<instance id=\"2147483647\"><param name=\"N\">max</param></instance></obj>"),
         0,
         "name invalid, refused InternetGatewayDevice.WANDevice.01. ",
         {{"InternetGatewayDevice.WANDevice.0.N", "zero"},
          {"InternetGatewayDevice.WANDevice.7.N", "seven"},
          {"InternetGatewayDevice.WANDevice.2147483647.N", "max"},
          {"InternetGatewayDevice.WANDevice.01.N", "<none>"},
          {"InternetGatewayDevice.WANDevice.1.N", "<none>"}},
         {}},
        {"deeper than a path can be written",
         store_with(nested("d", 28,
                           "<param name=\"Last\">29</param><obj name=\"Too\"><param name=\"Deep\">30</param></obj>")),
         0,
         "obj path overflow, refused " + deep_path + "Too. ",
         {{deep_path + "Last", "29"}},
         {}},
        {"longer than a path can be written",
         store_with(long_levels),
         0,
         "obj path overflow, refused " + long_path + std::string(28, 'p') + " ",
         {{long_path + std::string(27, 'p'), "fits"}, {long_path + std::string(28, 'p'), "<none>"}},
         {}},
        {"notification attributes the writer leaves out",
         store_with("", "<param name=\"Seven\" noti=\"7\">s</param><param name=\"Neg\" noti=\"-1\">n</param>"
                        "<param name=\"Two\" noti=\"2\">t</param>"),
         0,
         "",
         {},
         {{agent + "Seven", 0}, {agent + "Neg", 0}, {agent + "Two", 2}}},
    };
    const std::string lasterror = path("/qvconf/cpe_mib.xml_lasterror");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mibtest::reset_store();
        // The reload below takes this file as the sign that the first try failed, so one left by
        // an earlier case has to go.
        testsupport::remove_file(lasterror);
        write_file(path("/qvconf/cpe_mib.xml"), c.text);
        // 1 is neither of the expected results, so the value checked below must come from the
        // load.
        int result = 1;
        const std::string log = mibtest::logged([&] { result = load_main_cpe_xml_mib(); });
        EXPECT_EQ(c.loads, result) << log;
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        // With the wrong outcome the checks below would say nothing about the case, and the loop
        // goes on with the next one.
        if (result != c.loads) continue;
        if (result != 0) {
            // A refused load leaves an empty root, not the part read before the fault.
            EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
            EXPECT_EQ(nullptr, cpe_mib_root_node.firstParam);
            continue;
        }
        for (const auto &v : c.values) EXPECT_EQ(v.second, mibtest::value_of(v.first.c_str())) << v.first;
        for (const auto &n : c.notis) {
            ParamNode *p = paramNode_search(n.first.c_str());
            // -100 stands for a parameter that is not there; no case expects it.
            EXPECT_EQ(n.second, p != nullptr ? p->noti : -100) << n.first;
        }
        // Taken after the first load, when everything the writer cannot give back is already gone.
        // That is why the second tree has to be equal without exceptions.
        const std::string first = tree_text();
        const int saved = save_cpe_mib_xml();
        EXPECT_EQ(0, saved);
        // After a failed save the hand-made text could still be in place, and the reload would
        // prove nothing about the writer.
        if (saved != 0) continue;
        mibtest::reset_store();
        EXPECT_EQ(0, load_cpe_mib_with_fallbacks());
        EXPECT_FALSE(testsupport::exists(lasterror)) << "the saved file did not load at the first try";
        EXPECT_EQ(first, tree_text());
    }
}

TEST_F(MibXml, LongValuesAndSpecialCharactersSurviveARoundTrip) {
    const std::string long_word(700, 'w');
    ASSERT_EQ(0, load(store("<param name=\"L\">" + long_word + "</param><param name=\"S\">a&lt;b&amp;c</param>")));
    // Goes from tree to text and back with render() and load(), so the format is tested apart from
    // the file steps of a save.
    const std::string text = render();
    mibtest::reset_store();
    ASSERT_EQ(0, load(text));
    EXPECT_EQ(long_word, mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.L"));
    EXPECT_EQ("a<b&c", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.S"));
}

TEST_F(MibXml, StructureCheckRefusals) {
    const std::string no_enable = std::string(MIB_XML_DECLARATION) +
                                  "<obj name=\"InternetGatewayDevice\"><param name=\"Other\">x</param></obj>\n";
    // The switch is present, but in a second top-level obj. The reader takes the first one only,
    // so the text counts as having no switch.
    const std::string enable_elsewhere = std::string(MIB_XML_DECLARATION) +
                                         "<obj name=\"InternetGatewayDevice\"><obj name=\"X\"/></obj>\n"
                                         "<obj name=\"Y\"><param name=\"Tr069Enable\">x</param></obj>\n";
    // The texts built with store() hold the switch, so they are refused for what was put in: an
    // element other than obj, instance or param, a param with children, a name or id that is
    // missing or empty, or a tag that is not closed. The others have no usable root or no switch
    // where it counts.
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
        // No part of a refused text may stay in the tree, or the next load would start from a
        // store that is not empty.
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstParam);
    }
    // A missing file and null arguments give the same -1 as a refused text.
    EXPECT_EQ(-1, load_cpe_xml_mib(&cpe_mib_root_node, path("/qvconf/missing.xml").c_str()));
    EXPECT_EQ(-1, load_cpe_xml_mib(nullptr, file_.c_str()));
    EXPECT_EQ(-1, load_cpe_xml_mib(&cpe_mib_root_node, nullptr));
}

TEST_F(MibXml, OnlyTheFirstObjIsRead) {
    // White space in front of the first obj does no harm, and the second one is ignored although
    // it has the root's name. The switch stands directly under the root here, which the check
    // accepts too.
    const std::string text = std::string(MIB_XML_DECLARATION) +
                             "  \n<obj name=\"InternetGatewayDevice\"><param name=\"Tr069Enable\">on</param></obj>\n"
                             "<obj name=\"InternetGatewayDevice\"><obj name=\"Second\"><param name=\"Tr069Enable\">x</param></obj></obj>\n";
    ASSERT_EQ(0, load(text));
    EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
    EXPECT_EQ("on", mibtest::value_of("InternetGatewayDevice.Tr069Enable"));
}

TEST_F(MibXml, DuplicatesAreDroppedAndInstancesSorted) {
    // The first of two equals wins: the second instance 2 is dropped together with its Sub, and so
    // is the second WANDevice with everything in it. The ids stand in the order 3, 1, 2, 2 so that
    // the sorting can be seen.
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
    // Follows the links between siblings, because that is the order the load has to leave sorted
    // and the writer then goes through.
    for (ObjNode *c = table->firstChild; c != nullptr; c = c->next) order.push_back(c->name);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), order);
    EXPECT_EQ("two", mibtest::value_of("InternetGatewayDevice.WANDevice.2.N"));
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.WANDevice.2.Sub."));
    EXPECT_EQ(nullptr, paramNode_search("InternetGatewayDevice.WANDevice.Dropped"));
    // Unlike objects, both parameters named Twice are in the tree. The search stops at the one
    // that came first in the file.
    EXPECT_EQ("first", mibtest::value_of("InternetGatewayDevice.X_ZOL_AGENT.Twice"));

    const std::string text = render();
    EXPECT_LT(text.find("id=\"1\""), text.find("id=\"2\""));
    EXPECT_LT(text.find("id=\"2\""), text.find("id=\"3\""));
    EXPECT_NE(std::string::npos, text.find(">second</param>"));  // repeated params are all kept
}

TEST_F(MibXml, NotificationAttributes) {
    // 1 and 2 are kept as they are. A missing attribute, 0, 7 and a word all load as 0, and for 0
    // the writer leaves the attribute out, so the element for Seven comes back without it.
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
                          {"Seven", 0, "<param name=\"Seven\">e</param>"},
                          {"Word", 0, "<param name=\"Word\">f</param>"}};
    // The library may break the line in front of noti, and the elements searched for below have a
    // blank there.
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
        // Written straight into the node, past setParamValue_s, which refuses such control bytes
        // and bytes of 0x80 and above. This way the writer's own check is the one that is tested.
        strcpy(p->value, c.value);
    }
    // A long value is checked too, and so is a bad name.
    ParamNode *longp = addParamNodeToCurrentObjNode_byParamName("Long", agent);
    longp->ex_value = static_cast<char *>(calloc(1, MIB_EX_VALUE_SIZE));
    // calloc left zeros behind the 600 characters, so the string is terminated.
    memset(longp->ex_value, 'x', 600);
    // The bad byte is in the middle, so a check of the first characters alone would miss it.
    longp->ex_value[300] = '\x02';
    ParamNode *badname = addParamNodeToCurrentObjNode_byParamName("Bad", agent);
    badname->name[1] = '\x05';
    ObjNode *badobj = getObject("InternetGatewayDevice.Odd.");
    // 0x7f is written as it is in a value, as the case Del shows, but is not accepted in a name.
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
    // This is what the replacement is for: with the raw bytes in it the file could be refused as a
    // whole, and the good values would be lost with the bad ones.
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
    // The longest name that fits. The object name and the id above have 50 characters, one too
    // many, and the parameter has 53.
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
        // The blank behind the path makes the match end there, so a path that was logged with
        // something added to its name is not accepted.
        EXPECT_NE(std::string::npos, log.find("refused " + refused + " ")) << refused << "\n" << log;
    }
    // Nothing stands under a name cut to the field.
    ObjNode *caps = objNode_search("InternetGatewayDevice.FAP.ApplicationPlatform.Capabilities.");
    ASSERT_NE(nullptr, caps);
    int params = 0;
    for (ParamNode *p = caps->firstParam; p != nullptr; p = p->next) ++params;
    // The one parameter is the name of 49 characters. A cut copy of the longer one would have made
    // it two.
    EXPECT_EQ(1, params);
    // This is the name that cutting the 50 characters to 49 would have left.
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
    // The literal is in two parts because \x takes all hex digits that follow: written in one
    // piece, the e of "ev" would become part of the escape. The length is given so that the string
    // has exactly the 45 bytes counted out here.
    const std::string text("<obj name=\"Int\x1c" "ev\"><obj name=\"X\"></obj></obj>", 45);
    ASSERT_EQ(45u, text.size());
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Starts at 0, so the -1 has to come from the load.
        int result = 0;
        const std::string log = mibtest::logged([&] { result = load(text); });
        EXPECT_EQ(-1, result);
        EXPECT_NE(std::string::npos, log.find("load   " + file_ + " l file failed")) << log;
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
        EXPECT_EQ(nullptr, cpe_mib_root_node.firstParam);
    }
#if MIB_TEST_LEAK_CHECK
    // The check returns nonzero when it finds memory that nothing points to any more, such as
    // nodes from one of the four refused loads.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

TEST_F(MibXml, WriterLayout) {
    // The tree is empty after reset_store, so paramNode_get has to build the object and the
    // parameter first; paramNode_search then finds what it left.
    ASSERT_NE(nullptr, paramNode_get("InternetGatewayDevice.ManagementServer.PeriodicInformEnable"));
    paramNode_search("InternetGatewayDevice.ManagementServer.PeriodicInformEnable")->noti = 2;
    strcpy(paramNode_search("InternetGatewayDevice.ManagementServer.PeriodicInformEnable")->value, "1");
    strcpy(paramNode_get("InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries")->value, "1");
    // The layout is part of the format: four blanks for a level, a blank behind each param's end
    // tag, and an instance with an id where an object has a name. A change here makes the writer
    // differ from files it wrote before, which the fixpoint tests compare byte for byte.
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
    // d2 to d30 are 29 levels below the root, one more than the 28 whose paths can be written.
    // getObject still builds them, so the refusal comes from the writer.
    for (int level = 2; level <= 30; ++level) deep += "d" + std::to_string(level) + ".";
    ASSERT_NE(nullptr, getObject(deep.c_str()));
    EXPECT_EQ(nullptr, createXMLTree(&cpe_mib_root_node, 1));
}

TEST_F(MibXml, BuildFromElementsReportsBadRecords) {
    mxml_node_t *obj = mxmlNewElement(MXML_NO_PARENT, "obj");
    mxmlElementSetAttr(obj, "name", "InternetGatewayDevice");
    mxml_node_t *child = mxmlNewElement(obj, "obj");
    mxmlElementSetAttr(child, "name", "A");
    // A load from a file would refuse a param without a name at the structure check, so the
    // elements are made by hand and given to the builder directly.
    mxmlNewText(mxmlNewElement(child, "param"), 0, "no name");
    ObjNode *root = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    EXPECT_EQ(-1, createObjectTreeFromXMLNode(root, obj));
    EXPECT_EQ(nullptr, root->firstChild);  // the failed child was not linked
    freeObjTree(root);

    mxml_node_t *wrong = mxmlNewElement(MXML_NO_PARENT, "table");
    ObjNode node = {};
    // The element is neither an obj nor an instance, so there is no name or id for the node to
    // take.
    EXPECT_EQ(-1, populateObjNode(wrong, &node));
    mxmlDelete(wrong);
    // child and its param hang below obj and are deleted with it.
    mxmlDelete(obj);
}

TEST_F(MibXml, CallerOwnedLoaders) {
    mkdir(path("/qvconf/tr069/qvconf").c_str(), 0755);
    // The two files differ in the value of From, which shows below that each loader read its own
    // file.
    write_file(path("/qvconf/tr069/qvconf/cpe_mib.xml"), store("<param name=\"From\">factory</param>"));
    write_file(path("/qvconf/reserve_cpe_mib.xml"), store("<param name=\"From\">reserve</param>"));
    for (int which = 0; which < 2; ++which) {
        // The root belongs to the caller: it comes in zeroed, the loader fills it, and
        // free_specify_cpe_xml_mib takes the tree back.
        ObjNode *root = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
        ASSERT_EQ(0, which == 0 ? load_default_cpe_xml_mib(root) : load_cpe_xml_reserved_mib(root));
        // Searches the tree it is given; paramNode_search would look in the main store, which
        // these loaders leave empty.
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
    // Without a parent no node is made, since nobody would own it.
    EXPECT_EQ(nullptr, mxmlNewUInteger(nullptr, 1));
    // 2147483648 is one above the largest int and 4294967295 has every bit set; printed as signed
    // numbers they would come out as -2147483648 and -1.
    ASSERT_NE(nullptr, mxmlNewUInteger(el, 2147483648u));
    ASSERT_NE(nullptr, mxmlNewUInteger(el, 4294967295u));
    char buf[128];
    mxmlSaveString(el, buf, sizeof buf, MXML_NO_CALLBACK);
    // The second value was added behind the first, and a blank separates the two in the text.
    EXPECT_STREQ("<Value>2147483648 4294967295</Value>\n", buf);
    mxmlDelete(el);
}

}  // namespace
