/*
 * Answers requests about WAN services and carries their IPv6 settings between clients, the data
 * model and the WAN manager. A WAN name leads through the name table to an object path, the path
 * to instance numbers and to one of two sets of device functions, IP or PPP, which the shared
 * readers and writers then work through. A set request is terminated, checked, written to the data
 * model and then activated. Ipv6WanServiceHandle_new goes the other way: it reads the settings
 * back and passes them to the WAN manager.
 */
#include "wan/wan_queries.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "device/boot_version_control.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_devfuncs.h"
#include "wan/platform_helper.h"
#include "wan/wan_name_table.h"
#include "wan/wan_query_links.h"

namespace {

const char kModule[] = "tr069_msg";
const char kIpConnection[] = "WANIPConnection";
const char kPppConnection[] = "WANPPPConnection";

// Device functions answer texts of up to 2047 characters.
const size_t kDevText = 2048;

using devfn = int (*)(int, void *, int *);
// A device function together with its name, because the presence check made before a call takes
// both.
struct devref {
    devfn fn;
    const char *name;
};
// Builds the name from the same token as the function, so the two cannot drift apart.
#define DEVREF(f) devref{f, #f}

// op 0 reads into value and op 1 writes from it. A function that is not present gives -1 without
// touching value, which is why callers preset their variables.
int dev_call(const devref &d, int op, void *value, int *locate) {
    if (!platform_helper_present(d.fn, kModule, d.name)) return -1;
    return d.fn(op, value, locate);
}

int get_int(const devref &d, int *locate, int32_t *out) { return dev_call(d, 0, out, locate); }

// v is a by-value parameter, so the device function gets the address of a private copy and cannot
// change the caller's number.
int set_int(const devref &d, int *locate, int32_t v) { return dev_call(d, 1, &v, locate); }

// Reads a text into out (size bytes, always terminated); out keeps "" when
// the read fails.
int get_text(const devref &d, int *locate, char *out, size_t size) {
    // The device function is not told the caller's size, so it writes into a buffer that fits its
    // longest answer, and the result is then copied under the limit of the real field.
    char buf[kDevText];
    buf[0] = '\0';
    int rc = dev_call(d, 0, buf, locate);
    buf[sizeof buf - 1] = '\0';
    strcpy_s(out, rc == 0 ? buf : "", size);
    return rc;
}

int set_text(const devref &d, int *locate, const char *text) {
    char buf[kDevText];
    // Device functions take a writable pointer, so the constant text goes in as a copy.
    strcpy_s(buf, text, sizeof buf);
    return dev_call(d, 1, buf, locate);
}

// The device functions of one kind of connection; a null addressing type
// means the kind has none.
struct conn_ops {
    // The object name as it stands in a path. read_extend_named builds its table key from it, so
    // it must match the stored spelling.
    const char *object;
    devref enable, ipmode, mcvlan, name, addressing_type;
    devref dslite_enable, aftr_mode, aftr;
    devref addr_origin, address, gateway, dns;
    devref prefix_origin, prefix, vltime, pltime, domain, prefix_alias, pd_enabled, addr_alias;
    // Fills a mas_wan_service_info from the connection at the given instance numbers; callers that
    // check it take 0 as success.
    int (*prepare)(int *, void *);
    const char *prepare_name;
};

// The initialisers are positional and nearly all of one type, so two swapped lines still compile:
// keep them in the member order of conn_ops. The object is a single static one, and callers
// compare its address to tell the connection kind.
const conn_ops &ip_ops() {
    static const conn_ops ops = {
        kIpConnection,
        DEVREF(dev_WANIPConnection_Enable),
        DEVREF(dev_WANIPConnection_X_IPMode),
        DEVREF(dev_WANIPConnection_MulticastVlan),
        DEVREF(dev_WANIPConnection_Name),
        DEVREF(dev_WANIPConnection_AddressingType),
        DEVREF(dev_WANIPConnection_X_DWNET_Dslite_Enable),
        DEVREF(dev_WANIPConnection_X_DWNET_AftrMode),
        DEVREF(dev_WANIPConnection_X_DWNET_Aftr),
        DEVREF(dev_WANIPConnection_X_IPv6IPAddressOrigin),
        DEVREF(dev_WANIPConnection_X_IPv6IPAddress),
        DEVREF(dev_WANIPConnection_X_DefaultIPv6Gateway),
        DEVREF(dev_WANIPConnection_X_IPv6DNSServers),
        DEVREF(dev_WANIPConnection_X_IPv6PrefixOrigin),
        DEVREF(dev_WANIPConnection_X_IPv6Prefix),
        DEVREF(dev_WANIPConnection_X_IPv6PrefixVltime),
        DEVREF(dev_WANIPConnection_X_IPv6PrefixPltime),
        DEVREF(dev_WANIPConnection_X_IPv6DomainName),
        DEVREF(dev_WANIPConnection_X_IPv6PrefixAlias),
        DEVREF(dev_WANIPConnection_X_IPv6PrefixDelegationEnabled),
        DEVREF(dev_WANIPConnection_X_IPv6IPAddressAlias),
        prepareWanServiceDataFromIpWanDataModel,
        "prepareWanServiceDataFromIpWanDataModel",
    };
    return ops;
}

// Same member order as ip_ops. The empty addressing type must stay in place, or the entries after
// it shift by one; read_fields skips it by its null name.
const conn_ops &ppp_ops() {
    static const conn_ops ops = {
        kPppConnection,
        DEVREF(dev_WANPPP_Enable),
        DEVREF(dev_WANPPPConnection_X_IPMode),
        DEVREF(dev_WANPPP_MulticastVlan),
        DEVREF(dev_WANPPP_Name),
        devref{nullptr, nullptr},
        DEVREF(dev_WANPPPConnection_X_DWNET_Dslite_Enable),
        DEVREF(dev_WANPPPConnection_X_DWNET_AftrMode),
        DEVREF(dev_WANPPPConnection_X_DWNET_Aftr),
        DEVREF(dev_WANPPPConnection_X_IPv6IPAddressOrigin),
        DEVREF(dev_WANPPPConnection_X_IPv6IPAddress),
        DEVREF(dev_WANPPPConnection_X_DefaultIPv6Gateway),
        DEVREF(dev_WANPPPConnection_X_IPv6DNSServers),
        DEVREF(dev_WANPPPConnection_X_IPv6PrefixOrigin),
        DEVREF(dev_WANPPPConnection_X_IPv6Prefix),
        DEVREF(dev_WANPPPConnection_X_IPv6PrefixVltime),
        DEVREF(dev_WANPPPConnection_X_IPv6PrefixPltime),
        DEVREF(dev_WANPPPConnection_X_IPv6DomainName),
        DEVREF(dev_WANPPPConnection_X_IPv6PrefixAlias),
        DEVREF(dev_WANPPPConnection_X_IPv6PrefixDelegationEnabled),
        DEVREF(dev_WANPPPConnection_X_IPv6IPAddressAlias),
        prepareWanServiceDataFromPPPWanDataModel,
        "prepareWanServiceDataFromPPPWanDataModel",
    };
    return ops;
}

// The connection kind a table path names, or null.
const conn_ops *ops_of_path(const char *path) {
    // Neither word is part of the other, nor of "WANConnectionDevice" earlier in the path, so the
    // order of the two tests does not matter.
    if (strstr(path, kIpConnection) != nullptr) return &ip_ops();
    if (strstr(path, kPppConnection) != nullptr) return &ppp_ops();
    return nullptr;
}

int prepare_service(const conn_ops &ops, int *locate, void *service) {
    if (!platform_helper_present(ops.prepare, kModule, ops.prepare_name)) return -1;
    return ops.prepare(locate, service);
}

// Compares whole words and case: "static" does not match "Static".
bool text_is(const char *text, const char *const *words, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (strcmp(text, words[i]) == 0) return true;
    return false;
}

bool edition_in(int edition, const int *list, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (list[i] == edition) return true;
    return false;
}

// Editions whose multicast carriers are bridged services only.
const int kBridgedMulticastEditions[] = {15, 19, 902, 903, 921, 925};
// Editions whose PPP connections carry DS-Lite.
const int kPppDsliteEditions[] = {1, 4, 5, 6, 7, 905};
// The minor edition in which activating a routed PPP WAN also calls modifyPPPDialCfg.
const int kMinorEditionRedial = 101;

// check_wan_extend_info passes the length 3 of this list and the next by hand, so a word added
// here needs that number changed too.
const char *const kAddressOrigins[] = {"DHCPv6", "AutoConfigured", "Static"};
const char *const kPrefixOrigins[] = {"PrefixDelegation", "PPPoE", "Static"};

// A trigger text that is not listed leaves the zero from the cleared record, which is also the
// code of OnDemand.
const struct {
    const char *text;
    uint32_t code;
} kTriggers[] = {{"AlwaysOn", 1}, {"OnDemand", 0}, {"Manual", 2}};

// Values of ucConnectMode that wan_is_multicast_carrier tests.
const unsigned kServiceMulticast = 3;
const unsigned kServiceIptv = 10;
const unsigned kServiceOther = 100;

// One WAN-name table entry as a list record.
bool record_from_entry(const wanName2InstancePath &entry, TR069_WAN_SERVICE_INFO *rec) {
    // A path of neither kind returns before rec is touched, so the caller can use the same slot
    // for the next entry.
    const conn_ops *ops = ops_of_path(entry.instancePath);
    if (ops == nullptr) return false;
    memset(rec, 0, sizeof *rec);
    int locate[4];
    path_locate(entry.instancePath, locate);
    mas_wan_service_info *svc = &rec->stWanServiceInfo;
    // Has to run before the multicast test below, which reads the connect mode and connect type
    // filled in here. The result is not looked at, so a failed read still yields a list entry.
    prepare_service(*ops, locate, svc);

    int32_t v = 0;
    get_int(ops->enable, locate, &v);
    svc->ucWanEnable = static_cast<uint8_t>(v);
    v = 0;
    get_int(ops->ipmode, locate, &v);
    rec->ipv4_v6_mode = static_cast<uint32_t>(v);
    // Reset so that a WAN that carries no multicast reports VLAN 0 and not the IP mode read just
    // before.
    v = 0;
    if (wan_is_multicast_carrier(svc)) get_int(ops->mcvlan, locate, &v);
    rec->multicastVlan = static_cast<uint32_t>(v);

    if (ops == &ppp_ops()) {
        v = 0;
        get_int(DEVREF(dev_WANPPP_IdleDisconnectTime), locate, &v);
        rec->idleDisconnectTime = static_cast<uint32_t>(v);
        char trigger[64];
        get_text(DEVREF(dev_WANPPP_ConnectionTrigger), locate, trigger, sizeof trigger);
        for (const auto &t : kTriggers)
            if (strcmp(trigger, t.text) == 0) rec->uconnectionTrigger = t.code;
    }
    // Written last, so the name in the table wins over whatever the preparation put there.
    strcpy_s(svc->aucName, entry.wanname, sizeof svc->aucName);
    return true;
}

// Fields a connection's IPv6 settings are read into, in reading order.
struct ext_field {
    // A pointer to a member of conn_ops instead of a function, so one field list serves both
    // connection kinds.
    devref conn_ops::*dev;
    size_t offset;
    size_t size;  // 0: a 32-bit number
};
// Expands to two initialisers, offset and size. The null pointer is not followed, because sizeof
// does not evaluate its operand.
#define EXT_TEXT(m) offsetof(WAN_EXTEND_INFO, m), sizeof(static_cast<WAN_EXTEND_INFO *>(nullptr)->m)
#define EXT_NUM(m) offsetof(WAN_EXTEND_INFO, m), 0
// Entries with size 0 are stored as four bytes, so their members in WAN_EXTEND_INFO must be 32
// bits wide. The DNS servers are missing here because one text fills two members; read_extend
// handles them between this list and the tail.
const ext_field kReadFields[] = {
    {&conn_ops::domain, EXT_TEXT(ipv6DomainName)},
    {&conn_ops::gateway, EXT_TEXT(defaultIPv6Gateway)},
    {&conn_ops::vltime, EXT_NUM(prefixValidLifetime)},
    {&conn_ops::pltime, EXT_NUM(prefixPreferredLifetime)},
    {&conn_ops::prefix, EXT_TEXT(iPv6Prefix)},
    {&conn_ops::prefix_origin, EXT_TEXT(IPv6PrefixOrigin)},
    {&conn_ops::prefix_alias, EXT_TEXT(prefixAlias)},
    {&conn_ops::pd_enabled, EXT_NUM(prefixDelegationEnabled)},
    {&conn_ops::addr_origin, EXT_TEXT(iPv6IPAddressOrigin)},
    {&conn_ops::addr_alias, EXT_TEXT(ipv6AddressAlias)},
    {&conn_ops::address, EXT_TEXT(ipv6Address)},
    {&conn_ops::ipmode, EXT_NUM(ipv4_v6_mode)},
    {&conn_ops::addressing_type, EXT_TEXT(addressType)},
};
const ext_field kReadTail[] = {
    {&conn_ops::aftr, EXT_TEXT(aftr)},
    {&conn_ops::aftr_mode, EXT_NUM(aftrMode)},
    {&conn_ops::dslite_enable, EXT_NUM(Dislite_enable)},
};
#undef EXT_TEXT
#undef EXT_NUM

void read_fields(const conn_ops &ops, const ext_field *fields, size_t count, int *locate,
                 WAN_EXTEND_INFO *info) {
    char *base = reinterpret_cast<char *>(info);
    for (size_t i = 0; i < count; i++) {
        const devref &d = ops.*(fields[i].dev);
        // The PPP set has no addressing type; its member then keeps what the caller had in it.
        if (d.name == nullptr) continue;
        if (fields[i].size == 0) {
            int32_t v = 0;
            // A failed read leaves the number as it was, whereas a failed text read below empties
            // its member. Callers therefore clear the record beforehand if they need zeros.
            if (get_int(d, locate, &v) == 0) memcpy(base + fields[i].offset, &v, sizeof v);
        } else {
            get_text(d, locate, base + fields[i].offset, fields[i].size);
        }
    }
}

// Returns 0 even when single reads fail; such failures show just in the members themselves.
int read_extend(const conn_ops &ops, int *locate, WAN_EXTEND_INFO *info) {
    read_fields(ops, kReadFields, sizeof kReadFields / sizeof kReadFields[0], locate, info);
    char dns[kDevText];
    get_text(ops.dns, locate, dns, sizeof dns);
    splitDnses_dns1_dns2(dns, info->ipv6Dns1, info->ipv6Dns2);
    read_fields(ops, kReadTail, sizeof kReadTail / sizeof kReadTail[0], locate, info);
    return 0;
}

int read_extend_named(const conn_ops &ops, int *locate, WAN_EXTEND_INFO *info) {
    if (locate == nullptr || info == nullptr) return -1;
    char path[256];
    // With locate[1] 3, locate[2] 1 and the IP set this gives WAN_WCD_PATH followed by
    // "3.WANIPConnection.1.". The lookup compares whole paths, so the final dot is needed.
    snprintf(path, sizeof path, "%s%d.%s.%d.", WAN_WCD_PATH, locate[1], ops.object, locate[2]);
    const char *name = queryWanNameByInstancePath(path);
    if (name == nullptr) {
        LOG(kModule, 0, " get WANName Failed\n");
        return -1;
    }
    strcpy_s(info->wanName, name, sizeof info->wanName);
    return read_extend(ops, locate, info);
}

int write_extend(const conn_ops &ops, const WAN_EXTEND_INFO *info, int *locate, bool dslite) {
    // Results of the single writes are not collected, so one refused parameter does not stop those
    // after it.
    set_int(ops.ipmode, locate, info->ipv4_v6_mode);
    // DS-Lite belongs to IP mode 2. In other modes, or when the caller's edition has none for this
    // kind, the stored DS-Lite parameters stay as they are.
    if (info->ipv4_v6_mode == 2 && dslite) {
        set_int(ops.dslite_enable, locate, info->Dislite_enable);
        set_int(ops.aftr_mode, locate, info->aftrMode);
        set_text(ops.aftr, locate, info->aftr);
    }
    set_text(ops.addr_origin, locate, info->iPv6IPAddressOrigin);
    // Address, gateway and DNS are written for a static origin alone; with the other origins the
    // values already in the data model are left in place.
    if (strcmp(info->iPv6IPAddressOrigin, "Static") == 0) {
        set_text(ops.address, locate, info->ipv6Address);
        set_text(ops.gateway, locate, info->defaultIPv6Gateway);
        // With an empty second server the text ends in a comma. splitDnses_dns1_dns2 skips empty
        // parts, so reading it back gives the same first server.
        std::string dns = std::string(info->ipv6Dns1) + "," + info->ipv6Dns2;
        set_text(ops.dns, locate, dns.c_str());
    }
    set_text(ops.prefix_origin, locate, info->IPv6PrefixOrigin);
    if (strcmp(info->IPv6PrefixOrigin, "Static") == 0)
        set_text(ops.prefix, locate, info->iPv6Prefix);
    return 0;
}

// A client's record may carry unterminated texts: cut each at its last byte.
void terminate_texts(WAN_EXTEND_INFO *info) {
    char *texts[] = {info->wanName,          info->aftr,         info->iPv6IPAddressOrigin,
                     info->ipv6Address,      info->defaultIPv6Gateway,
                     info->ipv6Dns1,         info->ipv6Dns2,     info->IPv6PrefixOrigin,
                     info->iPv6Prefix,       info->ipv6DomainName, info->prefixAlias,
                     info->ipv6AddressAlias, info->addressType};
    // Runs parallel to texts: the same members in the same order. The sizes need their own list
    // because texts holds plain pointers, whose sizeof would be that of a pointer.
    const size_t sizes[] = {sizeof info->wanName,          sizeof info->aftr,
                            sizeof info->iPv6IPAddressOrigin, sizeof info->ipv6Address,
                            sizeof info->defaultIPv6Gateway, sizeof info->ipv6Dns1,
                            sizeof info->ipv6Dns2,         sizeof info->IPv6PrefixOrigin,
                            sizeof info->iPv6Prefix,       sizeof info->ipv6DomainName,
                            sizeof info->prefixAlias,      sizeof info->ipv6AddressAlias,
                            sizeof info->addressType};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) texts[i][sizes[i] - 1] = '\0';
}

}  // namespace

