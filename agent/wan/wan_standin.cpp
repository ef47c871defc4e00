// Stand-ins for WAN mirroring's start-up services until it is in place. Every
// definition is weak, so the real ones replace them as they land; this file
// then goes.
#include <string.h>

#include "cwmp/event.h"
#include "cwmp/global_res.h"
#include "cwmp/session_sems.h"
#include "cwmp/watchers.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "platform/devlib.h"
#include "platform/wan_manager.h"
#include "rpc/cpe_task_list.h"
#include "runtime/logger.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

#define STANDIN __attribute__((weak))

// Both hold the answer of the latest query. A failed query leaves hasIPTVchannel as it was, while
// wan_config_flag is rewritten from the list count whatever the result.
STANDIN int wan_config_flag = 0;
STANDIN int hasIPTVchannel = 0;

namespace {

// Editions whose MULTICAST and IPTV services count only when bridged.
const int kBridgedIptvEditions[] = {15, 19, 902, 903, 921, 925};
const uint8_t kModeMulticast = 3, kModeIptv = 10, kModeOther = 100;

// ucConnectType 0 means bridged here. Mode 3 with type 1 counts in an edition outside the list but
// not in edition 15; mode 100 with type 1 counts in none; mode 10 with type 0 counts in all.
bool is_iptv_service(const mas_wan_service_info &s) {
    bool bridged = s.ucConnectType == 0;
    if (s.ucConnectMode == kModeOther) return bridged;
    if (s.ucConnectMode != kModeMulticast && s.ucConnectMode != kModeIptv) return false;
    for (int isp : kBridgedIptvEditions)
        if (U_ISP_NAME == isp) return bridged;
    return true;
}

// A valid management address that is not the one last seen.
bool address_changed(const char *ip) {
    char old[sizeof old_tr069_ip];
    strcpy_s(old, old_tr069_ip, sizeof old);
    return strcmp(ip, "0.0.0.0") != 0 && strlen(ip) > 6 && old[0] != '\0' && strcmp(ip, old) != 0;
}

}  // namespace

extern "C" STANDIN int check_iptv_wan_update(void) {
    mas_wan_service_list list;
    memset(&list, 0, sizeof list);
    if (MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list) != 0) return -1;
    int found = 0;
    // The count is also bounded by the array size, so a larger count cannot run past services. The
    // first match ends the loop.
    for (int i = 0; i < list.count && i < MAS_MAX_WAN_SERVICES && !found; ++i)
        found = is_iptv_service(list.services[i]) ? 1 : 0;
    hasIPTVchannel = found;
    LOG("tr069_devfun", 4, "hasIPTVchannel = %d\n", hasIPTVchannel);
    return 0;
}

extern "C" STANDIN int tr069_wan_config_flag(void) {
    mas_wan_service_list list;
    // Zeroed first, so the count reads 0 and the flag becomes 0 if the call fails without filling
    // the list.
    memset(&list, 0, sizeof list);
    int ret = MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list);
    LOG("handler", 0, "call  ret : %d wan_num : %d\r\n", ret, list.count);
    wan_config_flag = list.count > 0 ? 1 : 0;
    return ret;
}

extern "C" STANDIN int sfu_hgu_init_sync_wan_config(void) { return 0; }

// The address check: fills the record and reports a changed address.
extern "C" STANDIN int new_gmp_check_wan_ip_update(tr069_ipaddr_t *record) {
    if (record == nullptr) return -1;
    char ip[MAS_WAN_INFO_SIZE] = "", gateway[MAS_WAN_INFO_SIZE] = "",
         netmask[MAS_WAN_INFO_SIZE] = "", ifname[MAS_WAN_INFO_SIZE] = "";
    int rc = GetTr069WanInfo(ip, gateway, netmask, ifname);
    // On failure the record is left untouched and no event is raised.
    if (rc != 0) {
        LOG("handler", 4, " can't Tr069WanIpGet result : %d\n", rc);
        return -1;
    }
    LOG("handler", 0,
        " tr069wan_ip =  %s ;tr069wan_gateway = %s ;    tr069wan_NetMask = %s ;tr069wan_ifname = "
        "%s\n",
        ip, gateway, netmask, ifname);
    int lan_acs = 0;
    getParamValue_i("InternetGatewayDevice.ManagementServer.LANACSEnable", &lan_acs);
    // With the LAN ACS setting on, LAN values replace the WAN ones: the address also serves as
    // gateway, the mask is fixed and the interface is br0.
    if (lan_acs != 0) {
        char lan[512];
        memset(lan, 0, sizeof lan);
        int locate[4] = {1, 0, 0, 0};
        dev_DHCP_server_config_IPInterface_IPInterfaceIPAddress(0, lan, locate);
        lan[sizeof lan - 1] = '\0';
        strcpy_s(ip, lan, sizeof ip);
        strcpy_s(gateway, lan, sizeof gateway);
        strcpy_s(netmask, "255.255.255.0", sizeof netmask);
        strcpy_s(ifname, "br0", sizeof ifname);
    }
    // Filled before the comparison, so the caller gets the current values whether or not the
    // address changed.
    strcpy_s(record->tr069_ip, ip, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->netmask, netmask, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->gateway, gateway, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->ifname, ifname, TR069_IFNAME_MAX + 1);
    LOG("handler", 4, " old =%s,  new =%s \n", old_tr069_ip, record->tr069_ip);
    if (address_changed(record->tr069_ip)) {
        // The event is queued before SEM_INFORM is posted, so whoever wakes finds it. Saving the
        // new address makes the next check with the same address quiet.
        add_event(event_code(EVENT_VALUE_CHANGE), "");
        strcpy_s(old_tr069_ip, record->tr069_ip, sizeof old_tr069_ip);
        LOG("event", 0, "post SEM_INFORM.\n");
        sem_post(&SEM_INFORM);
        // The restart result is only logged; the check still returns 0.
        int rc = restart_stun();
        LOG("stun", 4, "restart_stun, result: %d \n", rc);
    }
    return 0;
}
