/*
 * Rebuilds the data model's WAN part from the WAN manager's common list, or empties it. The
 * re-sync deletes the WAN configuration first, then reads the list and sends each service on as a
 * create, so no replayed service meets its own earlier copy. The delete-all request shares that
 * deletion step but clears the port mappings before it and replays nothing. The start-up flag is
 * computed separately from the same list and is not consulted by either path.
 */
#include "wan/sfu_hgu_resync.h"

#include <string.h>

#include "device/boot_version_control.h"
#include "runtime/logger.h"
#include "wan/wan_manager_if.h"

int wan_config_flag = 0;

namespace {

const char kDevfun[] = "tr069_devfun";
const char kMsg[] = "tr069_msg";

// Edition whose WAN manager keeps its port-mapping slots across a delete-all.
const int kKeepSlotsEdition = 921;

// Zeroing comes first so that the log line and the callers see a count of 0, not stack contents,
// when the call fails without filling the list.
int read_common_list(mas_comm_wan_service_list *list) {
    memset(list, 0, sizeof *list);
    int rc = mas_get_all_comm_wan_service_api(MAS_MODULE_AGENT, list);
    LOG(kDevfun, 0, "call  ret : %d wan_num : %d\r\n", rc, list->count);
    return rc;
}

}  // namespace

// A flag of 0 can mean an empty list or a failed read; the returned result tells the two apart.
extern "C" int tr069_wan_config_flag(void) {
    mas_comm_wan_service_list list;
    int rc = read_common_list(&list);
    // A failed read leaves the zeroed count.
    wan_config_flag = list.count > 0 ? 1 : 0;
    return rc;
}

extern "C" int sfu_hgu_init_sync_wan_config(void) {
    LOG(kMsg, 4, "wan_datamodel enter............. \n");
    int rc = sfu_hgu_omci_modify_tr069_wan_datamodel(WAN_MODULE_STARTUP);
    LOG(kMsg, 4, "wan_datamodel ending........... \n");
    return rc;
}

// moduleId decides only whether the request is accepted: the replay below reports every service as
// a start-up create, whoever asked.
extern "C" int sfu_hgu_omci_modify_tr069_wan_datamodel(int moduleId) {
    if (moduleId != WAN_MODULE_STARTUP && moduleId != WAN_MODULE_OMCI &&
        moduleId != WAN_MODULE_WEB) {
        LOG(kMsg, 0, " notifyer source  is not OMCI/WEB \n");
        return -1;
    }
    // When the deletion fails nothing is replayed, since creates on top of remaining connections
    // would duplicate them.
    if (sfu_hgu_del_wan_config() != 0) {
        LOG(kMsg, 0, " del_wan_config failed \n");
        return -1;
    }
    mas_comm_wan_service_list list;
    int rc = read_common_list(&list);
    if (rc != 0) {
        LOG(kDevfun, 0, "mas_get_all_comm_wan_service_api failed iRet:%d\n", rc);
        return rc;
    }
    rc = 0;
    // The second bound caps a reported count that is larger than MAS_MAX_WAN_SERVICES, so the
    // index stays below that limit. An empty list skips the loop and gives 0.
    for (int i = 0; i < list.count && i < MAS_MAX_WAN_SERVICES; ++i) {
        const MAS_COMM_WAN_SERVICE_INFO *service = &list.services[i];
        // The one record is passed as both old and new, so neither argument is null.
        rc = sfu_hgu_notify_wanservice_change(WAN_MODULE_STARTUP, WAN_CHANGE_CREATE, service,
                                              service);
        LOG(kDevfun, 0, "wan_index:%d\n", i);
    }
    return rc;
}

extern "C" int del_all_portmapping_configure(void) {
    LOG(kDevfun, 4, "del_all_portmapping_configure is starting\n");
    int rc = 0;
    // A slot that fails is logged and the loop goes on, so one failure does not keep the later
    // slots from being cleared.
    for (int slot = 0; slot < MAS_PORT_MAPPING_SLOTS; ++slot) {
        rc = mas_del_port_mapping_api(MAS_MODULE_AGENT, slot);
        if (rc != 0)
            LOG(kDevfun, 0, "mas_del_port_mapping_api  is failed !   index is %d\n", slot);
        else
            LOG(kDevfun, 4, "mas_del_port_mapping_api is sucess  index is %d\n", slot);
    }
    return rc;
}