// In the listed editions the service must be bridged, that is connect type 0, for each of the
// three modes; elsewhere this is asked of mode 100 alone. A routed WAN of mode 3 therefore gives 0
// in edition 15 and 1 in edition 2. s must not be null.
extern "C" int wan_is_multicast_carrier(const mas_wan_service_info *s) {
    const unsigned mode = s->ucConnectMode;
    const bool bridged = s->ucConnectType == 0;
    if (edition_in(U_ISP_NAME, kBridgedMulticastEditions,
                   sizeof kBridgedMulticastEditions / sizeof kBridgedMulticastEditions[0]))
        return (mode == kServiceMulticast || mode == kServiceIptv || mode == kServiceOther) && bridged;
    return mode == kServiceMulticast || mode == kServiceIptv || (mode == kServiceOther && bridged);
}

extern "C" int deal_remote_get_all_wanservice_info(void *reply) {
    if (reply == nullptr) return -1;
    // Built locally and copied out in one piece, so the reply needs room for the whole structure
    // and unused slots arrive as zeros.
    TR069_ALL_WAN_SERVICE_INFO all;
    memset(&all, 0, sizeof all);
    for (const wanName2InstancePath &entry : wanName2InstancePathTable) {
        if (entry.instancePath[0] == '\0') continue;
        // The WAN manager keeps at most eight services: more entries than
        // that are stale, and the answer has no room for them.
        if (all.count == TR069_WAN_LIST_MAX) {
            LOG(kModule, 1, "wan list full, %s left out\n", entry.wanname);
            continue;
        }
        // count moves on just when a record was built, which keeps the list free of gaps.
        if (record_from_entry(entry, &all.services[all.count])) all.count++;
    }
    memcpy(reply, &all, sizeof all);
    return 0;
}

