/*
 * Turns the WAN manager's service records into connection objects of the TR-069 data model. A
 * change notification is checked first, and those from OMCI go on to replace the management
 * connection under connection device 1; another entry point adds a whole new connection device
 * instead. Both then follow the same order: the instance is created, filled as an IP or a PPP
 * connection, given its VLAN settings on the link configuration, and entered in the table from WAN
 * name to path. The multicast VLAN notification relies on that table to find the connection it
 * updates.
 */
#include "wan/wan_mirroring.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "runtime/edition_startup.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/mgmt_channel.h"
#include "wan/platform_helper.h"
#include "wan/wan_manager_if.h"
#include "wan/wan_name_table.h"

// Holds the IP-version byte of the PPP record written last, bridged ones excepted; each further
// PPP connection overwrites it.
int ipv4_v6_mode_type = 0;

namespace {

const char kMsgModule[] = "tr069_msg";
const char kDevModule[] = "tr069_devfun";

// The application case in which OMCI may replace the management connection; in case 4 below,
// OMCI's changes are accepted and dropped.
const int kCaseStdOmciConfigTr069Channel = 2;
const int kCaseNoOmciMirroring = 4;
const size_t kVlanIdAt = 38;  // multicast VLAN id inside the sender's block
const char kLinkConfig[] = "X_QV_WANGponLinkConfig.";

// Bytes of the record that sit inside the PPPoE service-name field.
const size_t kUpnpAt = 169, kIpVersionAt = 171, kIdleTimeAt = 172, kVlanEnableAt = 174,
             kAuthAt = 175, kTriggerAt = 176;

// The position is the bit number in ucFeBind, so reordering the entries would bind services to the
// wrong ports.
const char *const kLanPorts[] = {
    "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.1",
    "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.2",
    "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.3",
    "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.4",
};
// Indexed in the same way by the bits of ucSsidBind; eight entries use up all bits of a byte.
const char *const kSsids[] = {
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.2",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.3",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.4",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.5",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.6",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.7",
    "InternetGatewayDevice.LANDevice.1.WLANConfiguration.8",
};

// Indexed by the record's authentication byte: 0 is PAP, 1 CHAP, 2 MS-CHAP.
const char *const kAuthProtocols[] = {"PAP", "CHAP", "MS-CHAP"};  // other: AUTO

// Editions that show the VLAN enable, and those that also keep the VLAN id
// in the link configuration's "VLANID".
const int kVlanEnableEditions[] = {4, 916};
const int kLinkVlanIdEditions[] = {4, 5, 6, 7, 888, 905};

template <size_t N>
bool edition_in(const int (&list)[N]) {
    for (int e : list)
        if (e == U_ISP_NAME) return true;
    return false;
}

// Reads values for which the record has no field of their own. The offset is not checked and must
// lie inside the record, and a change to the record's layout moves what it finds.
uint8_t byte_at(const mas_wan_service_info *s, size_t offset) {
    return reinterpret_cast<const uint8_t *>(s)[offset];
}

// A text field of the record, never read past its own bytes: the sender
// need not terminate it.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

std::string dotted(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", (v >> 24) & 0xffu, (v >> 16) & 0xffu,
             (v >> 8) & 0xffu, v & 0xffu);
    return text;
}

// Takes the value by copy so that constants and byte-wide fields can be passed, although the
// setter wants the address of an unsigned int.
void set_u(const std::string &path, unsigned int value) { setParamValue_u(path.c_str(), &value); }
void set_s(const std::string &path, const std::string &value) {
    setParamValue_s(path.c_str(), value.c_str());
}

// The result ends in a dot, so callers append object and parameter names directly.
std::string wcd_path(int wcd) { return WAN_WCD_PATH + std::to_string(wcd) + "."; }

