// The platform's port-mapping services: where each WAN manager slot lives in
// the data model, reading a rule back from it, creating it there, and the
// platform's dumps and re-sync call-back.
#pragma once
#include "wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PORTMAPPING_PATH_SIZE 256  // instance paths of at most 255 characters

// The PortMapping instance path of a slot (ending in ".") into path. 0 with
// the path; any other result, or an empty path: the slot has no instance.
int query_portmapping_path_by_index(int slot, char *path);
// Kind of the connections of WANConnectionDevice number wcd: 1 PPP, 2 IP,
// anything else neither.
int check_portmapping_wan_type(int wcd);
// The rule of the PortMapping instance with the four instance numbers locate
// (WAN device, connection device, connection, port mapping). 0 with rule
// filled.
int get_ppp_portmapping_from_mib(int *locate, MAS_PORT_MAPPING_INFO *rule);
int get_ip_portmapping_from_mib(int *locate, MAS_PORT_MAPPING_INFO *rule);
// Creates the slot's PortMapping instance from the rule under the connection
// of the rule's WAN. 0 on success.
int add_portmapping_one_entry_to_tr069(int slot, const MAS_PORT_MAPPING_INFO *rule);

// Prints one rule.
int dump_portmapping_info(MAS_PORT_MAPPING_INFO *rule);
// Timer call-back: mirrors every slot of the WAN manager into the data model.
int sync_all_portmapping_to_tr069_bz(void *data);

// The carry-over of a WAN's port mappings when it is deleted or renamed. Not
// every platform carries them: weak, and a caller skips a null one.
int del_all_portmapping_by_wanname(const char *wan_name) __attribute__((weak));
int sync_all_portmapping_by_wanname(const char *new_name, const char *old_name) __attribute__((weak));
int sync_all_portmapping_by_wanname_bz(const char *new_name, const char *old_name) __attribute__((weak));

#ifdef __cplusplus
}
#endif
