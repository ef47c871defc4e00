// The WAN manager's services and port-mapping slots, kept as raw records in
// files that tests can write and read: $AGENT_ROOT/sim/wan/services (up to 8
// records of 264 bytes, in list order) and $AGENT_ROOT/sim/wan/portmap (12
// slots of 160 bytes; a missing or short file reads as free slots), and the
// common list in $AGENT_ROOT/sim/wan/comm_services (up to 8 records of 384
// bytes), which deleting the WAN configuration leaves in place.
#include <string.h>

#include <string>

#include "sim_common.h"
#include "sim_state.h"
#include "wan_manager.h"
#include "wan_state.h"

namespace {

std::string services_path() {
    return sim::state_path("wan/services");
}
std::string portmap_path() {
    return sim::state_path("wan/portmap");
}

std::string comm_services_path() {
    return sim::state_path("wan/comm_services");
}

// Counts whole records and ignores a partial one at the end: 600 bytes of 264-byte records give 2.
// The cap bounds what callers copy into their fixed lists, so a file with 11 records still counts
// as 8.
size_t record_count(const std::string &content, size_t record_size) {
    size_t n = content.size() / record_size;
    return n < MAS_MAX_WAN_SERVICES ? n : MAS_MAX_WAN_SERVICES;
}

size_t service_count(const std::string &content) {
    return record_count(content, sizeof(mas_wan_service_info));
}

// ServiceList texts and their codes; both wordings of the voice and IPTV
// services are known.
const struct {
    const char *text;
    int code;
} kServiceTypes[] = {
    {"TR069", 0},          {"INTERNET", 1},          {"TR069,INTERNET", 2},
    {"MULTICAST", 3},      {"IPTV", 3},              {"VOIP", 4},
    {"VOICE", 4},          {"VOIP,INTERNET", 5},     {"VOICE,INTERNET", 5},
    {"RADIUS", 7},         {"RADIUS,INTERNET", 8},   {"TR069,VOIP", 16},
    {"TR069,VOICE", 16},   {"TR069,VOIP,INTERNET", 17}, {"TR069,VOICE,INTERNET", 17},
    {"OTHER", 100},
};

// Offset of the service named like record, or npos.
size_t find_service(const std::string &content, const mas_wan_service_info *record) {
    // Returns a byte offset, not an index, ready for erase. Names are compared up to the first
    // zero or the full field, so a name without a terminator is handled. Two empty names count as
    // equal.
    for (size_t i = 0; i < service_count(content); ++i) {
        const char *name = content.data() + i * sizeof(mas_wan_service_info) +
                           offsetof(mas_wan_service_info, aucName);
        if (strncmp(name, record->aucName, sizeof record->aucName) == 0)
            return i * sizeof(mas_wan_service_info);
    }
    return std::string::npos;
}

// A template because both the service record and the common record carry aucName. The length is
// bounded by the field, as a full one may have no terminator.
template <typename Record>
std::string name_of(const Record *record) {
    return std::string(record->aucName, strnlen(record->aucName, sizeof record->aucName));
}

// Guards the offset arithmetic on the slots text; a negative slot would otherwise turn into a huge
// offset.
bool valid_slot(int slot) {
    return slot >= 0 && slot < MAS_PORT_MAPPING_SLOTS;
}

}  // namespace

// The whole text must match, with case and order: "TR069,INTERNET" gives 2, while "INTERNET,TR069"
// is unknown and gives -1, as does null. build_record relies on the negative value to leave the
// connection mode alone.
int gwsim::service_type_code(const char *service_list) {
    for (const auto &t : kServiceTypes)
        if (service_list != nullptr && strcmp(t.text, service_list) == 0) return t.code;
    return -1;
}

std::string gwsim::read_port_slots() {
    std::string content;
    sim::read_file(portmap_path(), content);
    // Pads with zeros or cuts to exactly 12 slots of 160 bytes, 1920 in all. Callers depend on
    // this length when they address a valid slot without looking at the size again.
    content.resize(MAS_PORT_MAPPING_SLOTS * sizeof(MAS_PORT_MAPPING_INFO), '\0');
    return content;
}

// Replaces all slots at once and takes no lock itself. A caller that changes one slot must hold
// StateLock from read_port_slots to here, as store_slot does.
bool gwsim::write_port_slots(const std::string &slots) { return sim::write_file(portmap_path(), slots); }

