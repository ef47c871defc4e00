/*
 * Keeps the shared address record of the management channel behind one mutex and fills it at
 * start-up. tr069IPInit reads the channel settings first, tries the PPPoE parameters when the mode
 * asks for them, and otherwise takes the result of the WAN check. Each path builds a complete
 * local record and publishes it in one copy, so readers never see a half-filled one.
 */
#include "runtime/mgmt_address.h"

#include <string.h>

#include "runtime/logger.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

tr069_ipaddr_t tr069_ipaddr1;
pthread_mutex_t tr069_ipaddr_lock = PTHREAD_MUTEX_INITIALIZER;
int tr069ChannelServiceType = 5;
int tr069ChannelIPMode = 0;
char tr069ChannelInterfaceName[200];

namespace {

const int kIpModePppoe = 3;
// 20 bytes, although the record's text fields have 48; the start-up copies below keep to this
// smaller bound.
const size_t kTextSize = TR069_IP_TEXT_MAX + 1;
const size_t kIfnameSize = TR069_IFNAME_MAX + 1;

}  // namespace

extern "C" void tr069_ipaddr_get(tr069_ipaddr_t *out) {
    if (out == nullptr) return;
    pthread_mutex_lock(&tr069_ipaddr_lock);
    memcpy(out, &tr069_ipaddr1, sizeof *out);
    pthread_mutex_unlock(&tr069_ipaddr_lock);
}

extern "C" void tr069_ipaddr_set(const tr069_ipaddr_t *in) {
    if (in == nullptr) return;
    pthread_mutex_lock(&tr069_ipaddr_lock);
    memcpy(&tr069_ipaddr1, in, sizeof tr069_ipaddr1);
    pthread_mutex_unlock(&tr069_ipaddr_lock);
}

// change runs with the lock held and the mutex is not recursive, so it must not call any of these
// three helpers, and it should return quickly. The pointer it gets is valid only during the call.
extern "C" void tr069_ipaddr_update(void (*change)(tr069_ipaddr_t *, void *), void *arg) {
    if (change == nullptr) return;
    pthread_mutex_lock(&tr069_ipaddr_lock);
    change(&tr069_ipaddr1, arg);
    pthread_mutex_unlock(&tr069_ipaddr_lock);
}

extern "C" int tr069IPInit(void) {
    int service_type = 0;
    int ip_mode = 0;
    char ifname[kIfnameSize];
    memset(ifname, 0, sizeof ifname);
    bool pppoe = false;
    int res = readTr069ChannelFile(&service_type, &ip_mode, ifname);
    if (res != 0) {
        LOG("all", 4, "Read Tr069 Channel File error ,res = %d\n", res);
        // Only the interface name gets a fallback. The service type and IP mode keep their earlier
        // values, at first 5 and 0, and pppoe stays false, so the WAN check follows.
        strcpy_s(tr069ChannelInterfaceName, "voip0", sizeof tr069ChannelInterfaceName);
    } else {
        LOG("all", 4, "serviceType = %d , ip_mode = %d , interfaceName = %s\n", service_type,
            ip_mode, ifname);
        tr069ChannelServiceType = service_type;
        tr069ChannelIPMode = ip_mode;
        strcpy_s(tr069ChannelInterfaceName, ifname, sizeof tr069ChannelInterfaceName);
        pppoe = ip_mode == kIpModePppoe;
    }

    // The PPPoE parameters are looked up by the interface name just read. If that fails, control
    // falls through to the WAN check, while the channel globals keep what the file gave.
    if (pppoe) {
        char ip[kTextSize], netmask[kTextSize], gateway[kTextSize], dns1[kTextSize],
            dns2[kTextSize];
        memset(ip, 0, sizeof ip);
        memset(netmask, 0, sizeof netmask);
        memset(gateway, 0, sizeof gateway);
        memset(dns1, 0, sizeof dns1);
        memset(dns2, 0, sizeof dns2);
        res = readTr069PPPoEParam(ifname, ip, netmask, gateway, dns1, dns2);
        LOG("all", 3, "Read Tr069PPPoEParam ,res = %d\n", res);
        if (res == 0) {
            LOG("all", 3,
                "Read Tr069PPPoEParam file OK ,wan ip = %s\n wan netmask = %s\n wan gateway = %s\n",
                ip, netmask, gateway);
            tr069_ipaddr_t rec;
            // Clearing the record leaves the fields that are not filled below, such as route_gw,
            // as empty texts instead of stack contents.
            memset(&rec, 0, sizeof rec);
            strcpy_s(rec.tr069_ip, ip, kTextSize);
            strcpy_s(rec.netmask, netmask, kTextSize);
            strcpy_s(rec.gateway, gateway, kTextSize);
            strcpy_s(rec.ifname, ifname, kIfnameSize);
            // The record has its own numbering: PPPoE is 2 here but 3 in tr069ChannelIPMode, so
            // the two must not be compared or copied directly.
            rec.mode = 2;
            tr069_ipaddr_set(&rec);
            return 0;
        }
        LOG("all", 0, "Read Tr069PPPoEParam error ,res = %d\n", res);
    }

    LOG("init", 4, "Check TR069 wan ip first time \n");
    tr069_ipaddr_t local;
    memset(&local, 0, sizeof local);
    // Works on a local record without the lock, so other threads can use the shared one during the
    // check, and a failure leaves it unchanged.
    res = new_gmp_check_wan_ip_update(&local);
    LOG("init", 4, "Check TR069 wan ip first time  end res =%d\n", res);
    if (res != 0) {
        LOG("init", 0, "Check TR069 wan ip first time return result=%d\n", res);
        return res;
    }
    LOG("all", 3,
        "Check wan ip when boot ,wan mode = %d\n wan ip = %s\n wan netmask = %s\n wan gateway = "
        "%s\n",
        static_cast<int>(local.mode), local.tr069_ip, local.netmask, local.gateway);
    // Only the four texts below and the mode are carried over from the check; the other fields are
    // published empty.
    tr069_ipaddr_t rec;
    memset(&rec, 0, sizeof rec);
    strcpy_s(rec.tr069_ip, local.tr069_ip, kTextSize);
    strcpy_s(rec.netmask, local.netmask, kTextSize);
    strcpy_s(rec.gateway, local.gateway, kTextSize);
    strcpy_s(rec.ifname, local.ifname, kIfnameSize);
    rec.mode = local.mode;
    tr069_ipaddr_set(&rec);
    return 0;
}
