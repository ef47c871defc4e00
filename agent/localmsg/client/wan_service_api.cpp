// WAN-service requests of the client module; each ends in one raw-block
// exchange or one notification.
#include "localmsg/client/wan_service_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "localmsg/client/wan_input_check.h"

namespace {

const char kWanActiveKeyword[] = "LOWLAYER_WAN_ACTIVE";
// Longest WAN name notifyWanActive passes on, without the NUL; its buffer is one byte larger, 512.
// A name of 600 bytes goes out as its first 511.
const size_t kWanActiveNameMax = 511;

// Wraps the data in a block descriptor that lives only for this call. The cast drops const because
// the same pBlockData field also receives answers in the read requests. A null pointer with length
// 0 sends the bare type, as tr069_del_all_wan_datamodel does.
int send_block(int caller_type, uint32_t type, const void *data, uint32_t len) {
    TR069_RAW_BLOCK block;
    block.blockType = type;
    block.pBlockData = const_cast<void *>(data);
    block.blockLen = len;
    return set_RawBlock_toTr09(caller_type, &block);
}

// One of the list queries (1102, 1105) into the caller's 2244-byte buffer.
int get_all_wanservice(int caller_type, uint32_t type, void *buffer) {
    // Without a buffer the answer has nowhere to go: refuse before asking.
    if (buffer == nullptr) {
        printf(" input error :buffer == NULL\n");
        return -1;
    }
    TR069_RAW_BLOCK request = {type, nullptr, 0};
    // Starts without a buffer, so the answer arrives in heap memory that belongs to this function.
    // Once the exchange succeeds, both ways out must free it.
    TR069_RAW_BLOCK reply = {0, nullptr, 0};
    int rc = get_RawBlock_fromTr069(caller_type, &request, &reply);
    if (rc != 0) return rc;
    // Both type and exact length must match before the fixed-size copy: 4 header bytes plus 8
    // records of 280 make 2244. A shorter answer would make the memcpy read past its end, and on a
    // mismatch the caller's buffer stays untouched.
    if (reply.blockType != type || reply.blockLen != sizeof(TR069_ALL_WAN_SERVICE_INFO)) {
        free(reply.pBlockData);
        return -1;
    }
    memcpy(buffer, reply.pBlockData, sizeof(TR069_ALL_WAN_SERVICE_INFO));
    free(reply.pBlockData);
    return 0;
}

}  // namespace

// The create, delete and modify wrappers all end here. Arguments are checked first, then the two
// records are packed into one request, and a request from the web server must also pass check_wan
// before it is sent. The result is -1 for anything refused here, otherwise the code of the
// exchange.
extern "C" int remote_Update_WanService_toTr09(int caller_type, signed char optFlag,
                                               const TR069_WAN_SERVICE_INFO *pstOldWanService,
                                               const TR069_WAN_SERVICE_INFO *pstNewWanService) {
    if (optFlag < TR069_WAN_OPT_CREATE || optFlag > TR069_WAN_OPT_MODIFY_SAVE_MIB) {
        printf(" input error :optFlag=%d \n", optFlag);
        return -1;
    }
    if (pstNewWanService == nullptr) {
        printf(" input error :pstNewWanService == NULL");
        return -1;
    }
    // Only plain modify insists on the old record. TR069_WAN_OPT_MODIFY_SAVE_MIB passes without
    // one and then carries zeros in its place.
    if (optFlag == TR069_WAN_OPT_MODIFY && pstOldWanService == nullptr) {
        printf(" input error : (  optFlag == 1 )  &&  (pstOldWanService == NULL )  ");
        return -1;
    }

    REMOTE_UPDATE_WAN_SERVICE_INFO update;
    // Clears the reserved bytes and the old record too, so no stack contents travel in the
    // 564-byte block and a missing old service reads as zeros.
    memset(&update, 0, sizeof update);
    update.ucModuleId = caller_type == TR069_SENDER_CLI ? TR069_WAN_MODULE_CLI : 0;
    update.optFlag = optFlag;
    if (pstOldWanService != nullptr) update.oldTr069WanServiceInfo = *pstOldWanService;
    update.newTr069WanServiceInfo = *pstNewWanService;

    // The other senders skip this check, so their records reach the agent as given. The reason
    // check_wan found is folded into -1 for the caller.
    if (caller_type == TR069_SENDER_WEB) {
        int result = check_wan(pstNewWanService, optFlag);
        if (result != 0) {
            printf("****** result = %d  is incorrect\n", result);
            return -1;
        }
    }
    printf("remote_Update_WanService_toTr09: caller %d optFlag %d\n", caller_type, optFlag);
    int rc = send_block(caller_type, RAW_SET_WANSERVICE_UPDATE, &update, sizeof update);
    // The block held the PPP password.
    memset(&update, 0, sizeof update);
    return rc;
}

extern "C" int TR069_CreateSingleWanServiceApi(int caller_type, const TR069_WAN_SERVICE_INFO *wan) {
    return remote_Update_WanService_toTr09(caller_type, TR069_WAN_OPT_CREATE, nullptr, wan);
}

extern "C" int TR069_DelSingleWanServiceApi(int caller_type, const TR069_WAN_SERVICE_INFO *wan) {
    return remote_Update_WanService_toTr09(caller_type, TR069_WAN_OPT_DELETE, nullptr, wan);
}

extern "C" int TR069_ModifySingleWanServiceApi(int caller_type,
                                               const TR069_WAN_SERVICE_INFO *old_wan,
                                               const TR069_WAN_SERVICE_INFO *new_wan) {
    return remote_Update_WanService_toTr09(caller_type, TR069_WAN_OPT_MODIFY, old_wan, new_wan);
}

