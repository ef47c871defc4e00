/*
 * Runs a read or a write of one value as a request with a single pair, held in a local Pairs
 * object.
 */
#include "localmsg/client/single_param.h"

#include <stdio.h>

#include "localmsg/client/client_pairs.h"

extern "C" int general_set_or_get_one_param(int flag, int caller_type, char *path, char *value) {
    if (path == nullptr || value == nullptr) return -1;
    palomet::Pairs p;
    if (flag == SINGLE_PARAM_READ) {
        if (p.add(path) != 0) return -1;
        int rc = getParamVaules_fromTr069(caller_type, p.name_list, p.value_list, 1);
        // The value is written whatever rc says, so a caller must test the result and not the
        // text.
        palomet::copy_out(value, CLIENT_TEXT_SIZE, p.value(0));
        return rc;
    }
    if (flag == SINGLE_PARAM_WRITE) {
        // The per-entry code of the reply lands in the local copy.
        if (p.add(path, value) != 0) return -1;
        return setParamValues_toTr069(caller_type, p.name_list, p.value_list, 1);
    }
    printf("Operate flag wrong,return!\n");
    return -1;
}
