// The platform's WAN helpers around the agent's data model: the service
// record of a connection built back from the value store, the record dump,
// the activation of a changed connection, its multicast VLAN and its PPP dial
// settings. Inside the agent the value store is read through the agent's
// exported functions; elsewhere the builders fail. State kept under
// $AGENT_ROOT/sim/wan/ (one "key rest" line per item, docs/simulated-gateway.md):
//   change_records  connection devices with a pending WAN-change record
//   active          connections brought up, "wandevice.wcd.connection"
//   multicast_vlan  WAN name and the multicast VLAN applied to it
//   ppp_dial        WAN name and the connection path of its dial settings
#include <arpa/inet.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim_common.h"
#include "sim_state.h"
#include "wan_manager.h"
#include "wan_state.h"

namespace {

// ---- keyed lines of the state files ----

std::string state_file(const char *name) { return sim::state_path(std::string("wan/") + name); }

// Replaces (or adds) the line of key; an empty rest removes it. Under the
// state lock.
bool set_line(const char *file, const std::string &key, const std::string &rest) {
    // Held from the read to the write, so that two callers changing different keys cannot lose
    // each other's line.
    gwsim::StateLock lock;
    std::string content, out;
    sim::read_file(state_file(file), content);
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) nl = content.size();
        const std::string line = content.substr(pos, nl - pos);
        // The whole first word is compared, so key "1" leaves the line of "10" alone; a line
        // without a space counts as all key. Empty lines are dropped on the way.
        if (!line.empty() && line.substr(0, line.find(' ')) != key) out += line + "\n";
        pos = nl + 1;
    }
    // The new line goes to the end, so changing a key also moves it behind the others. Removing a
    // key that has no line still rewrites the file and succeeds.
    if (!rest.empty()) out += key + " " + rest + "\n";
    return sim::write_file(state_file(file), out);
}

// Joins the first count numbers with dots: {1, 2, 3} with count 3 gives "1.2.3". The caller
// vouches that locate holds that many.
std::string numbers_text(const int *locate, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i == 0 ? "" : ".") + std::to_string(locate[i]);
    return s;
}

// ---- the agent's value store ----

const size_t kStoreText = 1024;  // what getParamValue_s may write
// Used by build_record when the process offers no service list name, or an empty one.
const char kDefaultServiceListLeaf[] = "X_QV_ServiceList";

using find_fn = void *(*)(const char *);
using get_text_fn = int (*)(const char *, char *);

// The agent's entry points, looked up by name whenever a Store is made. A pointer may be null, and
// the methods below call through them unchecked, so usable() has to be asked first, as
// build_record does.
struct Store {
    pthread_mutex_t *lock = sim::process_symbol<pthread_mutex_t *>("cpe_mib_tree_lock");
    find_fn find_object = sim::process_symbol<find_fn>("objNode_search");
    find_fn find_param = sim::process_symbol<find_fn>("paramNode_search");
    get_text_fn get_text = sim::process_symbol<get_text_fn>("getParamValue_s");

    bool usable() const {
        return lock != nullptr && find_object != nullptr && find_param != nullptr && get_text != nullptr;
    }
    // Only whether a node was found leaves the locked section. The node pointer itself is not
    // kept, since the tree may change once the lock is released.
    bool has_object(const std::string &path) const {
        pthread_mutex_lock(lock);
        bool found = find_object(path.c_str()) != nullptr;
        pthread_mutex_unlock(lock);
        return found;
    }
    // A stored value; false when the store has no such parameter (a read
    // would create it empty).
    bool text(const std::string &path, std::string &out) const {
        // The lock covers the search alone and is released before get_text is called. On false,
        // out keeps its earlier value, so callers that reuse one string must look at the result
        // before using it.
        pthread_mutex_lock(lock);
        bool found = find_param(path.c_str()) != nullptr;
        pthread_mutex_unlock(lock);
        char value[kStoreText] = "";
        if (!found || get_text(path.c_str(), value) != 0) return false;
        // Ends the text inside the buffer even if the getter filled it to the last byte.
        value[sizeof value - 1] = '\0';
        out = value;
        return true;
    }
};