extern "C" int sfu_hgu_del_all_tr069wan_datamodel(void) {
    LOG(kMsg, 0, " sfu_hgu_del_all_tr069wan_datamodel enter .......... \r\n");
    LOG(kDevfun, 4, "port mappings: deleting\n");
    // The mappings in the data model go first, then the WAN manager's slots unless the edition
    // keeps them, and the WAN configuration last. Failures in the port-mapping steps do not stop
    // the request; the WAN deletion alone decides the result.
    del_all_portmapping_mib();
    if (U_ISP_NAME != kKeepSlotsEdition) del_all_portmapping_configure();
    LOG(kDevfun, 4, "port mappings: deleted\n");
    int rc = sfu_hgu_del_wan_config();
    if (rc != 0) {
        LOG(kMsg, 0, " del_wan_config failed \n");
        return -1;
    }
    LOG(kMsg, 0, "sfu_hgu_del_all_tr069wan_datamodel result is : %d  ending .......... \r\n", rc);
    return 0;
}

extern "C" void sfu_hgu_dumpWanService(const MAS_COMM_WAN_SERVICE_INFO *pstSrv) {
    if (pstSrv == nullptr) return;
    const char *m = "tr069_mib";
    // The record's texts need not be terminated.
    char name[sizeof pstSrv->aucName + 1], user[sizeof pstSrv->aucUserName + 1];
    // Copying the whole field and adding a zero behind it lets a name that fills every byte print
    // in full, while a shorter one still ends at its own zero.
    memcpy(name, pstSrv->aucName, sizeof pstSrv->aucName);
    name[sizeof pstSrv->aucName] = '\0';
    memcpy(user, pstSrv->aucUserName, sizeof pstSrv->aucUserName);
    user[sizeof pstSrv->aucUserName] = '\0';
    LOG(m, 3, "input MAS_COMM_WAN_SERVICE_INFO............\n");
    LOG(m, 3, "pstSrv->stWanCfg.ucWanIndex:%d\n", pstSrv->ucWanIndex);
    LOG(m, 3, "pstSrv->stWanCfg.aucName:%s\n", name);
    LOG(m, 3, "pstSrv->stWanCfg.ucConnectMode:%d\n", pstSrv->ucConnectMode);
    LOG(m, 3, "pstSrv->stWanCfg.ucConnectType:%d\n", pstSrv->ucConnectType);
    LOG(m, 3, "pstSrv->stWanCfg.ucGetIpMode:%d\n", pstSrv->ucGetIpMode);
    LOG(m, 3, "pstSrv->stWanCfg.ucNatEnable:%d\n", pstSrv->ucNatEnable);
    // Addresses print as signed decimals, not dotted: 0xC0A80101 appears as -1062731519.
    LOG(m, 3, "pstSrv->stWanIpHostCfg.uiIpAddress:%d\n", static_cast<int>(pstSrv->uiIpAddress));
    LOG(m, 3, "pstSrv->stWanIpHostCfg.uiNetMask:%d\n", static_cast<int>(pstSrv->uiNetMask));
    LOG(m, 3, "pstSrv->stWanIpHostCfg.uiGateway:%d\n", static_cast<int>(pstSrv->uiGateway));
    LOG(m, 3, "pstSrv->stWanIpHostCfg.uiPrimaryDns:%d\n", static_cast<int>(pstSrv->uiPrimaryDns));
    LOG(m, 3, "pstSrv->stWanIpHostCfg.uiSecondaryDns:%d\n",
        static_cast<int>(pstSrv->uiSecondaryDns));
    LOG(m, 3, "pstSrv->stWanPppoeCfg.aucUserName:%s\n", user);
    LOG(m, 3, "pstSrv->stWanPppoeCfg.ucDiaPattern:%d\n", pstSrv->ucDiaPattern);
    LOG(m, 3, "pstSrv->stWanPppoeCfg.ucProxyEnable:%d\n", pstSrv->ucProxyEnable);
    LOG(m, 3, "pstSrv->stWanVlanCfg.ucVlanMode:%d\n", pstSrv->ucVlanMode);
    LOG(m, 3, "pstSrv->stWanVlanCfg.stCvlan.usVlanId:%d\n", pstSrv->usVlanId);
    LOG(m, 3, "pstSrv->stWanVlanCfg.stCvlan.ucCos:%d\n", pstSrv->ucCos);
    LOG(m, 3, "pstSrv->stWanVlanCfg.ucTranslationEnable:%d\n", pstSrv->ucTranslationEnable);
    LOG(m, 3, "pstSrv->stWanVlanCfg.stTransCvlan.usVlanId:%d\n", pstSrv->usTransVlanId);
    LOG(m, 3, "pstSrv->stWanVlanCfg.stTransCvlan.ucCos:%d\n", pstSrv->ucTransCos);
    LOG(m, 3, "pstSrv->stWanPortBind.ucFeBind:%d\n", pstSrv->ucFeBind);
    LOG(m, 3, "pstSrv->stWanPortBind.ucFeBind:%d\n", pstSrv->ucSsidBind);
    LOG(m, 3, "input MAS_COMM_WAN_SERVICE_INFO END........\n");
}
