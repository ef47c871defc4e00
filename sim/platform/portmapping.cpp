// The platform's port-mapping side of the data model. Each slot's instance
// path and the rule it was created from are kept in $AGENT_ROOT/sim/wan/
// portmap_dm (12 records of a 256-byte path and the 160-byte rule). Inside
// the agent, the instance is created through the agent's own mid_addobj and
// a path the agent's definition tree no longer holds reads as no instance,
// as the gateway's library sees it. A WAN's rules follow it when it is
// deleted or created again. platform.conf keys:
//   portmapping.conn.<wanname>  connection path ("...WANIPConnection.1.") of
//                               a WAN; else the agent's WAN-name table says,
//                               else portmapping.conn for every other WAN
//   portmapping.wan_type.<wcd>  kind of a connection device (1 PPP, 2 IP)
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "portmapping.h"
#include "sim_common.h"
#include "sim_state.h"
#include "wan_state.h"

namespace {

// The trailing dot is required, since enter_rule appends "PortMapping." directly to the connection
// path.
const char kDefaultConnection[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.";

// Records are stored as raw bytes, so a change to either member makes existing files unreadable.
// With 416 bytes per record, slot 3 starts at byte 1248.
struct Record {
    char path[PORTMAPPING_PATH_SIZE];
    MAS_PORT_MAPPING_INFO rule;
};

std::string records_path() { return sim::state_path("wan/portmap_dm"); }

bool valid_slot(int slot) { return slot >= 0 && slot < MAS_PORT_MAPPING_SLOTS; }

// The result always has exactly the size of all the slots: a missing or short file is filled up
// with zeros and a longer one is cut. record_at and the replace calls rely on this to stay in
// range, and a zeroed record has an empty path, which means no instance.
std::string read_records() {
    std::string content;
    sim::read_file(records_path(), content);
    content.resize(MAS_PORT_MAPPING_SLOTS * sizeof(Record), '\0');
    return content;
}

// slot must be valid and content must come from read_records, as nothing is checked here. The
// bytes are copied out because a string's data need not be aligned for the struct.
Record record_at(const std::string &content, int slot) {
    Record r;
    memcpy(&r, content.data() + slot * sizeof r, sizeof r);
    // The path comes from a file, and string functions run over it afterwards, so its end is
    // enforced.
    r.path[sizeof r.path - 1] = '\0';
    return r;
}

bool instance_gone(const char *path) {
    // Outside the agent the symbol is not found, and the path then counts as still present.
    auto search = sim::process_symbol<void *(*)(const char *)>("param_search");
    return search != nullptr && search(path) == nullptr;
}

// The instance numbers of a path, up to four.
void numbers_of(const char *path, int numbers[4]) {
    int n = 0;
    // Places without a number stay 0, so numbers[3] == 0 later tells that the path names no
    // PortMapping instance.
    // "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1.PortMapping.3."
    // gives 1, 2, 1, 3.
    numbers[0] = numbers[1] = numbers[2] = numbers[3] = 0;
    for (const char *p = path; *p != '\0' && n < 4;) {
        const char *dot = strchr(p, '.');
        size_t len = dot != nullptr ? static_cast<size_t>(dot - p) : strlen(p);
        // The digits must fill the whole component: "12" counts, "WAN2" or "2a" does not. strspn
        // stops at the dot, so it cannot run on into the next component.
        bool digits = len > 0 && strspn(p, "0123456789") >= len;
        if (digits) numbers[n++] = atoi(std::string(p, len).c_str());
        if (dot == nullptr) break;
        p = dot + 1;
    }
}

// The numbers are those of portmapping.wan_type, 1 for PPP and 2 for IP, with 0 for neither. The
// dots on both sides make sure that a whole component matches.
int kind_of(const char *path) {
    if (strstr(path, ".WANPPPConnection.") != nullptr) return 1;
    if (strstr(path, ".WANIPConnection.") != nullptr) return 2;
    return 0;
}

int rule_from_mib(const char *func, int kind, int *locate, MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call(func);
    // The result line is taken before the pointers are checked, so a call with bad arguments uses
    // one up as well.
    int rc = gwsim::result_of(gwsim::pick(func), 0);
    if (locate == nullptr || rule == nullptr) return call.done(-1);
    call.locate(locate);
    if (rc != 0) return call.done(rc);
    std::string content = read_records();
    for (int slot = 0; slot < MAS_PORT_MAPPING_SLOTS; ++slot) {
        Record r = record_at(content, slot);
        int numbers[4];
        numbers_of(r.path, numbers);
        // The numbers alone are not enough: WANIPConnection.1 and WANPPPConnection.1 under the
        // same device yield the same four. locate must therefore hold four ints, and the kind
        // decides between the two tables.
        if (r.path[0] != '\0' && kind_of(r.path) == kind && memcmp(numbers, locate, sizeof numbers) == 0) {
            *rule = r.rule;
            return call.arg("slot", static_cast<long>(slot)).done(0);
        }
    }
    return call.done(-1);
}

std::string wan_of(const MAS_PORT_MAPPING_INFO &rule) {
    // wanname may fill its field without a terminator, so the length is bounded by the field.
    return std::string(rule.wanname, strnlen(rule.wanname, sizeof rule.wanname));
}

// The connection whose PortMapping table holds the rules of a WAN.
std::string connection_of(const std::string &wan) {
    const std::string key = "portmapping.conn." + wan;
    std::string path = gwsim::conf(key.c_str(), "");
    // An empty value counts as not configured and lets the search go on to the agent's table.
    if (!path.empty()) return path;
    auto query = sim::process_symbol<const char *(*)(const char *)>("queryInstancePathByWanName");
    const char *known = query != nullptr ? query(wan.c_str()) : nullptr;
    if (known != nullptr && known[0] != '\0') return known;
    return gwsim::conf("portmapping.conn", kDefaultConnection);
}

// Creates the slot's PortMapping instance for the rule and records it; the
// instance path into path. 0, or -1.
int enter_rule(int slot, const MAS_PORT_MAPPING_INFO &rule, std::string &path) {
    const std::string table = connection_of(wan_of(rule)) + "PortMapping.";
    // Slots count from 0 and instances from 1, so slot 2 asks for instance 3. The agent gets the
    // address of number, and the path below is built from whatever it holds after the call.
    int number = slot + 1;
    auto add = sim::process_symbol<int (*)(const char *, int *)>("mid_addobj");
    // Without the agent there is no object to create, and the rule is only recorded. If the agent
    // refuses, nothing is recorded.
    if (add != nullptr && add(table.c_str(), &number) != 0) return -1;
    Record r;
    memset(&r, 0, sizeof r);
    snprintf(r.path, sizeof r.path, "%s%d.", table.c_str(), number);
    r.rule = rule;
    // Set before the file is written, so the caller can log the path even when saving fails.
    path = r.path;
    // Held from reading to writing, so that a change to another slot in between is not lost.
    // Callers must not hold a StateLock themselves, or this one would wait forever.
    gwsim::StateLock lock;
    std::string content = read_records();
    content.replace(slot * sizeof r, sizeof r, reinterpret_cast<const char *>(&r), sizeof r);
    return sim::write_file(records_path(), content) ? 0 : -1;
}

// A rule's instance leaves the data model: through the agent while its
// connection is there; when the connection went first, the device still
// lists the rule and drops it from its own list.
void drop_instance(const char *path) {
    int numbers[4];
    numbers_of(path, numbers);
    int number = numbers[3];
    // An empty record, or a path that stops short of a PortMapping number, has nothing to remove.
    if (path[0] == '\0' || number <= 0) return;
    if (!instance_gone(path)) {
        auto del = sim::process_symbol<int (*)(const char *, int *)>("mid_delobj");
        if (del != nullptr) del(path, &number);
        return;
    }
    const int kind = kind_of(path);
    // Without a known connection kind there is no telling which of the two device functions
    // applies.
    if (kind == 0) return;
    auto obj = sim::process_symbol<int (*)(int, int *, int *, int)>(
        kind == 1 ? "dev_obj_pppconnportmapping" : "dev_obj_wanipconnportmapping");
    if (obj != nullptr) obj(1, &number, numbers, 1);
}

// The slots whose rule belongs to the WAN name.
std::vector<int> slots_of(const std::string &slots, const std::string &wan) {
    std::vector<int> found;
    for (int slot = 0; slot < MAS_PORT_MAPPING_SLOTS; ++slot) {
        MAS_PORT_MAPPING_INFO rule;
        memcpy(&rule, slots.data() + slot * sizeof rule, sizeof rule);
        // A slot counts only while it is in use; a name left in a free slot is ignored. slots must
        // hold all the slots, as each one is copied out unchecked.
        if (rule.iused != 0 && wan_of(rule) == wan) found.push_back(slot);
    }
    return found;
}

// The WAN's rules under its (new) name, entered again into the data model.
int carry_rules(const char *func, const char *new_name, const char *old_name) {
    gwsim::Call call(func);
    call.arg("new", new_name).arg("old", old_name);
    int rc = gwsim::result_of(gwsim::pick(func), 0);
    // A failure from the result file wins over the -1 for a missing name.
    if (rc != 0 || new_name == nullptr || old_name == nullptr) return call.done(rc != 0 ? rc : -1);
    std::vector<MAS_PORT_MAPPING_INFO> rules;
    std::vector<int> slots;
    {
        gwsim::StateLock lock;
        std::string all = gwsim::read_port_slots();
        slots = slots_of(all, old_name);
        for (int slot : slots) {
            MAS_PORT_MAPPING_INFO rule;
            memcpy(&rule, all.data() + slot * sizeof rule, sizeof rule);
            // Clearing the field first removes the tail of a longer old name, and copying one byte
            // less than its size keeps a terminator.
            memset(rule.wanname, 0, sizeof rule.wanname);
            strncpy(rule.wanname, new_name, sizeof rule.wanname - 1);
            all.replace(slot * sizeof rule, sizeof rule, reinterpret_cast<const char *>(&rule), sizeof rule);
            rules.push_back(rule);
        }
        // With no matching slot the file is not rewritten. A failed write ends the call before the
        // data model is touched.
        if (!slots.empty() && !gwsim::write_port_slots(all)) return call.done(-1);
    }
    // The block above has released the lock by now, which enter_rule needs because it takes the
    // lock itself. This copy still has the old paths that enter_rule is about to overwrite.
    const std::string records = read_records();
    int failed = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        // The old instance goes first, since enter_rule asks for the same number, slot + 1, again
        // and the connection may be the same one.
        drop_instance(record_at(records, slots[i]).path);
        std::string path;
        // One failing rule does not stop the others; the call then ends with -1 although the
        // remaining rules were entered.
        if (enter_rule(slots[i], rules[i], path) != 0) failed++;
    }
    return call.arg("rules", static_cast<long>(slots.size())).done(failed == 0 ? 0 : -1);
}

}  // namespace

