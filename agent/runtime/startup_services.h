// What start-up calls of the session engine, the method handlers, the local
// message interface, the device profile's configuration lifecycle and WAN
// mirroring, as start-up relies on it.
#pragma once

#include "cwmp/conn_req_server.h"
#include "cwmp/watchers.h"
#include "datamodel/mib_operation.h"
#include "runtime/mgmt_address.h"

#ifdef __cplusplus
extern "C" {
#endif

// Session engine.
int init_manager(void);
int init_cpe(void);
// 0 done, 1 no task in the file, 2 no readable task count, else a failure.
int init_unfinished_task(void);
int init_download_phase2(void);
// The boot events and the session loop; returns only on an early failure.
int init_event(void);
// SIGUSR1: cuts the periodic-inform wait short.
void periodic_wakeup_handler(int signo);

// Method handlers.
int check_trobj_instance_num(const char *obj_path);

// Local message interface.
int tr069MsgServer_pthread(void);
// Reads "/qvconf/tr069channelconfig" (service type, IP mode, an interface
// name of at most 9 characters). 0, -1 open/lock/read failure or a field too
// long, -2 empty file, -3 null argument.
int readTr069ChannelFile(int *service_type, int *ip_mode, char *ifname);
// Reads "/qvconf/tr069PPPoEparamconfig": interface name (at most 9
// characters), then five texts of at most 19 characters. Results as above.
int readTr069PPPoEParam(char *ifname, char *ip, char *netmask, char *gateway, char *extra1,
                        char *extra2);

// Configuration lifecycle.
int dev_config_restore(int config_type);
void handleVoipIssueAfterInitComplete(void);

// WAN mirroring.
extern int wan_config_flag;
int tr069_wan_config_flag(void);
int sfu_hgu_init_sync_wan_config(void);
int new_gmp_check_wan_ip_update(tr069_ipaddr_t *record);

#ifdef __cplusplus
}
#endif
