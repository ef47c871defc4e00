// Keyword notifications to the agent (class 4, no reply): management channel
// and its PPPoE address, diagnostics and emulator completions, a new voice
// object, the gateway learned over OMCI. The result is that of the send, or
// -1 for an argument refused here.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

TR069_CLIENT_API int notify_tr069_Voice_Object_add(void);
// operationType 1 channel up, 0 down; serviceType 1..8; ip_mode 1..3.
TR069_CLIENT_API int notify_tr069_manage_channel(int operationType, int serviceType, int ip_mode,
                                                 char *interfaceName);
// The same; wanName has no effect.
TR069_CLIENT_API int notify_tr069_wan_info(int operationType, int serviceType, int ip_mode,
                                           char *interfaceName, char *wanName);
TR069_CLIENT_API int notify_tr069_ip_param_change(int serviceType, int ip_mode,
                                                  char *interfaceName, char *ipAddress,
                                                  char *netmask, char *gateway, char *dns1,
                                                  char *dns2);
TR069_CLIENT_API int notify_tcp_diagnostic_complete(void);
TR069_CLIENT_API int notify_traceroute_diagnostic_complete(void);
TR069_CLIENT_API int notify_nslookup_diagnostic_complete(void);
TR069_CLIENT_API int notify_pppoe_emulator_complete(void);
TR069_CLIENT_API int notify_ipoe_emulator_complete(void);
// unused has no effect.
TR069_CLIENT_API int set_tr069_channel_gateway(char *gateway, int unused);

#ifdef __cplusplus
}
#endif
