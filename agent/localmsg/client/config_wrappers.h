// The agent's own settings as the gateway's configuration front ends read and
// change them (management switch, save period, ACS, STUN, application case),
// and the manual Inform. Each call is one request of the local protocol; the
// result is 0, -1 for an argument refused here, or what the request gave.
// Read buffers hold 512 bytes; texts sent have at most 511 characters.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

TR069_CLIENT_API int setTr069Enable(int caller_type, char *enable);
TR069_CLIENT_API int showTr069Enable(int caller_type, char *enable);
TR069_CLIENT_API int setCfgSavePeriod(int caller_type, int period);
TR069_CLIENT_API int showCfgSavePeriod(int caller_type, int *period);
TR069_CLIENT_API int set_acs_info(int caller_type, char *url, char *username, char *password);
// Null texts are left out; see the rules per sender in the source.
TR069_CLIENT_API int set_acs_info_all(int caller_type, char *url, char *username, char *password,
                                      char *connReqUsername, char *connReqPassword,
                                      char *informEnable, char *informInterval);
TR069_CLIENT_API int show_acs_info_all(int caller_type, char *url, char *username,
                                       char *password, char *connReqUsername,
                                       char *connReqPassword, char *informEnable,
                                       char *informInterval);
TR069_CLIENT_API int set_stun_info(int caller_type, signed char *enable, char *serverAddress,
                                   char *serverPort, char *username, char *password);
TR069_CLIENT_API int show_stun_info(int caller_type, unsigned char *enable, char *serverAddress,
                                    char *serverPort, char *username, char *password);
TR069_CLIENT_API int showTr069_appcase(int caller_type, char *appcase);
TR069_CLIENT_API int setTr069_appcase(int caller_type, char *appcase);

// Asks for an Inform now; *seconds receives how long the agent waited for it
// (0 unless the result is 10, Inform answered). The result is the inform
// status.
TR069_CLIENT_API int manual_trigger_inform(int caller_type, int *seconds);

#ifdef PALOMET_INTERNAL
// Splits "scheme://user:password@rest" into user, password and
// "scheme://rest" (each output 512 bytes). A URL without "@" goes whole to
// url_out. 0 or -1.
int parse_usr_pwd_in_url(const char *url, char *user, char *password, char *url_out);
#endif

#ifdef __cplusplus
}
#endif
