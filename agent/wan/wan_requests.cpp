// Local WAN update requests: dispatch, create, delete and modify. A modify is
// a delete followed by a create, with the old service created again when the
// new one cannot be.
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "platform/portmapping.h"
#include "platform/wan_manager.h"
#include "rpc/object.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_mirroring.h"
#include "wan/platform_helper.h"
#include "wan/wan_name_table.h"
#include "wan/wan_requests.h"

// Routes an incoming update block, by module and operation, either straight to the WAN manager or
// through the data model. On the data-model path a service is named, added, given its extra
// settings and enabled. Deleting removes the whole connection device, so the instance numbers or
// multicast VLAN needed afterwards are read first. Port mappings are touched only after the add or
// delete has succeeded. The flag below is set to 2 before a modify deletes the old service and to
// 1 once that delete has returned.
int g_del_portmapping_flag = 0;

namespace {

const char kModule[] = "tr069_msg";

enum { kIpConnection = 1, kPppConnection = 2 };

// Editions that keep no multicast VLAN across a modify.
const int kGroupB[] = {15, 19, 902, 903, 921, 925};
// Minor editions whose ACS is told of a deleted WAN.
const int kNameChangeMinorEditions[] = {101, 111, 112};
// Bridged service types whose multicast VLAN a modify keeps.
const int kKeepVlanServiceTypes[] = {3, 10, 100};

const int kEdition906 = 906;
const int kEdition921 = 921;
const char kRoutedInternet[] = "INTERNET_R";
const char kNameChangeEvent[] = "X DW-NET NAME CHANGE";
const char kMulticastVlanLeaf[] = "X_QV_MulticastVlan";
const char kNoPathLog[] = " queryInstancePathByWanName = NULL ,wanName is %s\n";
const char kIpModeLog[] = "  noitfy  info  error : ipMode invalid \n";
// "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.<n>." ends at the
// fifth dot.
const int kDeviceDots = 5;
const size_t kPathScan = 199;

template <size_t N>
bool in(const int (&table)[N], int value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

bool in_group_b() { return in(kGroupB, U_ISP_NAME); }

const char *name_of(const TR069_WAN_SERVICE_INFO *record) { return record->stWanServiceInfo.aucName; }

// A substring test, so TR069_INTERNET_R_VID_100 matches as well as INTERNET_R_VID_100; a bridged
// name has _B in that place and does not.
bool routed_internet(const TR069_WAN_SERVICE_INFO *record) {
    return strstr(name_of(record), kRoutedInternet) != nullptr;
}

// Names come from other processes: never read past the field.
void terminate_names(REMOTE_UPDATE_WAN_SERVICE_INFO *req) {
    for (TR069_WAN_SERVICE_INFO *r : {&req->oldTr069WanServiceInfo, &req->newTr069WanServiceInfo})
        r->stWanServiceInfo.aucName[sizeof r->stWanServiceInfo.aucName - 1] = '\0';
}

// The connection device's path: the instance path cut after its fifth dot.
std::string device_path(const char *instance_path) {
    // InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.WANIPConnection.1. is cut to
    // InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3. with its final dot kept. A path
    // with fewer than five dots in the scanned part is returned whole.
    int dots = 0;
    for (size_t i = 0; i < kPathScan && instance_path[i] != '\0'; ++i)
        if (instance_path[i] == '.' && ++dots == kDeviceDots) return std::string(instance_path, i + 1);
    return instance_path;
}

// The name can be tested only after the add, because web_add_wan generates it over whatever the
// request carried.
int create_wan(TR069_WAN_SERVICE_INFO *record) {
    int rc = web_add_wan(record);
    if (U_ISP_NAME == kEdition906 && rc == 0 && routed_internet(record))
        set_five_portmaping_configure(name_of(record));
    return rc;
}

// The rules of the deleted connection; locate still names it.
void delete_port_mapping_rules(int kind, const int *locate) {
    const bool ip = kind == kIpConnection;
    int loc[4] = {locate[0], locate[1], locate[2], 0};
    uint32_t count = 0;
    call_dev_func(ip ? "dev_wanipconnection_portmappingnumberofentries" : "dev_wanppp_portmappingnumberofentries",
                  0, &count, loc);
    // The INT32_MAX bound keeps the cast to int in range and ends the loop even for a count of
    // UINT32_MAX, where i would otherwise wrap round.
    for (uint32_t i = 1; i <= count && i <= INT32_MAX; ++i) {
        loc[3] = static_cast<int>(i);
        // The rule's own number, as every object delete is handed.
        int number = loc[3];
        call_obj_func(ip ? "dev_obj_wanipconnportmapping" : "dev_obj_pppconnportmapping", 1, &number, loc, 1);
    }
}

int delete_wan(TR069_WAN_SERVICE_INFO *record) {
    // The name's path may go with the object: take its numbers first.
    int locate[4] = {0, 0, 0, 0};
    // A name without a path needs no check here: web_delete_wan looks the same name up and returns
    // -1 before locate is used.
    getWANLocate(record, locate);
    int rc = web_delete_wan(record);
    if (rc != 0) return rc;
    int kind = checkWanConnectType(record->stWanServiceInfo.ucGetIpMode);
    if (kind == -1) {
        LOG(kModule, 4, kIpModeLog);
        return -1;
    }
    delete_port_mapping_rules(kind, locate);
    return 0;
}

// Must run after the new service is added, since its name is generated there. The name decides
// what happens: a modify that keeps type, bridging and VLAN keeps the name and syncs the mappings,
// while a change from VLAN 100 to 200 gives a new name and deletes those of the old one. Edition
// 921 syncs between two routed internet services even when the names differ.
void carry_port_mappings(const TR069_WAN_SERVICE_INFO *old_rec, const TR069_WAN_SERVICE_INFO *new_rec) {
    const char *old_name = name_of(old_rec);
    const char *new_name = name_of(new_rec);
    if (U_ISP_NAME == kEdition921 && routed_internet(old_rec) && routed_internet(new_rec)) {
        if (PLATFORM_HELPER(kModule, sync_all_portmapping_by_wanname_bz))
            sync_all_portmapping_by_wanname_bz(new_name, old_name);
    } else if (strcmp(new_name, old_name) == 0) {
        if (PLATFORM_HELPER(kModule, sync_all_portmapping_by_wanname))
            sync_all_portmapping_by_wanname(new_name, old_name);
    } else {
        if (PLATFORM_HELPER(kModule, del_all_portmapping_by_wanname))
            del_all_portmapping_by_wanname(old_name);
        if (U_ISP_NAME == kEdition906 && routed_internet(new_rec)) set_five_portmaping_configure(new_name);
    }
}

int modify_wan(TR069_WAN_SERVICE_INFO *old_rec, TR069_WAN_SERVICE_INFO *new_rec) {
    // Both records are checked before anything is deleted, so an invalid new mode leaves the old
    // service in place.
    if (checkWanConnectType(old_rec->stWanServiceInfo.ucGetIpMode) == -1 ||
        checkWanConnectType(new_rec->stWanServiceInfo.ucGetIpMode) == -1) {
        LOG(kModule, 0, kIpModeLog);
        return -1;
    }
    g_del_portmapping_flag = 2;
    int kept_vlan = 0;
    // The VLAN has to be read before the delete, which removes the object it belongs to. An old
    // name without a path ends the modify here, with nothing deleted; the group B editions skip
    // this lookup.
    if (!in_group_b()) {
        const char *path = queryInstancePathByWanName(name_of(old_rec));
        if (path == nullptr) {
            LOG(kModule, 0, kNoPathLog, name_of(old_rec));
            return -1;
        }
        const std::string param = std::string(path) + kMulticastVlanLeaf;
        if (getParamValue_i(param.c_str(), &kept_vlan) != 0) kept_vlan = 0;
    }
    int rc = web_delete_wan(old_rec);
    // A failed delete is only logged, and the new service is still added.
    if (rc != 0) LOG(kModule, 0, " modify deletle failed result =%d\n", rc);
    g_del_portmapping_flag = 1;

    int result = web_add_wan(new_rec);
    if (result != 0) {
        // The restored service also gets its name generated again from its own type, bridging and
        // VLAN. result keeps the new service's error, so a successful restore does not turn the
        // modify into a success.
        if (web_add_wan(old_rec) != 0) LOG(kModule, 0, " restore old wan failed \n");
    } else {
        carry_port_mappings(old_rec, new_rec);
    }

    const char *new_path = queryInstancePathByWanName(name_of(new_rec));
    if (new_path == nullptr) {
        LOG(kModule, 0, kNoPathLog, name_of(new_rec));
        return -1;
    }
    const mas_wan_service_info &svc = new_rec->stWanServiceInfo;
    // Only a bridged service (ucConnectType 0) of a listed type gets the old VLAN back: for type
    // 10 with a former VLAN of 45, 45 is written. If the old value could not be read, 0 is
    // written. It has to wait until the add, because locate comes from the new instance's path.
    if (!in_group_b() && svc.ucConnectType == 0 && in(kKeepVlanServiceTypes, svc.ucConnectMode)) {
        int locate[4];
        path_locate(new_path, locate);
        call_dev_func("dev_WANPPP_MulticastVlan", 1, &kept_vlan, locate);
    }
    return result;
}

}  // namespace

// The name comes first because the later steps find the service by it. A failed add or enable
// deletes the service again and returns the code of the step that failed, not that of the
// clean-up.
extern "C" int web_add_wan(TR069_WAN_SERVICE_INFO *record) {
    if (tr069_use_gl3_generate_wan_name(record) != 0) return -1;
    int rc = addTr069DataModelFromNotify(&record->stWanServiceInfo);
    if (rc != 0) {
        web_delete_wan(record);
        return rc;
    }
    // The result is not used: a refused extra setting leaves the service in place, and it is still
    // enabled.
    more_set_wan(record);
    rc = web_enable_wan(record);
    if (rc != 0) {
        web_delete_wan(record);
        deleteEntryByWanName(name_of(record));
        return rc;
    }
    return 0;
}

// Removes the connection device above the named connection, and with it whatever else that device
// holds. It also serves modify_wan and the clean-up in web_add_wan, so a change here affects those
// paths too.
extern "C" int web_delete_wan(TR069_WAN_SERVICE_INFO *record) {
    const char *path = queryInstancePathByWanName(name_of(record));
    if (path == nullptr) {
        LOG(kModule, 0, kNoPathLog, name_of(record));
        return -1;
    }
    const std::string device = device_path(path);
    int number = 0;
    int rc = mid_delobj(device.c_str(), &number);
    if (rc != 0) return rc;
    if (in(kNameChangeMinorEditions, U_ISP_MINOR_NAME)) {
        // The event is added before the semaphore is posted, so that a thread woken by the post
        // finds it there. A modify's delete and a clean-up after a failed add raise it as well.
        add_event(kNameChangeEvent, "");
        sem_post(&SEM_INFORM);
    }
    return 0;
}

// Calls the WAN manager directly, with no data-model object or generated name involved. An
// operation other than create or delete returns 0 and does nothing.
extern "C" int deal_update_wanservice_info_by_cli(TR069_WAN_SERVICE_INFO *record, int optFlag) {
    switch (optFlag) {
    case TR069_WAN_OPT_CREATE: return MAS_CreateSingleWanServiceApi(MAS_MODULE_AGENT, &record->stWanServiceInfo);
    case TR069_WAN_OPT_DELETE: return MAS_DelSingleWanServiceApi(MAS_MODULE_AGENT, &record->stWanServiceInfo);
    default: return 0;
    }
}

// The start-up test precedes the null test, so even a null block gets 0 until then. The block is
// changed in place: names are terminated, and an add rewrites fields of its record. Create and
// delete read the new record; the old one matters only to a modify.
extern "C" int deal_remote_update_wanservice_info(void *block) {
    // Until start-up has restored the configuration every request is
    // answered as done and dropped.
    if (get_agent_init_done() != 1) return 0;
    if (block == nullptr) return -1;
    auto *req = static_cast<REMOTE_UPDATE_WAN_SERVICE_INFO *>(block);
    terminate_names(req);
    TR069_WAN_SERVICE_INFO *old_rec = &req->oldTr069WanServiceInfo;
    TR069_WAN_SERVICE_INFO *new_rec = &req->newTr069WanServiceInfo;
    const int opt = req->optFlag;
    if (req->ucModuleId == TR069_WAN_MODULE_CLI && opt != TR069_WAN_OPT_MODIFY_SAVE_MIB)
        return deal_update_wanservice_info_by_cli(new_rec, opt);
    switch (opt) {
    case TR069_WAN_OPT_CREATE: return create_wan(new_rec);
    case TR069_WAN_OPT_MODIFY:
    case TR069_WAN_OPT_MODIFY_SAVE_MIB: return modify_wan(old_rec, new_rec);
    case TR069_WAN_OPT_DELETE: return delete_wan(new_rec);
    default: return -1;
    }
}
