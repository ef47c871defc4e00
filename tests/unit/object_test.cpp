// The instance functions the device library and the WAN and port-mapping
// code call.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "datamodel/mib_instance.h"
#include "mib_test_support.h"
#include "rpc/cpe_task_list.h"
#include "rpc/object.h"
#include "test_support.h"

namespace {

// Table paths end in a dot. The same text without it is refused by mid_addobj and
// mib_del_all_entries below. After SetUp this table holds 0, 1 and 2 in the definition tree, where
// 0 is the template, and nothing in the value store.
const char kWcd[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
const char kPortMap[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.PortMapping.";

// Builds an instance path with its closing dot: at(kWcd, 2) gives "...WANConnectionDevice.2.".
std::string at(const char *table, int n) { return table + std::to_string(n) + "."; }

class Object : public ::testing::Test {
protected:
    // MidDeviceResults also calls this directly, once per row, so it has to bring back the full
    // starting state by itself. The instance file goes before the fixture is loaded, and the calls
    // log is cleared last so that device_called() sees only what the test body caused.
    void SetUp() override {
        init_task_list();
        testsupport::remove_file(devlib::state("instances/dev_WANConnectionDevice_inst.1"));
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
        testsupport::clear_calls_log();
    }
    void TearDown() override {
        init_task_list();
        mibtest::reset_store();
    }
    // Instance numbers in the definition tree, template included, so an emptied table reads "0"
    // here while store() gives "".
    static std::string tree(const char *table) { return devlib::children(devlib::obj(table)); }
    // Instance numbers of a value-store table ("1,3").
    static std::string store(const char *table) {
        // An unknown table and a table without instances both come out as "", so this helper
        // cannot tell them apart.
        std::string s;
        ObjNode *t = objNode_search(table);
        for (ObjNode *c = t != nullptr ? t->firstChild : nullptr; c != nullptr; c = c->next)
            s += (s.empty() ? "" : ",") + std::to_string(c->instanceNum);
        return s;
    }
    static void make_store(const char *table, std::initializer_list<int> numbers) {
        // getObject creates the node when it is absent, which is how gaps such as {1, 3} are set
        // up. The definition tree is not touched, so the two trees can be made to disagree on
        // purpose.
        for (int n : numbers) ASSERT_NE(nullptr, getObject(at(table, n).c_str()));
    }
    // Looks only for add and del entries in the log. Tests of functions that must work on the
    // trees alone end by expecting false.
    static bool device_called() {
        const std::string log = testsupport::calls_log();
        return log.find(" add locate=") != std::string::npos || log.find(" del locate=") != std::string::npos;
    }
};

TEST_F(Object, MidAddAndDeleteGoThroughTheDevice) {
    int number = -1;
    EXPECT_EQ(0, mid_addobj(kWcd, &number));
    // The tree held 1 and 2, so the new instance is 3. Starting from -1 shows that the function
    // wrote the number.
    EXPECT_EQ(3, number);
    EXPECT_EQ("0,1,2,3", tree(kWcd));

    EXPECT_EQ(0, mid_delobj(at(kWcd, 2).c_str(), &number));
    EXPECT_EQ(2, number);
    // Deleting 2 leaves a gap; instance 3 keeps its number.
    EXPECT_EQ("0,1,3", tree(kWcd));
    EXPECT_NE(std::string::npos,
              testsupport::calls_log().find("dev_WANConnectionDevice_obj del locate=1,2,0,0 instance=2 max=8 result=0"));
    // A device result of 0 leaves no task behind, unlike the result 1 in MidDeviceResults.
    EXPECT_EQ(0, count_task_list());
}

TEST_F(Object, MidRefusals) {
    // This table already has instances 1 to 4 and takes no fifth, so the refusal here comes from
    // the table's size and not from its path.
    const char *full = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.";
    const struct {
        int (*fn)(const char *, int *);
        std::string path;
        int number;  // the out number after the refusal
    } cases[] = {
        {mid_addobj, full, 0},
        {mid_addobj, "InternetGatewayDevice.WANDevice.1.WANConnectionDevice", 0},
        {mid_addobj, at(kWcd, 1), 0},
        {mid_addobj, "InternetGatewayDevice.DeviceInfo.", 0},
        {mid_addobj, "InternetGatewayDevice.Nothing.", 0},
        {mid_delobj, kWcd, 0},
        {mid_delobj, at(kWcd, 7), 0},
        {mid_delobj, "InternetGatewayDevice.DeviceInfo.", 0},
        {just_del_wcd_dataObj_accessObj, kWcd, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Starting at -1 makes the expected 0 meaningful: a refusal still writes the out number.
        int number = -1;
        EXPECT_EQ(-1, c.fn(c.path.c_str(), &number));
        EXPECT_EQ(c.number, number);
    }
    // With both pointers null the call must return before it writes the out number.
    EXPECT_EQ(-1, mid_addobj(nullptr, nullptr));
    // Each of these refusals is decided before the device library is asked, and both tables keep
    // their instances.
    EXPECT_FALSE(device_called());
    EXPECT_EQ("0,1,2", tree(kWcd));
    EXPECT_EQ("0,1,2,3,4", tree(full));
}

TEST_F(Object, MidDeviceResults) {
    const struct {
        const char *op;
        const char *result;
        int rc;
        int tasks;
        // Device result 1 still counts as success and changes the tree, but leaves one task in the
        // list. Results 5 and -1 become -1, with the tree as it was and no task.
        const char *children;
    } cases[] = {
        {"add", "1", 0, 1, "0,1,2,3"}, {"add", "5", -1, 0, "0,1,2"}, {"add", "-1", -1, 0, "0,1,2"},
        {"del", "1", 0, 1, "0,1"},     {"del", "5", -1, 0, "0,1,2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.result);
        // Rows change the tree and the task list, so each one starts from a fresh fixture. Without
        // this the second row would begin with instance 3 already present.
        SetUp();
        // The forced result is read per operation, so a row for add does not influence del.
        devlib::write_state(std::string("result/dev_WANConnectionDevice_obj.") + c.op, c.result);
        int number = 0;
        const int rc = c.op[0] == 'a' ? mid_addobj(kWcd, &number) : mid_delobj(at(kWcd, 2).c_str(), &number);
        EXPECT_EQ(c.rc, rc);
        EXPECT_EQ(c.tasks, count_task_list());
        EXPECT_EQ(c.children, tree(kWcd));
        // The forced result lives in a file, so it is taken away before the next row or test can
        // pick it up.
        testsupport::remove_file(devlib::state(std::string("result/dev_WANConnectionDevice_obj.") + c.op));
    }
}

TEST_F(Object, TreeOnlyFunctions) {
    int number = 0;
    EXPECT_EQ(0, just_del_wcd_dataObj_accessObj(at(kWcd, 2).c_str(), &number));
    EXPECT_EQ(2, number);
    EXPECT_EQ("0,1", tree(kWcd));

    // The caller chooses the number: 5 is added although 2 is free.
    EXPECT_EQ(0, add_multi_obj(kWcd, 5));
    EXPECT_EQ(0, add_multi_obj(kWcd, 5));  // already there: nothing changes
    EXPECT_EQ("0,1,5", tree(kWcd));
    EXPECT_EQ(-1, add_multi_obj(kWcd, 0));  // would read as a template
    EXPECT_EQ(-1, add_multi_obj("InternetGatewayDevice.Nothing.", 1));
    EXPECT_EQ(-1, add_multi_obj(nullptr, 1));

    EXPECT_EQ(0, del_multi_obj(at(kWcd, 5).c_str()));
    EXPECT_EQ("0,1", tree(kWcd));
    // In order: an empty path, an instance without its closing dot, the table itself, an instance
    // that does not exist, and an object that is not an instance.
    for (const char *bad : {"", "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1", kWcd,
                            "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.9.",
                            "InternetGatewayDevice.DeviceInfo."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(-1, del_multi_obj(bad));
    }
    EXPECT_EQ(-1, del_multi_obj(nullptr));
    EXPECT_EQ("0,1", tree(kWcd));
    EXPECT_FALSE(device_called());
}

TEST_F(Object, ReadOnlyInstanceGetsTheExpectedNumberInBothTrees) {
    make_store(kWcd, {1, 2});
    // The store picks the number itself. With 1 and 2 present it picks 3, which equals the
    // expected number, so the definition tree gets instance 3 as well.
    EXPECT_EQ(0, mib_add_readonly_obj(kWcd, 3, 8));
    EXPECT_EQ("1,2,3", store(kWcd));
    EXPECT_EQ("0,1,2,3", tree(kWcd));

    // The caller already holds the lock.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    const int rc = mib_addReadOnlyObj(kWcd, 4, 8);
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    EXPECT_EQ(0, rc);
    EXPECT_EQ("1,2,3,4", store(kWcd));
    EXPECT_EQ("0,1,2,3,4", tree(kWcd));
}

TEST_F(Object, ReadOnlyInstanceWithAnotherNumberStaysInTheStoreOnly) {
    // The lowest free number is 2, not the expected 3. The call fails, yet store instance 2 stays,
    // which is why the store reads "1,2,3" while the tree gains nothing.
    make_store(kWcd, {1, 3});
    EXPECT_EQ(-1, mib_add_readonly_obj(kWcd, 3, 8));
    EXPECT_EQ("1,2,3", store(kWcd));
    EXPECT_EQ("0,1,2", tree(kWcd));

    EXPECT_EQ(-1, mib_add_readonly_obj(kWcd, 0, 8));
    EXPECT_EQ(-1, mib_add_readonly_obj(kWcd, 4, 0));
    EXPECT_EQ(-1, mib_add_readonly_obj("", 4, 8));
    // Three instances with a maximum of 3 leave no room, so nothing is created, in contrast to the
    // number mismatch above.
    EXPECT_EQ(-1, mib_add_readonly_obj(kWcd, 5, 3));  // store full
    EXPECT_EQ("1,2,3", store(kWcd));
}

TEST_F(Object, DeleteAllEntries) {
    make_store(kWcd, {1, 2});
    tr069mib_saved(0);
    // A maximum of 0 succeeds without deleting anything and does not raise the save flag.
    EXPECT_EQ(0, mib_del_all_entries(kWcd, 0));
    EXPECT_EQ("1,2", store(kWcd));
    EXPECT_EQ("0,1,2", tree(kWcd));
    EXPECT_EQ(0, isTr069mib_need_save());

    // Both values lie outside the accepted range and are refused before any instance is removed.
    for (int max : {-1, 51}) EXPECT_EQ(-1, mib_del_all_entries(kWcd, max)) << max;
    EXPECT_EQ(-1, mib_del_all_entries(nullptr, 8));
    EXPECT_EQ(-1, mib_del_all_entries("InternetGatewayDevice.WANDevice.1.WANConnectionDevice", 8));
    EXPECT_EQ(-1, mib_del_all_entries("InternetGatewayDevice.Nothing.", 8));
    EXPECT_EQ(-1, mib_del_all_entries((std::string(kWcd) + std::string(160, 'x') + ".").c_str(), 8));
    EXPECT_EQ("1,2", store(kWcd));

    // The other spelling does the real deletion: the store is emptied, the tree keeps only
    // template 0, and the save flag goes up.
    EXPECT_EQ(0, mib_delAllEntries(kWcd, 8));
    EXPECT_EQ("", store(kWcd));
    EXPECT_EQ("0", tree(kWcd));
    EXPECT_EQ(1, isTr069mib_need_save());
    EXPECT_FALSE(device_called());
}

TEST_F(Object, DeleteAllGoesOnPastAnInstanceTheTreeLacks) {
    // Instance 4 exists in the store only. Failing to find it in the tree must not stop the loop
    // or turn the result into an error.
    make_store(kWcd, {1, 2, 4});
    EXPECT_EQ(0, mib_del_all_entries(kWcd, 8));
    EXPECT_EQ("", store(kWcd));
    EXPECT_EQ("0", tree(kWcd));
}

TEST_F(Object, PortMappingDeleteReportsWhatIsLeft) {
    // The tree needs instances 2 and 3 added by hand so that it matches the store built next.
    ASSERT_EQ(0, add_object_tree(2, devlib::obj(kPortMap)));
    ASSERT_EQ(0, add_object_tree(3, devlib::obj(kPortMap)));
    make_store(kPortMap, {1, 2, 3});
    int number = 0;
    int left = -7;
    EXPECT_EQ(0, portmapping_del_mib(kPortMap, at(kPortMap, 2).c_str(), &number, &left));
    EXPECT_EQ(2, number);
    // Instances 1 and 3 remain, so the count is 2. The start value -7 cannot be mistaken for a
    // count.
    EXPECT_EQ(2, left);
    EXPECT_EQ("1,3", store(kPortMap));
    EXPECT_EQ("0,1,3", tree(kPortMap));

    // Refused are the table given as its own instance, an instance already deleted, a missing
    // table and a missing out pointer for the count. Both trees keep 1 and 3.
    EXPECT_EQ(-1, portmapping_del_mib(kPortMap, kPortMap, &number, &left));
    EXPECT_EQ(-1, portmapping_del_mib(kPortMap, at(kPortMap, 2).c_str(), &number, &left));
    EXPECT_EQ(-1, portmapping_del_mib(nullptr, at(kPortMap, 1).c_str(), &number, &left));
    EXPECT_EQ(-1, portmapping_del_mib(kPortMap, at(kPortMap, 1).c_str(), &number, nullptr));
    EXPECT_EQ("1,3", store(kPortMap));
    EXPECT_EQ("0,1,3", tree(kPortMap));
    EXPECT_FALSE(device_called());
}

TEST_F(Object, InstanceCount) {
    const struct {
        const char *path;
        int count;
    } cases[] = {
        {kWcd, 2},
        {"InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.", 4},
        {"InternetGatewayDevice.DeviceInfo.", -1},  // not a table
        {"InternetGatewayDevice.Nothing.", -1},
        {"InternetGatewayDevice.DeviceInfo.UpTime", -1},
        {nullptr, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(c.count, check_trobj_instance_num(c.path)) << (c.path ? c.path : "null");
}

TEST_F(Object, CallObjFunc) {
    int number = 0;
    int locate[4] = {1, 0, 0, 0};
    devlib::write_state("result/dev_WANConnectionDevice_obj.add", "7");
    // The device function's own result comes back unchanged, even a value such as 7 that
    // mid_addobj would turn into -1.
    EXPECT_EQ(7, call_obj_func("dev_WANConnectionDevice_obj", 0, &number, locate, 8));
    EXPECT_EQ(-1, call_obj_func("dev_no_such_obj", 0, &number, locate, 8));
    EXPECT_EQ(-1, call_obj_func(nullptr, 0, &number, locate, 8));

    // The library path is global, so it is saved and put back; otherwise later tests would try to
    // load a library that does not exist.
    const std::string kept = dev_lib_path;
    strcpy_s(dev_lib_path, "/nonexistent/libsarnic.so", sizeof dev_lib_path);
    EXPECT_EQ(-1, call_obj_func("dev_WANConnectionDevice_obj", 0, &number, locate, 8));
    strcpy_s(dev_lib_path, kept.c_str(), sizeof dev_lib_path);
}

}  // namespace
