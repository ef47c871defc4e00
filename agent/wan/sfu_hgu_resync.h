// A board that boots as an HGU after running as an SFU keeps WAN services
// the data model does not mirror: at start-up the WAN configuration is
// deleted and every service of the WAN manager's common list replayed as new.
// The same code serves the local request that deletes all WAN configuration.
#pragma once
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the WAN manager reported a WAN service at start-up, else 0.
extern int wan_config_flag;

// Sets wan_config_flag; the WAN manager's result.
int tr069_wan_config_flag(void);
// The start-up re-sync; the replay's result.
int sfu_hgu_init_sync_wan_config(void);
// Delete and replay for module 0, 2 or 5; 0, or the failing step's result.
int sfu_hgu_omci_modify_tr069_wan_datamodel(int moduleId);
// The delete-all request; 0 or -1.
int sfu_hgu_del_all_tr069wan_datamodel(void);
// Clears port-mapping slots 0 to 11; the result of slot 11.
int del_all_portmapping_configure(void);
// Logs one common record (never its password).
void sfu_hgu_dumpWanService(const MAS_COMM_WAN_SERVICE_INFO *pstSrv);

#ifdef __cplusplus
}
#endif