extern "C" int MAS_GetAllWanServiceApi(int module_id, mas_wan_service_list *list) {
    gwsim::Call call("MAS_GetAllWanServiceApi");
    call.arg("module", static_cast<long>(module_id));
    int rc = gwsim::result_of(gwsim::pick("MAS_GetAllWanServiceApi"), 0);
    if (rc != 0 || list == nullptr) return call.done(rc != 0 ? rc : -1);
    std::string content;
    sim::read_file(services_path(), content);
    size_t n = service_count(content);
    // Entries from count on are not written and keep what the caller had there. A missing services
    // file gives count 0.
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
    // Taken before the read, so the check for room and for a duplicate name still holds when the
    // record is written.
    gwsim::StateLock lock;
    std::string content;
    sim::read_file(services_path(), content);
    // Cuts a partial record off the end, so that the new one starts on a record boundary: 270
    // bytes shrink to 264 before the append. Otherwise the added record would be read shifted by 6
    // bytes.
    content.resize(service_count(content) * sizeof(mas_wan_service_info));
    // A full list or a name already present gives -1, and the file stays as it was.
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
    // The name alone picks the record; the other fields of service may differ from the stored
    // ones.
    size_t at = find_service(content, service);
    if (at == std::string::npos) return call.done(-1);
    // Later records move up by one, which keeps the list order and leaves no gap.
    content.erase(at, sizeof(mas_wan_service_info));
    return call.done(sim::write_file(services_path(), content) ? 0 : -1);
}

extern "C" int mas_get_port_mapping_api(int module_id, int slot, MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call("mas_get_port_mapping_api");
    call.arg("module", static_cast<long>(module_id)).arg("slot", static_cast<long>(slot));
    int rc = gwsim::result_of(gwsim::pick("mas_get_port_mapping_api"), 0);
    // On any failure rule is left unwritten, so the caller must not read it then.
    if (rc != 0 || rule == nullptr || !valid_slot(slot)) return call.done(rc != 0 ? rc : -1);
    std::string slots = gwsim::read_port_slots();
    memcpy(rule, slots.data() + slot * sizeof *rule, sizeof *rule);
    return call.arg("used", static_cast<long>(rule->iused)).done(0);
}

// Common end of setting and deleting a slot. It finishes the log line the caller began, so the
// caller must return its result and not call done again. A null rule means that the slot is to be
// freed.
static int store_slot(gwsim::Call &call, const char *func, int slot,
                      const MAS_PORT_MAPPING_INFO *rule) {
    int rc = gwsim::result_of(gwsim::pick(func), 0);
    if (rc != 0 || !valid_slot(slot)) return call.done(rc != 0 ? rc : -1);
    gwsim::StateLock lock;
    std::string slots = gwsim::read_port_slots();
    MAS_PORT_MAPPING_INFO free_slot;
    // A freed slot is all zeros, the same as a slot missing from the file reads.
    memset(&free_slot, 0, sizeof free_slot);
    // Overwrites one slot in place and keeps the total length: slot 2 covers bytes 320 to 479.
    slots.replace(slot * sizeof free_slot, sizeof free_slot,
                  reinterpret_cast<const char *>(rule != nullptr ? rule : &free_slot),
                  sizeof free_slot);
    return call.done(gwsim::write_port_slots(slots) ? 0 : -1);
}

extern "C" int mas_set_port_mapping_api(int module_id, int slot,
                                        const MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call("mas_set_port_mapping_api");
    call.arg("module", static_cast<long>(module_id)).arg("slot", static_cast<long>(slot));
    // Must be refused here, because store_slot takes a null rule as the order to free the slot.
    if (rule == nullptr) return call.done(-1);
    call.arg("wanname", std::string(rule->wanname, strnlen(rule->wanname, sizeof rule->wanname)));
    return store_slot(call, "mas_set_port_mapping_api", slot, rule);
}

// Deleting a slot that is already free succeeds; only a slot number out of range, a failed write
// or the test's result makes it fail.
extern "C" int mas_del_port_mapping_api(int module_id, int slot) {
    gwsim::Call call("mas_del_port_mapping_api");
    call.arg("module", static_cast<long>(module_id)).arg("slot", static_cast<long>(slot));
    return store_slot(call, "mas_del_port_mapping_api", slot, nullptr);
}

// Works like MAS_GetAllWanServiceApi, but on the common list and its larger records. Nothing else
// in this file touches that list.
extern "C" int mas_get_all_comm_wan_service_api(int module_id, mas_comm_wan_service_list *list) {
    gwsim::Call call("mas_get_all_comm_wan_service_api");
    call.arg("module", static_cast<long>(module_id));
    int rc = gwsim::result_of(gwsim::pick("mas_get_all_comm_wan_service_api"), 0);
    if (rc != 0 || list == nullptr) return call.done(rc != 0 ? rc : -1);
    std::string content;
    sim::read_file(comm_services_path(), content);
    size_t n = record_count(content, sizeof(MAS_COMM_WAN_SERVICE_INFO));
    list->count = static_cast<uint8_t>(n);
    memcpy(list->services, content.data(), n * sizeof(MAS_COMM_WAN_SERVICE_INFO));
    return call.arg("count", static_cast<long>(n)).done(0);
}

// The port-mapping slots stay too, since only the services file is emptied.
extern "C" int sfu_hgu_del_wan_config(void) {
    gwsim::Call call("sfu_hgu_del_wan_config");
    int rc = gwsim::result_of(gwsim::pick("sfu_hgu_del_wan_config"), 0);
    if (rc != 0) return call.done(rc);
    gwsim::StateLock lock;
    return call.done(sim::write_file(services_path(), "") ? 0 : -1);
}

