// Value-store nodes, the path gate and the typed get/set functions.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "datamodel/accessTree_init.h"
#include "mib_test_support.h"

namespace {

using mibtest::value_of;

class MibOperation : public ::testing::Test {
protected:
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
    }
    void TearDown() override { mibtest::reset_store(); }
};

// Not every name under X_ZOL_AGENT is refused: CfgSavePeriod passes the gate in a later test. The
// decision is made on the full path, not on the object.
const char *const kUnknown = "InternetGatewayDevice.X_ZOL_AGENT.NotInTheModel";
const char *const kUrl = "InternetGatewayDevice.ManagementServer.URL";
const char *const kInterval = "InternetGatewayDevice.ManagementServer.PeriodicInformInterval";

// A refused path returns 0 just like a success. A caller of the getters can notice it only by
// presetting the output and finding it unchanged.
TEST_F(MibOperation, GateRefusesUnknownPathsWithZeroAndLeavesOutputsAlone) {
    char text[1024];
    strcpy(text, "untouched");
    unsigned int u = 77;
    int i = -77;
    const unsigned int uin = 5;
    const int iin = 5;
    EXPECT_EQ(0, getParamValue_s(kUnknown, text));
    EXPECT_EQ(0, getParamValue_u(kUnknown, &u));
    EXPECT_EQ(0, getParamValue_i(kUnknown, &i));
    EXPECT_EQ(0, setParamValue_s(kUnknown, "x"));
    EXPECT_EQ(0, setParamValue_u(kUnknown, &uin));
    EXPECT_EQ(0, setParamValue_i(kUnknown, &iin));
    EXPECT_STREQ("untouched", text);
    EXPECT_EQ(77u, u);
    EXPECT_EQ(-77, i);
    // The gate comes before any node is made, so not even the parent object appears, and there is
    // nothing to save.
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.X_ZOL_AGENT."));
    EXPECT_EQ(0, isTr069mib_need_save());

    // The gate compares whole strings: a trailing word is not the same path.
    std::string trailing = std::string(kUrl) + " trailing";
    // The write reports 0, yet the store has no URL node afterwards: the value was dropped, not
    // stored under the shorter path.
    EXPECT_EQ(0, setParamValue_s(trailing.c_str(), "x"));
    EXPECT_EQ(nullptr, paramNode_search(kUrl));

    // Null arguments give -1, unlike an unknown path, which gives 0.
    EXPECT_EQ(-1, getParamValue_s(nullptr, text));
    EXPECT_EQ(-1, getParamValue_s(kUrl, nullptr));
    EXPECT_EQ(-1, setParamValue_s(kUrl, nullptr));
    EXPECT_EQ(-1, setParamValue_u(kUrl, nullptr));
    EXPECT_EQ(-1, getParamValue_i(kUrl, nullptr));
}

TEST_F(MibOperation, FixedPathOutsideTheModelIsCreatedEmptyOnRead) {
    const char *path = "InternetGatewayDevice.X_ZOL_AGENT.CfgSavePeriod";
    char text[1024];
    strcpy(text, "junk");
    // This read changes the store: it makes the missing parameter with an empty value, copies that
    // over the junk and leaves the save mark set.
    ASSERT_EQ(0, getParamValue_s(path, text));
    EXPECT_STREQ("", text);
    EXPECT_EQ("", value_of(path));
    EXPECT_EQ(1, isTr069mib_need_save());
}

// The final dot makes these object paths. A defined object gets through the gate and then fails
// with -1, since there is no parameter to read or write; an undefined one already stops at the
// gate with 0.
TEST_F(MibOperation, ObjectPathsPassTheGateOnlyWhenDefined) {
    char text[1024] = "";
    EXPECT_EQ(-1, getParamValue_s("InternetGatewayDevice.DeviceInfo.", text));
    EXPECT_EQ(-1, setParamValue_s("InternetGatewayDevice.DeviceInfo.", "x"));
    EXPECT_EQ(0, getParamValue_s("InternetGatewayDevice.NoSuchObject.", text));
}

