// Raw blocks of classes 9 and 10 through the synchronous exchange.
#include "localmsg/client/raw_block_client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Answer length by block type, needed because get_RawBlock_fromTr069 takes no length from the
// message. A type without a row is refused there, and each size must fit in the message's
// blockData, from which that many bytes are copied.
const struct {
    uint32_t type;
    uint32_t size;
} kReplySizes[] = {
    {RAW_GET_ALL_WANSERVICE, 2244},
    {RAW_GET_ALL_WANSERVICE_MIB, 2244},
    {RAW_GET_PORTMAPPING, 160},
    {RAW_QOS_OPERATION, 6212},
};

// One raw-block exchange; the reply is left in msg.
int exchange_block(int caller_type, int msgclass, const TR069_RAW_BLOCK *block,
                   tr069_msgbuf *msg) {
    // Zeroing first means that data shorter than the block area is followed by zeros.
    memset(msg, 0, sizeof *msg);
    msg->mtype = caller_type;
    msg->msgclass = msgclass;
    msg->block.blockType = block->blockType;
    // Does not check the length; both callers refuse more than TR069_RAW_BLOCK_MAX beforehand.
    if (block->pBlockData != nullptr && block->blockLen != 0)
        memcpy(msg->block.blockData, block->pBlockData, block->blockLen);
    return lockedSyncMsgSndAndRcv(msg);
}

// Data bytes of an answer the client knows by its type; 0 for any other.
uint32_t raw_reply_size(uint32_t blockType) {
    for (const auto &row : kReplySizes)
        if (row.type == blockType) return row.size;
    return 0;
}

}  // namespace

extern "C" int set_RawBlock_toTr09(int caller_type, TR069_RAW_BLOCK *block) {
    if (block == nullptr) return MSG_NULL_POINTER;
    if (block->blockLen > TR069_RAW_BLOCK_MAX) return MSG_NUM_ERROR;
    tr069_msgbuf msg;
    int rc = exchange_block(caller_type, MSG_CLASS_SET_RAW_BLOCK, block, &msg);
    // A failure of the exchange itself comes first; only after a completed one does msg.result
    // hold the agent's answer.
    if (rc != 0) return rc;
    return msg.result;
}

extern "C" int get_RawBlock_fromTr069(int caller_type, TR069_RAW_BLOCK *request,
                                      TR069_RAW_BLOCK *reply) {
    if (request == nullptr || reply == nullptr) return MSG_NULL_POINTER;
    if (request->blockLen > TR069_RAW_BLOCK_MAX) return MSG_NUM_ERROR;
    tr069_msgbuf msg;
    int rc = exchange_block(caller_type, MSG_CLASS_GET_RAW_BLOCK, request, &msg);
    if (rc != 0) return rc;
    if (msg.result != 0) return msg.result;

    // Overwritten even if a later step returns -1.
    reply->blockType = msg.block.blockType;
    if (reply->blockType == RAW_GET_WAN_INDEX_BY_NAME) {
        // For this type the caller supplies the buffer and its size in blockLen; the other known
        // types get memory allocated below.
        if (reply->pBlockData == nullptr) return -1;
        // The answer never holds more than a message carries.
        if (reply->blockLen > TR069_RAW_BLOCK_MAX) reply->blockLen = TR069_RAW_BLOCK_MAX;
        memcpy(reply->pBlockData, msg.block.blockData, reply->blockLen);
        return 0;
    }
    uint32_t size = raw_reply_size(reply->blockType);
    if (size == 0) {
        printf("get_RawBlock_fromTr069: unknown reply type %u\n", reply->blockType);
        return -1;
    }
    void *data = malloc(size);
    if (data == nullptr) return -1;
    memcpy(data, msg.block.blockData, size);
    // Ownership passes to the caller, who must free() it. An earlier pointer in reply is replaced
    // without being released.
    reply->pBlockData = data;
    reply->blockLen = size;
    return 0;
}