// The common record becomes a service of the WAN manager's list: its first
// 69 bytes, which both layouts share.
extern "C" int sfu_hgu_notify_wanservice_change(int module_id, int operation,
                                                const MAS_COMM_WAN_SERVICE_INFO *old_service,
                                                const MAS_COMM_WAN_SERVICE_INFO *new_service) {
    gwsim::Call call("sfu_hgu_notify_wanservice_change");
    call.arg("module", static_cast<long>(module_id)).arg("op", static_cast<long>(operation));
    // operation and old_service go into the log line only; what is stored depends on new_service
    // alone.
    call.arg("old", old_service != nullptr ? name_of(old_service) : std::string("(none)"));
    if (new_service == nullptr) return call.done(-1);
    call.arg("name", name_of(new_service));
    int rc = gwsim::result_of(gwsim::pick("sfu_hgu_notify_wanservice_change"), 0);
    if (rc != 0) return call.done(rc);
    mas_wan_service_info service;
    // Bytes from reserved69 on are not copied, as the layouts part there. Clearing the record
    // first makes them zero in the file instead of random stack contents.
    memset(&service, 0, sizeof service);
    memcpy(&service, new_service, offsetof(mas_wan_service_info, reserved69));
    gwsim::StateLock lock;
    std::string content;
    sim::read_file(services_path(), content);
    // As in MAS_CreateSingleWanServiceApi, a partial record at the end is cut so the append falls
    // on a boundary.
    content.resize(service_count(content) * sizeof service);
    if (service_count(content) == MAS_MAX_WAN_SERVICES) return call.done(-1);
    content.append(reinterpret_cast<const char *>(&service), sizeof service);
    return call.done(sim::write_file(services_path(), content) ? 0 : -1);
}

extern "C" int getServiceTypeByName(const char *service_list, int *code) {
    gwsim::Call call("getServiceTypeByName");
    call.arg("text", service_list != nullptr ? service_list : "(null)");
    int known = gwsim::service_type_code(service_list);
    // The outcome of the lookup is the default result, so an unknown text gives -1 unless the test
    // says otherwise. A test result of 0 does not help an unknown text: there is no code to hand
    // out, and the next line still returns -1.
    int rc = gwsim::result_of(gwsim::pick("getServiceTypeByName"), known >= 0 ? 0 : -1);
    if (rc != 0 || code == nullptr || known < 0) return call.done(rc != 0 ? rc : -1);
    *code = known;
    return call.arg("code", static_cast<long>(known)).done(0);
}

namespace {
// Logs the call and returns the test's result or 0; no state is changed. A null what leaves the
// extra value out of the line.
int ipv6_call(const char *func, int module_id, int kind, const char *what, long value) {
    gwsim::Call call(func);
    call.arg("module", static_cast<long>(module_id)).arg("kind", static_cast<long>(kind));
    if (what != nullptr) call.arg(what, value);
    return call.done(gwsim::result_of(gwsim::pick(func), 0));
}
}  // namespace

// The unnamed pointer is neither read nor logged, here and in the IPv6 calls below, so passing
// null makes no difference.
extern "C" int MAS_SetIPv6EnableApi(int module_id, int kind, int mode, const void *) {
    return ipv6_call("MAS_SetIPv6EnableApi", module_id, kind, "mode", mode);
}
extern "C" int MAS_SetWanStaticIPv6InfoApi(int module_id, int kind, const void *, const void *) {
    return ipv6_call("MAS_SetWanStaticIPv6InfoApi", module_id, kind, nullptr, 0);
}
extern "C" int MAS_SetWanIPv6IAModeApi(int module_id, int kind, int auto_config, const void *) {
    return ipv6_call("MAS_SetWanIPv6IAModeApi", module_id, kind, "auto", auto_config);
}
// Has no kind argument, so it logs by itself instead of going through ipv6_call.
extern "C" int MAS_SetIpv6DsliteCfgApi(int module_id, const void *) {
    gwsim::Call call("MAS_SetIpv6DsliteCfgApi");
    call.arg("module", static_cast<long>(module_id));
    return call.done(gwsim::result_of(gwsim::pick("MAS_SetIpv6DsliteCfgApi"), 0));
}

// Keeps nothing on disk, unlike setPPPDial2CfgFile: the arguments can be seen in the call log
// only. Null texts are logged as "(null)".
extern "C" int setIpv6Info2CfgFile(const char *wan_name, int enable, const char *instance_path) {
    gwsim::Call call("setIpv6Info2CfgFile");
    call.arg("name", wan_name != nullptr ? wan_name : "(null)")
        .arg("enable", static_cast<long>(enable))
        .arg("path", instance_path != nullptr ? instance_path : "(null)");
    return call.done(gwsim::result_of(gwsim::pick("setIpv6Info2CfgFile"), 0));
}
