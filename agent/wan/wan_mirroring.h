// Mirroring of WAN services into the data model: what the WAN-change entry
// points hand on.
#pragma once
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// Checks a WAN-service notification and mirrors what it calls for. old and
// new are null when the notification carried none.
int notifyWanServiceChangeApiForChina(int moduleId, int optFlag, mas_wan_service_info *old_service,
                                      mas_wan_service_info *new_service);
// The multicast-VLAN update of a named WAN; vlan_block is the sender's 60-byte
// block. 0 when written, else -1.
int notifyWanMutiVlanChangeApiForChina(int moduleId, int optFlag, const char *wan_name,
                                       const void *vlan_block);

#ifdef __cplusplus
}
#endif