// The record's bytes, as the WAN manager lays them out.
uint8_t *bytes(mas_wan_service_info *s) { return reinterpret_cast<uint8_t *>(s); }

// Width 1 keeps the low byte, so 300 is stored as 44. Any other width writes 16 bits in the host's
// byte order. memcpy is used because an offset need not be aligned for a 16-bit access.
void put_number(mas_wan_service_info *s, size_t offset, int width, unsigned long v) {
    if (width == 1) {
        bytes(s)[offset] = static_cast<uint8_t>(v);
    } else {
        const uint16_t n = static_cast<uint16_t>(v);
        memcpy(bytes(s) + offset, &n, sizeof n);
    }
}

// The two words are matched exactly, in lower case. Other text is read as decimal up to the first
// character that does not fit, so "12abc" gives 12, and empty text or a plain word gives 0.
unsigned long number_of(const std::string &text) {
    if (text == "true") return 1;
    if (text == "false") return 0;
    return strtoul(text.c_str(), nullptr, 10);
}

// Where the mirrored parameters of a connection come from in the record.
// Numbers, little-endian unless said otherwise.
struct NumberLeaf {
    // Appended to the base path given to read_numbers, which ends in a dot.
    const char *leaf;
    size_t offset;
    // Bytes written at offset: 1 or 2, as put_number takes them.
    int width;
};
// UPNPControl and VLANEnable are placed by bare byte offsets. The compiler does not move these
// along when the record's layout changes, as it does for the offsetof entries, so they must be
// checked by hand then.
const NumberLeaf kConnectionNumbers[] = {
    {"NATEnabled", offsetof(mas_wan_service_info, ucNatEnable), 1},
    {"Enable", offsetof(mas_wan_service_info, ucWanEnable), 1},
    {"UPNPControl", 169, 1},
    {"VLANEnable", 174, 1},
    {"X_QV_QinQEnable", offsetof(mas_wan_service_info, ucQinQEnable), 1},
    {"X_QV_SvlanTpid", offsetof(mas_wan_service_info, usSvlanTpid), 2},
    {"X_QV_SvlanId", offsetof(mas_wan_service_info, usSvlanId), 2},
    {"X_QV_SvlanCos", offsetof(mas_wan_service_info, ucSvlanCos), 1},
};
const NumberLeaf kPppNumbers[] = {
    {"PPPoEProxy", offsetof(mas_wan_service_info, ucProxyEnable), 1},
};
// Read below the connection device's link configuration, not below the connection itself.
const NumberLeaf kLinkNumbers[] = {
    {"VLANIDMark", offsetof(mas_wan_service_info, usVlanId), 2},
    {"802-1pMark", offsetof(mas_wan_service_info, ucCos), 1},
    {"WanIndex", offsetof(mas_wan_service_info, ucWanIndex), 1},
};

// Texts that stand for a code.
struct Word {
    // Compared in full and with case. A text missing from its table leaves the record's value as
    // it was.
    const char *text;
    unsigned code;
};
// Byte positions in the record. The idle time takes two bytes, 172 and 173, and so ends just
// before the VLANEnable byte at 174.
const size_t kAuthAt = 175, kTriggerAt = 176, kIdleTimeAt = 172;
const Word kAuthProtocols[] = {{"PAP", 0}, {"CHAP", 1}, {"MS-CHAP", 2}, {"AUTO", 3}};
const Word kTriggers[] = {{"OnDemand", 0}, {"AlwaysOn", 1}, {"Manual", 2}};
// Both bridged texts share code 0. Code 1 is the one build_record tests before it sets the address
// mode of a PPP connection.
const Word kConnectionTypes[] = {{"IP_Routed", 1}, {"IP_Bridged", 0}, {"PPPoE_Bridged", 0}};
// Code 1 also decides whether build_record reads the address, mask, gateway and DNS parameters.
const Word kAddressingTypes[] = {{"DHCP", 0}, {"Static", 1}};
// The link configuration's Mode for each VLAN mode the mirror writes.
const Word kVlanModes[] = {{"1", 3}, {"2", 1}};