// What the IP and the PPP connection share ahead of ConnectionType.
void write_common(const std::string &p, const mas_wan_service_info *s) {
    char ports[WAN_LAN_INTERFACE_SIZE];
    // A service bound to no port or SSID yields an empty text, which is still written and so
    // replaces an earlier binding.
    prepareLanInterfaceStrByPortBind(s, ports, sizeof ports);
    set_s(p + "X_QV_LanInterface", ports);
    if (edition_in(kVlanEnableEditions)) set_u(p + "VLANEnable", byte_at(s, kVlanEnableAt));
    set_u(p + "UPNPControl", byte_at(s, kUpnpAt));
    set_u(p + "X_QV_QinQEnable", s->ucQinQEnable);
    set_u(p + "X_QV_SvlanTpid", s->usSvlanTpid);
    set_u(p + "X_QV_SvlanId", s->usSvlanId);
    set_u(p + "X_QV_SvlanCos", s->ucSvlanCos);
}

// One kind of connection object under a connection device.
struct connection_table {
    const char *object;   // "WANIPConnection."
    const char *counter;  // the device's instance counter
    // Passed to the log as its format with the object path as the one argument, so it must contain
    // exactly one %s.
    const char *add_fail_format;
    bool underline;       // the failure is announced by a rule line first
};
const connection_table kIpTable = {"WANIPConnection.", "WANIPConnectionNumberOfEntries",
                                   "  add  obj instances error :%s.\n", false};
const connection_table kPppTable = {"WANPPPConnection.", "WANPPPConnectionNumberOfEntries",
                                    "  add  obj instances error :%s\n", true};

// Adds a connection under device locate[1], or deletes instance locate[2] there, then stores the
// new number of instances in the device's counter. number receives the new instance on an add; a
// delete leaves it alone, yet it must not be null.
int add_del_wan_instance(const connection_table &t, int del, int *number, const int *locate,
                         int max) {
    if (number == nullptr || locate == nullptr) return -1;
    const std::string base = wcd_path(locate[1]);
    const std::string object = base + t.object;
    // Held over both the change and the recount, so that the count belongs to this change. Each
    // way out below has to release it.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    int count;
    if (del) {
        delObjectInstance((object + std::to_string(locate[2]) + ".").c_str());
        tr069mib_need_save();
        count = get_obj_instances_number_under_parentObj_path(object.c_str());
        if (count < 0) {
            pthread_mutex_unlock(&cpe_mib_tree_lock);
            LOG(kDevModule, 1, "  del  obj instances error :%s.\n", object.c_str());
            return -1;
        }
    } else {
        bool added = addObjectInstance(object.c_str(), number, max) != nullptr;
        // A failed add is turned into a count of -1, so it shares the exit of a failed count.
        count = added ? get_obj_instances_number_under_parentObj_path(object.c_str()) : -1;
        if (count < 0) {
            pthread_mutex_unlock(&cpe_mib_tree_lock);
            if (t.underline) LOG(kDevModule, 0, "__________________\n");
            LOG(kDevModule, 1, t.add_fail_format, object.c_str());
            return -1;
        }
    }
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    unsigned int value = static_cast<unsigned int>(count);
    int rc = setParamValue_u((base + t.counter).c_str(), &value);
    // A delete reports 0 even if the counter could not be written; an add passes on the result of
    // writing it.
    return del ? 0 : rc;
}

}  // namespace

// A null record gives -1, which is true in a plain condition, so callers have to compare with 1.
extern "C" int isWanAsTr069(const mas_wan_service_info *service) {
    if (service == nullptr) return -1;
    return wan_service_carries_tr069(service->ucConnectMode);
}

extern "C" int prepareLanInterfaceStrByPortBind(const mas_wan_service_info *service, char *text,
                                                int size) {
    if (service == nullptr || text == nullptr || size <= 0) return -1;
    text[0] = '\0';
    const size_t n = static_cast<size_t>(size);
    // Bit 0 stands for the first entry: ucFeBind 5 (binary 101) lists LAN ports 1 and 3, and
    // ucSsidBind 2 then adds WLANConfiguration.2.
    for (size_t i = 0; i < sizeof kLanPorts / sizeof kLanPorts[0]; ++i)
        if (service->ucFeBind & (1u << i)) paramCat(text, kLanPorts[i], ",", n);
    for (size_t i = 0; i < sizeof kSsids / sizeof kSsids[0]; ++i)
        if (service->ucSsidBind & (1u << i)) paramCat(text, kSsids[i], ",", n);
    return 0;
}

