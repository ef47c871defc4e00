// The WAN records that cross the local message queues: a WAN service as the
// web server and the command line describe it, the update request built
// from two of them, and a service's IPv6 extension. Client processes build
// these byte for byte, so the layouts never change.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "mas_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// The WAN manager's record followed by four words of the local requests.
// 280 bytes, byte-packed, little-endian.
typedef struct __attribute__((packed)) TR069_WAN_SERVICE_INFO {
    mas_wan_service_info stWanServiceInfo;  // 0
    uint32_t ipv4_v6_mode;                  // 264: 1 IPv4, 2 IPv6, 3 both
    uint32_t uconnectionTrigger;            // 268: 0 OnDemand, 1 AlwaysOn, 2 Manual
    uint32_t idleDisconnectTime;            // 272
    uint32_t multicastVlan;                 // 276: 0 to 4096
} TR069_WAN_SERVICE_INFO;

// optFlag of an update request.
enum tr069_wan_opt {
    TR069_WAN_OPT_CREATE = 0,
    TR069_WAN_OPT_MODIFY = 1,
    TR069_WAN_OPT_DELETE = 2,
    TR069_WAN_OPT_MODIFY_SAVE_MIB = 3,
};

// Module id of an update request that comes from the command line.
#define TR069_WAN_MODULE_CLI 3

// The data of raw block 1100: 564 bytes.
typedef struct __attribute__((packed)) REMOTE_UPDATE_WAN_SERVICE_INFO {
    uint8_t ucModuleId;                              // 0: 3 from the command line, else 0
    int8_t optFlag;                                  // 1: enum tr069_wan_opt
    uint8_t reserved[2];                             // 2
    TR069_WAN_SERVICE_INFO oldTr069WanServiceInfo;   // 4: zeros for create and delete
    TR069_WAN_SERVICE_INFO newTr069WanServiceInfo;   // 284
} REMOTE_UPDATE_WAN_SERVICE_INFO;

// The IPv6 and DS-Lite settings of one WAN service, the data of raw block
// 1103. 1724 bytes, byte-packed, little-endian; texts NUL-terminated.
typedef struct __attribute__((packed)) WAN_EXTEND_INFO {
    char wanName[64];                  // 0
    int32_t ipv4_v6_mode;              // 64: 1 IPv4, 2 IPv6, 3 both
    uint8_t reserved68[12];            // 68
    int32_t Dislite_enable;            // 80
    int32_t aftrMode;                  // 84: 1: the AFTR is given in aftr
    char aftr[65];                     // 88
    char iPv6IPAddressOrigin[33];      // 153
    char ipv6Address[60];              // 186: address/length
    char defaultIPv6Gateway[60];       // 246
    char ipv6Dns1[60];                 // 306
    char ipv6Dns2[60];                 // 366
    char IPv6PrefixOrigin[33];         // 426
    char iPv6Prefix[61];               // 459: prefix/length
    uint32_t prefixValidLifetime;      // 520
    uint32_t prefixPreferredLifetime;  // 524
    char ipv6DomainName[65];           // 528
    char prefixAlias[43];              // 593
    int32_t prefixDelegationEnabled;   // 636
    char ipv6AddressAlias[41];         // 640
    char addressType[1043];            // 681: "DHCP" or "Static"
} WAN_EXTEND_INFO;

// Answers of the WAN queries: a count byte, three zero bytes and eight
// records (1102, 1105); a WAN's connection-device index and name (1104).
#define TR069_WAN_LIST_MAX 8
typedef struct __attribute__((packed)) TR069_ALL_WAN_SERVICE_INFO {
    uint8_t count;
    uint8_t reserved[3];
    TR069_WAN_SERVICE_INFO services[TR069_WAN_LIST_MAX];
} TR069_ALL_WAN_SERVICE_INFO;

#define TR069_WAN_INDEX_NAME_SIZE 256
typedef struct __attribute__((packed)) TR069_WAN_INDEX_REPLY {
    uint32_t index;                           // 0 for a name the agent does not know
    char name[TR069_WAN_INDEX_NAME_SIZE];
} TR069_WAN_INDEX_REPLY;

#ifdef __cplusplus
#define WAN_RECORD_ASSERT static_assert
#else
#define WAN_RECORD_ASSERT _Static_assert
#endif
WAN_RECORD_ASSERT(sizeof(TR069_WAN_SERVICE_INFO) == 280, "TR069_WAN_SERVICE_INFO is 280 bytes");
WAN_RECORD_ASSERT(offsetof(TR069_WAN_SERVICE_INFO, ipv4_v6_mode) == 264, "ipv4_v6_mode");
WAN_RECORD_ASSERT(offsetof(TR069_WAN_SERVICE_INFO, uconnectionTrigger) == 268, "trigger");
WAN_RECORD_ASSERT(offsetof(TR069_WAN_SERVICE_INFO, multicastVlan) == 276, "multicastVlan");
WAN_RECORD_ASSERT(sizeof(REMOTE_UPDATE_WAN_SERVICE_INFO) == 564, "update request is 564 bytes");
WAN_RECORD_ASSERT(offsetof(REMOTE_UPDATE_WAN_SERVICE_INFO, oldTr069WanServiceInfo) == 4, "old");
WAN_RECORD_ASSERT(offsetof(REMOTE_UPDATE_WAN_SERVICE_INFO, newTr069WanServiceInfo) == 284, "new");
WAN_RECORD_ASSERT(sizeof(WAN_EXTEND_INFO) == 1724, "WAN_EXTEND_INFO is 1724 bytes");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, Dislite_enable) == 80, "Dislite_enable");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, iPv6IPAddressOrigin) == 153, "iPv6IPAddressOrigin");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, ipv6Address) == 186, "ipv6Address");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, ipv6Dns2) == 366, "ipv6Dns2");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, IPv6PrefixOrigin) == 426, "IPv6PrefixOrigin");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, iPv6Prefix) == 459, "iPv6Prefix");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, prefixValidLifetime) == 520, "prefixValidLifetime");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, prefixDelegationEnabled) == 636, "delegation");
WAN_RECORD_ASSERT(offsetof(WAN_EXTEND_INFO, addressType) == 681, "addressType");
WAN_RECORD_ASSERT(sizeof(TR069_ALL_WAN_SERVICE_INFO) == 2244, "WAN list answer is 2244 bytes");
WAN_RECORD_ASSERT(sizeof(TR069_WAN_INDEX_REPLY) == 260, "WAN index answer is 260 bytes");
#undef WAN_RECORD_ASSERT

#ifdef __cplusplus
}
#endif
