/*
 * Restores device settings area by area, either pushing kept values into the device or going back
 * to factory defaults, as configType selects. Most entry points only pair an object path with a
 * table and pass both to config_objOnly_operation; edition lists decide which path and tables
 * apply. WAN differs: it walks the instances found in the value store, and a factory reset deletes
 * them. Voice runs an ordered list of steps, repeated per line and per codec entry. Direct calls
 * on the tree are made under cpe_mib_tree_lock.
 */
#include "device/restore_areas.h"

#include <pthread.h>

#include <string>

#include "datamodel/call_dev_func.h"
#include "datamodel/mib_instance.h"
#include "device/boot_version_control.h"
#include "device/dev_config_restore.h"
#include "device/device_classify.h"
#include "platform/rules.h"
#include "platform/wan_manager.h"
#include "platform/devlib.h"
#include "runtime/edition_startup.h"
#include "runtime/logger.h"

namespace {

const char kMod[] = "config_restore";
const char kWcdTable[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
const char kDefaultWcd[] = "InternetGatewayDevice.WANDevice.1.X_QV_DefaultWANConnectionDevice.";
// This count is a stored parameter of its own, so deleting an instance has to be followed by
// writing it again.
const char kWcdCount[] = "InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries";
const char kTime[] = "InternetGatewayDevice.Time.";
const char kLanHostConfig[] = "InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.";
const char kLanIpInterface[] = "InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.IPInterface.1.";
const char kPing[] = "InternetGatewayDevice.DeviceInfo.X_DW-NET_Ping.";
const char kPingConfig[] = "InternetGatewayDevice.DeviceInfo.X_DW-NET_Ping.PingConfig.1.";
const char kCatv[] = "InternetGatewayDevice.CATV.";
const unsigned int kNtpInterval = 86400;

void apply(const std::string &path, const config_restore_entry *table, int configType) {
    config_objOnly_operation(path.c_str(), RESTORE_PUSH_TO_DEVICE, table, configType);
}

// Goes through the whole list instead of stopping at the first match, because an edition may have
// several rows: edition 1 gets both its user and its account table. An edition without a row gets
// nothing. The row with edition 0 ends the list.
void apply_for_edition(const edition_restore *list, int configType) {
    for (const edition_restore *e = list; e->edition != 0; ++e)
        if (e->edition == U_ISP_NAME) apply(e->path, e->table, configType);
}

// The row with edition -1 both ends the list and supplies the fallback, so it must come last and
// carry a path. In restore_alg_objects edition 3 stops at its own row, while edition 4 runs on to
// the last one and gets X_QV_ALGAbility.
const char *object_of_edition(const edition_object *list) {
    const edition_object *e = list;
    while (e->edition != -1 && e->edition != U_ISP_NAME) ++e;
    return e->path;
}

std::string wcd_path(int wcd, const char *rest) { return kWcdTable + std::to_string(wcd) + "." + rest; }

// The read status is not looked at: n starts at 0, so a read that writes nothing counts as no
// connections.
unsigned int stored_count(const std::string &path) {
    unsigned int n = 0;
    getParamValue_u(path.c_str(), &n);
    LOG(kMod, 4, "%s , number= %d\n", path.c_str(), static_cast<int>(n));
    return n;
}

// The instances of a table of the value store; none when it cannot be listed.
int instance_count(const std::string &table) {
    int list[MIB_MAX_INSTANCES];
    int n = mib_getinstances(table.c_str(), list);
    return n < 0 ? 0 : n;
}

// The service list of a connection that exists; false when it cannot be read.
bool service_list_readable(const std::string &conn) {
    pthread_mutex_lock(&cpe_mib_tree_lock);
    const bool exists = objNode_search(conn.c_str()) != nullptr;
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    // A connection that is absent has no list to read and must not hold up the deletion of its
    // parent.
    if (!exists) return true;
    char services[MIB_EX_VALUE_SIZE];
    return getParamValue_s((conn + serviceList_name).c_str(), services) == 0;
}

// Each step's table (and on edition 916 its second table) on its object.
void apply_step(const voice_restore_step &s, const std::string &path, int configType) {
    apply(path, s.table, configType);
    if (s.table_916 != nullptr && U_ISP_NAME == 916) apply(path, s.table_916, configType);
}

std::string line_path(const voice_restore_step &s, int line) {
    return s.before + std::to_string(line) + (s.after != nullptr ? s.after : "");
}

void run_voice_steps(const voice_restore_step *steps, int configType) {
    const int lines = getOnuPotsPortNum();
    const voice_restore_step *s = steps;
    while (s->table != nullptr) {
        if (s->scope == VOICE_ONCE) {
            apply_step(*s, s->before, configType);
            ++s;
        } else if (s->scope == VOICE_PER_CODEC) {
            for (int i = 1; i <= lines; ++i) {
                const std::string list = line_path(*s, i);
                const int codecs = instance_count(list);
                for (int j = 1; j <= codecs; ++j) apply_step(*s, list + std::to_string(j), configType);
            }
            ++s;
        } else {
            // A line step and the steps that share its loop.
            const voice_restore_step *end = s + 1;
            while (end->table != nullptr && end->scope == VOICE_SAME_LINE) ++end;
            for (int i = 1; i <= lines; ++i)
                for (const voice_restore_step *t = s; t != end; ++t) apply_step(*t, line_path(*t, i), configType);
            s = end;
        }
    }
}

}  // namespace

// WAN

extern "C" int wcd_init(int wcd) {
    const unsigned int ip_count = stored_count(wcd_path(wcd, "WANIPConnectionNumberOfEntries"));
    const unsigned int ppp_count = stored_count(wcd_path(wcd, "WANPPPConnectionNumberOfEntries"));
    int locate[4] = {1, wcd, 0, 0};
    const int service = getServiceTypeInWCD(locate);
    if ((service == WCD_SERVICE_TR069 || service == WCD_SERVICE_TR069_VOIP) && get_application_case() == 2)
        return 0;
    // At most one connection is restored per WAN device: a single IP connection wins, otherwise
    // the first PPP connection if there is one. IP and PPP counts of 1 and 1 restore only the IP
    // side, 0 and 2 restore WANPPPConnection.1, and 2 and 0 restore nothing.
    if (ip_count == 1)
        apply(wcd_path(wcd, "WANIPConnection.1."), restore_wan_conn, RESTORE_KEPT_VALUES);
    else if (ppp_count > 0)
        apply(wcd_path(wcd, "WANPPPConnection.1."), restore_wan_conn, RESTORE_KEPT_VALUES);
    LOG(kMod, 4, " _____________> finish a wan Config restore \n");
    return 0;
}

extern "C" int wan_init(void) {
    int list[MIB_MAX_INSTANCES];
    const int n = mib_getinstances(kWcdTable, list);
    if (n < 0) {
        LOG(kMod, 0, " get instaces error    \n");
        return -1;
    }
    for (int k = 0; k < n; ++k)
        if (list[k] > 0) wcd_init(list[k]);
    // Reached even when the table is empty, but not when listing it failed.
    apply(kDefaultWcd, restore_wan_default, RESTORE_KEPT_VALUES);
    return 0;
}

extern "C" int wcd_fr_dev_obj_wanconndev(int wcd) {
    // Both service lists must be readable before anything is deleted; a failure here returns -1
    // with the tree unchanged.
    if (!service_list_readable(wcd_path(wcd, "WANIPConnection.1.")) ||
        !service_list_readable(wcd_path(wcd, "WANPPPConnection.1.")))
        return -1;
    const std::string device = wcd_path(wcd, "");
    // Deleting and counting share one hold of the lock, so no other holder can change the table
    // between them and the count matches this deletion.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    delObjectInstance(device.c_str());
    LOG(kMod, 4, "del obj %s+++++++++\n", device.c_str());
    const int left = get_obj_instances_number_under_parentObj_path(kWcdTable);
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    // A table that cannot be counted keeps the count it had.
    if (left < 0) return -1;
    const unsigned int count = static_cast<unsigned int>(left);
    setParamValue_u(kWcdCount, &count);
    return 0;
}

extern "C" int wcd_factory_reset(int wcd) {
    const int res = wcd_fr_dev_obj_wanconndev(wcd);
    LOG(kMod, 4, " delete a wcd  result =%d\n", res);
    return res;
}

extern "C" int wan_factory_reset(void) {
    int list[MIB_MAX_INSTANCES];
    const int n = mib_getinstances(kWcdTable, list);
    if (n < 0) {
        LOG(kMod, 0, " get instaces error    \n");
        return -1;
    }
    // The numbers were copied into list beforehand, so deletions do not disturb the walk. A failed
    // deletion does not stop the others, and the result is still 0.
    for (int k = 0; k < n; ++k)
        if (list[k] > 0) wcd_factory_reset(list[k]);
    return 0;
}

extern "C" int wan_config_restore(int configType) {
    if (configType == RESTORE_KEPT_VALUES) {
        LOG(kMod, 4, " wan_config_restore : config_restore  \n");
        return wan_init();
    }
    if (configType == RESTORE_FACTORY_DEFAULTS) {
        LOG(kMod, 4, " wan_config_restore : factory_reset  \n");
        return wan_factory_reset();
    }
    return 0;
}

// ALG and IPTV

extern "C" int alg_iptv_config_restore(int configType) {
    apply(object_of_edition(restore_alg_objects), restore_alg, configType);
    apply_for_edition(restore_alg_sip_by_edition, configType);
    apply(object_of_edition(restore_iptv_objects), restore_iptv, configType);
    return 0;
}

// Voice

extern "C" int sip_config_restore(int configType) {
    // A factory reset writes no SIP defaults here, whereas h248_config_restore runs its steps for
    // both kinds.
    if (configType == RESTORE_FACTORY_DEFAULTS) return 0;
    run_voice_steps(restore_sip_steps, configType);
    return 0;
}

extern "C" int h248_config_restore(int configType) {
    run_voice_steps(restore_h248_steps, configType);
    return 0;
}

// Time, LAN, user information, ping, firewall, CATV

extern "C" int time_config_restore(int configType) {
    apply(kTime, restore_time, configType);
    apply_for_edition(restore_daylight_by_edition, configType);
    if (U_ISP_NAME == 3) {
        unsigned int interval = kNtpInterval;
        call_dev_func("dev_time_ntp_interval", 1, &interval, nullptr);
    }
    return 0;
}

extern "C" int lan_config_restore(int configType) {
    LOG(kMod, 0, "Config lan dhcp params\n");
    apply(kLanHostConfig, restore_lan_dhcp, configType);
    apply(kLanIpInterface, restore_lan_ipif, configType);
    return 0;
}

extern "C" int userinfo_config_restore(int configType) {
    apply_for_edition(restore_userinfo_by_edition, configType);
    // The count is set to 0 through the device function for every edition, including those that
    // have no row in the list.
    unsigned int times = 0;
    dev_X_UserInfo_Times(1, &times, nullptr);
    return 0;
}

extern "C" int ping_config_restore(int configType) {
    // Kept values are not restored for ping; only a factory reset touches these objects.
    if (configType != RESTORE_FACTORY_DEFAULTS) return 0;
    apply(kPing, restore_ping, configType);
    apply(kPingConfig, restore_ping_config, configType);
    return 0;
}

extern "C" int firewall_config_restore(int configType) {
    LOG(kMod, 0, "Config firewall  params\n");
    apply_for_edition(restore_firewall_by_edition, configType);
    return 0;
}

extern "C" int catv_config_restore(int configType) {
    LOG(kMod, 0, "Config CATV params\n");
    apply(kCatv, restore_catv, configType);
    return 0;
}
