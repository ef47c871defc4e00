// WAN-change notifications to the agent (class 7 raw blocks, no reply):
// service created, changed or deleted, multicast VLAN and IPv6 switch of a
// WAN, and the two dumps. The result is that of the send, or -1 for an
// argument refused here.
#pragma once
#include "tr069_msgClient.h"
#include "mas_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TR069_WAN_NAME_FIELD 64
#define TR069_MULTICAST_VLAN_SIZE 60
#define TR069_WAN_MODULE_LIMIT 8  // module ids are 0..7

// Blocks as the agent reads them: byte-packed, native byte order.
typedef struct __attribute__((packed)) tr069_wanservice_change_block {
    uint8_t ucModuleId;
    int8_t optFlag;  // 0 create, 1 modify, 2 delete
    uint8_t reserved[2];
    mas_wan_service_info oldService;  // all zero: none
    mas_wan_service_info newService;
} tr069_wanservice_change_block;

typedef struct __attribute__((packed)) tr069_multicast_vlan_change_block {
    uint8_t ucModuleId;
    int8_t optFlag;  // 1 or 2
    char wanName[TR069_WAN_NAME_FIELD];
    uint8_t multicastVlan[TR069_MULTICAST_VLAN_SIZE];
} tr069_multicast_vlan_change_block;

typedef struct __attribute__((packed)) tr069_ipv6_enable_change_block {
    char wanName[TR069_WAN_NAME_FIELD];
    uint32_t enable;
} tr069_ipv6_enable_change_block;

TR069_MSG_ASSERT(sizeof(tr069_wanservice_change_block) == 532, "WAN change block");
TR069_MSG_ASSERT(offsetof(tr069_wanservice_change_block, newService) == 268, "new service");
TR069_MSG_ASSERT(sizeof(tr069_multicast_vlan_change_block) == 126, "multicast VLAN block");
TR069_MSG_ASSERT(offsetof(tr069_multicast_vlan_change_block, multicastVlan) == 66, "VLAN record");
TR069_MSG_ASSERT(sizeof(tr069_ipv6_enable_change_block) == 68, "IPv6 enable block");

TR069_CLIENT_API int notify_tr069_dump_wan_map(int caller_type);
TR069_CLIENT_API int notify_tr069_dump_wanservice(int caller_type);
TR069_CLIENT_API int notifyIpv6EnableChange_toTr069(int caller_type, char *pucWanName,
                                                    int ipv6Enable);
// pstMulticastVlan: the sender's 60-byte record, copied whole.
TR069_CLIENT_API int notifyWanMulticastVlanChangeApi(int caller_type, unsigned char ucModuleId,
                                                     signed char optFlag, char *pucWanName,
                                                     void *pstMulticastVlan);
// pstOldWanService may be null except for a modify (optFlag 1).
TR069_CLIENT_API int notifyWanServiceChangeApi(int caller_type, unsigned char ucModuleId,
                                               signed char optFlag,
                                               mas_wan_service_info *pstOldWanService,
                                               mas_wan_service_info *pstNewWanService);

#ifdef __cplusplus
}
#endif
