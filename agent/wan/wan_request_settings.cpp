// What a locally requested WAN gets besides its mirror: its generated name,
// the extra settings the mirror does not write, and its Enable.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "datamodel/call_dev_func.h"
#include "device/boot_version_control.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_name_table.h"
#include "wan/wan_requests.h"

namespace {

// Turns a WAN request record into a generated name and a set of data-model writes. Each write
// finds its connection by looking aucName up in the name table, so the name must be generated and
// the connection must exist before more_set_wan or web_enable_wan runs. The IP or PPP kind then
// picks the device function. The record is also written to: the name, ucDiaPattern and, for PPP,
// idleDisconnectTime are stored back in it.
const char kModule[] = "tr069_msg";

enum { kIpConnection = 1, kPppConnection = 2 };

struct service_name {
    int code;
    const char *text;
};
const service_name kServiceNames[] = {
    {0, "TR069"},      {1, "INTERNET"},        {2, "TR069_INTERNET"},
    {3, "MULTICAST"},  {4, "VOIP"},            {5, "VOIP_INTERNET"},
    {7, "RADIUS"},     {8, "RADIUS_INTERNET"}, {10, "IPTV"},
    {16, "TR069_VOIP"}, {17, "TR069_VOIP_INTERNET"}, {100, "OTHER"},
};

// Editions whose web pages send the PPP trigger in the service name's last
// byte rather than in uconnectionTrigger.
const int kTriggerFromWebEditions[] = {4,   5,   6,   7,   9,   15,  17,  895,
                                       898, 899, 905, 906, 912, 916, 920, 922};

// Bytes of aucServiceName that carry more than the name.
const size_t kIdleHighAt = 27;
const size_t kIdleLowAt = 28;
const size_t kTriggerAt = 31;

const unsigned kMaxIpVersion = 3;
const unsigned kMaxTrigger = 2;
const unsigned kMaxMulticastVlan = 4096;

// Gives nullptr for a code the table lacks, such as 6 or 9, and name generation then fails with
// -1.
const char *service_text(int code) {
    for (const service_name &s : kServiceNames)
        if (s.code == code) return s.text;
    return nullptr;
}

bool edition_in(const int *first, const int *last) { return std::find(first, last, U_ISP_NAME) != last; }

// The cast makes a byte of 0x80 or more read as 128 to 255; a signed char would give a negative
// number and spoil the idle-time sum.
uint8_t service_byte(const TR069_WAN_SERVICE_INFO *record, size_t at) {
    return static_cast<uint8_t>(record->stWanServiceInfo.aucServiceName[at]);
}

}  // namespace

// Replaces whatever aucName held. Mode 2, type 1 and VLAN 100 give TR069_INTERNET_R_VID_100, while
// type 0 puts a B in place of the R. An unlisted mode or a type above 1 leaves the name untouched.
extern "C" int tr069_use_gl3_generate_wan_name(TR069_WAN_SERVICE_INFO *record) {
    mas_wan_service_info &svc = record->stWanServiceInfo;
    const char *type = service_text(svc.ucConnectMode);
    if (type == nullptr) {
        LOG(kModule, 0, "gl3_generate_wan_name:conn mode=%u . err!\n", svc.ucConnectMode);
        return -1;
    }
    if (svc.ucConnectType > 1) {
        LOG(kModule, 0, "gl3_generate_wan_name:conn type=%u . err!\n", svc.ucConnectType);
        return -1;
    }
    char name[65];
    snprintf(name, sizeof name, "%s_%s_VID_%u", type, svc.ucConnectType == 0 ? "B" : "R",
             static_cast<unsigned>(svc.usVlanId));
    // Copies the field's full width, so aucName must not grow beyond the 65 bytes of name. The
    // terminator is then set for a name that fills the field.
    memcpy(svc.aucName, name, sizeof svc.aucName);
    svc.aucName[sizeof svc.aucName - 1] = '\0';
    return 0;
}

extern "C" int getWANLocate(const TR069_WAN_SERVICE_INFO *record, int *locate) {
    const char *path = queryInstancePathByWanName(record->stWanServiceInfo.aucName);
    if (path == nullptr) return -1;
    return path_locate(path, locate);
}

extern "C" int setWanIPMode(uint32_t *mode, int *locate, int kind) {
    if (kind == kIpConnection) return call_dev_func("dev_WANIPConnection_X_IPMode", 1, mode, locate);
    if (kind == kPppConnection) return call_dev_func("dev_WANPPPConnection_X_IPMode", 1, mode, locate);
    return -1;
}

