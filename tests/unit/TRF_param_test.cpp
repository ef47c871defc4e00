// The definition tree: loading param.xml, the library group, path search,
// instances listed from the simulated device and added or deleted later.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "devlib_support.h"
#include "mib_test_support.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "test_support.h"

using devlib::children;
using devlib::obj;
using devlib::par;
using devlib::param_names;
using testsupport::path;

namespace {

// Builds a document from the pieces a load asks for: the XML marker, the TR069 element, the
// library group and then the body. The group has a default, so a test passes its own only when it
// wants to change it or leave it out, as FailuresFailTheLoad does.
std::string doc(const std::string &body, const std::string &group = devlib::lib_group()) {
    return "<?xml version=\"1.0\"?>\n<TR069>" + group + body + "</TR069>\n";
}

// Gives a test the tree of the fixture file. The tree hangs on the global param_root_obj, so the
// plain TEST cases, which load documents of their own, replace it; loading again before each test
// keeps the tests here independent of the order they run in.
class FixtureTree : public ::testing::Test {
protected:
    void SetUp() override {
        mibtest::reset_store();  // a load applies the attributes the store holds
        // A fatal failure in SetUp makes gtest skip the test body, so no test walks a tree that
        // was not loaded.
        ASSERT_EQ(0, devlib::load_fixture());
    }
};

// ---- search ------------------------------------------------------------------

struct SearchCase {
    const char *path;
    const char *found;  // name of the record found, or null
};

// An object is found only by a path with its closing dot, a parameter only by one without. Names
// match exactly, with case, so "01" is not instance 1. The template 0 of a table cannot be reached
// by path, nor can anything below it, while instance 1 can.
TEST_F(FixtureTree, SearchByPath) {
    const SearchCase cases[] = {
        {"InternetGatewayDevice.", "InternetGatewayDevice"},
        {"InternetGatewayDevice", nullptr},
        {"InternetGatewayDevice.DeviceInfo.", "DeviceInfo"},
        {"InternetGatewayDevice.DeviceInfo", nullptr},  // an object path without its dot
        {"InternetGatewayDevice.DeviceSummary", "DeviceSummary"},
        {"InternetGatewayDevice.DeviceInfo.Manufacturer", "Manufacturer"},
        {"InternetGatewayDevice.DeviceInfo.Manufacturer.", nullptr},
        {"InternetGatewayDevice..DeviceInfo.", nullptr},
        {".InternetGatewayDevice.DeviceInfo.", nullptr},
        {"InternetGatewayDevice.DeviceInfo..Manufacturer", nullptr},
        {"InternetGatewayDevice.DeviceInfo.Manufacturer..", nullptr},
        {"InternetGatewayDevice.WANDevice.0.", nullptr},
        {"InternetGatewayDevice.WANDevice.0.WANConnectionNumberOfEntries", nullptr},
        {"InternetGatewayDevice.WANDevice.1.", "1"},
        {"InternetGatewayDevice.WANDevice.01.", nullptr},
        {"InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries",
         "WANConnectionNumberOfEntries"},
        {"InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.1.Username",
         "Username"},
        {"InternetGatewayDevice.WANDevice.2.", nullptr},
        {"InternetGatewayDevice.DeviceInfo.Nothing", nullptr},
        {"InternetGatewayDevice.Nothing.", nullptr},
        {"internetgatewaydevice.DeviceInfo.", nullptr},
        {"InternetGatewayDevice.deviceinfo.", nullptr},
        {"InternetGatewayDevice.DeviceInfo.manufacturer", nullptr},
        {"Device.DeviceInfo.", nullptr},
        {"InternetGatewayDeviceX.", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.path);
        void *r = param_search(c.path);
        // Paths that must find nothing end here. This also keeps the empty path away from
        // c.path[len - 1] below, where a length of 0 would wrap around.
        if (c.found == nullptr) {
            EXPECT_EQ(nullptr, r);
            continue;
        }
        ASSERT_NE(nullptr, r);
        const size_t len = strlen(c.path);
        // param_search returns an untyped pointer, and the path alone tells what it points to: a
        // closing dot means TRFObject, anything else TRFParam. The cast has to follow the same
        // rule, or the name would be read through the wrong type.
        const char *name = c.path[len - 1] == '.' ? static_cast<TRFObject *>(r)->name
                                                  : static_cast<TRFParam *>(r)->name;
        EXPECT_STREQ(c.found, name);
    }
    // A null path gives the root object itself, unlike the empty path in the table, which finds
    // nothing.
    EXPECT_EQ(&param_root_obj, param_search(nullptr));
}

TEST(TreeSearch, PathLengthLimit) {
    // Three 64-character objects and parameters of 38 and 39 characters make
    // paths of exactly 255 and 256 characters.
    const std::string a(64, 'A'), b(63, 'B'), c(64, 'C');
    const std::string p38 = "P" + std::string(37, 'x'), p39 = "Q" + std::string(38, 'x');
    const std::string xml = doc("<obj name=\"InternetGatewayDevice\" rw=\"0\"><obj name=\"" + a +
                                "\" rw=\"0\"><obj name=\"B" + b + "\" rw=\"0\"><obj name=\"" + c +
                                "\" rw=\"0\"><param name=\"" + p38 +
                                "\" type=\"s\" rw=\"0\" dev_func=\"f\"/><param name=\"" + p39 +
                                "\" type=\"s\" rw=\"0\" dev_func=\"f\"/></obj></obj></obj></obj>");
    ASSERT_EQ(0, devlib::load_tree(xml));
    const std::string base = "InternetGatewayDevice." + a + ".B" + b + "." + c + ".";
    const std::string p255 = base + p38, p256 = base + p39;
    // These two checks guard the test's own arithmetic. If a name above changes length, the test
    // stops here instead of probing some other length than the limit.
    ASSERT_EQ(255u, p255.size());
    ASSERT_EQ(256u, p256.size());
    EXPECT_NE(nullptr, param_search(p255.c_str()));
    // The parameter is in the tree, just like its shorter neighbour, so the null comes from the
    // length of the path and not from an unknown name.
    EXPECT_EQ(nullptr, param_search(p256.c_str()));
    // A path of 4256 characters, far beyond the limit, has to be refused in the same way as one
    // that is a single character too long.
    EXPECT_EQ(nullptr, param_search((p256 + std::string(4000, 'y')).c_str()));
}

// ---- building --------------------------------------------------------------

TEST(TreeLoad, ParameterOrderAndReadingRules) {
    // The text before the XML marker and after the closing tag must not disturb the load, even
    // though the trailing text repeats the closing tag.
    const std::string xml =
        "junk before <?xml version=\"1.0\"?>\n<TR069>" + devlib::lib_group() +
        "<obj name=\"InternetGatewayDevice\" rw=\"0\">\n  text is dropped\n"
        "<param name=\"A\" type=\"string\" rw=\"0\" dev_func=\"fa\"/>"
        "<param name=\"B\" type=\"u\" rw=\"2\" dev_func=\"fb\" noti=\"2\" noti_rw=\"0\" key=\"1\"/>"
        "<param name=\"C\" type=\"b\" rw=\"1\" dev_func=\"fc\"/>"
        "<param name=\"D\" type=\"i\" rw=\"x\" dev_func=\"fd\"/>"
        "<obj name=\"T\" rw=\"1\" max=\"3\" obj_dev_func=\"dev_T_obj\">"
        "<obj name=\"0\" rw=\"1\"><param name=\"A\" type=\"s\" rw=\"0\" dev_func=\"ta\"/>"
        "<param name=\"B\" type=\"s\" rw=\"0\" dev_func=\"tb\"/>"
        "<param name=\"C\" type=\"s\" rw=\"0\" dev_func=\"tc\"/>"
        "<param name=\"D\" type=\"s\" rw=\"0\" dev_func=\"td\"/></obj></obj>"
        "<param name=\"Late\" rw=\"0\"/>"  // after an obj: read as an object
        "</obj></TR069> junk after </TR069>";
    ASSERT_EQ(0, devlib::load_tree(xml));
    // The first parameter keeps its place and later ones come out in reverse, as if each were put
    // in right behind the first: A, then A,B, then A,C,B, then A,D,C,B. Code that walks the list
    // must not expect the order of the file.
    EXPECT_EQ("A,D,C,B", param_names(&param_root_obj));
    EXPECT_EQ("T,Late", children(&param_root_obj));

    const TRFParam *b = par("InternetGatewayDevice.B");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ('u', b->type);
    EXPECT_EQ(2, b->rw);
    EXPECT_EQ(2, b->noti);
    EXPECT_EQ(0, b->noti_rw);
    EXPECT_EQ(1, b->key);
    EXPECT_STREQ("fb", b->dev_func);
    // The document gives no access list for B, so this value is the loader's default.
    EXPECT_STREQ("Subscriber", b->access_list);
    // A parameter points back to the object that holds it. The instance tests below rely on this
    // link to read an instance's numbers from a parameter.
    EXPECT_EQ(&param_root_obj, b->owner);
    const TRFParam *a = par("InternetGatewayDevice.A");
    EXPECT_EQ('s', a->type);  // only the first letter of the type is kept
    // A sets neither noti nor noti_rw, so this line and the next one check the defaults: no
    // notification, but permission to change it. B, which sets both, shows that the attributes
    // override them.
    EXPECT_EQ(0, a->noti);
    EXPECT_EQ(1, a->noti_rw);
    EXPECT_EQ(0, par("InternetGatewayDevice.D")->rw);  // read as atoi reads it

    TRFObject *t = obj("InternetGatewayDevice.T.");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(3, t->max);
    EXPECT_STREQ("dev_T_obj", t->obj_dev_func);
    // T names no listing function, so the load leaves it with its template alone and the test adds
    // the instance itself.
    ASSERT_EQ(0, add_object_tree(1, t));
    // Copying turns the order round once more. The template holds A,D,C,B; putting each copied
    // parameter behind the first gives A,D, then A,C,D, then A,B,C,D, which is the order of the
    // file again.
    EXPECT_EQ("A,B,C,D", param_names(obj("InternetGatewayDevice.T.1.")));
}

// Each limit is tested with the longest text that is kept and one character more: 59 and 60 for a
// parameter name, 64 and 65 for an object name, 39 and 40 for obj_dev_func.
TEST(TreeLoad, FieldLimits) {
    const std::string n64(64, 'N'), n65(65, 'N'), p59(59, 'p'), p60(60, 'p');
    const std::string f39 = "f" + std::string(38, 'x'), f40 = "f" + std::string(39, 'x');
    const std::string xml = doc(
        "<obj name=\"InternetGatewayDevice\" rw=\"0\">"
        "<param name=\"" + p59 + "\" type=\"s\" rw=\"2\" dev_func=\"ok\"/>"
        "<param name=\"" + p60 + "\" type=\"s\" rw=\"2\" dev_func=\"refused\"/>"
        "<obj name=\"" + n64 + "\" rw=\"0\" obj_dev_func=\"" + f39 + "\"/>"
        "<obj name=\"" + n65 + "\" rw=\"5\"/>"
        "<obj name=\"Long\" rw=\"1\" obj_dev_func=\"" + f40 + "\"/>"
        "<obj name=\"NoRw\"/>"
        "</obj>");
    // Records that fail their checks stay and do not fail the load.
    ASSERT_EQ(0, devlib::load_tree(xml));
    EXPECT_NE(nullptr, par(("InternetGatewayDevice." + p59).c_str()));
    EXPECT_EQ(nullptr, par(("InternetGatewayDevice." + p60).c_str()));
    EXPECT_STREQ(p59.c_str(), param_root_obj.first_param->name);
    // The refused parameter has no name to search for, so it is reached through the list. With two
    // parameters the order is still that of the file, and it comes second.
    const TRFParam *second = param_root_obj.first_param->next;
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("", second->name);  // kept, without its name
    // The document gives this parameter a dev_func, yet the refused record does not carry it.
    EXPECT_STREQ("", second->dev_func);

    const TRFObject *o64 = obj(("InternetGatewayDevice." + n64 + ".").c_str());
    ASSERT_NE(nullptr, o64);
    EXPECT_STREQ(f39.c_str(), o64->obj_dev_func);
    // The 65-character name is refused: the record keeps its rw only.
    EXPECT_EQ(n64 + ",,Long,", children(&param_root_obj));
    // An object without a name cannot be found by path either, so it is taken as the second child
    // of the root.
    const TRFObject *o65 = param_root_obj.next_layer->next;
    EXPECT_EQ(5, o65->rw);
    const TRFObject *lng = obj("InternetGatewayDevice.Long.");
    ASSERT_NE(nullptr, lng);
    // Here the object's own name is fine and stays usable; the 40-character function name is
    // dropped and leaves the field empty, not cut to 39 characters.
    EXPECT_STREQ("", lng->obj_dev_func);
}

// The counterpart of FieldLimits: a bad record in the tree is tolerated, but a document without
// its frame or its root object, or with a fault in the library group, makes the whole load return
// -1.
TEST(TreeLoad, FailuresFailTheLoad) {
    // This body loads when it stands in a complete document, as LibraryGroupFillsGlobals shows, so
    // in the cases that use it the fault lies in what surrounds it.
    const std::string good_root = "<obj name=\"InternetGatewayDevice\" rw=\"0\"/>";
    struct Case {
        const char *what;
        std::string xml;
    } cases[] = {
        {"no <?xml", "<TR069>" + devlib::lib_group() + good_root + "</TR069>"},
        {"no </TR069>", "<?xml version=\"1.0\"?><TR069>" + devlib::lib_group() + good_root},
        {"does not parse", "<?xml version=\"1.0\"?><TR069><devlib><lib name=\"x\"></TR069>"},
        {"no obj", doc("<nothing/>")},
        {"no library group", doc(good_root, "")},
        {"unknown element in the group",
         doc(good_root, "<devlib><lib name=\"/qvrom/lib/libsarnic.so\"/><bogus name=\"x\"/></devlib>")},
        {"group entry without name", doc(good_root, "<devlib><lib/></devlib>")},
        {"50-character name",
         doc(good_root, "<devlib><lib name=\"/qvrom/lib/libsarnic.so\"/><taskreb name=\"" +
                            std::string(50, 'r') + "\"/></devlib>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(-1, devlib::load_tree(c.xml));
    }
    // init_object_tree takes its file from the global param_conf_path. Pointing that at a file
    // that does not exist tests the failure to read, apart from the failures to understand the
    // content above.
    snprintf(param_conf_path, sizeof param_conf_path, "%s", path("/qvconf/missing.xml").c_str());
    EXPECT_EQ(-1, init_object_tree());
}

TEST(TreeLoad, LibraryGroupFillsGlobals) {
    ASSERT_EQ(0, devlib::load_fixture());
    EXPECT_STREQ(path("/qvrom/lib/libsarnic.so").c_str(), dev_lib_path);
    EXPECT_STREQ(path("/qvconf/tr069/ca.pem").c_str(), ca_cert_path);
    EXPECT_STREQ(path("/qvconf/tr069/client.key").c_str(), client_key_path);
    EXPECT_STREQ("dev_reboot", dev_reboot_func);
    EXPECT_STREQ("dev_ManagementServer_ParameterKey", pk_dev_func);
    EXPECT_STREQ("dev_tr069_wan_connection_path", wan_dev_func);
    EXPECT_STREQ("dev_diagnostic", dev_diagnostic_func);
    int filled = 0;
    // Counts the entries whose name is not empty. Reaching DEV_FUNC_NAME_COUNT means that the
    // fixture's group filled the whole table, so an entry added to the table without a name in the
    // group shows up here.
    for (const dev_func_name_entry &e : dev_func_name_table) filled += e.name[0] != '\0';
    EXPECT_EQ(DEV_FUNC_NAME_COUNT, filled);

    // 49 characters is the longest function name the group may give; FailuresFailTheLoad has the
    // same entry with 50, where the load fails.
    const std::string n49(49, 'r');
    ASSERT_EQ(0, devlib::load_tree(doc("<obj name=\"InternetGatewayDevice\" rw=\"0\"/>",
                                       "<devlib><lib name=\"/qvrom/lib/libsarnic.so\"/><taskreb name=\"" +
                                           n49 + "\"/></devlib>")));
    EXPECT_EQ(n49, dev_reboot_func);
}

// ---- instances -------------------------------------------------------------

TEST_F(FixtureTree, InstancesListedAtLoad) {
    EXPECT_EQ("0,1", children(obj("InternetGatewayDevice.WANDevice.")));
    EXPECT_EQ("0,1,2", children(obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.")));
    EXPECT_EQ("0,1,2,3,4",
              children(obj("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.")));
    // Nothing under a template, also for tables deeper inside it.
    const TRFObject *tmpl_wcd = obj("InternetGatewayDevice.WANDevice.")->next_layer;
    ASSERT_NE(nullptr, tmpl_wcd);
    // Counts how often the loop really checked something. Without it the test would pass unnoticed
    // if the table were no longer found under the template.
    int seen = 0;
    for (const TRFObject *c = tmpl_wcd->next_layer; c != nullptr; c = c->next) {
        if (strcmp(c->name, "WANConnectionDevice") != 0) continue;
        EXPECT_EQ("0", children(c));
        seen++;
    }
    EXPECT_EQ(1, seen);
    // The simulated device notes each listing call with the numbers of the object above the table.
    // For these nested tables, all zeros would mean that the loader had asked for instances below
    // a template, where there is no real parent to ask about.
    const std::string log = testsupport::calls_log();
    EXPECT_EQ(std::string::npos, log.find("dev_WANConnectionDevice_inst list locate=0,0,0,0"));
    EXPECT_EQ(std::string::npos, log.find("dev_Host_inst list locate=0,0,0,0"));
    // The hosts are listed below LANDevice 1, so the first number is 1 and the unused places stay
    // 0.
    EXPECT_NE(std::string::npos, log.find("dev_Host_inst list locate=1,0,0,0"));
    EXPECT_NE(std::string::npos, log.find("dev_WANPPPConnection_inst list locate=1,2,0,0"));

    // Nested numbers: every object below an instance carries them.
    const TRFObject *ppp = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.1.");
    ASSERT_NE(nullptr, ppp);
    // locate holds the instance numbers from the top down, padded with zeros: WANDevice 1,
    // WANConnectionDevice 2, WANPPPConnection 1 and one free place.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 1, 0}), std::vector<int32_t>(ppp->locate, ppp->locate + 4));
    const TRFObject *pm = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.PortMapping.1.");
    ASSERT_NE(nullptr, pm);
    // Four tables inside one another use up all four places.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1}), std::vector<int32_t>(pm->locate, pm->locate + 4));
    const TRFObject *link =
        obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.X_QV_WANGponLinkConfig.");
    ASSERT_NE(nullptr, link);
    // A plain object adds no number of its own. It carries the 1 and 2 of the instance it belongs
    // to, which tells code that holds just this object which connection it is part of.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0, 0}), std::vector<int32_t>(link->locate, link->locate + 4));
    EXPECT_EQ(0, obj("InternetGatewayDevice.DeviceInfo.")->locate[0]);
    // The copy keeps the file's order; the template keeps the loader's.
    EXPECT_EQ("DHCPServerEnable,MinAddress,MaxAddress,DHCPLeaseTime",
              param_names(obj("InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.")));
    // From the table the first step leads to the template 0 and the second to the first object in
    // it. The two lists show the same reordering as ParameterOrderAndReadingRules: first, fourth,
    // third, second.
    EXPECT_EQ("DHCPServerEnable,DHCPLeaseTime,MaxAddress,MinAddress",
              param_names(obj("InternetGatewayDevice.LANDevice.")->next_layer->next_layer));
}

// A document with a single table whose max the caller chooses. The table borrows a listing
// function that the simulated library exports, so a test decides through a state file what the
// device answers.
std::string table_xml(const std::string &max) {
    return doc("<obj name=\"InternetGatewayDevice\" rw=\"0\"><obj name=\"T\" rw=\"2\" max=\"" + max +
               "\" obj_dev_func=\"dev_LANDevice_obj\" obj_instance_func=\"dev_LANDevice_inst\">"
               "<obj name=\"0\" rw=\"1\"><param name=\"A\" type=\"s\" rw=\"0\" dev_func=\"a\"/>"
               "</obj></obj></obj>");
}

// Instances are created in the order the device lists them, not sorted: "3 0 1" gives the
// template, then 3, then 1.
TEST(TreeInstances, ListingWritesNumbersInOrder) {
    struct Case {
        const char *listed;
        const char *max;
        const char *children;
    } cases[] = {
        {"3 0 1", "3", "0,3,1"},    // zero entries mean nothing
        {"1 1 2", "3", "0,1,2"},    // a repeated number is added once
        {"1 2 3 4 5", "2", "0,1,2"},// the device fills at most max
        {"", "3", "0"},
        {"1", "0", "0"},            // max 0: nothing, and no failure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listed);
        // The answer has to be in place before the load, because the listing function is called
        // during it.
        devlib::write_state("instances/dev_LANDevice_inst", std::string(c.listed) + "\n");
        ASSERT_EQ(0, devlib::load_tree(table_xml(c.max)));
        EXPECT_EQ(c.children, children(obj("InternetGatewayDevice.T.")));
    }
}

// A table whose instances cannot be listed is not treated as an empty one: the load returns -1 as
// a whole, both when the function reports an error and when it cannot be found.
TEST(TreeInstances, ListingFailureFailsTheLoad) {
    devlib::write_state("instances/dev_LANDevice_inst", "1\n");
    devlib::write_state("result/dev_LANDevice_inst.list", "-1\n");
    EXPECT_EQ(-1, devlib::load_tree(table_xml("3")));
    // The last load of this test uses the same listing function and has to succeed, so the forced
    // error is taken away first.
    testsupport::remove_file(devlib::state("result/dev_LANDevice_inst.list"));

    // A listing function that the library does not export.
    const std::string missing =
        doc("<obj name=\"InternetGatewayDevice\" rw=\"0\"><obj name=\"T\" rw=\"2\" max=\"3\" "
            "obj_instance_func=\"dev_no_such_listing\"><obj name=\"0\" rw=\"1\"/></obj></obj>");
    EXPECT_EQ(-1, devlib::load_tree(missing));
    // A failed load must leave the loader in a state in which the next one works.
    EXPECT_EQ(0, devlib::load_tree(table_xml("3")));
}

TEST_F(FixtureTree, AddAndDeleteInstances) {
    TRFObject *wcd = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.");
    ASSERT_NE(nullptr, wcd);
    ASSERT_EQ(0, add_object_tree(5, wcd));
    ASSERT_EQ(0, add_object_tree(3, wcd));
    EXPECT_EQ("0,1,2,5,3", children(wcd));  // appended last, not sorted
    EXPECT_EQ(0, add_object_tree(5, wcd));   // existing: nothing changes
    EXPECT_EQ("0,1,2,5,3", children(wcd));

    // A full copy of the template with its own numbers, nested tables empty.
    TRFObject *inst = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.");
    ASSERT_NE(nullptr, inst);
    // The new instance takes the 1 from its parent table and puts its own number 3 in the second
    // place.
    EXPECT_EQ((std::vector<int32_t>{1, 3, 0, 0}), std::vector<int32_t>(inst->locate, inst->locate + 4));
    EXPECT_EQ(wcd, inst->parent);
    EXPECT_EQ("0", children(obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.WANIPConnection.")));
    TRFParam *vlan = par("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.X_QV_WANGponLinkConfig.VLANIDMark");
    ASSERT_NE(nullptr, vlan);
    // The numbers must also reach objects deeper in the copy. They are read here through the
    // parameter's owner, an object inside instance 3.
    EXPECT_EQ(1, vlan->owner->locate[0]);
    EXPECT_EQ(3, vlan->owner->locate[1]);
    vlan->noti = 2;  // the copy is its own record
    const TRFObject *tmpl_link = nullptr;
    // wcd's first child is the template, and the loop looks through the objects directly below it
    // for the one whose copy was changed above.
    for (const TRFObject *c = wcd->next_layer->next_layer; c != nullptr; c = c->next)
        if (strcmp(c->name, "X_QV_WANGponLinkConfig") == 0) tmpl_link = c;
    ASSERT_NE(nullptr, tmpl_link);
    for (const TRFParam *p = tmpl_link->first_param; p != nullptr; p = p->next) EXPECT_EQ(0, p->noti);

    // Instances inside the new instance come and go too.
    TRFObject *ip = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.WANIPConnection.");
    ASSERT_EQ(0, add_object_tree(2, ip));
    // An instance added inside instance 3 inherits that number in the second place; its own number
    // 2 goes into the third.
    EXPECT_EQ(3, obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.WANIPConnection.2.")->locate[1]);

    // Instance 3 still contains the nested instance 2 at this point, so the whole subtree is
    // removed by one call. inst must not be used after it.
    del_object(wcd, inst);
    EXPECT_EQ("0,1,2,5", children(wcd));
    EXPECT_EQ(nullptr, param_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3."));
    // The neighbouring instance keeps its subtree, down to the parameters, when instance 3 leaves
    // the list.
    EXPECT_NE(nullptr, param_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.1.Username"));
    del_object(wcd, wcd->next_layer);  // the template stays
    EXPECT_EQ("0,1,2,5", children(wcd));
    del_object(wcd, obj("InternetGatewayDevice.WANDevice.1."));  // not a child: untouched
    EXPECT_EQ("0,1", children(obj("InternetGatewayDevice.WANDevice.")));

    // Not a table: the first child is no template.
    EXPECT_EQ(-1, add_object_tree(1, obj("InternetGatewayDevice.WANDevice.1.")));
    EXPECT_EQ(-1, add_object_tree(1, obj("InternetGatewayDevice.DeviceInfo.")));
}

TEST_F(FixtureTree, LookupsStaySafeWhileInstancesChange) {
    TRFObject *ip = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.");
    ASSERT_NE(nullptr, ip);
    const int saved_level = def_level;
    def_level = 0;  // misses are logged at level 1
    // Bounded on both sides: the lock prefers readers, so the writer may
    // wait until they are done, but the test always ends.
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; r++) {
        readers.emplace_back([] {
            for (int i = 0; i < 20000; i++) {
                // The lock is held until the last use of p and its owner. The writer deletes
                // instance 2 over and over, so a record found under the lock may be gone once it
                // is released.
                param_tree_rdlock();
                TRFParam *p = par("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.2.Name");
                // Null is a normal result here, since instance 2 exists only between an add and
                // the delete that follows it.
                if (p != nullptr) {
                    // If the instance is visible, it must already carry its number in the third
                    // place: a reader may see it whole or not at all.
                    EXPECT_EQ(2, p->owner->locate[2]);
                }
                param_tree_unlock();
                if (i % 64 == 0) std::this_thread::yield();
            }
        });
    }
    // The test takes no lock of its own around the changes. This thread is the only one that
    // changes the tree, so inst stays valid from the lookup until it is deleted here.
    for (int i = 0; i < 300; i++) {
        TRFObject *inst = nullptr;
        if (add_object_tree(2, ip) == 0)
            inst = obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.2.");
        // The loop is left with break and not with a fatal assertion. That would return from the
        // test while the readers are still joinable, and destroying a joinable std::thread ends
        // the program.
        if (inst == nullptr) {
            ADD_FAILURE() << "instance 2 not added";
            break;
        }
        del_object(ip, inst);
    }
    for (std::thread &t : readers) t.join();
    // def_level is global, so it is put back before the final check to keep the setting out of
    // later tests.
    def_level = saved_level;
    EXPECT_EQ("0,1", children(ip));
}

TEST_F(FixtureTree, SaveCheckUsesAPrivateTree) {
    char before[sizeof param_conf_path];
    // The global path is moved away from the file the fixture was loaded from. The check below
    // must succeed all the same and leave this path as it is.
    snprintf(param_conf_path, sizeof param_conf_path, "%s", "/elsewhere/param.xml");
    memcpy(before, param_conf_path, sizeof before);
    // The fixture load has already written the same listing calls. Without clearing the log, the
    // search below would find those and prove nothing about the check.
    testsupport::clear_calls_log();
    EXPECT_EQ(0, check_cpe_mib_by_param());
    EXPECT_STREQ(before, param_conf_path);
    EXPECT_NE(std::string::npos, testsupport::calls_log().find("dev_WANPPPConnection_inst list locate=1,2,0,0"));
    // The check has listed instances anew, but the global tree still has its two connections, once
    // each.
    EXPECT_EQ("0,1,2", children(obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.")));

    devlib::write_state("result/dev_WANPPPConnection_inst.list", "-1\n");
    // An error from a listing function reaches the caller of the check, as it does for a load.
    EXPECT_EQ(-1, check_cpe_mib_by_param());
    testsupport::remove_file(path("/qvconf/param.xml"));
    EXPECT_EQ(-1, check_cpe_mib_by_param());
    // After the failed checks the global tree can still be searched, so a refused definition does
    // not cost the running one.
    EXPECT_NE(nullptr, param_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2."));
}

TEST_F(FixtureTree, StoredNotificationAttributesAreApplied) {
    const char *ssid = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.SSID";
    const char *sw = "InternetGatewayDevice.DeviceInfo.SoftwareVersion";
    const char *gone = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.Name";
    // The store's root is named as a load of cpe_mib.xml names it.
    snprintf(cpe_mib_root_node.name, sizeof cpe_mib_root_node.name, "%s", "InternetGatewayDevice");
    for (const char *p : {ssid, sw}) ASSERT_EQ(0, setParamValue_s(p, "v"));
    ASSERT_EQ(0, saveParamAttriUpdate(1, 0, ssid, 2, nullptr));
    ASSERT_EQ(0, saveParamAttriUpdate(1, 0, sw, 0, nullptr));
    // Saving an attribute changes the store alone. The tree keeps the fixture's value 1 until the
    // next load applies what is stored.
    EXPECT_EQ(1, par(ssid)->noti);
    // The fixture is loaded directly, because SetUp would empty the store first and the saved
    // attributes would be lost.
    ASSERT_EQ(0, devlib::load_fixture());
    EXPECT_EQ(2, par(ssid)->noti);  // the stored attribute wins
    EXPECT_EQ(2, par(sw)->noti);    // a stored 0 leaves the file's value
    // The neighbouring instance has no stored attribute and keeps the file's 1, so the 2 above can
    // only come from the store.
    EXPECT_EQ(1, par("InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID")->noti);
    EXPECT_EQ(nullptr, par(gone));
}

TEST(TreeAttributes, DelAttriConfDropsMatchingRecords) {
    snprintf(attri_conf_path, sizeof attri_conf_path, "%s", path("/qvconf/attri.conf").c_str());
    const char *paths[] = {"InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.Enable",
                           "InternetGatewayDevice.DeviceInfo.ProvisioningCode",
                           "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.Name"};
    // The file is a 4-byte count followed by records of 332 bytes, each starting with its path.
    // The count is copied in the byte order of the machine, both here and when it is read back.
    std::string file(4, '\0');
    int32_t count = 3;
    memcpy(&file[0], &count, 4);
    for (const char *p : paths) {
        std::string rec(332, '\0');
        memcpy(&rec[0], p, strlen(p));
        // A mark far behind the path, to show later that a kept record is moved as a whole and not
        // just its path.
        rec[300] = 7;
        file += rec;
    }
    testsupport::write_file(attri_conf_path, file);
    // The argument is part of a path, without the root's name. It occurs in the first path; the
    // third differs only in the connection number 2, so it must stay.
    ASSERT_EQ(0, del_attri_conf("WANDevice.1.WANConnectionDevice.1."));
    std::string after = testsupport::read_file(attri_conf_path);
    // Four bytes of count and two records, 668 bytes: the file gets shorter, and no old record is
    // left at its end.
    ASSERT_EQ(4u + 2 * 332, after.size());
    memcpy(&count, after.data(), 4);
    EXPECT_EQ(2, count);
    // The records are filled with zeros, so the path can be compared as a string in place. The
    // former second record has moved up to the first position, right after the count.
    EXPECT_STREQ(paths[1], after.data() + 4);
    EXPECT_STREQ(paths[2], after.data() + 4 + 332);
    EXPECT_EQ(7, after[4 + 300]);
    testsupport::remove_file(attri_conf_path);
    // With the file gone there is nothing to read, and the call reports -1.
    EXPECT_EQ(-1, del_attri_conf("x"));
}

}  // namespace