extern "C" int query_portmapping_path_by_index(int slot, char *path) {
    gwsim::Call call("query_portmapping_path_by_index");
    call.arg("slot", static_cast<long>(slot));
    int rc = gwsim::result_of(gwsim::pick("query_portmapping_path_by_index"), 0);
    if (path == nullptr) return call.done(-1);
    // Emptied before the other checks, so a caller that ignores the result finds an empty string
    // and no old path.
    path[0] = '\0';
    if (rc != 0 || !valid_slot(slot)) return call.done(rc != 0 ? rc : -1);
    Record r = record_at(read_records(), slot);
    if (r.path[0] == '\0' || instance_gone(r.path)) return call.done(-1);
    gwsim::copy_text(path, PORTMAPPING_PATH_SIZE, r.path);
    return call.arg("path", path).done(0);
}

extern "C" int check_portmapping_wan_type(int wcd) {
    gwsim::Call call("check_portmapping_wan_type");
    call.arg("wcd", static_cast<long>(wcd));
    std::string key = "portmapping.wan_type." + std::to_string(wcd);
    long kind = gwsim::conf_long(key.c_str(), -1);
    // A configured kind settles the matter; a missing or negative one leads to the search through
    // the records. The first record of that device with a known kind decides, and 0 is the answer
    // when there is none.
    if (kind < 0) {
        kind = 0;
        std::string content = read_records();
        for (int slot = 0; slot < MAS_PORT_MAPPING_SLOTS && kind == 0; ++slot) {
            Record r = record_at(content, slot);
            int numbers[4];
            numbers_of(r.path, numbers);
            // The second number of a path is its connection device, as the 2 in
            // "WANDevice.1.WANConnectionDevice.2.".
            if (r.path[0] != '\0' && numbers[1] == wcd) kind = kind_of(r.path);
        }
    }
    return call.done(gwsim::result_of(gwsim::pick("check_portmapping_wan_type"), static_cast<int>(kind)));
}

