/*
 * Tests the queue of requests waiting to be sent to the ACS. add_req() queues a name with its
 * record, search_req_node() finds the oldest node of that name without removing it, and
 * free_req_node() takes a node out. The list is global, so init_cpe_req_list() empties it before
 * and after each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "cwmp/cpe_req_list.h"
#include "runtime/dl_conf.h"

namespace {

// The record is on the heap because the list takes it over and frees it with its node. The key
// must fit command_key with its terminator.
transfer_complete_args *record(const char *key) {
    auto *r = static_cast<transfer_complete_args *>(calloc(1, sizeof(transfer_complete_args)));
    strcpy(r->command_key, key);
    return r;
}

const char *key_of(const cpe_req_node *node) {
    return static_cast<const transfer_complete_args *>(node->data)->command_key;
}

class RequestList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, init_cpe_req_list()); }
    void TearDown() override { init_cpe_req_list(); }
};

TEST_F(RequestList, EveryTransferResultIsKeptAndAnsweredOldestFirst) {
    // Two transfers end before the ACS answers: both results must reach it.
    ASSERT_EQ(0, add_req("TransferComplete", record("r1")));
    ASSERT_EQ(0, add_req("TransferComplete", record("r2")));
    EXPECT_EQ(2, count_req());

    cpe_req_node *first = search_req_node("TransferComplete");
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("r1", key_of(first));
    EXPECT_EQ(0, first->retry_count);
    EXPECT_EQ(0, free_req_node(first));

    // The same search now gives "r2", because freeing the first node unlinked it.
    cpe_req_node *second = search_req_node("TransferComplete");
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("r2", key_of(second));
    EXPECT_EQ(0, free_req_node(second));
    EXPECT_EQ(0, count_req());
    EXPECT_EQ(nullptr, search_req_node("TransferComplete"));
}

TEST_F(RequestList, SearchDoesNotChangeTheList) {
    EXPECT_EQ(nullptr, search_req_node("TransferComplete"));
    ASSERT_EQ(0, add_req("TransferComplete", record("k")));
    EXPECT_EQ(nullptr, search_req_node("GetRPCMethods"));
    EXPECT_EQ(1, count_req());
    EXPECT_NE(nullptr, search_req_node("TransferComplete"));
    EXPECT_EQ(1, count_req());
}

TEST_F(RequestList, OtherRequestNamesWriteNothing) {
    mxml_node_t *doc = mxmlNewXML("1.0");
    ASSERT_EQ(0, add_req("GetRPCMethods", nullptr));
    cpe_req_node *node = search_req_node("GetRPCMethods");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(0, insert_request(node, doc));
    EXPECT_EQ(nullptr, mxmlGetFirstChild(doc));
    // A missing node is an error, unlike a name for which there is nothing to write.
    EXPECT_EQ(-1, insert_request(nullptr, doc));
    mxmlDelete(doc);
}

TEST_F(RequestList, InitFreesWhatIsQueued) {
    ASSERT_EQ(0, add_req("TransferComplete", record("a")));
    ASSERT_EQ(0, add_req("TransferComplete", record("b")));
    EXPECT_EQ(0, init_cpe_req_list());  // the sanitizer build checks nothing leaks
    EXPECT_EQ(0, count_req());
    // The head is the fixed anchor of the list and not a request, so freeing it must be refused.
    EXPECT_EQ(-1, free_req_node(&cpe_req_list_head));
}

}  // namespace