extern "C" int deal_remote_get_all_wanservice_info_from_lowlayer(void *reply) {
    if (reply == nullptr) return -1;
    mas_wan_service_list list;
    memset(&list, 0, sizeof list);
    if (MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list) != 0) return -1;
    // Bounds the loop by the size of the array, whatever count the WAN manager reports.
    const unsigned count = list.count < MAS_MAX_WAN_SERVICES ? list.count : MAS_MAX_WAN_SERVICES;

    TR069_ALL_WAN_SERVICE_INFO all;
    memset(&all, 0, sizeof all);
    for (unsigned i = 0; i < count; i++) {
        mas_wan_service_info *svc = &list.services[i];
        svc->aucName[sizeof svc->aucName - 1] = '\0';
        const char *path = queryInstancePathByWanName(svc->aucName);
        if (path == nullptr) {
            LOG(kModule, 0, "queryInstancePathByWanName is null! pWanName = %s\n", svc->aucName);
            // One service without a table entry fails the whole request, and reply has not been
            // written at that point.
            return -1;
        }
        int locate[4];
        path_locate(path, locate);
        TR069_WAN_SERVICE_INFO *rec = &all.services[i];
        rec->stWanServiceInfo = *svc;
        // The kind comes from the service record here, not from the path. Connect type 1 with
        // address mode 0 or 1 is an IP connection; the rest, bridged services included, use the
        // PPP functions.
        const bool ip = svc->ucConnectType == 1 && (svc->ucGetIpMode == 0 || svc->ucGetIpMode == 1);
        const conn_ops &ops = ip ? ip_ops() : ppp_ops();
        int32_t v = 0;
        get_int(ops.ipmode, locate, &v);
        rec->ipv4_v6_mode = static_cast<uint32_t>(v);
        // The VLAN is read without the multicast test that record_from_entry makes, so v must
        // start from 0 again in case the read fails.
        v = 0;
        get_int(ops.mcvlan, locate, &v);
        rec->multicastVlan = static_cast<uint32_t>(v);
    }
    all.count = static_cast<uint8_t>(count);
    memcpy(reply, &all, sizeof all);
    return 0;
}

