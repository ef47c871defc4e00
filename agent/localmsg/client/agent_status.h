// The agent's status and private settings as local processes read and change
// them (device identity, inform and connection-request status, ACS address,
// connection-request path, port and authentication type, service id), and
// two commands: local factory reset and the list of supported RPC methods.
// Results: 0, -1 for an argument refused here, or what the request gave.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TR069_ACS_IP_SIZE 48
#define TR069_RPC_METHODS_SIZE 512

TR069_CLIENT_API int client_local_factory_reset(int caller_type);
// buf: at least 512 bytes; unused has no effect; nothing is sent.
TR069_CLIENT_API int local_get_TR069_RPCMethods(int unused, char *buf);

// Text buffers hold 512 bytes unless said otherwise.
TR069_CLIENT_API int show_TR069_device_info(int caller_type, char *manufacturerOUI,
                                            char *productClass, char *serialNumber,
                                            char *manufacturer, char *modelName);
TR069_CLIENT_API int show_TR069_service_config_result(int caller_type, int *status,
                                                      int *resultStatus);
// acs_ip: 48 bytes.
TR069_CLIENT_API int show_TR069_acs_ip(int caller_type, char *acs_ip);
TR069_CLIENT_API int show_TR069_remote_manage_status(int caller_type, int *informStatus,
                                                     int *connReqStatus, int unused);
TR069_CLIENT_API int show_TR069_connectionRequest_path_port(int caller_type, char *path,
                                                            char *port);
TR069_CLIENT_API int set_TR069_connectionRequest_path_port(int caller_type, char *path,
                                                           char *port);
TR069_CLIENT_API int show_TR069_connectionRequest_authtype(int caller_type, char *authType);
TR069_CLIENT_API int set_TR069_connectionRequest_authtype(int caller_type, char *authType);
TR069_CLIENT_API int show_TR069_service_id(int caller_type, char *serviceId);
TR069_CLIENT_API int set_TR069_service_id(int caller_type, char *serviceId);

#ifdef __cplusplus
}
#endif
