// The subtree walk the listing methods share (GetParameterValues,
// GetParameterNames, the attribute methods): an object's parameters, then its
// following siblings, then the children, so that sibling objects A, B, C are
// listed as A, B, C and then the subtrees of C, B and A. Table templates
// ("0") are left out with their subtrees.
#pragma once
#include <mxml.h>

#include "datamodel/TRF_param.h"

#ifdef __cplusplus
extern "C" {
#endif

// Paths the method handlers build: at most 256 characters.
#define RPC_PATH_SIZE 257
// A built path that would not fit RPC_PATH_SIZE ends the walk with this.
#define PARAM_WALK_PATH_TOO_LONG (-2)

// What one listing does with what it meets. A callback returns 0 to go on;
// anything else ends the walk with that value.
struct param_walk_ops {
    // 1: objects marked hidden (edition 925) are left out with their subtrees.
    int skip_hidden;
    // Called for every object listed, with its path ending in "."; may be null.
    int (*object)(void *ctx, TRFObject *obj, const char *path);
    int (*param)(void *ctx, TRFParam *param, const char *path);
};

// The parameters of obj in tree order, each as prefix + name.
int param_walk_params(TRFObject *obj, const char *prefix, const struct param_walk_ops *ops,
                      void *ctx);
// first and its following siblings with everything below them, each object
// as prefix + its name + ".".
int param_walk_subtree(TRFObject *first, const char *prefix, const struct param_walk_ops *ops,
                       void *ctx);

// 1 in edition 925 when obj or one of its ancestors is hidden, else 0.
int param_obj_hidden(const TRFObject *obj);
// 1 when the edition hides objects (925).
int param_hide_edition(void);

// Sets the SOAP array attributes of a list element: "xsi:type" =
// "SOAP-ENC:Array" when with_xsi_type is 1, then "SOAP-ENC:arrayType" =
// item_type + "[count]".
void set_soap_array_attrs(mxml_node_t *list, int with_xsi_type, const char *item_type, int count);

#ifdef __cplusplus
}
#endif