extern "C" int deal_remote_get_wan_index_by_wanname(const char *name, uint32_t *index,
                                                    char *out_name) {
    if (name == nullptr || index == nullptr || out_name == nullptr) return -1;
    for (const wanName2InstancePath &entry : wanName2InstancePathTable) {
        if (entry.instancePath[0] == '\0' || strcmp(entry.wanname, name) != 0) continue;
        LOG(kModule, 0, " scan wannamei=%s\n", entry.wanname);
        int locate[4];
        // For a path ending in "WANConnectionDevice.3.WANIPConnection.1." locate[1] is 3, the
        // device number, and locate[2] is 1, the connection. The index handed out is the device
        // number.
        path_locate(entry.instancePath, locate);
        *index = static_cast<uint32_t>(locate[1]);
        const conn_ops &ops =
            strstr(entry.instancePath, kIpConnection) != nullptr ? ip_ops() : ppp_ops();
        get_text(ops.name, locate, out_name, TR069_WAN_NAME_SIZE);
        return 0;
    }
    // An unknown name is echoed back with result 0, and *index keeps the caller's value.
    strcpy_s(out_name, name, TR069_WAN_NAME_SIZE);
    return 0;
}

extern "C" int deal_wan_active_set_wan_extend_params(const char *wan_name) {
    if (wan_name == nullptr) {
        LOG(kModule, 0, "Error! pWanName is null!\n");
        return -1;
    }
    char name[512];
    strcpy_s(name, wan_name, sizeof name);
    const char *path = queryInstancePathByWanName(name);
    if (path == nullptr) {
        LOG(kModule, 0, "queryInstancePathByWanName is null! pWanName = %s\n", name);
        return -1;
    }
    mas_wan_service_info svc;
    memset(&svc, 0, sizeof svc);
    strcpy_s(svc.aucName, name, sizeof svc.aucName);

    const conn_ops *ops = ops_of_path(path);
    if (ops == nullptr) {
        LOG(kModule, 0, "instancePath error! instancePath = %s\n", path);
        return -1;
    }
    int locate[4];
    path_locate(path, locate);
    // The record must be complete before the multicast test, and unlike in the list queries a
    // failure here ends the activation.
    if (prepare_service(*ops, locate, &svc) != 0) {
        LOG(kModule, 0, "prepareWanServiceDataFromIpWanDataModel failed!\n");
        return -1;
    }
    int32_t enable = 0;
    get_int(ops->enable, locate, &enable);
    // A disabled WAN, or one whose enable flag could not be read, skips the multicast VLAN but
    // still goes on to the steps below.
    if (enable == 1 && wan_is_multicast_carrier(&svc)) {
        int32_t vlan = 0;
        int rc = get_int(ops->mcvlan, locate, &vlan);
        if (rc != 0) return rc;
        // A platform without the helper counts as a failure, so a multicast WAN cannot be
        // activated there without its VLAN.
        rc = PLATFORM_HELPER(kModule, setWanMulticastVlanData) ? setWanMulticastVlanData(&svc, vlan, locate)
                                                               : -1;
        if (rc != 0) {
            LOG(kModule, 0, "setWanMulticastVlanData failed!\n");
            return -1;
        }
    }
    if (ops == &ppp_ops() && U_ISP_MINOR_NAME == kMinorEditionRedial) {
        char type[64];
        get_text(DEVREF(dev_WANPPP_ConnectionType), locate, type, sizeof type);
        // A bridged PPP connection does not dial from here. If the type cannot be read the text is
        // empty, which differs from the word, so the dial configuration is still modified.
        if (strcmp(type, "PPPoE_Bridged") != 0) {
            int rc = PLATFORM_HELPER(kModule, modifyPPPDialCfg) ? modifyPPPDialCfg(name, locate) : -1;
            if (rc != 0) {
                LOG(kModule, 0, "modifyPPPDialCfg failed: result = %d\n", rc);
                return -1;
            }
        }
    }
    // Setting it again restarts the time synchronisation on the new WAN.
    int32_t time_enable = 0;
    // The time object has no instance numbers, hence the null locate. A failed read or disabled
    // time ends in success without a write.
    int rc = get_int(DEVREF(dev_Time_Enable), nullptr, &time_enable);
    if (rc == 0 && time_enable == 1) return set_int(DEVREF(dev_Time_Enable), nullptr, 1);
    return 0;
}