// Both limits include the closing NUL. 511 characters fill 512 bytes inline, 512 characters need
// the extension, 1023 fill its 1024 bytes and 1024 are refused.
TEST_F(MibOperation, ValueLengthsAroundTheInlineAndExtendedLimits) {
    struct Case {
        size_t len;
        int result;
        bool extended;
    };
    const Case cases[] = {{0, 0, false},    {511, 0, false}, {512, 0, true},
                          {1023, 0, true},  {1024, -1, false}, {5000, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.len);
        // The short value gives a refused write something to preserve. It also drops the extension
        // left by the case before, so the check of ex_value speaks for this length only.
        ASSERT_EQ(0, setParamValue_s(kUrl, "before"));
        const std::string value(c.len, 'v');
        EXPECT_EQ(c.result, setParamValue_s(kUrl, value.c_str()));
        ParamNode *p = paramNode_search(kUrl);
        ASSERT_NE(nullptr, p);
        char out[1024];
        // Filled without any NUL, so the comparisons hold only if the getter ends the text itself,
        // also for an empty value.
        memset(out, 'x', sizeof out);
        ASSERT_EQ(0, getParamValue_s(kUrl, out));
        if (c.result == 0) {
            EXPECT_EQ(value, out);
            EXPECT_EQ(c.extended, p->ex_value != nullptr);
        } else {
            EXPECT_STREQ("before", out);
        }
    }
}

// An extension is read in preference to the inline text, as CallerOwnedTree shows. If it outlived
// the short write, the getter would return the 600 old characters instead of "abc".
TEST_F(MibOperation, ShortValueAfterLongOneReleasesTheExtension) {
    ASSERT_EQ(0, setParamValue_s(kUrl, std::string(600, 'a').c_str()));
    ASSERT_NE(nullptr, paramNode_search(kUrl)->ex_value);
    ASSERT_EQ(0, setParamValue_s(kUrl, "abc"));
    EXPECT_EQ(nullptr, paramNode_search(kUrl)->ex_value);
    char out[1024];
    ASSERT_EQ(0, getParamValue_s(kUrl, out));
    EXPECT_STREQ("abc", out);

    // A number stored over a long value releases it as well.
    ASSERT_EQ(0, setParamValue_s(kInterval, std::string(700, '9').c_str()));
    const unsigned int v = 60;
    // With the 700 nines still attached, the read below would convert them and clamp to 4294967295
    // instead of giving 60.
    ASSERT_EQ(0, setParamValue_u(kInterval, &v));
    EXPECT_EQ(nullptr, paramNode_search(kInterval)->ex_value);
    unsigned int got = 0;
    ASSERT_EQ(0, getParamValue_u(kInterval, &got));
    EXPECT_EQ(60u, got);
}

// The answer is -1 and not the gate's 0, so the path itself is known. What fails is storing its
// name, and this holds for reading as well as writing.
TEST_F(MibOperation, NameTooLongForTheStoreIsRefusedNotCut) {
    char out[1024] = "untouched";
    // Both calls run inside the capture, so their log text can be searched afterwards; out is
    // captured by reference and still checked below.
    const std::string log = mibtest::logged([&] {
        EXPECT_EQ(-1, setParamValue_s(mibtest::kLongNamePath, "1"));
        EXPECT_EQ(-1, getParamValue_s(mibtest::kLongNamePath, out));
    });
    EXPECT_NE(std::string::npos, log.find(std::string("refused ") + mibtest::kLongNamePath + " "));
    EXPECT_STREQ("untouched", out);
    EXPECT_EQ(nullptr, paramNode_search(mibtest::kLongNamePath));
    // The parent object may or may not have been made on the way, and both are accepted. What must
    // not exist is a parameter under it.
    ObjNode *caps = objNode_search("InternetGatewayDevice.FAP.ApplicationPlatform.Capabilities.");
    if (caps != nullptr) {
        EXPECT_EQ(nullptr, caps->firstParam);  // nothing under a cut name either
    }
    EXPECT_EQ(0, isTr069mib_need_save());
}