// Writes *code only on a match, so the result must be tested before code is used; build_record
// shares one code variable between all its lookups.
bool code_of(const Word *words, size_t count, const std::string &text, unsigned *code) {
    for (size_t i = 0; i < count; ++i)
        if (text == words[i].text) {
            *code = words[i].code;
            return true;
        }
    return false;
}
// Counts the entries with sizeof, so table must be the array itself. A pointer to it would compile
// and give a wrong count.
#define CODE_OF(table, text, code) code_of(table, sizeof table / sizeof table[0], text, code)

// Texts of the record, cut to their field (the PPPoE service name shares its
// last eight bytes with other values).
struct TextLeaf {
    const char *leaf;
    size_t offset;
    // Room in the record including the terminating zero, so the text itself may have size - 1
    // characters.
    size_t size;
};
const TextLeaf kPppTexts[] = {
    {"Username", offsetof(mas_wan_service_info, aucUserName), sizeof(mas_wan_service_info::aucUserName)},
    {"Password", offsetof(mas_wan_service_info, aucPasswd), sizeof(mas_wan_service_info::aucPasswd)},
    {"PPPoEServiceName", offsetof(mas_wan_service_info, aucServiceName), 24},
};

uint32_t address_of(const std::string &text) {
    struct in_addr a;
    return inet_pton(AF_INET, text.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

// The port binding back from the list of LAN ports and SSIDs.
void read_port_binding(const std::string &list, mas_wan_service_info *s) {
    // count is the highest instance number accepted for a kind. Each mask is one byte, so no count
    // may go above 8.
    static const struct {
        const char *object;
        uint8_t mas_wan_service_info::*bits;
        int count;
    } kBound[] = {{"LANEthernetInterfaceConfig.", &mas_wan_service_info::ucFeBind, 4},
                  {"WLANConfiguration.", &mas_wan_service_info::ucSsidBind, 8}};
    size_t pos = 0;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        // One comma-separated entry. The last one ends at the end of the list, and an empty entry
        // matches neither kind.
        const std::string item = list.substr(pos, comma - pos);
        for (const auto &b : kBound) {
            size_t at = item.rfind(b.object);
            if (at == std::string::npos) continue;
            int n = atoi(item.c_str() + at + strlen(b.object));
            // Instance n sets bit n - 1: an item ending in "LANEthernetInterfaceConfig.3" gives n
            // = 3 and sets 0x04 in ucFeBind. atoi yields 0 when no digits follow, which the range
            // test rejects. Bits are only added, so a repeated item changes nothing and bits
            // already in the record stay.
            if (n >= 1 && n <= b.count) s->*b.bits |= static_cast<uint8_t>(1u << (n - 1));
        }
        pos = comma + 1;
    }
}

// A parameter the store lacks is skipped, and its field keeps the value the caller's record came
// with.
void read_numbers(const Store &st, const std::string &base, const NumberLeaf *leaves, size_t count,
                  mas_wan_service_info *s) {
    for (size_t i = 0; i < count; ++i) {
        std::string v;
        if (st.text(base + leaves[i].leaf, v)) put_number(s, leaves[i].offset, leaves[i].width, number_of(v));
    }
}

// Builds the record of the connection kind ("WANIPConnection" or
// "WANPPPConnection") at locate from what the mirror stored.
int build_record(const char *func, const char *kind, int *locate, void *service) {
    // Each parameter found overwrites its field, and everything else in the record stays as the
    // caller passed it, because the record is not cleared here. A caller that wants no leftovers
    // has to clear it first. locate must hold three numbers: WAN device, connection device and
    // connection.
    gwsim::Call call(func);
    call.locate(locate);
    const Store st;
    int rc = gwsim::result_of(gwsim::pick(func), 0);
    // A result set by the test is returned before the store is touched, so it also works outside
    // the agent. Without one, unusable input or a missing entry point gives -1.
    if (rc != 0 || locate == nullptr || service == nullptr || !st.usable())
        return call.done(rc != 0 ? rc : -1);
    // With locate {1, 2, 1} and kind "WANIPConnection", conn becomes
    // "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1.". The final dot
    // lets parameter names be appended directly.
    const std::string device = "InternetGatewayDevice.WANDevice." + std::to_string(locate[0]) +
                               ".WANConnectionDevice." + std::to_string(locate[1]) + ".";
    const std::string conn = device + kind + "." + std::to_string(locate[2]) + ".";
    // Checked before the record is written to, so a connection that does not exist leaves it
    // untouched.
    if (!st.has_object(conn)) return call.done(-1);
    const bool ppp = strcmp(kind, "WANPPPConnection") == 0;

    auto *s = static_cast<mas_wan_service_info *>(service);
    std::string v;
    const char *list_leaf = sim::process_symbol<const char *>("serviceList_name");
    if (list_leaf == nullptr || list_leaf[0] == '\0') list_leaf = kDefaultServiceListLeaf;
    if (st.text(conn + list_leaf, v)) {
        int code = gwsim::service_type_code(v.c_str());
        // An unknown list gives -1, which must not be cast into the byte: it would read as 255.
        if (code >= 0) s->ucConnectMode = static_cast<uint8_t>(code);
    }
    unsigned code = 0;
    if (st.text(conn + "ConnectionType", v) && CODE_OF(kConnectionTypes, v, &code))
        s->ucConnectType = static_cast<uint8_t>(code);
    if (ppp) {
        // PPP connections have no AddressingType lookup; a routed one gets address mode 2, and a
        // bridged one keeps what the record had. The test uses the record's type, which is the
        // caller's when ConnectionType was missing or unknown.
        if (s->ucConnectType == 1) s->ucGetIpMode = 2;
    } else if (st.text(conn + "AddressingType", v) && CODE_OF(kAddressingTypes, v, &code)) {
        s->ucGetIpMode = static_cast<uint8_t>(code);
        // Only static addressing reads these parameters. With DHCP the record's address fields are
        // left alone.
        if (code == 1) {
            const struct {
                const char *leaf;
                uint32_t mas_wan_service_info::*field;
            } kAddresses[] = {{"ExternalIPAddress", &mas_wan_service_info::uiIpAddress},
                              {"SubnetMask", &mas_wan_service_info::uiNetMask},
                              {"DefaultGateway", &mas_wan_service_info::uiGateway}};
            for (const auto &a : kAddresses)
                if (st.text(conn + a.leaf, v)) s->*a.field = address_of(v);
            if (st.text(conn + "DNSServers", v)) {
                // The text before the comma is the primary server and the text after it the
                // secondary. Without a comma the whole text is the primary, and the secondary is
                // not touched.
                size_t comma = v.find(',');
                s->uiPrimaryDns = address_of(v.substr(0, comma));
                if (comma != std::string::npos) s->uiSecondaryDns = address_of(v.substr(comma + 1));
            }
        }
    }
    read_numbers(st, conn, kConnectionNumbers, sizeof kConnectionNumbers / sizeof kConnectionNumbers[0], s);
    if (st.text(conn + "X_QV_LanInterface", v)) read_port_binding(v, s);
    if (ppp) {
        read_numbers(st, conn, kPppNumbers, sizeof kPppNumbers / sizeof kPppNumbers[0], s);
        for (const auto &t : kPppTexts) {
            if (!st.text(conn + t.leaf, v)) continue;
            // Clearing first removes the tail of a longer earlier text. At most size - 1 bytes are
            // then copied, so the last byte stays zero: a PPPoEServiceName of 30 characters is cut
            // to 23.
            memset(bytes(s) + t.offset, 0, t.size);
            memcpy(bytes(s) + t.offset, v.data(), v.size() < t.size - 1 ? v.size() : t.size - 1);
        }
        if (st.text(conn + "PPPAuthenticationProtocol", v) && CODE_OF(kAuthProtocols, v, &code))
            bytes(s)[kAuthAt] = static_cast<uint8_t>(code);
        if (st.text(conn + "ConnectionTrigger", v) && CODE_OF(kTriggers, v, &code))
            bytes(s)[kTriggerAt] = static_cast<uint8_t>(code);
        if (st.text(conn + "IdleDisconnectTime", v)) {
            // Stored high byte first, unlike the numbers written by put_number: 300 is 0x012C and
            // becomes 0x01, 0x2C. Only the low 16 bits are kept.
            const unsigned long idle = number_of(v);
            bytes(s)[kIdleTimeAt] = static_cast<uint8_t>(idle >> 8);
            bytes(s)[kIdleTimeAt + 1] = static_cast<uint8_t>(idle);
        }
    }
    // This object hangs below the connection device, so an IP and a PPP connection of the same
    // device read the same VLAN settings.
    const std::string link = device + "X_QV_WANGponLinkConfig.";
    if (st.text(link + "Mode", v) && CODE_OF(kVlanModes, v, &code))
        s->ucVlanMode = static_cast<uint8_t>(code);
    read_numbers(st, link, kLinkNumbers, sizeof kLinkNumbers / sizeof kLinkNumbers[0], s);
    // Logs the values the record ends up with, including those the caller supplied and no
    // parameter replaced.
    return call.arg("type", static_cast<long>(s->ucConnectType))
        .arg("mode", static_cast<long>(s->ucConnectMode))
        .arg("ipmode", static_cast<long>(s->ucGetIpMode))
        .arg("vlan", static_cast<long>(s->usVlanId))
        .done(0);
}

// The name may fill its array without a terminating zero, so the length is bounded by the array.
std::string name_of(const mas_wan_service_info *s) {
    return std::string(s->aucName, strnlen(s->aucName, sizeof s->aucName));
}

// Gives the same form of path that build_record reads from, final dot included. locate must hold
// three numbers.
std::string connection_path(const int *locate, const char *kind) {
    return "InternetGatewayDevice.WANDevice." + std::to_string(locate[0]) + ".WANConnectionDevice." +
           std::to_string(locate[1]) + "." + kind + "." + std::to_string(locate[2]) + ".";
}

}  // namespace

