// The WAN-name table: which connection object of the data model mirrors
// which named WAN service. The device library reaches it by name; the
// entry points of the WAN-change notifications live here too.
//
// No lock of its own: the agent's writers run in the message-server thread
// under msgserver_tr069_mutex_lock, as does the Inform builder that reads it.
#pragma once
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WAN_NAME_TABLE_SIZE 20
#define WAN_INSTANCE_PATH_SIZE 512
#define WAN_NAME_SIZE 256

typedef struct wanName2InstancePath {
    char instancePath[WAN_INSTANCE_PATH_SIZE];  // ends in "."; empty: the entry is free
    char wanname[WAN_NAME_SIZE];
} wanName2InstancePath;

extern wanName2InstancePath wanName2InstancePathTable[WAN_NAME_TABLE_SIZE];

// The connection devices every mirrored WAN lives under.
#define WAN_WCD_PATH "InternetGatewayDevice.WANDevice.1.WANConnectionDevice."

void initWanName2InstancePathTable(void);
int dumpWanName2InstancePathTable(void);
int newWanName2InstancePathEntry(const char *path, const char *name);
// Results point into the table; NULL when nothing matches.
char *queryWanNameByInstancePath(const char *path);
char *queryInstancePathByWanName(const char *name);
char *get_first_Internet_route_wan_Instance_path(void);
int deleteEntryByInstancePath(const char *path);
int deleteEntryByWanName(const char *name);
int updateInstancePathToTable(const char *old_path, const char *new_path);
// text holds 200 bytes. 0, or -1 for a code without a ServiceList text.
int getServiceNameByType(char *text, int code);
int get_first_Internet_ppp_wan_Instance_path(char *out, int size);
// 1 IP connection (address mode 0 or 1), 2 PPP connection (2), else -1.
int checkWanConnectType(int mode);

// 1 WANIPConnection, 2 WANPPPConnection, -1 undecided.
int isWanIPorPPPConnnection(const mas_wan_service_info *service);
int addInstanceUnderWCD(int *number);
int addInstanceUnderWANIPConnection(int wcd);
int addInstanceUnderWANPPPConnection(int wcd);

// Class-7 notifications; block is the raw data. No reply is sent.
int deal_notify_wanservice_change(void *block);
int deal_notify_wanmutivlan_change(void *block);
int deal_notify_ipv6enable_change(void *block);

#ifdef __cplusplus
}
#endif
