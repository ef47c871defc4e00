// The synchronous raw-block request (class 9) until the WAN-service client
// calls are in place; weak, so their own definition replaces it.
#include <string.h>

#include "localmsg/client/tr069_msgClient.h"

extern "C" __attribute__((weak)) int set_RawBlock_toTr09(int caller_type, TR069_RAW_BLOCK *block) {
    if (block == nullptr) return MSG_NULL_POINTER;
    if (block->blockLen > TR069_RAW_BLOCK_MAX) return MSG_NUM_ERROR;
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_SET_RAW_BLOCK;
    msg.block.blockType = block->blockType;
    if (block->pBlockData != nullptr && block->blockLen != 0)
        memcpy(msg.block.blockData, block->pBlockData, block->blockLen);
    int rc = lockedSyncMsgSndAndRcv(&msg);
    if (rc != 0) return rc;
    return msg.result;
}
