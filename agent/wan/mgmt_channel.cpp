/*
 * Finds the WAN connection that carries the management service, builds parameter paths below it
 * and keeps the management address record current. get_tr069WCD_instance_path tries the instances
 * in turn through isTr069inWCD, which reads the device functions, and the path functions append a
 * leaf to what it finds. new_gmp_check_wan_ip_update fills the caller's record and compares it
 * with the shared old_tr069_ip; a change queues an event and wakes the session through SEM_INFORM.
 * Separately, check_iptv_wan_update scans the WAN services and sets hasIPTVchannel.
 */
#include "wan/mgmt_channel.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "cwmp/event.h"
#include "cwmp/global_res.h"
#include "cwmp/session_sems.h"
#include "cwmp/stun_client.h"
#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "platform/devlib.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_devfuncs.h"
#include "wan/wan_manager_if.h"
#include "wan/wan_name_table.h"

// 1 when the last successful scan by check_iptv_wan_update met an IPTV service, else 0; a failed
// scan keeps the former value.
int hasIPTVchannel = 0;

namespace {

const char kHandler[] = "handler";
const char kPaths[] = "config_restore";
// Callers' path buffers must hold this many bytes, since the functions below write up to this size
// without being told the real one.
const size_t kPathSize = 200;
const size_t kDevTextSize = 1024;

typedef int (*dev_param_fn)(int op, void *value, int *locate);

// The device functions of one kind of connection.
struct connection_kind {
    const char *counter;  // the device's instance count of this connection
    dev_param_fn enable, service_list, addressing;  // addressing null: PPP
};

// A device read that a missing function cannot answer.
int dev_read(dev_param_fn fn, void *value, int *locate) {
    // On -1 from a missing function value is untouched, so callers set a default first: enable at
    // 0 then reads as not enabled.
    return fn != nullptr ? fn(0, value, locate) : -1;
}

// Editions whose MULTICAST and IPTV services count only when bridged.
const int kBridgedIptvEditions[] = {15, 19, 902, 903, 921, 925};
const uint8_t kModeMulticast = 3, kModeIptv = 10, kModeOther = 100;

// A valid management address that is not the one last seen.
bool address_changed(const char *ip) {
    char old[sizeof old_tr069_ip];
    strcpy_s(old, old_tr069_ip, sizeof old);
    // No dotted IPv4 address is shorter than 7 characters, hence the length test. An empty old
    // address means there is nothing to compare with, so the address does not count as changed.
    return strcmp(ip, "0.0.0.0") != 0 && strlen(ip) > 6 && old[0] != '\0' &&
           strcmp(ip, old) != 0;
}

// Reads the connection of the given kind: -1 unless it reads as enabled.
// list holds kDevTextSize bytes and gets the ServiceList read.
int read_connection(const connection_kind &k, int n, int *type, int *kind, char *list) {
    // Instance n and connection 1 below it, the same connection that get_tr069WCD_instance_path
    // puts into its path.
    int locate[4] = {1, n, 1, 0};
    int enable = 0;
    if (dev_read(k.enable, &enable, locate) != 0 || enable != 1) return -1;
    // The result is not tested: if the read fails, list keeps the zeros from the caller and the
    // service type is looked up from empty text.
    dev_read(k.service_list, list, locate);
    list[kDevTextSize - 1] = '\0';
    LOG(kHandler, 4, " serviceList = %s \n", list);
    getServiceTypeByName(list, type);
    // kind becomes 2 for PPP, 0 for DHCP and 1 for a static address. Another mode leaves it as the
    // caller set it, which is why callers start it at -1.
    if (k.addressing == nullptr) {
        *kind = 2;
    } else {
        char mode[kDevTextSize];
        memset(mode, 0, sizeof mode);
        dev_read(k.addressing, mode, locate);
        mode[sizeof mode - 1] = '\0';
        if (strcmp(mode, "DHCP") == 0)
            *kind = 0;
        else if (strcmp(mode, "Static") == 0)
            *kind = 1;
        else
            LOG(kHandler, 0, " Undefined ip Mode! \n");
    }
    return 0;
}

unsigned int connection_count(int n, const char *counter) {
    const std::string path = WAN_WCD_PATH + std::to_string(n) + "." + counter;
    // Stays 0 if the parameter cannot be read, so an unreadable count is treated as no connection.
    unsigned int count = 0;
    getParamValue_u(path.c_str(), &count);
    LOG(kHandler, 4, "%s , number= %d\n", path.c_str(), static_cast<int>(count));
    return count;
}

// The management connection's path with leaf appended, into out (200 bytes).
int channel_param_path(char *out, const char *leaf) {
    // Built in a local buffer so that out is left unchanged when no management connection is
    // found.
    char path[kPathSize];
    if (get_tr069WCD_instance_path(path) != 0) return -1;
    strcat_s(path, leaf, sizeof path);
    strcpy_s(out, path, kPathSize);
    return 0;
}

}  // namespace