extern "C" int prepareWANIPConnectionFromWanService(const char *path,
                                                    const mas_wan_service_info *s) {
    if (path == nullptr || s == nullptr) return -1;
    const std::string p = path;
    char list[200];
    // An unknown service type ends the call before anything has been written, unlike in the PPP
    // variant, which goes on with an empty list.
    if (getServiceNameByType(list, s->ucConnectMode) != 0) return -1;
    set_s(p + serviceList_name, list);
    write_common(p, s);
    // For any connection type but 1 the work ends here with success: ConnectionType, NAT,
    // addressing and Enable keep the values they had.
    if (s->ucConnectType != 1) return 0;
    set_s(p + "ConnectionType", "IP_Routed");
    set_u(p + "NATEnabled", s->ucNatEnable);
    // Mode 0 is DHCP and needs no addresses; mode 1 takes them from the record. Any other mode
    // leaves AddressingType and the addresses as they were.
    if (s->ucGetIpMode == 0) {
        set_s(p + "AddressingType", "DHCP");
    } else if (s->ucGetIpMode == 1) {
        set_s(p + "AddressingType", "Static");
        set_s(p + "ExternalIPAddress", dotted(s->uiIpAddress));
        set_s(p + "SubnetMask", dotted(s->uiNetMask));
        set_s(p + "DefaultGateway", dotted(s->uiGateway));
        set_s(p + "DNSServers", dotted(s->uiPrimaryDns) + "," + dotted(s->uiSecondaryDns));
    }
    set_u(p + "Enable", s->ucWanEnable);
    return 0;
}

extern "C" int prepareWANPPPConnectionFromWanService(const char *path,
                                                     const mas_wan_service_info *s) {
    if (path == nullptr || s == nullptr) return -1;
    const std::string p = path;
    char list[200] = "";
    // The list is emptied again on failure, in case the lookup left part of a name in it.
    if (getServiceNameByType(list, s->ucConnectMode) != 0) list[0] = '\0';
    set_s(p + serviceList_name, list);
    write_common(p, s);
    // Type 1 is routed and 0 bridged. Another type leaves ConnectionType unchanged but still gets
    // the dial-up settings below, which are withheld from type 0 alone.
    if (s->ucConnectType == 1)
        set_s(p + "ConnectionType", "IP_Routed");
    else if (s->ucConnectType == 0)
        set_s(p + "ConnectionType", "PPPoE_Bridged");
    set_u(p + "NATEnabled", s->ucNatEnable);
    if (s->ucConnectType != 0) {
        set_s(p + "Username", field_text(s->aucUserName));
        set_s(p + "Password", field_text(s->aucPasswd));
        set_s(p + "PPPoEServiceName", field_text(s->aucServiceName));
        set_u(p + "PPPoEProxy", s->ucProxyEnable);
        const uint8_t auth = byte_at(s, kAuthAt);
        // The comparison keeps the index inside the three-entry table; 3 and above become AUTO.
        set_s(p + "PPPAuthenticationProtocol", auth < 3 ? kAuthProtocols[auth] : "AUTO");
        const uint8_t trigger = byte_at(s, kTriggerAt);
        // 0 is OnDemand and 2 Manual; 1 and all other values fall to AlwaysOn.
        set_s(p + "ConnectionTrigger",
              trigger == 0 ? "OnDemand" : trigger == 2 ? "Manual" : "AlwaysOn");
        // Two bytes with the high one first, whatever the processor's byte order: 1 and 44 give 1
        // * 256 + 44 = 300.
        set_u(p + "IdleDisconnectTime",
              byte_at(s, kIdleTimeAt) * 256u + byte_at(s, kIdleTimeAt + 1));
        ipv4_v6_mode_type = byte_at(s, kIpVersionAt);
        // The edition is tested first, so other editions do not log the helper as missing. A
        // failing helper is logged and does not change the result.
        if (U_ISP_MINOR_NAME == 101 && PLATFORM_HELPER(kDevModule, setPPPDial2CfgFile)) {
            const std::string name = field_text(s->aucName);
            int rc = setPPPDial2CfgFile(name.c_str(), path);
            if (rc != 0) LOG(kDevModule, -1, " set PPPOEInfo to cfgFile  result = %d \n", rc);
        }
    }
    set_u(p + "Enable", s->ucWanEnable);
    return 0;
}