extern "C" int prepareWanServiceDataFromIpWanDataModel(int *locate, void *service) {
    return build_record("prepareWanServiceDataFromIpWanDataModel", "WANIPConnection", locate, service);
}

extern "C" int prepareWanServiceDataFromPPPWanDataModel(int *locate, void *service) {
    return build_record("prepareWanServiceDataFromPPPWanDataModel", "WANPPPConnection", locate, service);
}

// Prints the record's fields (the password never).
extern "C" int dumpWanServiceInfo(const mas_wan_service_info *service, int verbose) {
    gwsim::Call call("dumpWanServiceInfo");
    call.arg("verbose", static_cast<long>(verbose));
    if (service == nullptr) return call.done(-1);
    const std::string name = name_of(service);
    printf("wan service index=%u name=%s mode=%u type=%u nat=%u ipmode=%u enable=%u vlanmode=%u "
           "vlan=%u cos=%u bind=%02x/%02x\n",
           service->ucWanIndex, name.c_str(), service->ucConnectMode, service->ucConnectType,
           service->ucNatEnable, service->ucGetIpMode, service->ucWanEnable, service->ucVlanMode,
           service->usVlanId, service->ucCos, service->ucFeBind, service->ucSsidBind);
    // Pushes the line out at once; stdout is otherwise buffered when it goes to a pipe or file.
    fflush(stdout);
    // The test's result is fetched after printing, so it changes the return value but does not
    // suppress the dump.
    return call.arg("name", name).done(gwsim::result_of(gwsim::pick("dumpWanServiceInfo"), 0));
}

