#include <gtest/gtest.h>
#include <mxml.h>

#include <string>
#include <vector>

#include "cwmp/cpe_req_list.h"
#include "cwmp/event.h"
#include "cwmp/handler.h"
#include "cwmp/init.h"
#include "cwmp/soap_fault.h"
#include "cwmp/soapgen.h"
#include "runtime/sync_and_mutex.h"
#include "session_test_support.h"

namespace {

class AcsFault : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        ASSERT_EQ(0, add_event("1 BOOT", ""));
    }
    void TearDown() override {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        init_cpe_req_list();
    }

    // The ACS's fault as the dispatcher hands it over, answering the request
    // whose cwmp:ID was id.
    int fault(const char *code, const char *id) {
        snprintf(header_id_val, sizeof header_id_val, "%s", id);
        std::string text = "<SOAP-ENV:Fault><faultcode>Client</faultcode><faultstring>CWMP fault"
                           "</faultstring><detail><cwmp:Fault>";
        if (code != nullptr) text += std::string("<FaultCode>") + code + "</FaultCode>";
        text += "<FaultString>x</FaultString></cwmp:Fault></detail></SOAP-ENV:Fault>";
        mxml_node_t *f = mxmlLoadString(nullptr, text.c_str(), MXML_OPAQUE_CALLBACK);
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        gen_xml_header();
        // As the session handler and the dispatcher hold them.
        lock_msgserver_tr069_mutex();
        pthread_mutex_lock(&param_root_obj_lock);
        int rc = process_soap_fault(f);
        pthread_mutex_unlock(&param_root_obj_lock);
        unlock_msgserver_tr069_mutex();
        mxmlDelete(f);
        return rc;
    }

    // RetryCount of the Inform built under xmlroot, -1 when none was built.
    int rebuilt_retry_count() {
        auto env = sessiontest::envelopes(xmlroot);
        if (env.empty()) return -1;
        mxml_node_t *top = sessiontest::parse(env[0]);
        int n = sessiontest::count_elements(top, "cwmp:Inform") == 1
                    ? atoi(sessiontest::text_of(top, "RetryCount"))
                    : -1;
        mxmlDelete(top);
        return n;
    }
};

TEST_F(AcsFault, InformRetryRequestsResendUpToTheLimit) {
    // Three 8005 in a row with a limit of 3: two new Informs, then the end.
    EXPECT_EQ(0, fault("8005", "111"));
    EXPECT_EQ(1, rebuilt_retry_count());
    EXPECT_EQ(0, fault("8005", "222"));
    EXPECT_EQ(2, rebuilt_retry_count());
    EXPECT_EQ(-1, fault("8005", "333"));
    EXPECT_EQ(-1, rebuilt_retry_count());
    EXPECT_EQ(0, inform_retry);

    // Failed sessions count against the same limit.
    inform_retry = 2;
    EXPECT_EQ(-1, fault("8005", "444"));
}

TEST_F(AcsFault, TransferCompleteRetryRequestsAndOtherFaults) {
    ASSERT_EQ(0, add_req("TransferComplete", sessiontest::tc_record("k", 0, "", 0, 0)));
    cpe_req_node *node = search_req_node("TransferComplete");
    // Sent once plus three re-sends; the fourth 8005 drops it.
    for (int round = 1; round <= 3; ++round) {
        EXPECT_EQ(0, fault("8005", "transfercomplete"));
        ASSERT_EQ(1, count_req());
        EXPECT_EQ(round, node->retry_count);
    }
    EXPECT_EQ(0, fault("8005", "transfercomplete"));
    EXPECT_EQ(0, count_req());

    ASSERT_EQ(0, add_req("TransferComplete", sessiontest::tc_record("k", 0, "", 0, 0)));
    EXPECT_EQ(0, fault("9002", "transfercomplete"));  // given up at once
    EXPECT_EQ(0, count_req());
    EXPECT_EQ(-1, fault("9002", "transfercomplete"));  // none queued
    EXPECT_EQ(-1, fault("8005", "transfercomplete"));
}

TEST_F(AcsFault, OtherFaultsToTheInformAndUnreadableFaults) {
    ASSERT_EQ(0, add_req("TransferComplete", sessiontest::tc_record("k", 0, "", 0, 0)));
    // Refusing the unanswered Inform fails the session; the fault itself
    // neither re-sends nor counts.
    inform_resp_flag = 0;
    EXPECT_EQ(-1, fault("9002", "555"));
    EXPECT_EQ(1, count_req());
    EXPECT_EQ(0, inform_retry);
    EXPECT_EQ(-1, rebuilt_retry_count());
    // Once the InformResponse came, such a fault answers nothing of ours.
    inform_resp_flag = 1;
    EXPECT_EQ(0, fault("9002", "555"));
    EXPECT_EQ(1, count_req());
    inform_resp_flag = 0;
    EXPECT_EQ(-1, fault(nullptr, "555"));
    EXPECT_EQ(-1, fault("", "555"));
}

}  // namespace
