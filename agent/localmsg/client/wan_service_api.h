// WAN services through the agent, for the web server (sender 4), the command
// line (sender 2) and the device-side notifiers: create, change and delete a
// service, pass its IPv6 settings, read the services the agent knows, find a
// WAN's connection device, report an active WAN, and the operator-platform
// factory reset. Requests from the web server are checked here first
// (wan_input_check.h) and never sent when they fail.
#pragma once
#include "raw_block_client.h"
#include "wan_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Raw type 1100. optFlag: enum tr069_wan_opt; old is needed for a modify
// (1) and sent as zeros when missing otherwise.
TR069_CLIENT_API int remote_Update_WanService_toTr09(int caller_type, signed char optFlag,
                                                     const TR069_WAN_SERVICE_INFO *pstOldWanService,
                                                     const TR069_WAN_SERVICE_INFO *pstNewWanService);
TR069_CLIENT_API int TR069_CreateSingleWanServiceApi(int caller_type,
                                                     const TR069_WAN_SERVICE_INFO *wan);
TR069_CLIENT_API int TR069_DelSingleWanServiceApi(int caller_type,
                                                  const TR069_WAN_SERVICE_INFO *wan);
TR069_CLIENT_API int TR069_ModifySingleWanServiceApi(int caller_type,
                                                     const TR069_WAN_SERVICE_INFO *old_wan,
                                                     const TR069_WAN_SERVICE_INFO *new_wan);
TR069_CLIENT_API int tr069_modify_singlewanservice_api_save_mib(
    int caller_type, const TR069_WAN_SERVICE_INFO *old_wan, const TR069_WAN_SERVICE_INFO *new_wan);

// Raw type 1103.
TR069_CLIENT_API int TR069_SetWan_Extend_Info(int caller_type, const WAN_EXTEND_INFO *pstWan_Extend_Info);
// Raw type 1108: every port mapping and the whole WAN configuration go.
TR069_CLIENT_API int tr069_del_all_wan_datamodel(int caller_type);

// Every WAN service into a 2244-byte buffer (TR069_ALL_WAN_SERVICE_INFO):
// as the agent mirrors them (1102) or from its data model (1105).
TR069_CLIENT_API int remote_get_all_wanservice_from_tr069(int caller_type, void *buffer);
TR069_CLIENT_API int TR069_GetAllWanServiceApi(int caller_type, void *buffer);
TR069_CLIENT_API int remote_get_all_wanservice_from_tr069_mib(int caller_type, void *buffer);
TR069_CLIENT_API int tr069_get_allwanservice_from_cpe_mib(int caller_type, void *buffer);

// Raw type 1104: the connection-device index of a WAN name (0 when the agent
// does not know it) and its connection name, cut to out_size.
TR069_CLIENT_API int remote_get_wan_index_by_wanname(int caller_type, const char *name,
                                                     int name_len, int *index, char *out_name,
                                                     int out_size);

// The class-4 notification LOWLAYER_WAN_ACTIVE, always sent as sender 28;
// caller_type and flag are not used.
TR069_CLIENT_API int notifyWanActive(int caller_type, unsigned char flag, const char *pWanName);

// Class 1, command 26; the agent resets and reboots.
TR069_CLIENT_API int client_rqds_factory_reset(void);

#ifdef __cplusplus
}
#endif