// path is the connection's own path; its device number is taken out of it to reach the link
// configuration, which sits beside the connection under the same device.
extern "C" int prepareWCD_PonLinkConfig(const char *path, const mas_wan_service_info *s) {
    if (path == nullptr || s == nullptr) return -1;
    int locate[4];
    path_locate(path, locate);
    const std::string p = path;
    const std::string l = wcd_path(locate[1]) + kLinkConfig;
    const bool ed3 = U_ISP_NAME == 3, ed899 = U_ISP_NAME == 899;
    // Modes 1 and 3 carry a VLAN tag. In other modes the VLAN id and priority already stored are
    // left in place.
    if (s->ucVlanMode == 1 || s->ucVlanMode == 3) {
        if (ed3)
            set_u(l + "X_PY_VLANEnabled", 1);
        else
            set_u(l + "Mode", s->ucVlanMode == 3 ? 1 : 2);
        const std::string vlan_at =
            ed3 ? l + "X_PY_VLAN" : ed899 ? p + vlanid_name : l + "VLANIDMark";
        // The place depends on the edition: 3 has its own names in the link configuration, 899
        // keeps the id on the connection itself, and the others use VLANIDMark. The priority below
        // is placed in the same way.
        set_u(vlan_at, s->usVlanId);
        // None of these editions is 3 or 899, so here the id is written a second time, next to
        // VLANIDMark.
        if (edition_in(kLinkVlanIdEditions)) set_u(l + "VLANID", s->usVlanId);
        const std::string pri_at = ed3 ? l + "X_PY_802_1p" : ed899 ? p + pri_name : l + "802-1pMark";
        set_u(pri_at, s->ucCos);
    }
    // The link configuration's own switch, in every edition: the connection's
    // Enable mirrors ucWanEnable and is not overwritten here.
    set_u(l + "Enable", 1);
    // Index 0 is treated as not set, and the stored WanIndex then stays.
    if (s->ucWanIndex != 0) set_u(l + "WanIndex", s->ucWanIndex);
    return 0;
}

extern "C" int add_del_ip_wan_instance(int del, int *number, const int *locate, int max) {
    return add_del_wan_instance(kIpTable, del, number, locate, max);
}

extern "C" int add_del_ppp_wan_instance(int del, int *number, const int *locate, int max) {
    return add_del_wan_instance(kPppTable, del, number, locate, max);
}

extern "C" int addTr069DataModelFromNotify(mas_wan_service_info *service) {
    if (service == nullptr) {
        LOG(kDevModule, 0, "pstWanService is NULL\n");
        return -1;
    }
    // Receives the number of the new connection device, from which the paths below are built.
    int n = 0;
    int rc = addInstanceUnderWCD(&n);
    if (rc != 0) {
        LOG(kDevModule, 0, " AddInstanceUnderWCD  Fail :result=%d\n", rc);
        return -1;
    }
    const int kind = isWanIPorPPPConnnection(service);
    if (kind == -1) {
        LOG(kDevModule, 0, " isWanIPorPPPConnnection  Fail :result=%d\n", kind);
        return -1;
    }
    std::string p = wcd_path(n);
    if (kind == 1) {
        rc = addInstanceUnderWANIPConnection(n);
        if (rc != 0) {
            LOG(kDevModule, 0, " AddInstanceUnderWANIPConnection  Fail :wcd=%d ,result=%d\n", n, rc);
            return -1;
        }
        // The device has just been created, so its first connection is instance 1.
        p += "WANIPConnection.1.";
        rc = prepareWANIPConnectionFromWanService(p.c_str(), service);
    } else {
        LOG(kDevModule, 4, " not mix service\n");
        rc = addInstanceUnderWANPPPConnection(n);
        if (rc != 0) {
            LOG(kDevModule, 0, " AddInstanceUnderWANPPPConnection  Fail :wcd=%d ,result=%d\n", n,
                rc);
            return -1;
        }
        p += "WANPPPConnection.1.";
        rc = prepareWANPPPConnectionFromWanService(p.c_str(), service);
    }
    // From here on the results of filling the connection and its link configuration are logged
    // only; the caller gets the result of the name-table entry.
    LOG(kDevModule, 4, " prepare %s result=%d\n", p.c_str(), rc);
    rc = prepareWCD_PonLinkConfig(p.c_str(), service);
    LOG(kDevModule, 4, " prepareWCD_PonLinkConfig result=%d\n", rc);
    return newWanName2InstancePathEntry(p.c_str(), field_text(service->aucName).c_str());
}

