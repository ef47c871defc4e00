/*
 * Builds the TransferComplete request from a transfer record and handles the ACS's answer to it.
 * gen_tran_comp_method chooses the cwmp:ID, saves it if it is random, and writes the arguments
 * below the SOAP frame. answers_transfercomplete and process_tran_comp_resp later compare the ID
 * in header_id_val with the fixed or the saved one. An accepted answer takes the queued request
 * off the CPE request list.
 */
#include "cwmp/transfercomplete.h"

#include <stdio.h>
#include <string.h>

#include "cwmp/cpe_req_list.h"
#include "cwmp/inform.h"
#include "cwmp/soapgen.h"
#include "device/boot_version_control.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

char transfercomplete_id_val[257] = "";

namespace {

const char kMod[] = "handler";
const char kFixedId[] = "transfercomplete";
const char kRequestName[] = "TransferComplete";

// These editions give the request a random cwmp:ID.
bool random_id_edition(void) {
    return U_ISP_MINOR_NAME == 309 || U_ISP_MINOR_NAME == 8 || U_ISP_NAME == 10;
}

mxml_node_t *text_element(mxml_node_t *parent, const char *name, const char *text) {
    mxml_node_t *e = mxmlNewElement(parent, name);
    if (e == nullptr) return nullptr;
    // Null or empty text is no failure: the element is then left without a child.
    if (text != nullptr && text[0] != '\0' && mxmlNewOpaque(e, text) == nullptr) return nullptr;
    return e;
}

mxml_node_t *time_element(mxml_node_t *parent, const char *name, int32_t seconds) {
    char text[20];
    if (format_time(seconds, text) != 0) return nullptr;
    return text_element(parent, name, text);
}

int write_arguments(const transfer_complete_args *r, mxml_node_t *method) {
    char key[sizeof r->command_key];
    strcpy_s(key, r->command_key, sizeof key);
    char fault_string[sizeof r->fault_struct.fault_string];
    strcpy_s(fault_string, r->fault_struct.fault_string, sizeof fault_string);
    if (text_element(method, "CommandKey", key) == nullptr) return -1;
    mxml_node_t *fs = mxmlNewElement(method, "FaultStruct");
    if (fs == nullptr) return -1;
    mxml_node_t *code = mxmlNewElement(fs, "FaultCode");
    if (code == nullptr || mxmlNewInteger(code, r->fault_struct.fault_code) == nullptr) return -1;
    if (text_element(fs, "FaultString", fault_string) == nullptr) return -1;
    if (time_element(method, "StartTime", r->start_time) == nullptr) return -1;
    if (time_element(method, "CompleteTime", r->complete_time) == nullptr) return -1;
    return 0;
}

}  // namespace

extern "C" int answers_transfercomplete(void) {
    // The fixed ID is accepted in the random-ID editions too. For the saved ID the test for a
    // non-empty value matters: without it an empty header_id_val would match before any
    // TransferComplete had been built.
    if (strcmp(header_id_val, kFixedId) == 0) return 1;
    // The editions with a random ID are told apart by that ID.
    return random_id_edition() && transfercomplete_id_val[0] != '\0' &&
                   strcmp(header_id_val, transfercomplete_id_val) == 0
               ? 1
               : 0;
}

extern "C" int gen_tran_comp_method(transfer_complete_args *record, mxml_node_t *root) {
    if (record == nullptr || root == nullptr) return -1;
    // This flag and header_id_val are set before the frame is built; process_tran_comp_resp resets
    // both once it has accepted the ID of the answer.
    have_soap_head = 1;
    if (random_id_edition()) {
        snprintf(header_id_val, sizeof header_id_val, "%d", gen_cwmp_id(3));
        // Saved separately because header_id_val is shared and holds the received ID by the time
        // the answer is checked.
        strcpy_s(transfercomplete_id_val, header_id_val, sizeof transfercomplete_id_val);
    } else {
        strcpy_s(header_id_val, kFixedId, sizeof header_id_val);
    }
    // The frame builders write under xmlroot.
    mxml_node_t *saved = xmlroot;
    xmlroot = root;
    mxml_node_t *method = gen_soap_frame(kRequestName);
    // Restored before the null check, so that a failed build does not leave the global pointing
    // into the caller's tree.
    xmlroot = saved;
    if (method == nullptr) return -1;
    if (write_arguments(record, method) != 0) {
        LOG(kMod, 1, "generate transfercomplete argument failed\n");
        return -1;
    }
    return 0;
}

extern "C" int process_tran_comp_resp(mxml_node_t *) {
    // In the random-ID editions a differing ID is logged and processing goes on; in the others it
    // ends the call with -1, before any state is reset or the request is removed.
    if (random_id_edition()) {
        if (strcmp(header_id_val, transfercomplete_id_val) != 0)
            LOG(kMod, 0, "ID value is error, %s/%s\n", header_id_val, transfercomplete_id_val);
    } else if (strcmp(header_id_val, kFixedId) != 0) {
        LOG(kMod, 1, "ID value is error in transfercompleter response\n");
        return -1;
    }
    // Reset before the search, so the header state is cleared even when no TransferComplete is
    // queued and the call returns -1.
    have_soap_head = 0;
    header_id_val[0] = '\0';
    cpe_req_node *node = search_req_node(kRequestName);
    if (node == nullptr) {
        LOG(kMod, 1, "Can't Find TransferComplete node\n");
        return -1;
    }
    free_req_node(node);
    LOG(kMod, 4, "Delete transfercomplete req_list successfully\n");
    return 0;
}
