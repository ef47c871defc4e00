// Instances of the value store's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/mib_instance.h"
#include "mib_test_support.h"

namespace {

// The trailing dot matters: the tests append a number and another dot to get an instance path.
const char *const kTable = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";

class MibInstance : public ::testing::Test {
protected:
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
    }
    void TearDown() override { mibtest::reset_store(); }

    // getObject creates the missing nodes, so the order of the numbers is the order of creation,
    // which ListingAndCounting uses to test sorting.
    static void make(std::initializer_list<int> numbers) {
        for (int n : numbers) ASSERT_NE(nullptr, getObject((kTable + std::to_string(n) + ".").c_str()));
    }
    // Walks the sibling list and keeps its order, so a comparison also checks how the store has
    // linked the instances. A missing table and an empty one both give an empty vector.
    static std::vector<int> numbers() {
        std::vector<int> out;
        ObjNode *table = objNode_search(kTable);
        for (ObjNode *c = table != nullptr ? table->firstChild : nullptr; c != nullptr; c = c->next)
            out.push_back(static_cast<int>(c->instanceNum));
        return out;
    }
};

// The search fills gaps before it extends the table: {1, 2, 4} with a limit of 10 gives 3, and {2,
// 3} gives 1. When 1 to 5 are taken, a limit of 5 refuses and a limit of 6 gives 6.
TEST_F(MibInstance, AddTakesTheSmallestFreeNumber) {
    struct Case {
        std::vector<int> existing;
        int max;
        int expect;  // 0: refused
    };
    const Case cases[] = {
        {{1, 2, 4}, 10, 3}, {{}, 1, 1}, {{1}, 1, 0}, {{1, 2, 3, 4, 5}, 5, 0},
        {{1, 2, 3, 4, 5}, 6, 6}, {{2, 3}, 200, 1}, {{}, 0, 0}, {{1}, 500, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max);
        mibtest::reset_store();
        for (int n : c.existing) make({n});
        // Clears the save mark after the setup, so that the checks below see only what
        // addObjectInstance does to it.
        tr069mib_saved(0);
        // A refusal must leave the caller's number alone, and -1 is no number the function could
        // hand out.
        int number = -1;
        ObjNode *node = addObjectInstance(kTable, &number, c.max);
        if (c.expect == 0) {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(-1, number);
            EXPECT_EQ(c.existing, numbers());
            EXPECT_EQ(0, isTr069mib_need_save());
            continue;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.expect, number);
        EXPECT_EQ(MIB_NODE_INSTANCE, node->nodeType);
        EXPECT_EQ(std::to_string(c.expect), node->name);
        // The new instance arrives without parameters.
        EXPECT_EQ(nullptr, node->firstParam);
        std::vector<int> want = c.existing;
        want.push_back(c.expect);
        // For {1, 2, 4} plus 3 the wanted list becomes {1, 2, 3, 4}. As numbers() is unsorted,
        // this holds only if the new node was linked in its numeric place and not at the end.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, numbers());
        EXPECT_EQ(1, isTr069mib_need_save());
    }
}

TEST_F(MibInstance, AddRefusals) {
    int number = 0;
    EXPECT_EQ(nullptr, addObjectInstance(nullptr, &number, 5));
    EXPECT_EQ(nullptr, addObjectInstance(kTable, nullptr, 5));
    // The path has 22 + 180 + 1 = 203 characters, and its middle name alone has 180, so it breaks
    // both the path and the name limit.
    EXPECT_EQ(nullptr, addObjectInstance(("InternetGatewayDevice." + std::string(180, 'x') + ".").c_str(), &number, 5));
    // A table with a named child cannot take instances.
    ASSERT_NE(nullptr, getObject("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.Named."));
    EXPECT_EQ(nullptr, addObjectInstance(kTable, &number, 5));
    int list[200];
    // Listing and counting answer -1 for such a table, which keeps it apart from an empty one,
    // where they answer 0.
    EXPECT_EQ(-1, get_obj_instances_under_parentObj_path(kTable, list, 200));
    EXPECT_EQ(-1, get_obj_instances_number_under_parentObj_path(kTable));
}

TEST_F(MibInstance, AddMakesAMissingTable) {
    int number = 0;
    // Neither Fresh nor Table exists beforehand; both levels are made on the way and numbering
    // starts at 1.
    ASSERT_NE(nullptr, addObjectInstance("InternetGatewayDevice.Fresh.Table.", &number, 3));
    EXPECT_EQ(1, number);
    EXPECT_NE(nullptr, objNode_search("InternetGatewayDevice.Fresh.Table.1."));
}