// Gives 0 when the connection in instance n is enabled and its service carries TR-069, else -1.
// type and kind may be null; they may be filled even when the result is -1, so the result has to
// be tested first.
extern "C" int isTr069inWCD(int n, int *type, int *kind) {
    int type_seen = -1, kind_seen = -1;
    if (type == nullptr) type = &type_seen;
    if (kind == nullptr) kind = &kind_seen;
    static const connection_kind kIp = {"WANIPConnectionNumberOfEntries",
                                        dev_WANIPConnection_Enable,
                                        dev_WANIPConnection_ServiceList,
                                        dev_WANIPConnection_AddressingType};
    static const connection_kind kPpp = {"WANPPPConnectionNumberOfEntries", dev_WANPPP_Enable,
                                         dev_WANPPP_ServiceList, nullptr};
    unsigned int ip_count = connection_count(n, kIp.counter);
    unsigned int ppp_count = connection_count(n, kPpp.counter);
    char list[kDevTextSize];
    memset(list, 0, sizeof list);
    int rc;
    // A count of exactly 1 is required. With one IP and one PPP connection the IP one decides, and
    // the PPP one is not tried even if the IP one is disabled.
    if (ip_count == 1) {
        rc = read_connection(kIp, n, type, kind, list);
    } else if (ppp_count == 1) {
        rc = read_connection(kPpp, n, type, kind, list);
    } else {
        LOG(kHandler, 4, " No instance  in this WCD  instance num=%d , \n", n);
        return -1;
    }
    if (rc != 0) return -1;
    int result = wan_service_carries_tr069(*type) ? 0 : -1;
    LOG(kHandler, 4, "instance num =%d  serviceList =%s , result = %d\n", n, list, result);
    return result;
}

// The first instance that qualifies wins, in the order mib_getinstances lists them. path needs 200
// bytes and is unchanged on -1.
extern "C" int get_tr069WCD_instance_path(char *path) {
    if (path == nullptr) return -1;
    int list[MIB_MAX_INSTANCES];
    memset(list, 0, sizeof list);
    int count = mib_getinstances(WAN_WCD_PATH, list);
    if (count < 0) {
        LOG(kPaths, 0, " get instances error    \n");
        return -1;
    }
    LOG(kPaths, 4, " get  wcd instaces = %d  \n", count);
    // Bounded by the array as well as by count, so a larger count cannot lead past list.
    for (int i = 0; i < count && i < MIB_MAX_INSTANCES; ++i) {
        if (list[i] <= 0) continue;
        // Reset for each instance, so that a kind read from a rejected one cannot choose the path
        // of the next.
        int type = -1, kind = -1;
        if (isTr069inWCD(list[i], &type, &kind) != 0) continue;
        // Only the PPP connection says 2; an IP connection of unknown
        // addressing is still the IP connection.
        snprintf(path, kPathSize, "%s%d.%s", WAN_WCD_PATH, list[i],
                 kind == 2 ? "WANPPPConnection.1." : "WANIPConnection.1.");
        return 0;
    }
    return -1;
}

extern "C" int dev_get_tr069channel_ip_path_for_china(char *path) {
    const char *leaf = "ExternalIPAddress";
    if (U_ISP_NAME == 907) {
        tr069_ipaddr_t channel;
        tr069_ipaddr_get(&channel);
        // A colon occurs in IPv6 text but not in dotted IPv4, so it selects the IPv6 leaf; this
        // edition alone makes the distinction.
        if (strchr(channel.tr069_ip, ':') != nullptr) leaf = "X_QV_IPv6IPAddress";
    }
    if (path == nullptr || channel_param_path(path, leaf) != 0) return -1;
    LOG(kPaths, 4, "wan_para : %s \n", path);
    return 0;
}

extern "C" int get_tr069channel_mac_path(char *path) {
    if (path == nullptr) return -1;
    return channel_param_path(path, "MACAddress");
}