// Takes the same path as a modify but with flag 3, which also lets old_wan be null.
extern "C" int tr069_modify_singlewanservice_api_save_mib(int caller_type,
                                                          const TR069_WAN_SERVICE_INFO *old_wan,
                                                          const TR069_WAN_SERVICE_INFO *new_wan) {
    return remote_Update_WanService_toTr09(caller_type, TR069_WAN_OPT_MODIFY_SAVE_MIB, old_wan,
                                           new_wan);
}

// The record is sent as it stands, all 1724 bytes, so the caller must have filled or cleared every
// field. Only the web server's settings go through check_wan_extern first.
extern "C" int TR069_SetWan_Extend_Info(int caller_type, const WAN_EXTEND_INFO *pstWan_Extend_Info) {
    if (pstWan_Extend_Info == nullptr) {
        printf(" input error :pstWan_Extend_Info == NULL");
        return -1;
    }
    if (caller_type == TR069_SENDER_WEB && check_wan_extern(pstWan_Extend_Info) != 0) return -1;
    return send_block(caller_type, RAW_SET_WAN_EXTEND_INFO, pstWan_Extend_Info,
                      sizeof *pstWan_Extend_Info);
}

extern "C" int tr069_del_all_wan_datamodel(int caller_type) {
    return send_block(caller_type, RAW_SET_DEL_ALL_WAN_DATAMODEL, nullptr, 0);
}

extern "C" int remote_get_all_wanservice_from_tr069(int caller_type, void *buffer) {
    return get_all_wanservice(caller_type, RAW_GET_ALL_WANSERVICE, buffer);
}

extern "C" int TR069_GetAllWanServiceApi(int caller_type, void *buffer) {
    return remote_get_all_wanservice_from_tr069(caller_type, buffer);
}

extern "C" int remote_get_all_wanservice_from_tr069_mib(int caller_type, void *buffer) {
    return get_all_wanservice(caller_type, RAW_GET_ALL_WANSERVICE_MIB, buffer);
}

extern "C" int tr069_get_allwanservice_from_cpe_mib(int caller_type, void *buffer) {
    return remote_get_all_wanservice_from_tr069_mib(caller_type, buffer);
}

// Sends the name as the block data and reads the answer into a buffer allocated here. index and
// out_name are written only on success; any other outcome leaves them as the caller set them.
extern "C" int remote_get_wan_index_by_wanname(int caller_type, const char *name, int name_len,
                                               int *index, char *out_name, int out_size) {
    if (name == nullptr || index == nullptr || out_name == nullptr) return -1;
    // Zeroed, so an answer shorter than the full 260 bytes leaves index 0 or an empty name instead
    // of heap leftovers.
    void *answer = calloc(1, sizeof(TR069_WAN_INDEX_REPLY));
    if (answer == nullptr) return -1;

    TR069_RAW_BLOCK request = {RAW_GET_WAN_INDEX_BY_NAME, const_cast<char *>(name),
                               static_cast<uint32_t>(name_len)};
    // Unlike the list queries, this one offers its own buffer and its size for the answer. The
    // pointer may still be replaced during the exchange, which is why it is compared with answer
    // before freeing.
    TR069_RAW_BLOCK reply = {0, answer, sizeof(TR069_WAN_INDEX_REPLY)};
    int rc = get_RawBlock_fromTr069(caller_type, &request, &reply);
    if (rc == 0 && reply.blockType == RAW_GET_WAN_INDEX_BY_NAME) {
        const TR069_WAN_INDEX_REPLY *r = static_cast<const TR069_WAN_INDEX_REPLY *>(answer);
        uint32_t found = r->index;
        memcpy(index, &found, sizeof *index);
        if (out_size > 0) {
            // The name field may fill all 256 bytes without a NUL, so the scan is bounded by the
            // field. With out_size 16, a 20-character name is cut to 15 characters and a NUL.
            size_t len = strnlen(r->name, sizeof r->name);
            if (len > static_cast<size_t>(out_size) - 1) len = static_cast<size_t>(out_size) - 1;
            memcpy(out_name, r->name, len);
            out_name[len] = '\0';
        }
    } else if (rc == 0) {
        // The exchange worked but the answer is of another type, which counts as a failure.
        rc = -1;
    }
    // An answer of a list type came in a buffer of its own.
    if (reply.pBlockData != answer) free(reply.pBlockData);
    free(answer);
    return rc;
}

extern "C" int notifyWanActive(int caller_type, unsigned char flag, const char *pWanName) {
    (void)caller_type;
    (void)flag;
    if (pWanName == nullptr) {
        printf("==================notifyWanActive pWanName is null");
        return -1;
    }
    // The notification call takes arrays of writable strings, so keyword and name are copied into
    // local buffers that last until it returns.
    char name[sizeof kWanActiveKeyword];
    memcpy(name, kWanActiveKeyword, sizeof name);
    char value[kWanActiveNameMax + 1];
    size_t len = strnlen(pWanName, kWanActiveNameMax);
    memcpy(value, pWanName, len);
    value[len] = '\0';
    char *names[] = {name};
    char *values[] = {value};
    return notifyChangedValues_toTr069(TR069_SENDER_CLIENT_NOTIFY, names, values, 1);
}

// Tells two failures apart in order: a non-zero code from the exchange itself comes back first,
// and only after a completed exchange is the agent's own result in the message returned.
extern "C" int client_rqds_factory_reset(void) {
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = TR069_SENDER_CLIENT_NOTIFY;
    msg.msgclass = MSG_CLASS_WRITE;
    msg.cmd = CMD_OPT_LOCAL_RQDS_FACTORY_RESET;
    msg.num = 0;
    int rc = lockedSyncMsgSndAndRcv(&msg);
    if (rc != 0) return rc;
    return msg.result;
}