// The two sources treat an unexpected value differently: in the listed editions a byte of 7
// becomes AlwaysOn, elsewhere a uconnectionTrigger of 7 becomes Manual.
extern "C" const char *wan_request_ppp_trigger(const TR069_WAN_SERVICE_INFO *record) {
    if (edition_in(std::begin(kTriggerFromWebEditions), std::end(kTriggerFromWebEditions))) {
        switch (service_byte(record, kTriggerAt)) {
        case 2: return "Manual";
        case 0: return "OnDemand";
        default: return "AlwaysOn";
        }
    }
    switch (record->uconnectionTrigger) {
    case 1: return "AlwaysOn";
    case 0: return "OnDemand";
    default: return "Manual";
    }
}

// Writes nothing to the data model, so a rejected record changes no setting there. The limits are
// inclusive: multicast VLAN 4096 passes and 4097 fails. The trigger limit is for PPP alone and
// tests uconnectionTrigger even in editions that take the trigger from the name byte.
extern "C" int more_set_wan_check(TR069_WAN_SERVICE_INFO *record) {
    int kind = isWanIPorPPPConnnection(&record->stWanServiceInfo);
    if (kind == -1) {
        LOG(kModule, 0, "more_set_wan: unknown connection kind\n");
        return -1;
    }
    if (record->ipv4_v6_mode > kMaxIpVersion) {
        LOG(kModule, 0, "more_set_wan: ipv4_v6_mode=%u invalid\n", record->ipv4_v6_mode);
        return -1;
    }
    if (kind == kPppConnection && record->uconnectionTrigger > kMaxTrigger) {
        LOG(kModule, 0, "more_set_wan: connection trigger=%u invalid\n", record->uconnectionTrigger);
        return -1;
    }
    if (record->multicastVlan > kMaxMulticastVlan) {
        LOG(kModule, 0, "more_set_wan: multicast vlan=%u invalid\n", record->multicastVlan);
        return -1;
    }
    return 0;
}

extern "C" int more_set_wan(TR069_WAN_SERVICE_INFO *record) {
    record->stWanServiceInfo.ucDiaPattern = service_byte(record, kTriggerAt);
    if (more_set_wan_check(record) != 0) return -1;
    int kind = isWanIPorPPPConnnection(&record->stWanServiceInfo);
    int locate[4];
    if (kind == -1 || getWANLocate(record, locate) != 0) return -1;

    // Any failing write fails the whole; results are not summed, so that a
    // -1 and a 1 cannot cancel out.
    bool failed = false;
    // Remembers a failure but lets the remaining writes run, so one refused setting does not hold
    // back the others.
    auto note = [&failed](int rc) { failed = failed || rc != 0; };
    uint32_t vlan = record->multicastVlan;
    if (kind == kIpConnection) {
        note(call_dev_func("dev_WANIPConnection_MulticastVlan", 1, &vlan, locate));
    } else {
        char trigger[64];
        strcpy_s(trigger, wan_request_ppp_trigger(record), sizeof trigger);
        note(call_dev_func("dev_WANPPP_ConnectionTrigger", 1, trigger, locate));
        // High byte first: bytes 1 and 44 give 256 * 1 + 44 = 300.
        uint32_t idle = 256u * service_byte(record, kIdleHighAt) + service_byte(record, kIdleLowAt);
        record->idleDisconnectTime = idle;
        note(call_dev_func("dev_WANPPP_IdleDisconnectTime", 1, &idle, locate));
        note(call_dev_func("dev_WANPPP_MulticastVlan", 1, &vlan, locate));
    }
    uint32_t mode = record->ipv4_v6_mode;
    note(setWanIPMode(&mode, locate, kind));
    return failed ? -1 : 0;
}

// A kind that is neither IP nor PPP counts as success with nothing written. A name without a path
// fails, which makes web_add_wan remove the service.
extern "C" int web_enable_wan(TR069_WAN_SERVICE_INFO *record) {
    int locate[4];
    if (getWANLocate(record, locate) != 0) return -1;
    int enable = record->stWanServiceInfo.ucWanEnable;
    switch (isWanIPorPPPConnnection(&record->stWanServiceInfo)) {
    case kIpConnection: return call_dev_func("dev_WANIPConnection_Enable", 1, &enable, locate);
    case kPppConnection: return call_dev_func("dev_WANPPP_Enable", 1, &enable, locate);
    default: return 0;
    }
}
