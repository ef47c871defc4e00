// WAN services that the web server and the command line create, change and
// delete through the agent (raw block 1100). The command line's requests go
// straight to the WAN manager; every other one is carried out in the data
// model, whose device functions carry it to the device.
//
// Runs in the message-server thread under msgserver_tr069_mutex_lock; no
// lock of its own.
#pragma once
#include <stdint.h>

#include "localmsg/client/wan_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// 2 while a modify deletes the old service, 1 after; nothing in the agent
// reads it.
extern int g_del_portmapping_flag;

// The data of raw block 1100 (a REMOTE_UPDATE_WAN_SERVICE_INFO). 0, -1, or
// the failing device, mid_delobj or WAN-manager code.
int deal_remote_update_wanservice_info(void *block);
// The command line's path: create (0) or delete (2) in the WAN manager.
int deal_update_wanservice_info_by_cli(TR069_WAN_SERVICE_INFO *record, int optFlag);

// Creates the service in the data model; rewrites the record's name, dial
// pattern and (PPP) idle-disconnect time in place.
int web_add_wan(TR069_WAN_SERVICE_INFO *record);
// Deletes the connection device of the record's WAN name. The WAN-name table
// keeps its entry.
int web_delete_wan(TR069_WAN_SERVICE_INFO *record);
// "<type>_<B|R>_VID_<vlan>" into aucName; -1 for an unnamed type or
// connection type.
int tr069_use_gl3_generate_wan_name(TR069_WAN_SERVICE_INFO *record);

// The extra settings of a created WAN: multicast VLAN, PPP trigger and idle
// time, IP version.
int more_set_wan_check(TR069_WAN_SERVICE_INFO *record);
int more_set_wan(TR069_WAN_SERVICE_INFO *record);
// The instance numbers of the record's connection (int[4]); -1 when its name
// has no path.
int getWANLocate(const TR069_WAN_SERVICE_INFO *record, int *locate);
// kind 1 IP, 2 PPP connection.
int setWanIPMode(uint32_t *mode, int *locate, int kind);
int web_enable_wan(TR069_WAN_SERVICE_INFO *record);

// The trigger text a PPP connection created from record gets.
const char *wan_request_ppp_trigger(const TR069_WAN_SERVICE_INFO *record);

// Edition 906's five camera port mappings for a new routed Internet WAN.
int set_five_portmaping_configure(const char *wan_name);

#ifdef __cplusplus
}
#endif
