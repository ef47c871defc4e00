// Requests the CPE sends to the ACS besides the Inform ("TransferComplete"),
// kept across sessions until the ACS answers them. Changed only at start-up
// and by the session handler thread, so the list has no lock.
#pragma once
#include <mxml.h>

#define CPE_REQ_NAME_SIZE 256

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cpe_req_node {
    int retry_count;  // fault 8005 answers so far
    char name[CPE_REQ_NAME_SIZE];
    void *data;       // the request's record (malloc'ed), owned by the node
    struct cpe_req_node *next;
    struct cpe_req_node *prev;
} cpe_req_node;

// Circular list with a static head, oldest first.
extern cpe_req_node cpe_req_list_head;

int init_cpe_req_list(void);
// Appends a request that takes over data; requests of the same name wait in
// the order queued. 0, or -1 when memory runs out (data stays with the caller).
int add_req(const char *name, void *data);
int count_req(void);
// Unlinks the node and frees its record and itself; 0.
int free_req_node(cpe_req_node *node);
// The oldest request of that name, or null.
cpe_req_node *search_req_node(const char *name);
// Writes the node's request under document; 0, or -1.
int insert_request(cpe_req_node *node, mxml_node_t *document);

#ifdef __cplusplus
}
#endif
