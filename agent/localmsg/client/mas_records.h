// The WAN manager's records that client processes hand to the agent byte
// for byte: a WAN service and a port-mapping rule. The agent's declarations
// of the WAN manager use the same records.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One WAN service as the WAN manager keeps it. Byte-packed, 264 bytes;
// multi-byte fields little-endian except where noted. Bytes the agent does
// not read are carried through unchanged.
typedef struct __attribute__((packed)) mas_wan_service_info {
    uint8_t ucWanIndex;          // 0 when none
    char aucName[64];            // WAN name, terminated
    uint8_t ucConnectMode;       // service type code (0 TR069, 1 INTERNET, 2 TR069_INTERNET ...)
    uint8_t ucConnectType;       // 0 bridged, 1 routed
    uint8_t ucNatEnable;
    uint8_t ucGetIpMode;         // 0 DHCP, 1 static, 2 PPPoE
    uint8_t reserved69[2];
    uint8_t ucWanEnable;
    uint8_t reserved72[8];
    uint8_t ucProxyEnable;       // PPPoE proxy
    char aucUserName[32];
    char aucPasswd[32];
    // PPPoE service name; its bytes 24 to 31 carry UPnP (24), IP version (26),
    // idle time (27-28, high byte first), VLAN enable (29), authentication
    // (30) and trigger (31).
    char aucServiceName[32];
    uint8_t ucDiaPattern;
    uint8_t reserved178[8];
    uint8_t ucFeBind;            // bits 0-3: LAN ports 1-4
    uint8_t ucSsidBind;          // bits 0-7: SSIDs 1-8
    uint8_t reserved188[12];
    uint8_t ucVlanMode;
    uint8_t reserved201;
    uint8_t ucQinQEnable;
    uint8_t reserved203[3];
    uint16_t usVlanId;
    uint8_t ucCos;               // 802.1p priority
    uint8_t reserved209[11];
    uint16_t usSvlanTpid;
    uint16_t usSvlanId;
    uint8_t ucSvlanCos;
    uint8_t reserved225[11];
    uint32_t uiIpAddress;        // host byte order
    uint32_t uiNetMask;
    uint32_t uiGateway;
    uint32_t uiPrimaryDns;
    uint32_t uiSecondaryDns;
    uint8_t reserved256[8];
} mas_wan_service_info;

// One port-mapping rule, 160 bytes, native byte order.
typedef struct MAS_PORT_MAPPING_INFO {
    int32_t iused;               // 1 when the slot holds a rule
    int32_t ienable;
    int32_t iport_start;
    int32_t iport_end;
    int32_t iport_start_local;
    int32_t iport_end_local;
    int32_t iprotocol;
    char wanname[64];
    char acremote_ip[16];
    char aclocal_ip[16];
    char acdescription[32];
    uint8_t reserved[4];
} MAS_PORT_MAPPING_INFO;

#ifdef __cplusplus
#define MAS_RECORD_ASSERT static_assert
#else
#define MAS_RECORD_ASSERT _Static_assert
#endif
MAS_RECORD_ASSERT(sizeof(mas_wan_service_info) == 264, "WAN service record is 264 bytes");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, ucConnectMode) == 65, "ucConnectMode");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, ucWanEnable) == 71, "ucWanEnable");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, aucUserName) == 81, "aucUserName");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, ucDiaPattern) == 177, "ucDiaPattern");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, ucFeBind) == 186, "ucFeBind");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, ucVlanMode) == 200, "ucVlanMode");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, usVlanId) == 206, "usVlanId");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, usSvlanTpid) == 220, "usSvlanTpid");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, uiIpAddress) == 236, "uiIpAddress");
MAS_RECORD_ASSERT(offsetof(mas_wan_service_info, uiSecondaryDns) == 252, "uiSecondaryDns");
MAS_RECORD_ASSERT(sizeof(MAS_PORT_MAPPING_INFO) == 160, "port-mapping rule is 160 bytes");
MAS_RECORD_ASSERT(offsetof(MAS_PORT_MAPPING_INFO, wanname) == 28, "wanname");
MAS_RECORD_ASSERT(offsetof(MAS_PORT_MAPPING_INFO, acdescription) == 124, "acdescription");
#undef MAS_RECORD_ASSERT

#ifdef __cplusplus
}
#endif
