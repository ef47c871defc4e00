// What local processes ask the agent about its WAN services (the service
// lists, a WAN's connection-device index), the IPv6 and DS-Lite settings
// they hand it for a service, the "WAN became active" notice, and the push
// of a connection's IPv6 settings to the WAN manager.
//
// The queries run in the message-server thread under
// msgserver_tr069_mutex_lock; Ipv6WanServiceHandle_new and the exported
// readers run wherever the device library calls them and take no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "localmsg/client/wan_records.h"
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// Static IPv6 settings handed to MAS_SetWanStaticIPv6InfoApi; 644 bytes.
typedef struct __attribute__((packed)) StaticIpv6Info {
    char acIpv6Addr[128];
    int32_t iPreLength;  // 64 when the address carries no length
    char acIpv6Gw[128];
    char acIpv6PriDns[128];
    char acIpv6SecDns[128];
    char acIpv6prefix[128];
} StaticIpv6Info;

// DS-Lite settings handed to MAS_SetIpv6DsliteCfgApi; 136 bytes.
typedef struct __attribute__((packed)) DsliteCfg {
    uint32_t enable;
    uint32_t aftrMode;
    char aftr[128];
} DsliteCfg;

#ifdef __cplusplus
static_assert(sizeof(StaticIpv6Info) == 644, "StaticIpv6Info is 644 bytes");
static_assert(offsetof(StaticIpv6Info, acIpv6Gw) == 132, "acIpv6Gw");
static_assert(offsetof(StaticIpv6Info, acIpv6prefix) == 516, "acIpv6prefix");
static_assert(sizeof(DsliteCfg) == 136, "DsliteCfg is 136 bytes");
#endif

// iWanType: the IPv6 kind of a connection in the WAN manager's IPv6 calls.
enum { IPV6_WAN_IP_DHCP = 0, IPV6_WAN_IP_STATIC = 1, IPV6_WAN_PPP = 2 };
// Kinds Ipv6WanServiceHandle_new is called with.
enum { IPV6_HANDLE_IP = 1, IPV6_HANDLE_PPP = 2 };

// Reply sizes of the queries (the records of wan_records.h).
#define TR069_ALL_WANSERVICE_SIZE 2244
#define TR069_WAN_NAME_SIZE 256

// 1102 and 1105: fills a 2244-byte TR069_ALL_WAN_SERVICE_INFO. 0, or -1 for
// a missing buffer.
int deal_remote_get_all_wanservice_info(void *reply);
// 1102 from the command line or in edition 5: the WAN manager's own list,
// completed from the data model. 0, or -1 (no reply data).
int deal_remote_get_all_wanservice_info_from_lowlayer(void *reply);
// 1104: index and out_name (256 bytes) of a WAN name; an unknown name leaves
// *index and echoes the name. 0, or -1 for a missing argument.
int deal_remote_get_wan_index_by_wanname(const char *name, uint32_t *index, char *out_name);
// Keyword LOWLAYER_WAN_ACTIVE.
int deal_wan_active_set_wan_extend_params(const char *wan_name);
// 1103: block is a WAN_EXTEND_INFO as the client sent it. 0 or -1.
int deal_remote_set_wan_extend_info(void *block);

int check_wan_extend_info(const WAN_EXTEND_INFO *info);
void dump_wan_extend_info(const WAN_EXTEND_INFO *info);

// Writes info into the connection at locate; 0 once both are given.
int perpareIPV6InfoForIPConnection(const WAN_EXTEND_INFO *info, int *locate);
int perpareIPV6InfoForPPPConnection(const WAN_EXTEND_INFO *info, int *locate);
// Fills info, its name included, from the connection at locate. 0, or -1.
int perpareIPV6InfoFrom_IPWanDataModel(int *locate, WAN_EXTEND_INFO *info);
int perpareIPV6InfoFrom_PPPWanDataModel(int *locate, WAN_EXTEND_INFO *info);
// The same, leaving wanName as it is.
int perpareIPV6InfoFrom_IPWanDataModel_ExpectName(int *locate, WAN_EXTEND_INFO *info);
int perpareIPV6InfoFrom_PPPWanDataModel_ExpectName(int *locate, WAN_EXTEND_INFO *info);

// Pushes a routed connection's IPv6 and DS-Lite settings to the WAN manager;
// kind IPV6_HANDLE_IP or IPV6_HANDLE_PPP. 0, -1 or the WAN manager's result.
int Ipv6WanServiceHandle_new(int *locate, int kind);

// "a,b" into dns1 and dns2 (60 bytes each); an empty text leaves both.
int splitDnses_dns1_dns2(const char *text, char *dns1, char *dns2);
// "address/length" into address (128 bytes) and *length (64 when absent).
int splitIPv6Adddress_adr_len(const char *text, char *address, int *length);

// 1 when the service's multicast VLAN matters (its type and bridging, by
// edition).
int wan_is_multicast_carrier(const mas_wan_service_info *service);

#ifdef __cplusplus
}
#endif
