// GetRPCMethods: the fixed list of the methods the agent handles.
#pragma once
#include <mxml.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RPC_METHOD_MAX 20

typedef struct rpc_method_list {
    const char *name[RPC_METHOD_MAX];
    int count;
} rpc_method_list;

// The handler; the request's content is not read. 0, or -1 when the response
// could not be built.
int process_getrpc(mxml_node_t *method);
// GetRPCMethodsResponse with its MethodList under root; 0 or -1.
int gen_getrpc_method(const rpc_method_list *methods, mxml_node_t *root);

#ifdef __cplusplus
}
#endif