// Leaves an empty file behind, dropping the pending records of all connection devices at once.
extern "C" int initWanConnChangeRecordTbl(void) {
    gwsim::Call call("initWanConnChangeRecordTbl");
    int rc = gwsim::result_of(gwsim::pick("initWanConnChangeRecordTbl"), 0);
    if (rc != 0) return call.done(rc);
    gwsim::StateLock lock;
    return call.done(sim::write_file(state_file("change_records"), "") ? 0 : -1);
}

extern "C" int clearWanConnChangeRecord(int wcd) {
    gwsim::Call call("clearWanConnChangeRecord");
    call.arg("wcd", static_cast<long>(wcd));
    int rc = gwsim::result_of(gwsim::pick("clearWanConnChangeRecord"), 0);
    if (rc != 0) return call.done(rc);
    // The empty rest makes set_line remove the line. Clearing a device that has no record succeeds
    // as well.
    return call.done(set_line("change_records", std::to_string(wcd), "") ? 0 : -1);
}

extern "C" int activeWan(int *locate) {
    gwsim::Call call("activeWan");
    call.locate(locate);
    int rc = gwsim::result_of(gwsim::pick("activeWan"), 0);
    if (rc != 0 || locate == nullptr) return call.done(rc != 0 ? rc : -1);
    // Activating the same connection again replaces its line, so it is listed once.
    return call.done(set_line("active", numbers_text(locate, 3), "up") ? 0 : -1);
}