// Stops at the first broken rule. The texts must be terminated already, as
// deal_remote_set_wan_extend_info sees to, because they are compared and logged as strings.
extern "C" int check_wan_extend_info(const WAN_EXTEND_INFO *info) {
    if (info == nullptr) return -1;
    if (info->wanName[0] == '\0') {
        LOG(kModule, 0, " pstWan_Extend_Info->wanName is 0 size \n");
        return -1;
    }
    if (info->ipv4_v6_mode < 1 || info->ipv4_v6_mode > 3) {
        LOG(kModule, 0, " pstWan_Extend_Info->ipv4_v6_mode =%d \n", info->ipv4_v6_mode);
        return -1;
    }
    // DS-Lite members are looked at in mode 2 alone. There, enable 1 with aftrMode 1 needs an aftr
    // text, while enable 1 with aftrMode 0 passes with an empty one; with enable 0 neither
    // aftrMode nor aftr matters.
    if (info->ipv4_v6_mode == 2) {
        if (info->Dislite_enable != 0 && info->Dislite_enable != 1) {
            LOG(kModule, 0, " Dislite_enable value invalid  = %d \n", info->Dislite_enable);
            return -1;
        }
        if (info->Dislite_enable == 1 && info->aftrMode != 0 && info->aftrMode != 1) {
            LOG(kModule, 0, " Dislite_enable value invalid  = %d \n", info->aftrMode);
            return -1;
        }
        if (info->Dislite_enable == 1 && info->aftrMode == 1 && info->aftr[0] == '\0') {
            LOG(kModule, 0, "  aftr str  is  0 size \n");
            return -1;
        }
    }
    // Both origins are checked in mode 1 as well, so a sender must fill in valid words whatever
    // the IP mode.
    if (!text_is(info->iPv6IPAddressOrigin, kAddressOrigins, 3)) {
        LOG(kModule, 0, " invalid value: iPv6IPAddressOrigin= %s  \n", info->iPv6IPAddressOrigin);
        return -1;
    }
    if (!text_is(info->IPv6PrefixOrigin, kPrefixOrigins, 3)) {
        LOG(kModule, 0, " invalid value: iPv6PrefixOrigin = %s  \n", info->IPv6PrefixOrigin);
        return -1;
    }
    return 0;
}

