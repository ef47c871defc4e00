/*
 * Keeps pending requests in a doubly linked ring around a static head that holds no request.
 * add_req links a new node just before the head, which is the tail, so walks from head.next meet
 * the oldest first and end on returning to the head, never at null. A queued record belongs to its
 * node until free_req_node releases both.
 */
#include "cwmp/cpe_req_list.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/ring_list.h"
#include "runtime/dl_conf.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" {
// Builds the TransferComplete method of a record under root; 0 or -1.
int gen_tran_comp_method(transfer_complete_args *args, mxml_node_t *root);
}

// Pointing at itself is the empty state, so the list is usable before init_cpe_req_list runs.
cpe_req_node cpe_req_list_head = {0, "", nullptr, &cpe_req_list_head, &cpe_req_list_head};

// Empties the list; each free_req_node call moves head.next on, so the loop ends.
extern "C" int init_cpe_req_list(void) {
    while (cpe_req_list_head.next != &cpe_req_list_head) free_req_node(cpe_req_list_head.next);
    return 0;
}

extern "C" int add_req(const char *name, void *data) {
    if (name == nullptr) return -1;
    cpe_req_node *node = static_cast<cpe_req_node *>(calloc(1, sizeof *node));
    if (node == nullptr) {
        LOG("cpe_req", 1, "Can't allocate enough memory for cpe_req_list\n");
        return -1;
    }
    node->retry_count = 0;
    strcpy_s(node->name, name, sizeof node->name);
    node->data = data;
    ring_insert_before(&cpe_req_list_head, node);
    LOG("cpe_req", 4, "Add %s to request list success\n", node->name);
    return 0;
}

extern "C" int count_req(void) {
    int count = 0;
    for (cpe_req_node *n = cpe_req_list_head.next; n != &cpe_req_list_head; n = n->next) ++count;
    return count;
}

// Refuses the head, which is static and must never reach free. The node is unlinked first, while
// its neighbour pointers are still readable.
extern "C" int free_req_node(cpe_req_node *node) {
    if (node == nullptr || node == &cpe_req_list_head) return -1;
    ring_unlink(node);
    free(node->data);
    free(node);
    return 0;
}

extern "C" cpe_req_node *search_req_node(const char *name) {
    if (cpe_req_list_head.next == &cpe_req_list_head) {
        LOG("cpe_req", 4, "requset list have no request node\n");
        return nullptr;
    }
    if (name == nullptr) return nullptr;
    for (cpe_req_node *n = cpe_req_list_head.next; n != &cpe_req_list_head; n = n->next)
        if (strcmp(n->name, name) == 0) return n;
    return nullptr;
}

extern "C" int insert_request(cpe_req_node *node, mxml_node_t *document) {
    if (node == nullptr) return -1;
    // Other names count as success with nothing written, and their data is not touched, since the
    // cast below fits only this record type.
    if (strcmp(node->name, "TransferComplete") != 0) return 0;
    if (gen_tran_comp_method(static_cast<transfer_complete_args *>(node->data), document) != 0) {
        LOG("cpe_req", 1, "Insert TransferComplete method failure");
        return -1;
    }
    LOG("cpe_req", 4, "Insert TransferComplete method to xmlroot sucessfullly\n");
    return 0;
}