// The text is converted on reading, and the string setter accepts "abc" even for this numeric
// parameter. Leading blanks are skipped, conversion stops at the first character that is not a
// digit, and text without digits gives 0. "-1" wraps to 4294967295 as unsigned, while "2147483648"
// fits unsigned but is clamped to 2147483647 as int.
TEST_F(MibOperation, NumbersConvertLikeTheGatewayLibrary) {
    struct Case {
        const char *text;
        unsigned int u;
        int i;
    };
    const Case cases[] = {{"42", 42u, 42},           {"  7", 7u, 7},
                          {"12abc", 12u, 12},        {"abc", 0u, 0},
                          {"", 0u, 0},               {"-1", 4294967295u, -1},
                          {"4294967296", 4294967295u, 2147483647}, {"2147483648", 2147483648u, 2147483647}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(0, setParamValue_s(kInterval, c.text));
        // Starting at 1 makes an expected 0 meaningful: the getter must really have written it.
        unsigned int u = 1;
        int i = 1;
        ASSERT_EQ(0, getParamValue_u(kInterval, &u));
        ASSERT_EQ(0, getParamValue_i(kInterval, &i));
        EXPECT_EQ(c.u, u);
        EXPECT_EQ(c.i, i);
    }
    const unsigned int big = 4294967295u;
    ASSERT_EQ(0, setParamValue_u(kInterval, &big));
    EXPECT_EQ("4294967295", value_of(kInterval));
    const int neg = -7;
    ASSERT_EQ(0, setParamValue_i(kInterval, &neg));
    EXPECT_EQ("-7", value_of(kInterval));
}

// The size counts the closing NUL: with 512 the first 511 of the 700 characters are copied and the
// NUL goes to out[511]. The array is 520 long so that the '#' at out[512] can show a write past
// the bound. A size of 0 has no room even for the NUL and is refused.
TEST_F(MibOperation, BoundedReadCutsToTheCallersBuffer) {
    ASSERT_EQ(0, setParamValue_s(kUrl, std::string(700, 'L').c_str()));
    char out[520];
    memset(out, '#', sizeof out);
    ASSERT_EQ(0, getParamValue_s_n(kUrl, out, 512));
    EXPECT_EQ(std::string(511, 'L'), out);
    EXPECT_EQ('#', out[512]);
    EXPECT_EQ(-1, getParamValue_s_n(kUrl, out, 0));
}

TEST_F(MibOperation, PathWalkingRules) {
    // A trailing word after a blank is ignored by the split, not by the gate.
    ParamNode *p = paramNode_get("InternetGatewayDevice.ManagementServer.URL trailing");
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("URL", p->name);
    EXPECT_EQ(p, paramNode_search(kUrl));

    // Empty segments are skipped; a segment repeating the node just reached
    // is absorbed.
    ObjNode *y = getObject("InternetGatewayDevice.X.X.Y.");
    ASSERT_NE(nullptr, y);
    EXPECT_EQ(y, objNode_search("InternetGatewayDevice..X.Y"));
    EXPECT_EQ(y->parent, objNode_search("InternetGatewayDevice.X.X.X."));
    EXPECT_STREQ("X", y->parent->name);
    EXPECT_EQ(&cpe_mib_root_node, objNode_search("InternetGatewayDevice."));

    // Instances are kept in ascending order behind named objects.
    ASSERT_NE(nullptr, getObject("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3."));
    ASSERT_NE(nullptr, getObject("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1."));
    ObjNode *table = objNode_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.");
    ASSERT_NE(nullptr, table);
    ASSERT_NE(nullptr, table->firstChild);
    EXPECT_STREQ("1", table->firstChild->name);
    EXPECT_EQ(MIB_NODE_INSTANCE, table->firstChild->nodeType);
    EXPECT_EQ(1u, table->firstChild->instanceNum);
    EXPECT_STREQ("3", table->firstChild->next->name);

    // Refusals of the split.
    const std::string long_name = std::string("InternetGatewayDevice.X.") + std::string(50, 'n');
    const std::string long_path = "InternetGatewayDevice." + std::string(190, 'p');
    const char *refused[] = {"", "NoDot", "InternetGatewayDevice.X.", long_name.c_str(), long_path.c_str()};
    for (const char *path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(nullptr, paramNode_get(path));
    }
    EXPECT_NE(nullptr, paramNode_get((std::string("InternetGatewayDevice.X.") + std::string(49, 'n')).c_str()));
}