// locate appears in the log only; the stored line is keyed by the record's name, which is why an
// empty name is refused. A null service fails before the test's result is asked for.
extern "C" int setWanMulticastVlanData(void *service, int vlan, int *locate) {
    gwsim::Call call("setWanMulticastVlanData");
    if (service == nullptr) return call.done(-1);
    const std::string name = name_of(static_cast<mas_wan_service_info *>(service));
    call.arg("name", name).arg("vlan", static_cast<long>(vlan)).locate(locate);
    int rc = gwsim::result_of(gwsim::pick("setWanMulticastVlanData"), 0);
    if (rc != 0 || name.empty()) return call.done(rc != 0 ? rc : -1);
    return call.done(set_line("multicast_vlan", name, std::to_string(vlan)) ? 0 : -1);
}

extern "C" int setPPPDial2CfgFile(const char *wan_name, const char *instance_path) {
    gwsim::Call call("setPPPDial2CfgFile");
    call.arg("name", wan_name).arg("path", instance_path);
    int rc = gwsim::result_of(gwsim::pick("setPPPDial2CfgFile"), 0);
    if (rc != 0 || wan_name == nullptr || wan_name[0] == '\0' || instance_path == nullptr)
        return call.done(rc != 0 ? rc : -1);
    // An empty instance_path counts as an empty rest, so it removes the WAN's line instead of
    // storing one.
    return call.done(set_line("ppp_dial", wan_name, instance_path) ? 0 : -1);
}

// Writes the same line as setPPPDial2CfgFile, but derives the path from locate. Whichever of the
// two ran last for a WAN name decides what is stored.
extern "C" int modifyPPPDialCfg(const char *wan_name, int *locate) {
    gwsim::Call call("modifyPPPDialCfg");
    call.arg("name", wan_name).locate(locate);
    int rc = gwsim::result_of(gwsim::pick("modifyPPPDialCfg"), 0);
    if (rc != 0 || wan_name == nullptr || wan_name[0] == '\0' || locate == nullptr)
        return call.done(rc != 0 ? rc : -1);
    return call.done(set_line("ppp_dial", wan_name, connection_path(locate, "WANPPPConnection")) ? 0 : -1);
}