TEST_F(MibInstance, ListingAndCounting) {
    int list[200];
    std::fill(std::begin(list), std::end(list), 99);
    EXPECT_EQ(0, get_obj_instances_under_parentObj_path(kTable, list, 200));
    EXPECT_EQ(99, list[0]);  // an empty table leaves the list alone
    EXPECT_EQ(0, get_obj_instances_number_under_parentObj_path(kTable));

    make({4, 2, 7});
    EXPECT_EQ(3, get_obj_instances_number_under_parentObj_path(kTable));
    EXPECT_EQ(3, get_obj_instances_under_parentObj_path(kTable, list, 5));
    // Created as 4, 2, 7 but listed in ascending order. The rest of the list up to the given size
    // of 5 is filled with 0, and the sixth element keeps its 99.
    EXPECT_EQ((std::vector<int>{2, 4, 7, 0, 0, 99}), std::vector<int>(list, list + 6));
    // This variant is not told the size of the array, so the caller has to provide enough room;
    // here it is 200.
    EXPECT_EQ(3, mib_getinstances(kTable, list));
    EXPECT_EQ(-1, get_obj_instances_under_parentObj_path(nullptr, list, 5));
    EXPECT_EQ(-1, get_obj_instances_under_parentObj_path(kTable, nullptr, 5));
    EXPECT_EQ(-1, mib_getinstances(nullptr, list));
}

TEST_F(MibInstance, ListingTrimsTheTableToMax) {
    // Numbers with a gap: the instances beyond the first max go, whatever
    // their numbers.
    make({1, 2, 5, 8, 9});
    tr069mib_saved(0);
    int list[200];
    // Listing can delete. With five instances and a max of 2 it returns 2, removes 5, 8 and 9 from
    // the store and sets the save mark, so a max that is too small costs data.
    EXPECT_EQ(2, get_obj_instances_under_parentObj_path(kTable, list, 2));
    EXPECT_EQ(1, list[0]);
    EXPECT_EQ(2, list[1]);
    EXPECT_EQ((std::vector<int>{1, 2}), numbers());
    EXPECT_EQ(1, isTr069mib_need_save());
}

TEST_F(MibInstance, DeleteRemovesTheSubtree) {
    make({1, 2});
    ASSERT_NE(nullptr, paramNode_get((std::string(kTable) + "2.WANIPConnection.1.Enable").c_str()));
    tr069mib_saved(0);
    // Instance 9 does not exist. Deleting it changes nothing and so must not ask for a save.
    delObjectInstance((std::string(kTable) + "9.").c_str());
    EXPECT_EQ(0, isTr069mib_need_save());
    EXPECT_EQ((std::vector<int>{1, 2}), numbers());

    delObjectInstance((std::string(kTable) + "2.").c_str());
    EXPECT_EQ(1, isTr069mib_need_save());
    EXPECT_EQ((std::vector<int>{1}), numbers());
    EXPECT_EQ(nullptr, paramNode_search((std::string(kTable) + "2.WANIPConnection.1.Enable").c_str()));

    delObjectInstance("InternetGatewayDevice.");  // the root stays
    delObjectInstance(nullptr);
    EXPECT_EQ((std::vector<int>{1}), numbers());

    // Deletion is not limited to numbered instances: given the table's own path it removes the
    // table with everything left in it.
    delObjectInstance(kTable);  // any object path
    EXPECT_EQ(nullptr, objNode_search(kTable));
}

TEST_F(MibInstance, NumberList) {
    const int list[] = {3, 5, 9};
    EXPECT_EQ(0, is_in_existed_isntance_num_list(5, list, 3));
    // The last argument limits the search: 9 stands at index 2 and is not seen when only two
    // elements count. Found is 0, not found is -1.
    EXPECT_EQ(-1, is_in_existed_isntance_num_list(9, list, 2));
    EXPECT_EQ(-1, is_in_existed_isntance_num_list(1, nullptr, 3));
}

TEST_F(MibInstance, WanConnectionCountIsStored) {
    make({1, 2, 3});
    ASSERT_EQ(0, update_number_in_cpe_mib());
    EXPECT_EQ("3", mibtest::value_of("InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries"));
    ASSERT_NE(nullptr, getObject((std::string(kTable) + "Named.").c_str()));
    // The return value is 0 although no count was possible, so it does not tell whether the stored
    // number is fresh; the old "3" stays.
    EXPECT_EQ(0, update_number_in_cpe_mib());  // cannot count: nothing stored
    EXPECT_EQ("3", mibtest::value_of("InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries"));
}

}  // namespace
