// Port-mapping requests of the local interface. They run in the
// message-server thread under msgserver_tr069_mutex_lock; the data-model
// instance functions take their own locks.
#include "localmsg/remote_manage_portmapping.h"

#include <string.h>

#include "localmsg/client/tr069_msg.h"
#include "platform/portmapping.h"
#include "rpc/object.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

// Requests name a rule by slot number, which is looked up as an instance path and, for a read,
// broken into the instance numbers behind it. An update writes the rule to the WAN manager and
// then passes it to the sync function, which adds an instance for a slot that has none and
// otherwise replaces the old one by delete and add. The delete entry therefore serves both outside
// callers and that replacement. Bad slots and null rules are logged and answered with -1 before a
// path is looked up or a rule is written.
const char kModule[] = "tr069_devfun";
const int kWanPpp = 1;
const int kWanIp = 2;

// Only the web server and the OMCI daemon manage port mappings; the sender
// id's low byte names them.
bool sender_allowed(int sender) {
    // Bits above the low byte play no part, so a sender of 0x0102 is judged by 0x02 alone.
    int id = sender & 0xff;
    return id == TR069_SENDER_WEB || id == TR069_SENDER_OMCI;
}

bool slot_valid(int slot) { return slot >= 0 && slot < MAS_PORT_MAPPING_SLOTS; }

// The slot's instance path into path; false when it has none.
bool instance_path(int slot, char *path) {
    // Zeroing first makes a lookup that writes nothing read as a slot without an instance. The
    // caller's buffer must hold PORTMAPPING_PATH_SIZE bytes, since all of them are cleared here.
    memset(path, 0, PORTMAPPING_PATH_SIZE);
    query_portmapping_path_by_index(slot, path);
    path[PORTMAPPING_PATH_SIZE - 1] = '\0';
    return path[0] != '\0';
}

}  // namespace

extern "C" int get_portmapping_one_entry(int sender, int slot, MAS_PORT_MAPPING_INFO *rule) {
    if (!sender_allowed(sender)) {
        LOG(kModule, 0, "module_id is not web or omci,value is %d failed\n", sender);
        return -1;
    }
    if (rule == nullptr) {
        LOG(kModule, 4, "portmapping_para error, return failed\n");
        return -1;
    }
    if (!slot_valid(slot)) {
        LOG(kModule, 4, "portmapping index is invalid, it's value is %d, return failed\n", slot);
        return -1;
    }
    char path[PORTMAPPING_PATH_SIZE];
    if (!instance_path(slot, path)) {
        LOG(kModule, 4, "portmapping index is not exist in mib, it's value is %d, return failed\n", slot);
        return -1;
    }
    // The numbers run WAN device, connection device, connection, port mapping. For a path with the
    // numbers 1, 2, 1, 3 the array is {1, 2, 1, 3}, and locate[1] = 2 is the connection device
    // whose kind picks the PPP or IP reader below.
    int locate[4];
    if (path_locate(path, locate) != 0) {
        LOG(kModule, 4, "portmapping path is not exist in mib, it's value is %s, return failed\n", path);
        return -1;
    }
    switch (check_portmapping_wan_type(locate[1])) {
    case kWanPpp:
        return get_ppp_portmapping_from_mib(locate, rule);
    case kWanIp:
        return get_ip_portmapping_from_mib(locate, rule);
    default:
        return 0;
    }
}

extern "C" int update_portmapping_one_entry(int sender, int slot, MAS_PORT_MAPPING_INFO *rule) {
    if (!sender_allowed(sender)) {
        LOG(kModule, 4, "module_id is not web or omci,value is %d failed\n", sender);
        return -1;
    }
    if (!slot_valid(slot)) {
        LOG(kModule, 4, "portmapping index is invalid, it's value is %d, return failed\n", slot);
        return -1;
    }
    if (rule == nullptr) {
        LOG(kModule, 4, "portmapping_para is NULL, return failed\n");
        return -1;
    }
    // Texts from the sender are used as C texts further on.
    rule->wanname[sizeof rule->wanname - 1] = '\0';
    // The last byte of each text is overwritten in the caller's own record, so a text that fills
    // its whole array loses its final character.
    rule->acremote_ip[sizeof rule->acremote_ip - 1] = '\0';
    rule->aclocal_ip[sizeof rule->aclocal_ip - 1] = '\0';
    rule->acdescription[sizeof rule->acdescription - 1] = '\0';
    // The WAN manager comes first: when it refuses the rule, the function returns before the data
    // model is touched, and the old instance stays as it was.
    if (mas_set_port_mapping_api(MAS_MODULE_AGENT, slot, rule) != 0) {
        LOG(kModule, 0, "mas_set_port_mapping_api failed, index = %d\n", slot);
        return -1;
    }
    LOG(kModule, 4, "mas_set_port_mapping_api succeed \n");
    int rc = sync_portmapping_one_entry_to_tr069(sender, slot, rule);
    if (rc != 0) LOG(kModule, 0, "sync_portmapping_one_entry_to_tr069 failed \n");
    return rc;
}

extern "C" int sync_portmapping_one_entry_to_tr069(int sender, int slot, MAS_PORT_MAPPING_INFO *rule) {
    if (rule == nullptr) {
        LOG(kModule, 4, "portmapping_para is NULL, return failed\n");
        return -1;
    }
    if (!slot_valid(slot)) {
        LOG(kModule, 4, "portmapping index is invalid, it's value is %d \n", slot);
        return -1;
    }
    LOG(kModule, 4, "sync_portmapping_one_entry_to_tr069 index = %d ;module_id : %d\n", slot, sender);
    char path[PORTMAPPING_PATH_SIZE];
    // Whether the slot already has an instance decides the branch. Without one a plain add is
    // enough, and its result is the answer.
    if (!instance_path(slot, path)) {
        LOG(kModule, 4, "add_portmapping_one_entry_to_tr069 index = %d\n", slot);
        return add_portmapping_one_entry_to_tr069(slot, rule);
    }
    LOG(kModule, 4, "modify_portmapping_one_entry_to_tr069 index = %d, path = %s,module_id : %d\n", slot, path,
        sender);
    // The old instance goes before the new one is created, so that the slot's rule is replaced and
    // not entered twice. The delete looks the path up again by slot; the copy held here serves the
    // branch choice and the log.
    del_portmapping_one_entry(sender, slot);
    LOG(kModule, 4, "add_portmapping_one_entry_to_tr069 index = %d\n", slot);
    add_portmapping_one_entry_to_tr069(slot, rule);
    // The answer of this branch is the result of this write. When the call comes from an update,
    // it is the second write of the same rule to the same slot.
    return mas_set_port_mapping_api(MAS_MODULE_AGENT, slot, rule);
}

extern "C" int del_portmapping_one_entry(int sender, int slot) {
    if (!sender_allowed(sender)) {
        LOG(kModule, 0, "module_id is not web or omci,value is %d failed\n", sender);
        return -1;
    }
    if (!slot_valid(slot)) {
        LOG(kModule, 4, "portmapping index is invalid, it's value is %d \n", slot);
        return -1;
    }
    char path[PORTMAPPING_PATH_SIZE];
    // Deleting a slot that has no instance counts as a failure, so a repeated delete answers -1
    // once the path is gone.
    if (!instance_path(slot, path)) {
        LOG(kModule, 4, "portmapping_path is NULL \n");
        return -1;
    }
    LOG(kModule, 4, "portmapping_path = %s \n", path);
    int number = 0;
    int rc = mid_delobj(path, &number);
    if (rc != 0) LOG(kModule, 0, "mid_delobj failed, portmapping_path = %s\n", path);
    return rc;
}
