// The WAN manager: the gateway's WAN services, the management WAN, the
// twelve port-mapping slots, and the port-mapping set-up of the platform.
// Every call that takes a module id names its caller; the agent is 4.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "localmsg/client/mas_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAS_MODULE_AGENT 4
#define MAS_MAX_WAN_SERVICES 8
#define MAS_PORT_MAPPING_SLOTS 12

// Texts of the management WAN handed out by GetTr069WanInfo, Tr069WanIpGet
// and get_tr069wan_ipv6address (terminator included).
#define MAS_WAN_INFO_SIZE 20
#define MAS_WAN_IP_SIZE 64
#define MAS_WAN_IPV6_SIZE 100

// The service list: a count (at most 8) and the records.
typedef struct __attribute__((packed)) mas_wan_service_list {
    uint8_t count;
    uint8_t reserved[3];
    mas_wan_service_info services[MAS_MAX_WAN_SERVICES];
} mas_wan_service_list;

#ifdef __cplusplus
#define MAS_STATIC_ASSERT static_assert
#else
#define MAS_STATIC_ASSERT _Static_assert
#endif
MAS_STATIC_ASSERT(sizeof(mas_wan_service_list) == 2116, "WAN service list is 2116 bytes");

// One WAN service as the WAN manager's common list keeps it. Byte-packed,
// 384 bytes; the first 69 bytes are laid out as in mas_wan_service_info. The
// agent logs the fields named here and hands records on whole.
typedef struct __attribute__((packed)) MAS_COMM_WAN_SERVICE_INFO {
    uint8_t ucWanIndex;
    char aucName[64];
    uint8_t ucConnectMode;
    uint8_t ucConnectType;
    uint8_t ucNatEnable;
    uint8_t ucGetIpMode;
    uint8_t reserved69[11];
    uint8_t ucProxyEnable;
    char aucUserName[32];
    char aucPasswd[32];
    uint8_t reserved145[32];
    uint8_t ucDiaPattern;
    uint8_t reserved178[4];
    uint8_t ucFeBind;            // LAN ports bound
    uint8_t ucSsidBind;          // SSIDs bound
    uint8_t reserved184[12];
    uint8_t ucVlanMode;
    uint8_t ucTranslationEnable;
    uint8_t reserved198[4];
    uint16_t usVlanId;           // stCvlan
    uint8_t ucCos;
    uint8_t reserved205[5];
    uint16_t usTransVlanId;      // stTransCvlan
    uint8_t ucTransCos;
    uint8_t reserved213[19];
    uint32_t uiIpAddress;        // host byte order
    uint32_t uiNetMask;
    uint32_t uiGateway;
    uint32_t uiPrimaryDns;
    uint32_t uiSecondaryDns;
    uint8_t reserved252[132];
} MAS_COMM_WAN_SERVICE_INFO;

typedef struct __attribute__((packed)) mas_comm_wan_service_list {
    uint8_t count;
    uint8_t reserved[3];
    MAS_COMM_WAN_SERVICE_INFO services[MAS_MAX_WAN_SERVICES];
} mas_comm_wan_service_list;

MAS_STATIC_ASSERT(sizeof(MAS_COMM_WAN_SERVICE_INFO) == 384, "common WAN record is 384 bytes");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, ucProxyEnable) == 80, "ucProxyEnable");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, ucDiaPattern) == 177, "ucDiaPattern");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, ucFeBind) == 182, "ucFeBind");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, ucVlanMode) == 196, "ucVlanMode");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, usVlanId) == 202, "usVlanId");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, usTransVlanId) == 210, "usTransVlanId");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, uiIpAddress) == 232, "uiIpAddress");
MAS_STATIC_ASSERT(offsetof(MAS_COMM_WAN_SERVICE_INFO, uiSecondaryDns) == 248, "uiSecondaryDns");
MAS_STATIC_ASSERT(sizeof(mas_comm_wan_service_list) == 3076, "common WAN list is 3076 bytes");
#undef MAS_STATIC_ASSERT

// Registers the caller with the WAN manager; the first call of all.
int MAS_Init(int module_id);
// Prepares the platform's table of WAN-change records.
int initWanConnChangeRecordTbl(void);

// Every WAN service. The caller zeroes list. 0 with the list filled.
int MAS_GetAllWanServiceApi(int module_id, mas_wan_service_list *list);
// 0 when the service was created, or deleted (the record's name picks it).
int MAS_CreateSingleWanServiceApi(int module_id, const mas_wan_service_info *service);
int MAS_DelSingleWanServiceApi(int module_id, const mas_wan_service_info *service);

