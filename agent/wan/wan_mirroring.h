// Mirroring of WAN services into the data model: one WAN service record
// becomes a connection device with one connection object (instance 1 of
// WANIPConnection or WANPPPConnection) and its link configuration. Also the
// check of which WAN-change notifications are mirrored at all, and the
// standard-OMCI takeover of the pre-configured management connection.
//
// Runs in the message-server thread under msgserver_tr069_mutex_lock.
#pragma once
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WAN_MAX_CONNECTION_INSTANCES 8
#define WAN_LAN_INTERFACE_SIZE 1024

// Byte 171 of the last routed PPP WAN mirrored; read by the platform.
extern int ipv4_v6_mode_type;

// Checks a WAN-service notification and mirrors what it calls for. old and
// new are null when the notification carried none.
int notifyWanServiceChangeApiForChina(int moduleId, int optFlag, mas_wan_service_info *old_service,
                                      mas_wan_service_info *new_service);
// The multicast-VLAN update of a named WAN; vlan_block is the sender's 60-byte
// block. 0 when written, else -1.
int notifyWanMutiVlanChangeApiForChina(int moduleId, int optFlag, const char *wan_name,
                                       const void *vlan_block);

// Creates the mirror of a new WAN; 0 or -1.
int addTr069DataModelFromNotify(mas_wan_service_info *service);
// Rebuilds the pre-configured management connection from the WAN that
// standard OMCI created; 0 or -1. Sets the record's ucVlanMode to 1.
int std_omci_modify_tr069_wan_datamodel(int moduleId, int optFlag,
                                        mas_wan_service_info *old_service,
                                        mas_wan_service_info *new_service);

// Write the record into the connection object at path (ending in ".") or
// into the link configuration of its device; -1 for a missing argument.
int prepareWANIPConnectionFromWanService(const char *path, const mas_wan_service_info *service);
int prepareWANPPPConnectionFromWanService(const char *path, const mas_wan_service_info *service);
int prepareWCD_PonLinkConfig(const char *path, const mas_wan_service_info *service);

// The LAN ports and SSIDs the record binds, as a comma-separated list of
// interface paths into text (size bytes, at most WAN_LAN_INTERFACE_SIZE);
// empty when none. 0, or -1 for a missing argument.
int prepareLanInterfaceStrByPortBind(const mas_wan_service_info *service, char *text, int size);

// Delete (del 1) the connection instance locate[2] of connection device
// locate[1], or add one (del 0, its number into *number); then the device's
// instance counter is rewritten. 0, or -1.
int add_del_ip_wan_instance(int del, int *number, const int *locate, int max);
int add_del_ppp_wan_instance(int del, int *number, const int *locate, int max);

// 1 when the record carries the management service, 0 when not, -1 without
// a record.
int isWanAsTr069(const mas_wan_service_info *service);

#ifdef __cplusplus
}
#endif
