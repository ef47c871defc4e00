/*
 * Tells the agent about WAN changes by filling a packed block on the stack and handing it to
 * palomet::notify_raw with the command that names its layout. Arguments are checked first, and a
 * bad one prints a line on standard output and returns -1 with nothing sent. The two dump requests
 * carry no block at all. Nothing is kept between calls, and the result of notify_raw is returned
 * as it is.
 */
#include "localmsg/client/wan_change_notify.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"

namespace {

// True means refused, and the message is already printed. The id is unsigned, so only the upper
// bound needs a test: 7 passes, 8 does not.
bool module_refused(unsigned char module_id) {
    if (module_id < TR069_WAN_MODULE_LIMIT) return false;
    printf(" input error :moduleid=%d \n", module_id);
    return true;
}

}  // namespace

extern "C" int notify_tr069_dump_wan_map(int caller_type) {
    return palomet::notify_raw(caller_type, RAW_NOTIFY_DUMP_WAN_MAP, nullptr, 0);
}

extern "C" int notify_tr069_dump_wanservice(int caller_type) {
    return palomet::notify_raw(caller_type, RAW_NOTIFY_DUMP_WANSERVICE, nullptr, 0);
}

extern "C" int notifyIpv6EnableChange_toTr069(int caller_type, char *pucWanName, int ipv6Enable) {
    if (pucWanName == nullptr) {
        printf(" input error :pucWanName == NULL\n");
        return -1;
    }
    // Checked before the cast to uint32_t below, which would turn -1 into 4294967295.
    if (ipv6Enable != 0 && ipv6Enable != 1) {
        printf(" ipv6Enalbe error  \n");
        return -1;
    }
    tr069_ipv6_enable_change_block block;
    // The whole block is sent by its size, so it is cleared first; otherwise bytes left unset
    // after a short name could carry old stack contents.
    memset(&block, 0, sizeof block);
    palomet::copy_out(block.wanName, sizeof block.wanName, pucWanName);
    block.enable = static_cast<uint32_t>(ipv6Enable);
    return palomet::notify_raw(caller_type, RAW_NOTIFY_IPV6_ENABLE_CHANGE, &block, sizeof block);
}

extern "C" int notifyWanMulticastVlanChangeApi(int caller_type, unsigned char ucModuleId,
                                               signed char optFlag, char *pucWanName,
                                               void *pstMulticastVlan) {
    if (module_refused(ucModuleId)) return -1;
    if (optFlag != 1 && optFlag != 2) {
        printf(" input error :optFlag=%d \n", optFlag);
        return -1;
    }
    if (pucWanName == nullptr) {
        printf(" input error :pucWanName == NULL\n");
        return -1;
    }
    if (pstMulticastVlan == nullptr) {
        printf(" input error : (  pstMulticastVlan == NULL )  \n");
        return -1;
    }
    tr069_multicast_vlan_change_block block;
    memset(&block, 0, sizeof block);
    block.ucModuleId = ucModuleId;
    block.optFlag = optFlag;
    palomet::copy_out(block.wanName, sizeof block.wanName, pucWanName);
    // Reads 60 bytes whatever the pointer refers to; the void pointer gives no size to check, so
    // the caller must supply a full record.
    memcpy(block.multicastVlan, pstMulticastVlan, sizeof block.multicastVlan);
    return palomet::notify_raw(caller_type, RAW_NOTIFY_WAN_MULTICAST_VLAN_CHANGE, &block,
                               sizeof block);
}

extern "C" int notifyWanServiceChangeApi(int caller_type, unsigned char ucModuleId,
                                         signed char optFlag,
                                         mas_wan_service_info *pstOldWanService,
                                         mas_wan_service_info *pstNewWanService) {
    if (module_refused(ucModuleId)) return -1;
    if (optFlag < 0 || optFlag > 2) {
        printf(" input error :optFlag=%d \n", optFlag);
        return -1;
    }
    if (pstNewWanService == nullptr) {
        printf(" input error :pstNewWanService == NULL\n");
        return -1;
    }
    // Only a modify insists on the old service; a create or delete without one goes on.
    if (optFlag == 1 && pstOldWanService == nullptr) {
        printf(" input error : (  optFlag == 1 )  &&  (pstOldWanService == NULL )  \n");
        return -1;
    }
    tr069_wanservice_change_block block;
    // Clearing also gives a missing old service its all-zero form and sets the reserved bytes.
    memset(&block, 0, sizeof block);
    block.ucModuleId = ucModuleId;
    block.optFlag = optFlag;
    if (pstOldWanService != nullptr) block.oldService = *pstOldWanService;
    block.newService = *pstNewWanService;
    return palomet::notify_raw(caller_type, RAW_NOTIFY_WANSERVICE_CHANGE, &block, sizeof block);
}
