// Edition 906 ships every new routed Internet WAN with port mappings to five
// cameras on the LAN; each takes the lowest free slot of the WAN manager.
#include <string.h>

#include "platform/portmapping.h"
#include "platform/wan_manager.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_requests.h"

namespace {

const char kModule[] = "tr069_msg";

struct camera {
    const char *description;
    const char *local_ip;
    int external_port;
};
const camera kCameras[] = {
    {"Camara1", "192.168.1.231", 80},   {"Camara2", "192.168.1.232", 8001},
    {"Camara3", "192.168.1.233", 8002}, {"Camara4", "192.168.1.234", 8003},
    {"Camara5", "192.168.1.235", 8004},
};
// All five cameras listen on the same port, so the external port tells them apart: 8001 leads to
// port 80 of Camara2.
const int kCameraInternalPort = 80;
const int kCameraProtocol = 3;

// Expects a table of MAS_PORT_MAPPING_SLOTS entries; -1 means that every slot is in use.
int lowest_free_slot(const MAS_PORT_MAPPING_INFO *table) {
    for (int slot = 0; slot < MAS_PORT_MAPPING_SLOTS; ++slot)
        if (table[slot].iused == 0) return slot;
    return -1;
}

void fill_rule(MAS_PORT_MAPPING_INFO &rule, const camera &cam, const char *wan_name) {
    rule.iused = 1;
    rule.ienable = 1;
    // Start and end are equal because each rule covers a single port.
    rule.iport_start = rule.iport_end = cam.external_port;
    rule.iport_start_local = rule.iport_end_local = kCameraInternalPort;
    rule.iprotocol = kCameraProtocol;
    strcpy_s(rule.wanname, wan_name, sizeof rule.wanname);
    strcpy_s(rule.aclocal_ip, cam.local_ip, sizeof rule.aclocal_ip);
    strcpy_s(rule.acdescription, cam.description, sizeof rule.acdescription);
}

}  // namespace

// Reads all slots into a local table first, then places the cameras one by one. With slots 0 and 2
// in use they get 1, 3, 4, 5 and 6.
extern "C" int set_five_portmaping_configure(const char *wan_name) {
    if (wan_name == nullptr) {
        LOG(kModule, 0, "wan_name is NULL!!!\n");
        return -1;
    }
    MAS_PORT_MAPPING_INFO table[MAS_PORT_MAPPING_SLOTS];
    memset(table, 0, sizeof table);
    for (int slot = 0; slot < MAS_PORT_MAPPING_SLOTS; ++slot) {
        int rc = mas_get_port_mapping_api(MAS_MODULE_AGENT, slot, &table[slot]);
        if (rc != 0) {
            LOG(kModule, 0, "mas_get_port_mapping_api failed! result: %d\n", rc);
            // Cleared again in case the failed call wrote part of the record; the slot then counts
            // as free.
            memset(&table[slot], 0, sizeof table[slot]);
        }
    }
    int result = 0;
    for (const camera &cam : kCameras) {
        int slot = lowest_free_slot(table);
        // Cameras already placed keep their rules: with three free slots, the first three are set
        // and the fourth ends in -1.
        if (slot < 0) {
            LOG(kModule, 0, "User can only add up to %d port mapping rules\n", MAS_PORT_MAPPING_SLOTS);
            return -1;
        }
        MAS_PORT_MAPPING_INFO &rule = table[slot];
        // This also sets iused in the local table, which keeps the next camera from picking the
        // same slot.
        fill_rule(rule, cam, wan_name);
        if (mas_set_port_mapping_api(MAS_MODULE_AGENT, slot, &rule) != 0) {
            LOG(kModule, 4, "mas_set_port_mapping_api del %d failed \n", slot);
            return -1;
        }
        // The data model gets the entry after the WAN manager has accepted the rule, so a refused
        // rule is not shown there.
        result = add_portmapping_one_entry_to_tr069(slot, &rule);
    }
    return result;
}