extern "C" void dump_wan_extend_info(const WAN_EXTEND_INFO *info) {
    if (info == nullptr) return;
    LOG(kModule, 4, "wanName=%s ipv4_v6_mode=%d Dislite_enable=%d aftrMode=%d aftr=%s\n",
        info->wanName, info->ipv4_v6_mode, info->Dislite_enable, info->aftrMode, info->aftr);
    LOG(kModule, 4, "iPv6IPAddressOrigin=%s ipv6Address=%s defaultIPv6Gateway=%s\n",
        info->iPv6IPAddressOrigin, info->ipv6Address, info->defaultIPv6Gateway);
    LOG(kModule, 4, "ipv6Dns1=%s ipv6Dns2=%s IPv6PrefixOrigin=%s iPv6Prefix=%s\n", info->ipv6Dns1,
        info->ipv6Dns2, info->IPv6PrefixOrigin, info->iPv6Prefix);
}

extern "C" int deal_remote_set_wan_extend_info(void *block) {
    if (block == nullptr) return -1;
    // A local copy, since the texts get terminated in place. block must hold a whole
    // WAN_EXTEND_INFO.
    WAN_EXTEND_INFO info;
    memcpy(&info, block, sizeof info);
    terminate_texts(&info);

    // Logged after termination but before the check, so a refused request still shows its values
    // in the log.
    dump_wan_extend_info(&info);
    if (check_wan_extend_info(&info) != 0) {
        LOG(kModule, 0, "FATAL: check_wan_extend_info   fail\n  ");
        return -1;
    }
    const char *path = queryInstancePathByWanName(info.wanName);
    if (path == nullptr) {
        LOG(kModule, 0, "FATAL:   queryInstancePathByWanName  fail  wanName=%s\n  ", info.wanName);
        return -1;
    }
    const conn_ops *ops = ops_of_path(path);
    if (ops == nullptr) {
        LOG(kModule, 0, "FATAL:   can't get  wan_connection_type ,instance_path is %s\n  ", path);
        return -1;
    }
    int locate[4];
    if (path_locate(path, locate) != 0) {
        LOG(kModule, 0, "FATAL:  path_locate fail, instance_path is %s\n  ", path);
        return -1;
    }
    if (ops == &ip_ops())
        perpareIPV6InfoForIPConnection(&info, locate);
    else
        perpareIPV6InfoForPPPConnection(&info, locate);

    // In mode 1 the settings are stored and nothing is activated. Otherwise the device's change
    // record is cleared before the WAN is activated; a helper the platform lacks is skipped and
    // the request still succeeds.
    if (info.ipv4_v6_mode != 1) {
        if (PLATFORM_HELPER(kModule, clearWanConnChangeRecord)) clearWanConnChangeRecord(locate[1]);
        if (PLATFORM_HELPER(kModule, activeWan)) activeWan(locate);
    }
    return 0;
}