// The two limits are reached one at a time. The 29-level path has only 22 + 8 * 3 + 20 * 4 = 126
// characters, so the failure at level 30 comes from the depth and not from the length.
TEST_F(MibOperation, ObjectPathLimits) {
    // 29 levels including the root have a path; the 30th does not.
    std::string path = "InternetGatewayDevice.";
    for (int level = 2; level <= 29; ++level) path += "n" + std::to_string(level) + ".";
    ObjNode *deep = getObject(path.c_str());
    ASSERT_NE(nullptr, deep);
    char out[MIB_PATH_SIZE];
    int len = 0;
    ASSERT_EQ(0, getObjPath(deep, out, &len));
    EXPECT_EQ(path, out);
    EXPECT_EQ(static_cast<int>(path.size()), len);
    // The node itself is created without complaint; only asking for its path fails. A node can
    // therefore exist that getObjPath cannot name.
    ObjNode *deeper = getObject((path + "n30.").c_str());
    ASSERT_NE(nullptr, deeper);
    EXPECT_EQ(-1, getObjPath(deeper, out, &len));

    // 199 characters are a path; 200 are not.
    ObjNode *a = getObject("InternetGatewayDevice.A.");
    ASSERT_NE(nullptr, a);
    std::string expect = "InternetGatewayDevice.A.";
    ObjNode *cur = a;
    // Each round adds 49 letters and a dot: 24 characters grow to 74, 124 and 174, and another
    // round would reach 224. The letters come out as e, o and e. Neighbouring names have to
    // differ, or the second would be absorbed into the first.
    while (expect.size() + 50 <= 199) {
        std::string name(49, static_cast<char>('a' + expect.size() % 20));
        cur = getObject((expect + name + ".").c_str());
        ASSERT_NE(nullptr, cur);
        expect += name + ".";
    }
    // 199 - 174 = 25, so the last name gets 24 letters and its dot.
    const size_t room = 199 - expect.size();  // characters left for name + "."
    // calloc leaves the name terminated and the other pointers null. The node is then linked both
    // ways: parent lets getObjPath climb up from it, and firstChild and next make it reachable
    // from above.
    ObjNode *fit = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    fit->nodeType = MIB_NODE_OBJECT;
    memset(fit->name, 'z', room - 1);
    fit->parent = cur;
    fit->next = cur->firstChild;
    cur->firstChild = fit;
    ASSERT_EQ(0, getObjPath(fit, out, &len));
    EXPECT_EQ(199, len);
    // One more letter makes 200 characters, so the parameter has no path although its object has
    // one.
    ParamNode *param = addParamNodeToCurrentObjNode_byParamName("p", fit);
    ASSERT_NE(nullptr, param);
    EXPECT_EQ(-1, getParamPath(param, out));
    // Overwrites the NUL after the 24 letters. The name is now 25 long, still ended by the zeroed
    // byte behind it, and with the dot the path reaches 200.
    fit->name[room - 1] = 'z';
    EXPECT_EQ(-1, getObjPath(fit, out, &len));
}

TEST_F(MibOperation, NotificationAttributeStore) {
    const char *path = "InternetGatewayDevice.DeviceInfo.Manufacturer";
    // No change asked: the lock is not taken (it is held here).
    pthread_mutex_lock(&cpe_mib_tree_lock);
    EXPECT_EQ(0, saveParamAttriUpdate(0, 0, path, 2, nullptr));
    pthread_mutex_unlock(&cpe_mib_tree_lock);

    // Attributes are stored only for a parameter that already has a node. A missing one gives -1
    // and, unlike a value read, creates nothing.
    EXPECT_EQ(-1, saveParamAttriUpdate(1, 0, path, 1, nullptr));
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.DeviceInfo."));
    EXPECT_EQ(-1, saveParamAttriUpdate(0, 1, path, 1, "Subscriber"));
    EXPECT_EQ(-1, saveParamAttriUpdate(2, 0, "", 1, nullptr));
    EXPECT_EQ(-1, saveParamAttriUpdate(2, 0, nullptr, 1, nullptr));

    ASSERT_NE(nullptr, paramNode_get(path));
    tr069mib_saved(0);
    // A first argument of 0 means that the notification value is not to be changed: the 2 passed
    // along is ignored, the call still returns 0 and no save is asked for. With 2 as first
    // argument the same value is stored.
    EXPECT_EQ(0, saveParamAttriUpdate(0, 1, path, 2, "Subscriber"));
    EXPECT_EQ(0, paramNode_search(path)->noti);
    EXPECT_EQ(0, isTr069mib_need_save());
    EXPECT_EQ(0, saveParamAttriUpdate(2, 0, path, 2, nullptr));
    EXPECT_EQ(2, paramNode_search(path)->noti);
    EXPECT_EQ(1, isTr069mib_need_save());
}

