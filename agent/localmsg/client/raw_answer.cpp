/*
 * Wraps the raw-block calls for callers that want a fixed-size record in their own memory. The
 * allocated answer is checked, copied and released here, so it never reaches them.
 */
#include "localmsg/client/raw_answer.h"

#include <stdlib.h>
#include <string.h>

#include "localmsg/client/raw_block_client.h"

namespace palomet {

int read_raw_record(int caller_type, uint32_t type, const void *data, uint32_t len, void *out,
                    size_t out_size) {
    TR069_RAW_BLOCK request = {type, const_cast<void *>(data), len};
    TR069_RAW_BLOCK reply = {0, nullptr, 0};
    int rc = get_RawBlock_fromTr069(caller_type, &request, &reply);
    if (rc != 0) return rc;
    // A longer answer is accepted and its tail ignored; on a mismatch out stays untouched.
    bool ok = reply.blockType == type && reply.pBlockData != nullptr && reply.blockLen >= out_size;
    if (ok) memcpy(out, reply.pBlockData, out_size);
    free(reply.pBlockData);
    return ok ? 0 : -1;
}

int send_raw(int caller_type, uint32_t type, const void *data, uint32_t len) {
    TR069_RAW_BLOCK block = {type, const_cast<void *>(data), len};
    return set_RawBlock_toTr09(caller_type, &block);
}

}  // namespace palomet