extern "C" int perpareIPV6InfoForIPConnection(const WAN_EXTEND_INFO *info, int *locate) {
    if (info == nullptr || locate == nullptr) return -1;
    // IP connections take DS-Lite in every edition; the edition list applies to PPP.
    return write_extend(ip_ops(), info, locate, true);
}

extern "C" int perpareIPV6InfoForPPPConnection(const WAN_EXTEND_INFO *info, int *locate) {
    if (info == nullptr || locate == nullptr) return -1;
    const bool dslite = edition_in(U_ISP_NAME, kPppDsliteEditions,
                                   sizeof kPppDsliteEditions / sizeof kPppDsliteEditions[0]);
    return write_extend(ppp_ops(), info, locate, dslite);
}

extern "C" int perpareIPV6InfoFrom_IPWanDataModel(int *locate, WAN_EXTEND_INFO *info) {
    return read_extend_named(ip_ops(), locate, info);
}

extern "C" int perpareIPV6InfoFrom_PPPWanDataModel(int *locate, WAN_EXTEND_INFO *info) {
    return read_extend_named(ppp_ops(), locate, info);
}

// Skips the table lookup, so it works for a connection that has no entry yet; wanName keeps what
// the caller put there.
extern "C" int perpareIPV6InfoFrom_IPWanDataModel_ExpectName(int *locate, WAN_EXTEND_INFO *info) {
    if (locate == nullptr || info == nullptr) return -1;
    return read_extend(ip_ops(), locate, info);
}

extern "C" int perpareIPV6InfoFrom_PPPWanDataModel_ExpectName(int *locate, WAN_EXTEND_INFO *info) {
    if (info == nullptr) return -1;
    return read_extend(ppp_ops(), locate, info);
}

// Takes the first two parts that are not empty: ",A,,B,C" gives A and B. Outputs without a
// matching part stay untouched, so clear them first. Spaces around commas are kept, and a text of
// 512 characters or more is refused.
extern "C" int splitDnses_dns1_dns2(const char *text, char *dns1, char *dns2) {
    if (text == nullptr || dns1 == nullptr || dns2 == nullptr) return -1;
    if (text[0] == '\0') return 0;
    if (strlen(text) >= 512) return -1;
    char *outs[] = {dns1, dns2};
    size_t part = 0;
    // Only the first two servers are kept; the rest are ignored.
    for (const char *p = text; *p != '\0' && part < 2;) {
        const char *comma = strchr(p, ',');
        size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
        if (len > 0) {
            // Both outputs need 60 bytes: at most 59 characters and the terminator. Longer parts
            // are cut, not refused.
            const size_t n = len < 59 ? len : 59;
            memcpy(outs[part], p, n);
            outs[part][n] = '\0';
            part++;
        }
        if (comma == nullptr) break;
        p = comma + 1;
    }
    return 0;
}

// An address followed by "/56" gives the address and 56; without a slash the length is 64. An
// empty text returns 0 and leaves both outputs alone, so the caller's defaults hold. address needs
// room for 128 bytes, the limit passed when there is no slash.
extern "C" int splitIPv6Adddress_adr_len(const char *text, char *address, int *length) {
    if (text == nullptr || address == nullptr || length == nullptr) return -1;
    if (text[0] == '\0') return 0;
    const char *slash = strchr(text, '/');
    if (slash == nullptr) {
        strcpy_s(address, text, 128);
        *length = 64;
        return 0;
    }
    const size_t len = static_cast<size_t>(slash - text);
    if (len >= 60) {
        LOG(kModule, 0, "  IPV6 str is too long =%s \n", text);
        return -1;
    }
    const char *digits = slash + 1;
    // Requires digits to the end and at least one of them, before anything is written: "/64x" and
    // a bare "/" are both refused.
    if (digits[0] == '\0' || strspn(digits, "0123456789") != strlen(digits)) return -1;
    memcpy(address, text, len);
    address[len] = '\0';
    *length = static_cast<int>(strtoul32(digits, nullptr, 10));
    return 0;
}