extern "C" int get_ppp_portmapping_from_mib(int *locate, MAS_PORT_MAPPING_INFO *rule) {
    return rule_from_mib("get_ppp_portmapping_from_mib", 1, locate, rule);
}

extern "C" int get_ip_portmapping_from_mib(int *locate, MAS_PORT_MAPPING_INFO *rule) {
    return rule_from_mib("get_ip_portmapping_from_mib", 2, locate, rule);
}

extern "C" int add_portmapping_one_entry_to_tr069(int slot, const MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call("add_portmapping_one_entry_to_tr069");
    call.arg("slot", static_cast<long>(slot));
    int rc = gwsim::result_of(gwsim::pick("add_portmapping_one_entry_to_tr069"), 0);
    // This check has to come before wan_of, which reads the rule.
    if (rule == nullptr || !valid_slot(slot)) return call.done(-1);
    call.arg("wanname", wan_of(*rule));
    if (rc != 0) return call.done(rc);
    std::string path;
    rc = enter_rule(slot, *rule, path);
    if (!path.empty()) call.arg("path", path);
    return call.done(rc);
}

extern "C" int dump_portmapping_info(MAS_PORT_MAPPING_INFO *rule) {
    gwsim::Call call("dump_portmapping_info");
    if (rule == nullptr) return call.done(-1);
    printf("portmapping used=%d enable=%d ports=%d-%d local=%d-%d protocol=%d wan=%.64s\n",
           rule->iused, rule->ienable, rule->iport_start, rule->iport_end, rule->iport_start_local,
           rule->iport_end_local, rule->iprotocol, rule->wanname);
    return call.done(0);
}

