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
#include "wan/wan_queries.h"
#include "wan/wan_requests.h"

#ifdef __cplusplus
extern "C" {
#endif

// Alarm (class 3).
int __msg_notify_x_py_alarm(tr069_msgbuf *msg);

// WAN notifications (class 7); block: the data from byte 32.
int deal_notify_wanservice_change(void *block);
int dumpWanName2InstancePathTable(void);
int deal_notify_wanmutivlan_change(void *block);
int deal_notify_ipv6enable_change(void *block);

// WAN requests (class 9).
int sfu_hgu_del_all_tr069wan_datamodel(void);

#ifdef __cplusplus
}
#endif
