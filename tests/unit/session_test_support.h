// Shared by the session-engine tests (Inform, TransferComplete, ACS faults,
// handler, session loop, core start-up): the fixture definition tree with the
// simulated device library, fresh lists, locks and semaphores, and readers of
// the documents the engine writes.
#pragma once
#include <gtest/gtest.h>
#include <mxml.h>
#include <semaphore.h>

#include <string>
#include <vector>

#include "cwmp/comm.h"
#include "cwmp/cpe_req_list.h"
#include "cwmp/event_session.h"
#include "cwmp/handler.h"
#include "cwmp/qbuf.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "device/boot_version_control.h"
#include "devlib_support.h"
#include "event_test_support.h"
#include "mib_test_support.h"
#include "runtime/dl_conf.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "startup_test_support.h"
#include "test_support.h"

namespace sessiontest {

// Paths under the test's root, the fixture tree and device, an empty store,
// no management address, empty lists.
inline void setup() {
    const std::string conf = testsupport::path("/qvconf/");
    testsupport::mkdirs(conf);
    testsupport::mkdirs(testsupport::path("/var"));
    snprintf(conf_dir, sizeof conf_dir, "%s", conf.c_str());
    snprintf(log_dir, sizeof log_dir, "%s", conf.c_str());
    startuptest::log_to_file();
    ASSERT_EQ(0, init_conf_path());
    mibtest::reset_store();  // a load adds to what the store holds
    const tr069_ipaddr_t no_address = {};  // none known yet, as at start-up
    tr069_ipaddr_set(&no_address);
    evtest::reset_engine();
    ASSERT_EQ(0, sem_init(&SEM_SEND, 0, 0));
    ASSERT_EQ(0, sem_init(&SEM_RECV, 0, 0));
    ASSERT_EQ(0, sem_init(&SEM_HANDLER_ABORT, 0, 0));
    ASSERT_EQ(0, sem_init(&SEM_CONNECTED, 0, 1));
    ASSERT_EQ(0, init_cpe_req_list());
    ASSERT_EQ(0, devlib::load_fixture());
    U_ISP_NAME = 0;
    U_ISP_MINOR_NAME = 0;
    ISP_USER[0] = '\0';
    inform_retry = 0;
    max_try_time = 3;
}

// The session buffers as start-up makes them: all on the free queue, empty.
// Buffers of an earlier test are freed first, not lost.
inline void fresh_qbuf_queues() {
    for (buf_queue *q : {&empty_qbuf_head, &send_qbuf_head, &recv_qbuf_head})
        if (q->buf_queue_destroy != nullptr) buf_queue_destroy(q);
    ASSERT_EQ(0, init_qbuf_queues());
}

// The serialised envelopes under xmlroot, one text each.
inline std::vector<std::string> envelopes(mxml_node_t *root) {
    std::vector<std::string> out;
    for (mxml_node_t *n = mxmlGetFirstChild(root); n != nullptr; n = mxmlGetNextSibling(n)) {
        char *s = mxmlSaveAllocString(n, MXML_NO_CALLBACK);
        if (s != nullptr) out.push_back(s);
        free(s);
    }
    return out;
}

inline mxml_node_t *parse(const std::string &text) {
    return mxmlLoadString(nullptr, text.c_str(), MXML_OPAQUE_CALLBACK);
}

inline const char *text_of(mxml_node_t *top, const char *element) {
    mxml_node_t *e = mxmlFindElement(top, top, element, nullptr, nullptr, MXML_DESCEND);
    const char *t = e != nullptr ? mxmlGetOpaque(e) : nullptr;
    return t != nullptr ? t : "";
}

inline std::string attr_of(mxml_node_t *top, const char *element, const char *attr) {
    mxml_node_t *e = mxmlFindElement(top, top, element, nullptr, nullptr, MXML_DESCEND);
    const char *v = e != nullptr ? mxmlElementGetAttr(e, attr) : nullptr;
    return v != nullptr ? v : "<none>";
}

inline int count_elements(mxml_node_t *top, const char *element) {
    int n = 0;
    for (mxml_node_t *e = mxmlFindElement(top, top, element, nullptr, nullptr, MXML_DESCEND);
         e != nullptr; e = mxmlFindElement(e, top, element, nullptr, nullptr, MXML_DESCEND))
        ++n;
    return n;
}

// (name, "xsi:type|text") of every ParameterValueStruct of a parsed message.
inline std::vector<std::pair<std::string, std::string>> parameters(mxml_node_t *top) {
    std::vector<std::pair<std::string, std::string>> out;
    for (mxml_node_t *s = mxmlFindElement(top, top, "ParameterValueStruct", nullptr, nullptr,
                                          MXML_DESCEND);
         s != nullptr;
         s = mxmlFindElement(s, top, "ParameterValueStruct", nullptr, nullptr, MXML_DESCEND)) {
        out.emplace_back(text_of(s, "Name"), attr_of(s, "Value", "xsi:type") + "|" + text_of(s, "Value"));
    }
    return out;
}

inline transfer_complete_args *tc_record(const char *key, int code, const char *text,
                                         int32_t start, int32_t complete) {
    auto *r = static_cast<transfer_complete_args *>(calloc(1, sizeof(transfer_complete_args)));
    snprintf(r->command_key, sizeof r->command_key, "%s", key);
    r->fault_struct.fault_code = code;
    snprintf(r->fault_struct.fault_string, sizeof r->fault_struct.fault_string, "%s", text);
    r->start_time = start;
    r->complete_time = complete;
    return r;
}

}  // namespace sessiontest
