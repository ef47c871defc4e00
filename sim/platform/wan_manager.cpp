// The WAN manager's services and port-mapping slots, kept as raw records in
// files that tests can write and read: $AGENT_ROOT/sim/wan/services (up to 8
// records of 264 bytes, in list order) and $AGENT_ROOT/sim/wan/portmap (12
// slots of 160 bytes; a missing or short file reads as free slots).
#include <string.h>

#include <string>

#include "sim_common.h"
#include "sim_state.h"
#include "wan_manager.h"

namespace {

std::string services_path() {
    return sim::state_path("wan/services");
}
std::string portmap_path() {
    return sim::state_path("wan/portmap");
}

size_t service_count(const std::string &content) {
    size_t n = content.size() / sizeof(mas_wan_service_info);
    return n < MAS_MAX_WAN_SERVICES ? n : MAS_MAX_WAN_SERVICES;
}

// Offset of the service named like record, or npos.
size_t find_service(const std::string &content, const mas_wan_service_info *record) {
    for (size_t i = 0; i < service_count(content); ++i) {
        const char *name = content.data() + i * sizeof(mas_wan_service_info) +
                           offsetof(mas_wan_service_info, aucName);
        if (strncmp(name, record->aucName, sizeof record->aucName) == 0)
            return i * sizeof(mas_wan_service_info);
    }
    return std::string::npos;
}

std::string name_of(const mas_wan_service_info *record) {
    return std::string(record->aucName, strnlen(record->aucName, sizeof record->aucName));
}

bool valid_slot(int slot) {
    return slot >= 0 && slot < MAS_PORT_MAPPING_SLOTS;
}

std::string read_slots() {
    std::string content;
    sim::read_file(portmap_path(), content);
    content.resize(MAS_PORT_MAPPING_SLOTS * sizeof(MAS_PORT_MAPPING_INFO), '\0');
    return content;
}

}  // namespace

extern "C" int MAS_GetAllWanServiceApi(int module_id, mas_wan_service_list *list) {
    gwsim::Call call("MAS_GetAllWanServiceApi");
    call.arg("module", static_cast<long>(module_id));
    int rc = gwsim::result_of(gwsim::pick("MAS_GetAllWanServiceApi"), 0);
    if (rc != 0 || list == nullptr) return call.done(rc != 0 ? rc : -1);
    std::string content;
    sim::read_file(services_path(), content);
    size_t n = service_count(content);
    list->count = static_cast<uint8_t>(n);
    memcpy(list->services, content.data(), n * sizeof(mas_wan_service_info));
    return call.arg("count", static_cast<long>(n)).done(0);
}

extern "C" int MAS_CreateSingleWanServiceApi(int module_id, const mas_wan_service_info *service) {
    gwsim::Call call("MAS_CreateSingleWanServiceApi");
    call.arg("module", static_cast<long>(module_id));
    if (service == nullptr) return call.done(-1);
    call.arg("name", name_of(service));
    int rc = gwsim::result_of(gwsim::pick("MAS_CreateSingleWanServiceApi"), 0);
    if (rc != 0) return call.done(rc);
    gwsim::StateLock lock;
    std::string content;
    sim::read_file(services_path(), content);
    content.resize(service_count(content) * sizeof(mas_wan_service_info));
    if (service_count(content) == MAS_MAX_WAN_SERVICES ||
        find_service(content, service) != std::string::npos)
        return call.done(-1);
    content.append(reinterpret_cast<const char *>(service), sizeof *service);
    return call.done(sim::write_file(services_path(), content) ? 0 : -1);
}

extern "C" int MAS_DelSingleWanServiceApi(int module_id, const mas_wan_service_info *service) {
    gwsim::Call call("MAS_DelSingleWanServiceApi");
    call.arg("module", static_cast<long>(module_id));
    if (service == nullptr) return call.done(-1);
    call.arg("name", name_of(service));
    int rc = gwsim::result_of(gwsim::pick("MAS_DelSingleWanServiceApi"), 0);
    if (rc != 0) return call.done(rc);
    gwsim::StateLock lock;
    std::string content;
    sim::read_file(services_path(), content);
    size_t at = find_service(content, service);
    if (at == std::string::npos) return call.done(-1);
    content.erase(at, sizeof(mas_wan_service_info));
    return call.done(sim::write_file(services_path(), content) ? 0 : -1);
}

extern "C" int mas_get_port_mapping_api(int module_id, int slot, MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call("mas_get_port_mapping_api");
    call.arg("module", static_cast<long>(module_id)).arg("slot", static_cast<long>(slot));
    int rc = gwsim::result_of(gwsim::pick("mas_get_port_mapping_api"), 0);
    if (rc != 0 || rule == nullptr || !valid_slot(slot)) return call.done(rc != 0 ? rc : -1);
    std::string slots = read_slots();
    memcpy(rule, slots.data() + slot * sizeof *rule, sizeof *rule);
    return call.arg("used", static_cast<long>(rule->iused)).done(0);
}

static int store_slot(gwsim::Call &call, const char *func, int slot,
                      const MAS_PORT_MAPPING_INFO *rule) {
    int rc = gwsim::result_of(gwsim::pick(func), 0);
    if (rc != 0 || !valid_slot(slot)) return call.done(rc != 0 ? rc : -1);
    gwsim::StateLock lock;
    std::string slots = read_slots();
    MAS_PORT_MAPPING_INFO free_slot;
    memset(&free_slot, 0, sizeof free_slot);
    slots.replace(slot * sizeof free_slot, sizeof free_slot,
                  reinterpret_cast<const char *>(rule != nullptr ? rule : &free_slot),
                  sizeof free_slot);
    return call.done(sim::write_file(portmap_path(), slots) ? 0 : -1);
}

extern "C" int mas_set_port_mapping_api(int module_id, int slot,
                                        const MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call("mas_set_port_mapping_api");
    call.arg("module", static_cast<long>(module_id)).arg("slot", static_cast<long>(slot));
    if (rule == nullptr) return call.done(-1);
    call.arg("wanname", std::string(rule->wanname, strnlen(rule->wanname, sizeof rule->wanname)));
    return store_slot(call, "mas_set_port_mapping_api", slot, rule);
}

extern "C" int mas_del_port_mapping_api(int module_id, int slot) {
    gwsim::Call call("mas_del_port_mapping_api");
    call.arg("module", static_cast<long>(module_id)).arg("slot", static_cast<long>(slot));
    return store_slot(call, "mas_del_port_mapping_api", slot, nullptr);
}
