// What the message handlers call in the command handlers, the registration,
// the port-mapping, WAN and alarm modules, and in the platform's rule, QoS
// and dump functions. Until a module is in place its entry answers through
// the stand-ins of command_standin.cpp and platform_standin.cpp.
#pragma once
#include "localmsg/client/tr069_msg.h"
#include "platform/rules.h"
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// Commands of classes 0 and 1: each fills the reply's pairs and returns the
// reply's result.
int __cmd_opt_cpeset(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_cpeget(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_register(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_local_factory_reset(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_private_param_set(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_private_param_get(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_local_rqds_factory_reset(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_omci_notify_tr069_config(tr069_msgbuf *msg, tr069_msgbuf *reply);

// Keyword notifications of class 4 and the first-boot message of class 11.
void manage_channel_notify_deal(tr069_msgbuf *msg);
void ip_change_notify_deal(tr069_msgbuf *msg);
int diagnostic_complete_notify_deal(void);
int nslookup_diagnostic_complete_notify_deal(void);
int deal_wan_active_set_wan_extend_params(const char *wan_name);
int do_tr069Enable_changed(void);

// Alarm (class 3).
int __msg_notify_x_py_alarm(tr069_msgbuf *msg);

// WAN notifications (class 7); block: the data from byte 32.
int deal_notify_wanservice_change(void *block);
int dumpWanName2InstancePathTable(void);
int deal_notify_wanmutivlan_change(void *block);
int deal_notify_ipv6enable_change(void *block);

// WAN requests and queries (classes 9 and 10).
#define TR069_ALL_WANSERVICE_SIZE 2244
#define TR069_WAN_NAME_SIZE 256
int deal_remote_update_wanservice_info(void *block);
int deal_remote_set_wan_extend_info(void *block);
int sfu_hgu_del_all_tr069wan_datamodel(void);
int deal_remote_get_all_wanservice_info(void *reply);
int deal_remote_get_all_wanservice_info_from_lowlayer(void *reply);
int deal_remote_get_wan_index_by_wanname(const char *name, uint32_t *index, char *out_name);

// Port mappings by slot (0 to 11).
int get_portmapping_one_entry(int sender, int slot, MAS_PORT_MAPPING_INFO *rule);
int update_portmapping_one_entry(int sender, int slot, MAS_PORT_MAPPING_INFO *rule);
int del_portmapping_one_entry(int sender, int slot);

// The platform's dumps (the rule, WAN and QoS messages are in
// platform/rules.h).
int dumpAllWanService(int verbose);
int dump_portmapping_info(MAS_PORT_MAPPING_INFO *rule);
int sync_all_portmapping_to_tr069_bz(void *data);

#ifdef __cplusplus
}
#endif
