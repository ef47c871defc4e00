// Settings blocks that the agent hands on to the platform unread: firewall
// ACL, DMZ, forwarding, dynamic DNS, unicast WAN, VEIP WAN removal and IPv6
// information.
#pragma once
#include <stdint.h>

#include "tr069_msgClient.h"

#define ACL_CFG_SIZE 2696
#define DMZ_CFG_SIZE 324
#define FORWARDING_CFG_SIZE 3716
#define UNICAST_SERVICE_SIZE 16
#define DDNS_CFG_SIZE 784
#define IPV6_INFO_SIZE 404
#define IPV6_INFO_TEXT_SIZE 200

#ifdef __cplusplus
extern "C" {
#endif

// Each sends the caller's block of the size above; a null block is -1.
TR069_CLIENT_API int tr069_set_acl_cfg(int caller_type, void *acl);
TR069_CLIENT_API int tr069_set_dmz_cfg(int caller_type, void *xi_DmzInfo);
TR069_CLIENT_API int tr069_set_forwarding_cfg(int caller_type, void *forwarding);
TR069_CLIENT_API int tr069_transmit_wan_config(int caller_type, void *unicast_service);
TR069_CLIENT_API int tr069_set_ddns_cfg(int caller_type, void *ddns);
TR069_CLIENT_API int tr069_set_ddns_default_cfg(int caller_type);
TR069_CLIENT_API int tr069_del_veip_wan_config(int caller_type, void *unicast_service);
TR069_CLIENT_API int tr069_del_all_veip_wan_config(int caller_type);
// Any block, sent unchanged.
TR069_CLIENT_API int tr069_set_block_common(int caller_type, void *data, int length, int type);
// mask: at most one bit set; the texts are cut to 199 characters.
TR069_CLIENT_API int tr069_set_ipv6_info(int caller_type, char *first, char *second,
                                         uint32_t mask);
// Sends nothing: 0 for a module id whose low byte is below 8, else -1.
TR069_CLIENT_API int notify_wanservice_change_for_private_omci_api(int moduleid);

#ifdef __cplusplus
}
#endif
