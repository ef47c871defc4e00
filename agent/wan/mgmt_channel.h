// The management channel: the WAN connection that carries the TR-069
// service, found in the data model; the paths of its address and MAC for the
// Inform; the address check that reports a changed management address; and
// the flag that says whether some WAN service is an IPTV channel.
#pragma once
#include "platform/wan_manager.h"
#include "runtime/mgmt_address.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 when some WAN service of the WAN manager is an IPTV channel, else 0;
// read by the set-top-box watcher.
extern int hasIPTVchannel;

// Whether connection device n carries the management service: 0 yes, -1 no.
// *type gets the service type code and *kind the addressing (0 DHCP,
// 1 static, 2 PPP) as they are learnt.
int isTr069inWCD(int n, int *type, int *kind);
// The management connection's path ("...WANIPConnection.1." or
// "...WANPPPConnection.1.") into path (200 bytes); 0, or -1 when there is
// none (path then stays).
int get_tr069WCD_instance_path(char *path);
// Its address parameter's path (200 bytes); 0 or -1.
int dev_get_tr069channel_ip_path_for_china(char *path);
// Its MACAddress path (200 bytes); 0 or -1.
int get_tr069channel_mac_path(char *path);

// Fills record's address, netmask, gateway and interface from the WAN
// manager and reports a changed management address ("4 VALUE CHANGE", the
// doorbell, a STUN restart). 0, or -1 when there is no management address.
int new_gmp_check_wan_ip_update(tr069_ipaddr_t *record);
// Recomputes hasIPTVchannel; 0, or -1 when the WAN manager cannot be asked
// (the flag then stays).
int check_iptv_wan_update(void);
// 1 when the service is an IPTV channel, 0 when not, -1 without a record.
int isWAN_As_IPTV_Channel(const mas_wan_service_info *service);

#ifdef __cplusplus
}
#endif