extern "C" int sync_all_portmapping_to_tr069_bz(void *) {
    return gwsim::Call("sync_all_portmapping_to_tr069_bz")
        .done(gwsim::result_of(gwsim::pick("sync_all_portmapping_to_tr069_bz"), 0));
}

extern "C" int del_all_portmapping_by_wanname(const char *wan_name) {
    gwsim::Call call("del_all_portmapping_by_wanname");
    call.arg("name", wan_name);
    int rc = gwsim::result_of(gwsim::pick("del_all_portmapping_by_wanname"), 0);
    if (rc != 0 || wan_name == nullptr) return call.done(rc != 0 ? rc : -1);
    std::vector<std::string> instances;
    std::vector<int> slots;
    {
        // Rule slots and records are cleared under one lock, so other holders never see one
        // changed without the other.
        gwsim::StateLock lock;
        std::string all = gwsim::read_port_slots();
        std::string records = read_records();
        slots = slots_of(all, wan_name);
        for (int slot : slots) {
            Record r = record_at(records, slot);
            // The paths are collected before the records are wiped, because drop_instance needs
            // them afterwards.
            if (r.path[0] != '\0') instances.push_back(r.path);
            // All zeros also clears iused, which is what marks the slot as free.
            all.replace(slot * sizeof(MAS_PORT_MAPPING_INFO), sizeof(MAS_PORT_MAPPING_INFO),
                        sizeof(MAS_PORT_MAPPING_INFO), '\0');
            records.replace(slot * sizeof(Record), sizeof(Record), sizeof(Record), '\0');
        }
        if (!slots.empty() && !(gwsim::write_port_slots(all) && sim::write_file(records_path(), records)))
            return call.done(-1);
    }
    // Done after the lock is released, because this calls into the agent, and any StateLock taken
    // on that way would wait for ours.
    for (const std::string &path : instances) drop_instance(path.c_str());
    return call.arg("rules", static_cast<long>(slots.size())).done(0);
}

extern "C" int sync_all_portmapping_by_wanname(const char *new_name, const char *old_name) {
    // Both variants share carry_rules; the name passed on keeps their log lines and result files
    // apart.
    return carry_rules("sync_all_portmapping_by_wanname", new_name, old_name);
}

extern "C" int sync_all_portmapping_by_wanname_bz(const char *new_name, const char *old_name) {
    return carry_rules("sync_all_portmapping_by_wanname_bz", new_name, old_name);
}