// Gives 0 once the record is filled, whether or not the address changed, and -1 with the record
// untouched when the WAN data cannot be read.
extern "C" int new_gmp_check_wan_ip_update(tr069_ipaddr_t *record) {
    if (record == nullptr) return -1;
    char ip[MAS_WAN_INFO_SIZE] = "", gateway[MAS_WAN_INFO_SIZE] = "",
         netmask[MAS_WAN_INFO_SIZE] = "", ifname[MAS_WAN_INFO_SIZE] = "";
    int rc = GetTr069WanInfo(ip, gateway, netmask, ifname);
    if (rc != 0) {
        LOG(kHandler, 4, " can't Tr069WanIpGet result : %d\n", rc);
        return -1;
    }
    // Terminates the four texts before they are logged and copied, whatever the call left in the
    // last byte.
    ip[sizeof ip - 1] = gateway[sizeof gateway - 1] = netmask[sizeof netmask - 1] =
        ifname[sizeof ifname - 1] = '\0';
    LOG(kHandler, 0,
        " tr069wan_ip =  %s ;tr069wan_gateway = %s ;    tr069wan_NetMask = %s ;tr069wan_ifname = "
        "%s\n",
        ip, gateway, netmask, ifname);
    // Stays 0 if the parameter cannot be read, which keeps the WAN values.
    int lan_acs = 0;
    getParamValue_i("InternetGatewayDevice.ManagementServer.LANACSEnable", &lan_acs);
    if (lan_acs != 0) {
        // The ACS is reached over the LAN.
        char lan[512];
        memset(lan, 0, sizeof lan);
        int locate[4] = {1, 0, 0, 0};
        dev_DHCP_server_config_IPInterface_IPInterfaceIPAddress(0, lan, locate);
        lan[sizeof lan - 1] = '\0';
        // The LAN address stands in for both address and gateway, and the WAN values read above
        // are replaced, including mask and interface name.
        strcpy_s(ip, lan, sizeof ip);
        strcpy_s(gateway, lan, sizeof gateway);
        strcpy_s(netmask, "255.255.255.0", sizeof netmask);
        strcpy_s(ifname, "br0", sizeof ifname);
    }
    strcpy_s(record->tr069_ip, ip, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->netmask, netmask, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->gateway, gateway, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->ifname, ifname, TR069_IFNAME_MAX + 1);
    LOG(kHandler, 4, " old =%s,  new =%s \n", old_tr069_ip, record->tr069_ip);
    // Compares the text as stored in the record, after its length limit was applied, so old and
    // new are cut alike.
    if (address_changed(record->tr069_ip)) {
        // The event is queued before SEM_INFORM is posted, so that the woken session finds it.
        // Storing the new address in between keeps the next call from reporting the same change
        // again.
        add_event(event_code(EVENT_VALUE_CHANGE), "");
        strcpy_s(old_tr069_ip, record->tr069_ip, sizeof old_tr069_ip);
        LOG("event", 0, "post SEM_INFORM.\n");
        sem_post(&SEM_INFORM);
        // The outcome is logged but does not alter the result of this function.
        int restarted = restart_stun();
        LOG("stun", 4, "restart_stun, result: %d \n", restarted);
    }
    return 0;
}

extern "C" int isWAN_As_IPTV_Channel(const mas_wan_service_info *service) {
    if (service == nullptr) return -1;
    LOG("tr069_devfun", 4, "ucConnectMode = %u\n", static_cast<unsigned>(service->ucConnectMode));
    // Connect type 0 is a bridged connection. Mode 100 counts only when bridged in all editions;
    // modes 3 and 10 count either way, except in the listed editions, where they must be bridged
    // too.
    const bool bridged = service->ucConnectType == 0;
    const uint8_t mode = service->ucConnectMode;
    if (mode == kModeOther) return bridged ? 1 : 0;
    if (mode != kModeMulticast && mode != kModeIptv) return 0;
    for (int isp : kBridgedIptvEditions)
        if (U_ISP_NAME == isp) return bridged ? 1 : 0;
    return 1;
}

extern "C" int check_iptv_wan_update(void) {
    mas_wan_service_list list;
    memset(&list, 0, sizeof list);
    if (MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list) != 0) return -1;
    int found = 0;
    // Stops at the first IPTV service and compares with 1, so that a -1 does not count as a find.
    // The shared flag is written once after the loop and shows no passing 0 during a scan.
    for (int i = 0; i < list.count && i < MAS_MAX_WAN_SERVICES && !found; ++i)
        found = isWAN_As_IPTV_Channel(&list.services[i]) == 1 ? 1 : 0;
    hasIPTVchannel = found;
    LOG("tr069_devfun", 4, "hasIPTVchannel = %d\n", hasIPTVchannel);
    return 0;
}
