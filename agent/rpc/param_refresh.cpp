/*
 * Decides from a path, and for GPON also from the running edition, whether a device refresh is
 * wanted. The refresh_wants functions only answer and call nothing; the refreshes run through
 * param_refresh_hooks, which starts as a copy of the default wrappers.
 */
#include "rpc/param_refresh.h"

#include <string.h>

#include "device/boot_version_control.h"

namespace {

const int EDITION_GPON_ALWAYS = 6;
const int EDITION_GPON_BY_PATH = 905;

const char kWlan[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.";

const char *const kHostsPaths[] = {
    "InternetGatewayDevice.",
    "InternetGatewayDevice.LANDevice.",
    "InternetGatewayDevice.LANDevice.1.",
    "InternetGatewayDevice.LANDevice.1.Hosts.",
};
const char kHostsWithin[] = "InternetGatewayDevice.LANDevice.1.Hosts.Host.";

const char *const kWifiPaths[] = {
    "InternetGatewayDevice.",
    "InternetGatewayDevice.LANDevice.",
    kWlan,
};

const char *const kGponPaths[] = {
    "InternetGatewayDevice.",
    "InternetGatewayDevice.WANDevice.",
    "InternetGatewayDevice.WANDevice.1.",
    "InternetGatewayDevice.WANDevice.1.X_QV_GponInterfaceConfig.",
};
const char kGponWithin[] = "InternetGatewayDevice.WANDevice.1.X_QV_GponInterfaceConfig.Stats.";

// Compares whole paths, so a path that merely begins like a listed one does not match.
template <size_t N>
bool equals_one(const char *path, const char *const (&list)[N]) {
    for (const char *p : list)
        if (strcmp(path, p) == 0) return true;
    return false;
}

void call_hosts() {
    // A weak function that nobody defines has a null address, and calling it would crash.
    if (sync_landevice_hosts_info != nullptr) sync_landevice_hosts_info();
}
void call_wifi() {
    if (sync_wifi_associated_deviceinfo != nullptr) sync_wifi_associated_deviceinfo();
}
void call_gpon() {
    if (update_x_gponstats_para_to_mib != nullptr) update_x_gponstats_para_to_mib();
}

}  // namespace

extern "C" {
const param_refresh_ops param_refresh_default_ops = {call_hosts, call_wifi, call_gpon};
param_refresh_ops param_refresh_hooks = param_refresh_default_ops;
}

extern "C" int refresh_wants_hosts(const char *path) {
    // Objects above the table must match exactly, while a path inside it matches at any depth, as
    // "Hosts.Host.3." does.
    return equals_one(path, kHostsPaths) || strstr(path, kHostsWithin) != nullptr;
}

extern "C" int refresh_wants_wifi(const char *path) {
    if (equals_one(path, kWifiPaths)) return 1;
    if (strstr(path, "AssociatedDevice") != nullptr && strstr(path, kWlan) != nullptr) return 1;
    // One of the eight radio instances, as "<n>."
    const size_t len = strlen(kWlan);
    // Each test guards the next read, so nothing past the terminator is touched. After the prefix
    // "3." gives 1, but "12." gives 0 because a dot must follow the first digit.
    return strncmp(path, kWlan, len) == 0 && path[len] >= '1' && path[len] <= '8' &&
           path[len + 1] == '.' && path[len + 2] == '\0';
}

extern "C" int refresh_wants_gpon(const char *path) {
    if (U_ISP_NAME == EDITION_GPON_ALWAYS) return 1;
    if (U_ISP_NAME != EDITION_GPON_BY_PATH) return 0;
    return equals_one(path, kGponPaths) || strstr(path, kGponWithin) != nullptr;
}
