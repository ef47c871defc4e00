// Voice-line settings of voice profile 1, one value per call. flag 0 reads
// into the caller's text (64 bytes: at most 63 characters) or int, flag 1
// writes it; any other flag: -1. The request's result, or -1.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VOICE_TEXT_SIZE 64

// Line 1.
TR069_CLIENT_API int tr069_operate_authUserName(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_AuthPassword(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_URI(int flag, int caller_type, char *text);
// The line given.
TR069_CLIENT_API int tr069_operate_authUserNameNew(int flag, signed char line, int caller_type,
                                                   char *text);
TR069_CLIENT_API int tr069_operate_AuthPasswordNew(int flag, signed char line, int caller_type,
                                                   char *text);
TR069_CLIENT_API int tr069_operate_DirectoryNumber(int flag, signed char line, int caller_type,
                                                   char *text);
// The profile's SIP servers.
TR069_CLIENT_API int tr069_operate_SIP_OutboundProxy(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_ProxyServer(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_StandbyProxyServer(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_RegistrarServer(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_StandbyRegistrarServer(int flag, int caller_type, char *text);
TR069_CLIENT_API int tr069_operate_SIP_OutboundProxyPort(int flag, int caller_type, int *port);
TR069_CLIENT_API int tr069_operate_ProxyServerPort(int flag, int caller_type, int *port);
TR069_CLIENT_API int tr069_operate_StandbyProxyServerPort(int flag, int caller_type, int *port);
TR069_CLIENT_API int tr069_operate_RegistrarServerPort(int flag, int caller_type, int *port);
TR069_CLIENT_API int tr069_operate_StandbyRegistrarServerPort(int flag, int caller_type,
                                                              int *port);

#ifdef __cplusplus
}
#endif
