// The commands of the local read and write classes: parameter get and set
// through the device functions, the agent's private settings and status,
// the local factory resets and the LAN ports' multicast VLAN push. Each
// command fills the reply's pairs and returns the reply's result.
#pragma once
#include "localmsg/client/tr069_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TRFParam;

int __cmd_opt_cpeset(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_cpeget(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_private_param_set(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_private_param_get(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_local_factory_reset(tr069_msgbuf *msg, tr069_msgbuf *reply);
// Reboots the device after the reset: returns only when the reboot failed.
int __cmd_opt_device_local_rqds_factory_reset(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_omci_notify_tr069_config(tr069_msgbuf *msg, tr069_msgbuf *reply);

// Applies one locally requested value of the parameter defined by
// definition and reports its change; the device function's result (0 or 1
// done), or the follow-up's.
int setRealChangedParam(struct TRFParam *definition, const char *name, const char *value);

// 1 for the seven ManagementServer basics, 0 for any other name, -1 for null.
int isManageServerBasicParam(const char *name);
// 1 for the sixteen voice account and server names, else 0.
int isVoiceServerParam(const char *name);

#ifdef __cplusplus
}
#endif