extern "C" int std_omci_modify_tr069_wan_datamodel(int moduleId, int optFlag,
                                                   mas_wan_service_info *old_service,
                                                   mas_wan_service_info *new_service) {
    (void)old_service;
    // The checks up to the service type all have to pass before anything is touched: the change
    // comes from OMCI, in standard OMCI mode, in application case 2, with a record that carries
    // the management service.
    if (moduleId != WAN_MODULE_OMCI) {
        LOG(kMsgModule, 4, "  notifyer source  is not OMCI \n");
        return -1;
    }
    if (get_omci_mode() != OMCI_MODE_STD) {
        LOG(kMsgModule, 4, "   OMCI MODE is not  OMCI_MODE_STD \n");
        return -1;
    }
    if (get_application_case() != kCaseStdOmciConfigTr069Channel) {
        LOG(kMsgModule, 4, "  get_application_case()  != CASE_STD_OMCI_CONFIG_TR069_CHANNEL  \n");
        return -1;
    }
    if (new_service == nullptr) {
        LOG(kMsgModule, 4, " NULL == pstNewWanService  \n");
        return -1;
    }
    if (isWanAsTr069(new_service) != 1) {
        LOG(kMsgModule, 4, "   FALSE == isWan_as_tr069    \n");
        return -1;
    }
    // Changes the caller's own record, on a delete too. Mode 1 makes prepareWCD_PonLinkConfig
    // write the VLAN id and priority, with Mode 2 outside edition 3.
    new_service->ucVlanMode = 1;
    if (optFlag == WAN_CHANGE_DELETE) {
        LOG(kMsgModule, 4, "  OMCI  WAN_UPDATE_NOTIFY_TYPE_DELETE   do nothing \n");
        return 0;
    }
    // A modify is accepted without changing the data model.
    if (optFlag != WAN_CHANGE_CREATE) return 0;
    LOG(kMsgModule, 4, "  OMCI  WAN_UPDATE_NOTIFY_TYPE_CREATE \n");

    int type = -1, old_addressing = -1;
    // Device 1 must already carry the management service. The addressing learnt here later tells
    // which kind of connection has to be deleted.
    if (isTr069inWCD(1, &type, &old_addressing) != 0) {
        LOG(kMsgModule, 4,
            "  We need  cpe_mib.xml pre-config ip tr069 wan as the first wan but can't find  \n");
        return -1;
    }
    // Starts out empty because the lookup leaves it untouched when it finds nothing.
    char path[200] = "";
    get_tr069WCD_instance_path(path);
    int locate[4];
    path_locate(path, locate);
    // The new connection is written under device 1, so the old one must have been found there as
    // well; otherwise the wrong connection would be deleted.
    if (locate[1] != 1) {
        LOG(kMsgModule, 4,
            "locate[1]=%d,  We need  cpe_mib.xml pre-config tr069 wan as the first wan \n",
            locate[1]);
        return -1;
    }

    const int old_kind = checkWanConnectType(old_addressing);
    LOG(kMsgModule, 4, "old_wan_connect_type  =%d\n ", old_kind);
    int number = 0;
    // The old connection goes even when the new one is of the same kind, so none of its settings
    // carry over. 1 is an IP connection and 2 a PPP one; for another kind nothing is deleted.
    if (old_kind == 1)
        add_del_ip_wan_instance(1, &number, locate, WAN_MAX_CONNECTION_INSTANCES);
    else if (old_kind == 2)
        add_del_ppp_wan_instance(1, &number, locate, WAN_MAX_CONNECTION_INSTANCES);

    std::string p = wcd_path(1);
    switch (isWanIPorPPPConnnection(new_service)) {
    case 1:
        // locate[1] is known to be 1 here, so the instance is added under the same device that the
        // path names.
        add_del_ip_wan_instance(0, &number, locate, WAN_MAX_CONNECTION_INSTANCES);
        p += "WANIPConnection.1.";
        prepareWANIPConnectionFromWanService(p.c_str(), new_service);
        break;
    case 2:
        add_del_ppp_wan_instance(0, &number, locate, WAN_MAX_CONNECTION_INSTANCES);
        p += "WANPPPConnection.1.";
        prepareWANPPPConnectionFromWanService(p.c_str(), new_service);
        break;
    default:
        return -1;
    }
    // This result is the one returned; it is kept while the name is entered, so that the multicast
    // VLAN notification can find the new path.
    int rc = prepareWCD_PonLinkConfig(p.c_str(), new_service);
    newWanName2InstancePathEntry(p.c_str(), field_text(new_service->aucName).c_str());
    return rc;
}

