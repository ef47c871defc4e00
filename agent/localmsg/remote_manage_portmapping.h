// Port-mapping rules by WAN manager slot (0 to 11), for the web server and
// the OMCI daemon only: a set goes to the WAN manager and is mirrored into
// the slot's PortMapping instance of the data model, a get reads the rule
// back from there, a delete removes the instance.
#pragma once
#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0 with rule filled, or -1.
int get_portmapping_one_entry(int sender, int slot, MAS_PORT_MAPPING_INFO *rule);
// 0, -1, or the mirroring's result.
int update_portmapping_one_entry(int sender, int slot, MAS_PORT_MAPPING_INFO *rule);
// The data-model delete's result, or -1.
int del_portmapping_one_entry(int sender, int slot);
// Mirrors one rule into the data model; the last step's result, or -1.
int sync_portmapping_one_entry_to_tr069(int sender, int slot, MAS_PORT_MAPPING_INFO *rule);

#ifdef __cplusplus
}
#endif