extern "C" int Ipv6WanServiceHandle_new(int *locate, int kind) {
    if (locate == nullptr) return -1;
    WAN_EXTEND_INFO info;
    memset(&info, 0, sizeof info);
    mas_wan_service_info svc;
    memset(&svc, 0, sizeof svc);
    int wan_type;
    int rc;
    if (kind == IPV6_HANDLE_PPP) {
        wan_type = IPV6_WAN_PPP;
        // Fails when the connection has no entry in the name table, as the settings are read
        // together with the WAN name.
        rc = perpareIPV6InfoFrom_PPPWanDataModel(locate, &info);
        // The result is not checked: if the platform lacks the function, svc stays zero and the
        // connect type test below ends the call with 0.
        prepare_service(ppp_ops(), locate, &svc);
    } else if (kind == IPV6_HANDLE_IP) {
        wan_type = IPV6_WAN_IP_DHCP;
        rc = perpareIPV6InfoFrom_IPWanDataModel(locate, &info);
        // Taken from the addressing type of the connection, not from the origin of its IPv6
        // address.
        if (rc == 0 && strcmp(info.addressType, "Static") == 0) wan_type = IPV6_WAN_IP_STATIC;
        prepare_service(ip_ops(), locate, &svc);
    } else {
        LOG(kModule, 0, "   FATAL: wan kind %d unknown \n ", kind);
        return -1;
    }
    if (rc != 0) {
        LOG(kModule, 0, "   FATAL:get wan_extend_info from datamodel iRet=%d \n ", rc);
        return -1;
    }
    // Just routed services get IPv6 settings; a bridged one, connect type 0, is done here
    // successfully.
    if (svc.ucConnectType != 1) return 0;
    if (info.ipv4_v6_mode < 1 || info.ipv4_v6_mode > 3) {
        LOG(kModule, 0, "  FATAL : IPMode =%d  , invalid  \n ", info.ipv4_v6_mode);
        return -1;
    }
    rc = 0;
    // Mode 2 passes 2 and mode 3 passes 1. In mode 1 this call is left out, but the address
    // settings below are still sent.
    if (info.ipv4_v6_mode == 2 || info.ipv4_v6_mode == 3)
        rc = MAS_SetIPv6EnableApi(MAS_MODULE_AGENT, wan_type, info.ipv4_v6_mode == 2 ? 2 : 1, &info);
    // PPP does not reach this branch, because wan_type becomes static for IP connections alone. A
    // PPP connection with a static IPv6 origin matches neither of the other branches and sends no
    // address setting.
    if (wan_type == IPV6_WAN_IP_STATIC) {
        StaticIpv6Info st;
        memset(&st, 0, sizeof st);
        // Stays 64 when the address text is empty or cannot be split.
        int length = 64;
        splitIPv6Adddress_adr_len(info.ipv6Address, st.acIpv6Addr, &length);
        st.iPreLength = length;
        strcpy_s(st.acIpv6Gw, info.defaultIPv6Gateway, sizeof st.acIpv6Gw);
        strcpy_s(st.acIpv6PriDns, info.ipv6Dns1, sizeof st.acIpv6PriDns);
        strcpy_s(st.acIpv6SecDns, info.ipv6Dns2, sizeof st.acIpv6SecDns);
        strcpy_s(st.acIpv6prefix, info.iPv6Prefix, sizeof st.acIpv6prefix);
        rc = MAS_SetWanStaticIPv6InfoApi(MAS_MODULE_AGENT, IPV6_WAN_IP_STATIC, &st, &info);
    } else if (strcmp(info.iPv6IPAddressOrigin, "AutoConfigured") == 0) {
        // The two address origins differ just in the third argument: 1 for AutoConfigured, 0 for
        // DHCPv6.
        rc = MAS_SetWanIPv6IAModeApi(MAS_MODULE_AGENT, wan_type, 1, &info);
    } else if (strcmp(info.iPv6IPAddressOrigin, "DHCPv6") == 0) {
        rc = MAS_SetWanIPv6IAModeApi(MAS_MODULE_AGENT, wan_type, 0, &info);
    }
    // Sent in mode 2 even with DS-Lite disabled, so that switching it off reaches the WAN manager
    // too. The result of this call is then the answer.
    if (info.ipv4_v6_mode == 2) {
        DsliteCfg ds;
        memset(&ds, 0, sizeof ds);
        ds.enable = static_cast<uint32_t>(info.Dislite_enable);
        ds.aftrMode = static_cast<uint32_t>(info.aftrMode);
        strcpy_s(ds.aftr, info.aftr, sizeof ds.aftr);
        return MAS_SetIpv6DsliteCfgApi(MAS_MODULE_AGENT, &ds);
    }
    return rc;
}