extern "C" int notifyWanServiceChangeApiForChina(int moduleId, int optFlag,
                                                 mas_wan_service_info *old_service,
                                                 mas_wan_service_info *new_service) {
    const int app_case = get_application_case();
    LOG(kMsgModule, 4, "application case = %d, optFlag = %d, old = %p, new = %p\n", app_case,
        optFlag, static_cast<void *>(old_service), static_cast<void *>(new_service));
    // Comes ahead of the parameter checks, so in this case OMCI gets 0 even for a null record or
    // an unknown operation.
    if (app_case == kCaseNoOmciMirroring && moduleId == WAN_MODULE_OMCI) return 0;
    if (PLATFORM_HELPER(kMsgModule, dumpWanServiceInfo)) {
        // Each record is tested by itself because the null checks follow later, and a create may
        // come without an old one.
        if (old_service != nullptr) dumpWanServiceInfo(old_service, 0);
        if (new_service != nullptr) dumpWanServiceInfo(new_service, 0);
    }
    if (optFlag == WAN_CHANGE_MODIFY) {
        if (old_service == nullptr || new_service == nullptr) {
            LOG(kMsgModule, 0, "  noitfy modify but one of two param is NULL \n");
            return -1;
        }
    } else if (optFlag == WAN_CHANGE_CREATE || optFlag == WAN_CHANGE_DELETE) {
        // A deleted service is described by new_service, not by old_service.
        if (new_service == nullptr) {
            LOG(kMsgModule, 0, "  noitfy add/delete  but param is NULL \n");
            return -1;
        }
    } else {
        return -1;
    }
    // Only OMCI's WANs are mirrored here; the web's and the command line's
    // arrive as local WAN requests.
    if (moduleId == WAN_MODULE_OMCI)
        return std_omci_modify_tr069_wan_datamodel(moduleId, optFlag, old_service, new_service);
    // Start-up, the command line and the agent get 0 with nothing mirrored, and the web gets -1.
    return moduleId == WAN_MODULE_WEB ? -1 : 0;
}

extern "C" int notifyWanMutiVlanChangeApiForChina(int moduleId, int optFlag, const char *wan_name,
                                                  const void *vlan_block) {
    if (wan_name == nullptr || vlan_block == nullptr) {
        LOG(kMsgModule, 0, "   input para error \n");
        return -1;
    }
    // Multicast VLAN changes are taken from the web alone, and only as a modify; other
    // combinations give -1 before the name is looked up.
    if (moduleId != WAN_MODULE_WEB || optFlag != WAN_CHANGE_MODIFY) return -1;
    const char *path = queryInstancePathByWanName(wan_name);
    if (path == nullptr) {
        LOG(kMsgModule, 0, "  queryInstancePathByWanName :%s failed\n", wan_name);
        return -1;
    }
    uint16_t vlan = 0;
    // A bytewise copy needs no alignment of the block. It reads bytes 38 and 39, so a shorter
    // block would be overrun.
    memcpy(&vlan, static_cast<const uint8_t *>(vlan_block) + kVlanIdAt, sizeof vlan);
    // The paths entered in this file end in a dot, such as "WANIPConnection.1.", so the parameter
    // name can follow directly.
    set_u(std::string(path) + "X_QV_MulticastVlan", vlan);
    LOG(kMsgModule, 3, "  update path:%s :mutivlan:%d \n", path, vlan);
    return 0;
}
