/*
 * Decides how the session goes on after the ACS answers with a fault. The fault code and the
 * request it answers select the path: 8005 repeats the Inform or the TransferComplete within
 * max_try_time, while another code drops the TransferComplete or fails an Inform not yet accepted.
 * Inform repeats are counted in a global, TransferComplete repeats in the queued node itself.
 */
#include "cwmp/soap_fault.h"

#include "cwmp/cpe_req_list.h"
#include "cwmp/handler.h"
#include "cwmp/inform.h"
#include "cwmp/soapgen.h"
#include "cwmp/transfercomplete.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const int kRetryRequest = 8005;
const char kRequestName[] = "TransferComplete";

// Giving the request up counts as handled, hence 0. The node must not be used afterwards.
int drop_transfer_complete(cpe_req_node *node) {
    free_req_node(node);
    LOG(kMod, 4, "Delete transfer success\n");
    return 0;
}

cpe_req_node *find_transfer_complete(void) {
    cpe_req_node *node = search_req_node(kRequestName);
    if (node == nullptr) LOG(kMod, 1, "Can't Find TransferComplete node\n");
    return node;
}

}  // namespace

extern "C" int process_soap_fault(mxml_node_t *fault) {
    mxml_node_t *fc = fault != nullptr
                          ? mxmlFindElement(fault, fault, "FaultCode", nullptr, nullptr, MXML_DESCEND)
                          : nullptr;
    // A null fault and a fault without the element both end here.
    if (fc == nullptr) {
        LOG(kMod, 1, "Can't FInd Fault Code\n");
        return -1;
    }
    const char *text = mxmlGetOpaque(fc);
    if (text == nullptr) {
        LOG(kMod, 1, "Fault Code is NULL\n");
        return -1;
    }
    int code = atoi32(text);
    LOG(kMod, 4, "Fault Code: %d\n", code);
    const bool transfer = answers_transfercomplete() == 1;

    if (code == kRetryRequest && !transfer) {
        LOG(kMod, 4, "Inform fault response\n");
        // post_retry raises this same counter, so failed sessions use up the allowance too.
        ++inform_retry;
        // Counted before the test: starting from 0 with a limit of 3, two faults build a new
        // Inform and the third gives up.
        if (inform_retry >= max_try_time) {
            LOG(kMod, 1, "Retry times is full\n ");
            inform_retry = 0;
            inform_resends_used_up();
            return -1;
        }
        return init_inform_in_dispatch() == 0 ? 0 : -1;
    }
    if (code == kRetryRequest) {
        LOG(kMod, 4, "Transfer complete fault response");
        cpe_req_node *node = find_transfer_complete();
        if (node == nullptr) return -1;
        // Tested before counting: with a limit of 3 and a count starting at 0, the request is
        // allowed again three times and the fourth fault drops it.
        if (node->retry_count < max_try_time) {
            ++node->retry_count;
            allow_request_resend(node);
            return 0;
        }
        LOG(kMod, 4, "Transfer request Retry times full\n");
        return drop_transfer_complete(node);
    }
    LOG(kMod, 4, "header_id_val:%s\n", header_id_val);
    if (!transfer) {
        // The ACS refused the Inform: the session fails and is retried with
        // its events. A stray fault later in the session changes nothing.
        if (inform_resp_flag != 0) return 0;
        LOG(kMod, 1, "Inform refused with fault %d\n", code);
        return -1;
    }
    LOG(kMod, 4, "Transfer complete fault response");
    // Codes other than 8005 drop the request at once, whatever its retry count.
    cpe_req_node *node = find_transfer_complete();
    if (node == nullptr) return -1;
    return drop_transfer_complete(node);
}
