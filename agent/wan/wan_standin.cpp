// Stand-ins for WAN mirroring's start-up services until it is in place. Every
// definition is weak, so the real ones replace them as they land; this file
// then goes.
#include <string.h>

#include "datamodel/mib_operation.h"
#include "platform/devlib.h"
#include "platform/wan_manager.h"
#include "runtime/logger.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

#define STANDIN __attribute__((weak))

STANDIN int wan_config_flag = 0;

extern "C" STANDIN int tr069_wan_config_flag(void) {
    mas_wan_service_list list;
    memset(&list, 0, sizeof list);
    int ret = MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list);
    LOG("handler", 0, "call  ret : %d wan_num : %d\r\n", ret, list.count);
    wan_config_flag = list.count > 0 ? 1 : 0;
    return ret;
}

extern "C" STANDIN int sfu_hgu_init_sync_wan_config(void) { return 0; }

// The address check without its change report (no event list yet).
extern "C" STANDIN int new_gmp_check_wan_ip_update(tr069_ipaddr_t *record) {
    if (record == nullptr) return -1;
    char ip[MAS_WAN_INFO_SIZE] = "", gateway[MAS_WAN_INFO_SIZE] = "",
         netmask[MAS_WAN_INFO_SIZE] = "", ifname[MAS_WAN_INFO_SIZE] = "";
    int rc = GetTr069WanInfo(ip, gateway, netmask, ifname);
    if (rc != 0) {
        LOG("handler", 4, " can't Tr069WanIpGet result : %d\n", rc);
        return -1;
    }
    int lan_acs = 0;
    getParamValue_i("InternetGatewayDevice.ManagementServer.LANACSEnable", &lan_acs);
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
    strcpy_s(record->tr069_ip, ip, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->netmask, netmask, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->gateway, gateway, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->ifname, ifname, TR069_IFNAME_MAX + 1);
    return 0;
}
