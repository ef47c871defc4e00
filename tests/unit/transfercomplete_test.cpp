/*
 * Checks both halves of reporting a finished transfer: the request envelope built from a stored
 * record, and the matching of the answer that takes the request off the queue. The builder works
 * on the global xmlroot tree, and the matcher compares the global header_id_val with the request's
 * ID. The envelope therefore has to be built before an answer can be matched.
 */
#include <gtest/gtest.h>
#include <mxml.h>

#include <string>

#include "cwmp/cpe_req_list.h"
#include "cwmp/soapgen.h"
#include "cwmp/transfercomplete.h"
#include "rpc_test_support.h"
#include "session_test_support.h"

namespace {

using sessiontest::text_of;

class TransferComplete : public ::testing::Test {
protected:
    void SetUp() override { sessiontest::setup(); }
    void TearDown() override {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        init_cpe_req_list();
    }

    // The request's one envelope, serialised.
    std::string build(transfer_complete_args *r) {
        // The header call has to come first, since it sets up the xmlroot tree that is then handed
        // to the method generator.
        gen_xml_header();
        EXPECT_EQ(0, gen_tran_comp_method(r, xmlroot));
        auto env = sessiontest::envelopes(xmlroot);
        mxmlDelete(xmlroot);
        xmlroot = nullptr;
        // If there is not exactly one envelope the result is empty, so the caller's checks on the
        // text fail.
        return env.size() == 1 ? env[0] : "";
    }
};

TEST_F(TransferComplete, RequestCarriesTheTransferResult) {
    const int32_t start = 1709280902;  // 2024-03-01T08:15:02
    const struct {
        const char *key;
        int code;
        const char *text;
    } cases[] = {
        {"dl-7", 0, ""},
        {"dl-8", 9010, "Download failure"},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Completion is 45 seconds after the start, which turns 08:15:02 into 08:15:47 in the
        // envelope.
        transfer_complete_args *r = sessiontest::tc_record(c.key, c.code, c.text, start, start + 45);
        std::string xml = build(r);
        // This record was never queued, so the test still owns it. Records given to add_req below
        // are left to the queue.
        free(r);
        EXPECT_CWMP_VALID(xml);
        mxml_node_t *top = sessiontest::parse(xml);
        EXPECT_STREQ("transfercomplete", text_of(top, "cwmp:ID"));
        EXPECT_STREQ(c.key, text_of(top, "CommandKey"));
        EXPECT_STREQ(std::to_string(c.code).c_str(), text_of(top, "FaultCode"));
        EXPECT_STREQ(c.text, text_of(top, "FaultString"));
        EXPECT_STREQ("2024-03-01T08:15:02", text_of(top, "StartTime"));
        EXPECT_STREQ("2024-03-01T08:15:47", text_of(top, "CompleteTime"));
        mxmlDelete(top);
    }
}

TEST_F(TransferComplete, ResponseIsMatchedByItsId) {
    const struct {
        int edition, minor;
        const char *sent_id_of_answer;  // null: the request's own ID
        int result;
        // Requests still queued after the answer: a refused one must remain.
        int left;
    } cases[] = {
        {0, 0, nullptr, 0, 0},
        {0, 0, "12345", -1, 1},   // refused: the request stays queued
        {10, 0, "12345", 0, 0},   // a random-ID edition only logs the mismatch
        {0, 309, nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edition * 1000 + c.minor);
        U_ISP_NAME = c.edition;
        U_ISP_MINOR_NAME = c.minor;
        // The refused case leaves its request behind, so the queue is emptied before each case.
        ASSERT_EQ(0, init_cpe_req_list());
        ASSERT_EQ(0, add_req("TransferComplete", sessiontest::tc_record("k", 0, "", 0, 0)));
        // The list head carries no request itself; the first one hangs off its next pointer.
        std::string xml = build(static_cast<transfer_complete_args *>(cpe_req_list_head.next->data));
        mxml_node_t *top = sessiontest::parse(xml);
        std::string id = text_of(top, "cwmp:ID");
        mxmlDelete(top);
        // With this minor value the ID is not the fixed text, so an answer can match only by
        // repeating the ID read from the envelope.
        if (c.minor == 309) {
            EXPECT_NE("transfercomplete", id);
        }
        snprintf(header_id_val, sizeof header_id_val, "%s",
                 c.sent_id_of_answer != nullptr ? c.sent_id_of_answer : id.c_str());
        EXPECT_EQ(c.result, process_tran_comp_resp(nullptr));
        EXPECT_EQ(c.left, count_req());
    }
    // Nothing queued: nothing to remove.
    U_ISP_NAME = 0;
    // The last case left 309 here. With both values at 0 the fixed ID below would match a request,
    // so the -1 comes from the empty queue.
    U_ISP_MINOR_NAME = 0;
    snprintf(header_id_val, sizeof header_id_val, "transfercomplete");
    EXPECT_EQ(-1, process_tran_comp_resp(nullptr));
}

}  // namespace
