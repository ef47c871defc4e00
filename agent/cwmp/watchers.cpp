/*
 * Runs two endless polling loops, each on a detached thread of its own. One hands a snapshot of
 * the management-address record to the WAN check and merges the result back; the other runs the
 * IPTV check and, when there is a channel, lets handle_STB_info compare the set-top box's MAC with
 * the last one seen. Both keep looping while tr069enable_flag is not 1, so switching it on takes
 * effect in the next round without a restart.
 */
#include "cwmp/watchers.h"

#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "device/device_classify.h"
#include "platform/devlib.h"
#include "runtime/detached_thread.h"
#include "runtime/edition_startup.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

namespace {

const char *const kMod = "handler";
const unsigned kWanIpPeriod = 20;
const unsigned kStbPeriod = 80;

// The set-top box's MAC as last reported.
char x_dw_stb_mac[STB_MAC_SIZE];

// The check fills the first four fields; the others may have a writer of
// their own meanwhile (the IP-change notification).
void take_checked_address(tr069_ipaddr_t *record, void *arg) {
    const tr069_ipaddr_t *checked = static_cast<const tr069_ipaddr_t *>(arg);
    strcpy_s(record->tr069_ip, checked->tr069_ip, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->netmask, checked->netmask, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->gateway, checked->gateway, TR069_IP_TEXT_MAX + 1);
    strcpy_s(record->ifname, checked->ifname, TR069_IFNAME_MAX + 1);
}

void *handle_wan_ip(void *) {
    for (;;) {
        if (tr069enable_flag == 1) {
            LOG(kMod, 4, " period_query_mark =%d\n", get_period_query_mark());
            // The check runs outside the record's lock: it calls the WAN
            // manager, the event list and the STUN restart.
            tr069_ipaddr_t record;
            tr069_ipaddr_get(&record);
            // The check works on the local copy. Only when it succeeds does take_checked_address
            // carry the four fields over, so a failed check leaves the shared record as it was.
            if (new_gmp_check_wan_ip_update(&record) != 0)
                LOG(kMod, 1, "period  check tr069 wan channel  ip params  failed \n");
            else
                tr069_ipaddr_update(take_checked_address, &record);
        }
        // Outside the condition, so that a disabled agent sleeps too and does not spin.
        sleep(kWanIpPeriod);
    }
    return nullptr;
}

void *handle_special_obj(void *) {
    // With nothing remembered, the first non-empty MAC read counts as new and is reported, even if
    // the same box was connected before the process started.
    memset(x_dw_stb_mac, 0, sizeof x_dw_stb_mac);
    for (;;) {
        // Runs in every round, whatever tr069enable_flag says. hasIPTVchannel is tested only after
        // it has succeeded.
        if (check_iptv_wan_update() != 0) {
            LOG(kMod, 4, "check_iptv_wan_update failed!\n");
        } else if (tr069enable_flag == 1 && hasIPTVchannel == 1) {
            if (handle_STB_info() != 0) LOG(kMod, 1, "handle_STB_info failed \n");
        } else {
            LOG(kMod, 4, "hasIPTVchannel = %d\n", hasIPTVchannel);
        }
        sleep(kStbPeriod);
    }
    return nullptr;
}

}  // namespace

extern "C" int pthread_wan_ip(void) {
    static const detached_texts texts = {"Thread attribute create failed\n", "set detached attribute failed \n",
                                         "Thread dev_get_wan_ip2 create failed \n"};
    return START_DETACHED(kMod, 4, &texts, handle_wan_ip, nullptr, nullptr) == 0 ? 0 : -1;
}

extern "C" int pthread_handle_special_obj(void) {
    static const detached_texts texts = {"Thread attribute create failed!\n", "set detached attribute failed!\n",
                                         "Thread pthread_update_dynamic_obj create failed!\n"};
    return START_DETACHED(kMod, 1, &texts, handle_special_obj, nullptr, nullptr) == 0 ? 0 : -1;
}

extern "C" int handle_STB_info(void) {
    char cur[STB_MAC_SIZE];
    memset(cur, 0, sizeof cur);
    int locate[4] = {0, 0, 0, 0};
    int rc = dev_Services_DW_IPTV_STBMAC(0, cur, locate);
    if (rc != 0) {
        LOG(kMod, 1, "dev_Services_DW_IPTV_STBMAC failed!\n");
        // The remembered MAC is untouched here, so the next round simply compares again.
        return rc;
    }
    // Keeps the log and the comparison inside the buffer, even if the device function filled it
    // completely.
    cur[sizeof cur - 1] = '\0';
    LOG(kMod, 4, "curStbMac = %s x_dw_stb_mac = %s\n", cur, x_dw_stb_mac);
    // An empty MAC does not overwrite the remembered one. If a box is unplugged and the same one
    // comes back, nothing is reported; a different one is.
    if (cur[0] == '\0' || strcmp(cur, x_dw_stb_mac) == 0) return 0;
    strcpy_s(x_dw_stb_mac, cur, sizeof x_dw_stb_mac);
    if (add_event(event_code(EVENT_X_DW_NET_STBBIND), "") != 0) {
        LOG(kMod, 1, "Add X DW-NET STBBIND node in event_list failed\n");
        return -1;
    }
    LOG(kMod, 4, "Add X DW-NET STBBIND node in event_list success\n");
    // The event is already in the list when the waiting session thread is woken.
    sem_post(&SEM_INFORM);
    return 0;
}