TEST_F(MibOperation, NeedSaveMark) {
    EXPECT_EQ(0, isTr069mib_need_save());
    ASSERT_NE(nullptr, getObject("InternetGatewayDevice.OnlyObjects.A."));
    EXPECT_EQ(0, isTr069mib_need_save());  // object nodes alone are not a change
    tr069mib_need_save();
    EXPECT_EQ(1, isTr069mib_need_save());
    // The -1 is handed back, yet the mark is cleared all the same. Whoever wants another save
    // after that has to set it again.
    EXPECT_EQ(-1, tr069mib_saved(-1));
    EXPECT_EQ(0, isTr069mib_need_save());
}

TEST_F(MibOperation, FreeingTheRootEmptiesIt) {
    ASSERT_EQ(0, setParamValue_s(kUrl, std::string(800, 'x').c_str()));
    ASSERT_NE(nullptr, getObject("InternetGatewayDevice.WANDevice.1."));
    // The root is a global object that searches still start from, so it must stay usable: its
    // lists become null and later lookups find nothing.
    freeObjTree(&cpe_mib_root_node);
    EXPECT_EQ(nullptr, cpe_mib_root_node.firstChild);
    EXPECT_EQ(nullptr, cpe_mib_root_node.firstParam);
    EXPECT_EQ(nullptr, paramNode_search(kUrl));
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.WANDevice."));
    freeObjTree(nullptr);
}

TEST_F(MibOperation, CallerOwnedTree) {
    ObjNode *root = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    // Type and name are set by hand because the first segment of each path has to match this root.
    root->nodeType = MIB_NODE_OBJECT;
    strcpy(root->name, "InternetGatewayDevice");
    ParamNode *p = specify_ParamNode_get(root, "InternetGatewayDevice.Reserve.Key");
    ASSERT_NE(nullptr, p);
    // Both places are filled, and the getter must return the extended text and not "short". The
    // 1023 letters leave the last zeroed byte as terminator.
    p->ex_value = static_cast<char *>(calloc(1, MIB_EX_VALUE_SIZE));
    memset(p->ex_value, 'e', 1023);
    strcpy(p->value, "short");
    char out[1024];
    ASSERT_EQ(0, specify_getParamValue_s(root, "InternetGatewayDevice.Reserve.Key", out));
    EXPECT_EQ(std::string(1023, 'e'), out);
    EXPECT_EQ(p, paramNodeSpecifyTree_search("InternetGatewayDevice.Reserve.Key", root));
    EXPECT_NE(nullptr, objNodeSpecifyTree_search("InternetGatewayDevice.Reserve.", root));
    EXPECT_EQ(nullptr, paramNode_search("InternetGatewayDevice.Reserve.Key"));  // not the main tree
    // The fixture resets only the main store and knows nothing of this root, so the test has to
    // free it.
    freeObjTree(root);
}

TEST_F(MibOperation, StoredNotificationAttributesReachTheDefinitionTree) {
    const char *manufacturer = "InternetGatewayDevice.DeviceInfo.Manufacturer";
    const char *provisioning = "InternetGatewayDevice.DeviceInfo.ProvisioningCode";
    auto *m = static_cast<TRFParam *>(param_search(manufacturer));
    auto *pc = static_cast<TRFParam *>(param_search(provisioning));
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, pc);
    // The rest depends on these starting values from the definitions: 0 for one parameter and 2
    // for the other, so that each stored value differs from the defined one.
    ASSERT_EQ(0, m->noti);
    ASSERT_EQ(2, pc->noti);
    paramNode_get(manufacturer)->noti = 2;
    paramNode_get(provisioning)->noti = 0;
    // A stored parameter without a definition must not make accessTree_init fail.
    paramNode_get("InternetGatewayDevice.NotDefined.Param")->noti = 1;
    ASSERT_EQ(0, accessTree_init());
    EXPECT_EQ(2, m->noti);
    EXPECT_EQ(2, pc->noti);  // a stored 0 leaves the file's value
    // m points into the definition tree, not into the store that TearDown resets, so the changed
    // value is put back by hand.
    m->noti = 0;
}

}  // namespace
