// What the session loop, the core start-up, the session handler and the
// Inform call in the local interface, the device profile, WAN mirroring, the
// watchers and the STUN client (the post-session tasks and the factory-reset
// flag file have their own headers).
#pragma once
#include <pthread.h>

#include "cwmp/stun_client.h"
#include "cwmp/watchers.h"
#include "device/reserved_config.h"
#include "localmsg/command_implement_for_china.h"
#include "rpc/cpe_task_list.h"
#include "rpc/factory_reset.h"

#ifdef __cplusplus
extern "C" {
#endif

// WAN mirroring: instance paths ending in "."; 0, or -1 when there is none.
int get_first_Internet_ppp_wan_Instance_path(char *out, int size);
// The management connection's MACAddress path into out (200 bytes).
int get_tr069channel_mac_path(char *out);

#ifdef __cplusplus
}
#endif
