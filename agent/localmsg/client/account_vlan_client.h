// Command-line accounts (telnet and SSH), LAN multicast VLANs, the
// subscriber-registration state, and the OMCI daemon's request to push the
// multicast VLANs to the device.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

// flag 0 reads path into value (cut to size - 1 characters), non-zero writes
// value (cut to 511). 0 or -1: the agent's code is not passed on.
TR069_CLIENT_API int tr069_gerenal_get_set_one_param_vlaue(int caller_type, int flag, char *path,
                                                           char *value, int size);

TR069_CLIENT_API int tr069_operate_telnet_cli_username(int caller_type, int flag, char *value,
                                                       int size);
TR069_CLIENT_API int tr069_operate_telnet_cli_password(int caller_type, int flag, char *value,
                                                       int size);
TR069_CLIENT_API int tr069_operate_ssh_cli_username(int caller_type, int flag, char *value,
                                                    int size);
TR069_CLIENT_API int tr069_operate_ssh_cli_password(int caller_type, int flag, char *value,
                                                    int size);
// unused has no effect: these always ask as the command line.
TR069_CLIENT_API int tr069_operate_telnet_cli_enable(int unused, int flag, int *enable);
TR069_CLIENT_API int tr069_operate_ssh_cli_enable(int unused, int flag, int *enable);

// port 0 to 4; value holds 512 bytes.
TR069_CLIENT_API int tr069_operate_multicast_vlan(int flag, int caller_type, unsigned int port,
                                                  char *value);
TR069_CLIENT_API int tr069_operate_multicast_vlan_enable(int flag, int caller_type, int *enable);
TR069_CLIENT_API int config_module_notify_tr069(int caller_type);

// status: 1 when registered, else 0.
TR069_CLIENT_API int remote_get_reg_status(int *status);

#ifdef __cplusplus
}
#endif