// The common service list. The caller zeroes list. 0 with the list filled.
int mas_get_all_comm_wan_service_api(int module_id, mas_comm_wan_service_list *list);
// Deletes every WAN service (these two calls take no module id). 0 on success.
int sfu_hgu_del_wan_config(void);
// Applies a common record as a new WAN service: module 0, operation 0
// (create), the same record as old and new.
int sfu_hgu_notify_wanservice_change(int module_id, int operation,
                                     const MAS_COMM_WAN_SERVICE_INFO *old_service,
                                     const MAS_COMM_WAN_SERVICE_INFO *new_service);
// Writes the service type code of a ServiceList text into *code; 0, or
// non-zero for a text it does not know (*code then stays).
int getServiceTypeByName(const char *service_list, int *code);

// IPv6 options of a WAN. kind: 0 DHCP, 1 static, 2 PPP. extend points to the
// WAN's extension record as the local WAN queries lay it out.
int MAS_SetIPv6EnableApi(int module_id, int kind, int mode, const void *extend);
int MAS_SetWanStaticIPv6InfoApi(int module_id, int kind, const void *settings, const void *extend);
int MAS_SetWanIPv6IAModeApi(int module_id, int kind, int auto_config, const void *extend);
int MAS_SetIpv6DsliteCfgApi(int module_id, const void *settings);

// Records the IPv6 switch of a named WAN (its connection path may be empty).
int setIpv6Info2CfgFile(const char *wan_name, int enable, const char *instance_path);
// Removes the port mappings of the data model.
int del_all_portmapping_mib(void);

// Port-mapping slots 0 to 11. 0 on success; a free slot reads with iused 0.
int mas_get_port_mapping_api(int module_id, int slot, MAS_PORT_MAPPING_INFO *rule);
int mas_set_port_mapping_api(int module_id, int slot, const MAS_PORT_MAPPING_INFO *rule);
int mas_del_port_mapping_api(int module_id, int slot);

// The management WAN's IPv4 settings, each text at most 19 characters.
// 0 with the four texts filled; any other result: no management address.
int GetTr069WanInfo(char *ip, char *gateway, char *netmask, char *ifname);
// The management WAN's IPv4 address into a MAS_WAN_IP_SIZE buffer.
int Tr069WanIpGet(char *ip);
// The management WAN's interface name into the first and its IPv6 address
// into the second MAS_WAN_IPV6_SIZE buffer. 0 on success, non-zero when the
// WAN has no IPv6 address.
int get_tr069wan_ipv6address(char *ifname, char *ipv6);

// Builds the platform's port-mapping state from the WAN manager at start-up.
int init_portmapping_info(void);
// Prints every WAN service (verbose 1: every field).
int dumpAllWanService(int verbose);

// Service types getServiceTypeInWCD reports for the management channel.
#define WCD_SERVICE_TR069 0
#define WCD_SERVICE_TR069_VOIP 16
// The service type of a WAN connection device; locate holds the WAN device
// and connection device numbers (then zeros). -1 when unknown.
int getServiceTypeInWCD(int *locate);

// Helpers not every platform build carries: weak, and a caller skips the
// step of a null one and logs it by name.
// The record dump and the PPP dial file of a mirrored service.
int dumpWanServiceInfo(const mas_wan_service_info *service, int verbose) __attribute__((weak));
int setPPPDial2CfgFile(const char *wan_name, const char *instance_path) __attribute__((weak));
// The WAN service record of a connection, built from the data model. locate:
// WAN device, connection device, connection, 0. service is a 264-byte
// mas_wan_service_info; the builders fill what the data model holds and
// leave its name as the caller set it. 0 on success.
int prepareWanServiceDataFromIpWanDataModel(int *locate, void *service) __attribute__((weak));
int prepareWanServiceDataFromPPPWanDataModel(int *locate, void *service) __attribute__((weak));
// Applies the multicast VLAN of the WAN that service names. 0 on success.
int setWanMulticastVlanData(void *service, int vlan, int *locate) __attribute__((weak));
// Applies a PPP connection's dial settings again. 0 on success.
int modifyPPPDialCfg(const char *wan_name, int *locate) __attribute__((weak));
// Clears the pending WAN-change record of connection device wcd.
int clearWanConnChangeRecord(int wcd) __attribute__((weak));
// Brings the connection at locate up with its new settings. 0 on success.
int activeWan(int *locate) __attribute__((weak));

#ifdef __cplusplus
}
#endif
