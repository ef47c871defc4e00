// What the message handlers call in the command handlers, the registration,
// the port-mapping, WAN and alarm modules, and in the platform's rule, QoS
// and dump functions. Until a module is in place its entry answers through
// the stand-ins of command_standin.cpp.
#pragma once
#include "localmsg/client/tr069_msg.h"
#include "localmsg/command_implement.h"
#include "localmsg/command_implement_for_china.h"
#include "localmsg/command_notify.h"
#include "localmsg/remote_manage_portmapping.h"
#include "platform/portmapping.h"
#include "platform/rules.h"
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// Keyword notification of class 4 that belongs to the WAN queries.
int deal_wan_active_set_wan_extend_params(const char *wan_name);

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

#ifdef __cplusplus
}
#endif
