// Management-channel and diagnostics notifications of the local interface,
// and the management-channel settings files. The notifications run in the
// message-server thread; the TR-143 completions in the library's threads.
#include "localmsg/command_notify.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cwmp/event.h"
#include "cwmp/global_res.h"
#include "cwmp/session_sems.h"
#include "device/device_classify.h"
#include "platform/diagnostics.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

char old_route[20] = "";
char old_interfacename[10] = "";

namespace {

const char kModule[] = "tr069_msg";
const char kChannelFile[] = "/qvconf/tr069channelconfig";
const char kPppoeFile[] = "/qvconf/tr069PPPoEparamconfig";
const size_t kReadMax = 120;
const size_t kNotifyValueSize = 512;
const int kServiceTr069 = 1;
const int kServiceNone = 5;
const int kServiceTr069Internet = 6;
const int kIpModePppoe = 3;
const uint32_t kAddrModePppoe = 2;
// The limits leave one byte for the terminator: 19 characters of route and 9 of interface name.
const size_t kRouteMax = sizeof old_route - 1;
const size_t kIfnameMax = sizeof old_interfacename - 1;

// Pair i's value, cut to 511 characters; "" beyond the message's count.
std::string value_at(const tr069_msgbuf *msg, int i) {
    // Senders may leave out trailing pairs: handlers read fixed positions, and a missing one
    // arrives as an empty text instead of reading past the message.
    if (i >= msg->num || i >= TR069_MAX_PARAM_NUM) return "";
    const char *v = msg->params[i].paramValue;
    return std::string(v, strnlen(v, kNotifyValueSize - 1));
}

// The destination must hold max + 1 bytes, because the terminator is written after the cut. With
// max 9, a 12-character name keeps its first 9 characters and gets its zero at index 9.
void copy_cut(char *dst, const std::string &src, size_t max) {
    size_t n = src.size() < max ? src.size() : max;
    memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

struct channel_address {
    std::string ifname, ip, netmask, route, dns1, dns2;
};

// Callback for tr069_ipaddr_update; arg is the channel_address that ip_change_notify_deal keeps on
// its stack, so it is valid only until that handler returns.
void fill_channel(tr069_ipaddr_t *rec, void *arg) {
    const channel_address *a = static_cast<const channel_address *>(arg);
    // Each text is cleared before it is filled, so a shorter new value leaves no tail of the old
    // one in the record.
    memset(rec->ifname, 0, sizeof rec->ifname);
    memset(rec->tr069_ip, 0, sizeof rec->tr069_ip);
    memset(rec->netmask, 0, sizeof rec->netmask);
    memset(rec->route_gw, 0, sizeof rec->route_gw);
    memset(rec->dns1, 0, sizeof rec->dns1);
    memset(rec->dns2, 0, sizeof rec->dns2);
    copy_cut(rec->ifname, a->ifname, TR069_IFNAME_MAX);
    copy_cut(rec->tr069_ip, a->ip, TR069_IP_TEXT_MAX);
    copy_cut(rec->netmask, a->netmask, TR069_IP_TEXT_MAX);
    copy_cut(rec->route_gw, a->route, TR069_IP_TEXT_MAX);
    copy_cut(rec->dns1, a->dns1, TR069_IP_TEXT_MAX);
    copy_cut(rec->dns2, a->dns2, TR069_IP_TEXT_MAX);
    // The record uses 2 for this mode, whereas the notification carries 3; the two numberings must
    // not be mixed.
    rec->mode = kAddrModePppoe;
}

// Queues "8 DIAGNOSTICS COMPLETE"; after it, update (when given) brings the
// results in, and the Inform is asked for.
int diagnostics_complete(int (*update)(void), const char *update_failed) {
    // The event comes first: if it cannot be queued, neither the update nor the Inform request
    // takes place.
    if (add_event(event_code(EVENT_DIAGNOSTICS_COMPLETE), "") != 0) {
        LOG(kModule, 0, "Add 8 DIAGNOSTICS COMPLETE node in event_list failed\n");
        return -1;
    }
    if (update != nullptr) {
        // A failed update is only logged. The event is already queued, so the Inform is still
        // requested and 0 returned. update_failed is used as a format with one int, so it must be
        // given whenever update is.
        int rc = update();
        if (rc != 0) LOG(kModule, 0, update_failed, rc);
    }
    LOG(kModule, 4, "Add 8 DIAGNOSTICS COMPLETE node in event_list success\n");
    sem_post(&SEM_INFORM);
    return 0;
}

// One field to scan: a decimal int, or a text of at most max characters.
struct Field {
    // Exactly one of number and text is set; the scanner tests number first. max leaves out the
    // terminator, so the text buffer needs max + 1 bytes.
    int *number;
    char *text;
    size_t max;
};

// Reads the file once under a whole-file read lock (other processes write
// it), at most 120 bytes.
int read_locked(const char *abs, char *buf) {
    // Returns 0 when something was read, -1 on an error and -2 for an empty file. The buffer is
    // not terminated here: the caller supplies 121 zeroed bytes, one more than can be read.
    std::string path = gw_path(abs);
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock lock;
    // The zeroed start and length make the lock cover the file from its beginning to its end,
    // however long it grows.
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // Waits until writers let go of the file. A signal can interrupt the wait, which is then
    // resumed; any other error gives up.
    while (fcntl(fd, F_SETLKW, &lock) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    ssize_t n;
    do {
        n = read(fd, buf, kReadMax);
    } while (n < 0 && errno == EINTR);
    // Closing the descriptor also releases the lock, so no separate unlock is needed.
    close(fd);
    if (n < 0) return -1;
    if (n == 0) return -2;
    return 0;
}

// Scans blank-separated fields as "%d %d %s" would, stopping at the first
// that does not convert; -1 when the text ends before the first field, or
// when a text is longer than its buffer (then nothing is written).
int scan_fields(const char *text, Field *fields, int count) {
    struct Value {
        int number = 0;
        std::string text;
    };
    // Results are gathered here and copied out only at the end, so a text that is too long further
    // on leaves the caller's earlier fields untouched as well.
    Value values[8];
    int converted = 0;
    const char *p = text;
    for (int i = 0; i < count && i < 8; i++) {
        while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) p++;
        // A text that ends early is an error only before the first field; later it just ends the
        // scan, and the remaining outputs keep the values the caller gave them.
        if (*p == '\0') {
            if (i == 0) return -1;
            break;
        }
        if (fields[i].number != nullptr) {
            char *end = nullptr;
            int32_t v = strtol32(p, &end, 10);
            // A field that is not a number ends the scan without an error. From "6 x ppp0" only
            // the 6 is stored and the result is still 0, so 0 does not prove that every field was
            // filled; callers should preset their outputs.
            if (end == p) break;
            values[i].number = v;
            p = end;
        } else {
            const char *start = p;
            while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) p++;
            size_t len = static_cast<size_t>(p - start);
            // A text is refused rather than cut, unlike the values taken from messages.
            if (len > fields[i].max) return -1;
            values[i].text.assign(start, len);
        }
        converted++;
    }
    // For "1 3 ppp0" with two numbers and a text, converted is 3 and all three outputs are
    // written.
    for (int i = 0; i < converted; i++) {
        if (fields[i].number != nullptr)
            *fields[i].number = values[i].number;
        else
            strcpy_s(fields[i].text, values[i].text.c_str(), fields[i].max + 1);
    }
    return 0;
}

int read_fields(const char *abs, Field *fields, int count) {
    char buf[kReadMax + 1];
    // The zero fill supplies the terminator that scan_fields relies on to find the end.
    memset(buf, 0, sizeof buf);
    int rc = read_locked(abs, buf);
    if (rc != 0) return rc;
    return scan_fields(buf, fields, count);
}

}  // namespace

extern "C" int isTr069ChannelServiceType(int service_type) {
    return service_type == kServiceTr069 || service_type == kServiceNone ||
                   service_type == kServiceTr069Internet
               ? 1
               : 0;
}

extern "C" void manage_channel_notify_deal(tr069_msgbuf *msg) {
    // The mark is set before the message is checked, so even an empty notification sets it.
    set_period_query_mark(1);
    if (msg == nullptr || msg->num < 1) {
        LOG(kModule, 0, "  num  <=0   \n");
        return;
    }
    // Pairs 1 to 4 hold the operation, service type, IP mode and interface name; pair 0 is not
    // used here.
    int operation = atoi32(value_at(msg, 1).c_str());
    int service_type = atoi32(value_at(msg, 2).c_str());
    int ip_mode = atoi32(value_at(msg, 3).c_str());
    std::string ifname = value_at(msg, 4);
    // Operation 1 records the channel and operation 0 resets it. Any other operation, or a service
    // type other than 1, 5 or 6, changes none of the channel settings.
    if (operation == 1 && isTr069ChannelServiceType(service_type) == 1) {
        LOG(kModule, 4, "serviceType = %d , ip_mode = %d , interfaceName = %s\n", service_type, ip_mode,
            ifname.c_str());
        tr069ChannelServiceType = service_type;
        tr069ChannelIPMode = ip_mode;
        strcpy_s(tr069ChannelInterfaceName, ifname.c_str(), sizeof tr069ChannelInterfaceName);
    } else if (operation == 0 && isTr069ChannelServiceType(service_type) == 1) {
        // The reset does not compare interface names: a 0 with any accepted service type clears
        // whatever channel is recorded. Type 5 stands for none, yet isTr069ChannelServiceType
        // accepts it.
        tr069ChannelServiceType = kServiceNone;
        tr069ChannelIPMode = 0;
        tr069ChannelInterfaceName[0] = '\0';
    }
}

extern "C" void ip_change_notify_deal(tr069_msgbuf *msg) {
    if (msg == nullptr) {
        LOG(kModule, 0, " Msg is empty \n");
        return;
    }
    if (msg->num < 1) {
        LOG(kModule, 0, "  num  <=0   \n");
        return;
    }
    std::string service_type = value_at(msg, 1), ip_mode = value_at(msg, 2);
    channel_address a;
    a.ifname = value_at(msg, 3);
    a.ip = value_at(msg, 4);
    a.netmask = value_at(msg, 5);
    a.route = value_at(msg, 6);
    a.dns1 = value_at(msg, 7);
    a.dns2 = value_at(msg, 8);
    LOG(kModule, 0,
        " serviceType=%s ,ip_mode = %s ,interfaceName=%s ,ip=%s,  \t\tnetmask=%s, gateway=%s, dns1 =%s ,dns2=%s\n",
        service_type.c_str(), ip_mode.c_str(), a.ifname.c_str(), a.ip.c_str(), a.netmask.c_str(),
        a.route.c_str(), a.dns1.c_str(), a.dns2.c_str());
    int type = atoi32(service_type.c_str());
    // Stricter than the channel notification: type 5 is refused here. Nothing has been changed yet
    // at this point, so a message refused here or for its IP mode leaves the address record and
    // the old values alone.
    if (type != kServiceTr069 && type != kServiceTr069Internet) {
        LOG(kModule, 0, "Service type do not match , \t\t\tshould be TR069 or TR069_INTERNET\n");
        return;
    }
    if (atoi32(ip_mode.c_str()) != kIpModePppoe) {
        LOG(kModule, 0, "Ip mode do not match ,should be PPPoE\n");
        return;
    }
    LOG(kModule, 0, "Dealing  with  TR069 ip ,continue .........\n");
    // The record is updated before the event and the semaphore post below, so an Inform triggered
    // by them can already see the new address.
    tr069_ipaddr_update(fill_channel, &a);
    strcpy_s(tr069ChannelInterfaceName, a.ifname.c_str(), sizeof tr069ChannelInterfaceName);
    LOG(kModule, 0, "old route = %s , new route = %s\n", old_route, a.route.c_str());
    LOG(kModule, 0, "old interface = %s , new interface = %s\n", old_interfacename, a.ifname.c_str());
    LOG(kModule, 0, "old ip = %s , new ip = %s\n", old_tr069_ip, a.ip.c_str());

    if (strcmp(old_tr069_ip, "0.0.0.0") != 0 && old_tr069_ip[0] != '\0' && a.ip.size() > 6 &&
        strcmp(a.ip.c_str(), old_tr069_ip) != 0)
        add_event(event_code(EVENT_VALUE_CHANGE), "");

    // The old values are replaced only after the comparison above, which needs them. They become
    // the reference for the next notification.
    memset(old_route, 0, sizeof old_route);
    memset(old_interfacename, 0, sizeof old_interfacename);
    memset(old_tr069_ip, 0, sizeof old_tr069_ip);
    copy_cut(old_route, a.route, kRouteMax);
    copy_cut(old_interfacename, a.ifname, kIfnameMax);
    copy_cut(old_tr069_ip, a.ip, TR069_IP_TEXT_MAX);
    LOG("event", 4, "post SEM_INFORM.\n");
    // The Inform is requested even if the address stayed the same and no event was queued.
    sem_post(&SEM_INFORM);
}

extern "C" int diagnostic_complete_notify_deal(void) {
    return diagnostics_complete(update_TraceRoute_RouteHops_Instance,
                                "update_TraceRoute_RouteHops_Instance failed! iRst = %d\n");
}

extern "C" int nslookup_diagnostic_complete_notify_deal(void) {
    return diagnostics_complete(update_nslookup_diagnostics_instance,
                                "update_nslookup_diagnostics_instance failed! iRst = %d\n");
}

extern "C" int download_diagnostic_complete_notify_deal(void) {
    LOG(kModule, 4, "begin update download test result to tr069\n");
    // The end-of-test step runs before the event is queued, which is why no update function is
    // passed on. The two handlers above do it the other way round, with the event first.
    download_diagnostic_end_notify_deal();
    return diagnostics_complete(nullptr, nullptr);
}

extern "C" int upload_diagnostic_complete_notify_deal(void) {
    LOG(kModule, 4, "begin update upload test result to tr069\n");
    // As with the download, this must come before diagnostics_complete, whose semaphore post may
    // start an Inform at once.
    upload_diagnostic_end_notify_deal();
    return diagnostics_complete(nullptr, nullptr);
}

extern "C" int do_tr069Enable_changed(void) {
    if (add_event(event_code(EVENT_BOOT), "") != 0) {
        LOG(kModule, 0, "Add BOOT node in event_list failed\n");
        return -1;
    }
    LOG(kModule, 0, "Add BOOT node in event_list success\n");
    // Posted only once the event is queued, so that the Inform it triggers can find the event.
    sem_post(&SEM_INFORM);
    return 0;
}

extern "C" int readTr069ChannelFile(int *service_type, int *ip_mode, char *ifname) {
    if (service_type == nullptr || ip_mode == nullptr || ifname == nullptr) return -3;
    // The order must match the file: service type, IP mode, interface name. The caller's ifname
    // needs TR069_IFNAME_MAX + 1 bytes. Results are -3 for a null argument, -2 for an empty file,
    // -1 for a read or format error, else 0.
    Field fields[] = {{service_type, nullptr, 0}, {ip_mode, nullptr, 0}, {nullptr, ifname, TR069_IFNAME_MAX}};
    return read_fields(kChannelFile, fields, 3);
}

extern "C" int readTr069PPPoEParam(char *ifname, char *ip, char *netmask, char *gateway, char *extra1,
                                   char *extra2) {
    if (ifname == nullptr || ip == nullptr || netmask == nullptr || gateway == nullptr || extra1 == nullptr ||
        extra2 == nullptr)
        return -3;
    // All six fields are texts, in file order, and share the 120-byte read limit. An interface
    // "ppp0" with five 15-character addresses and five blanks takes 84 bytes and fits. Each buffer
    // needs its limit plus one byte.
    Field fields[] = {{nullptr, ifname, TR069_IFNAME_MAX},  {nullptr, ip, TR069_IP_TEXT_MAX},
                      {nullptr, netmask, TR069_IP_TEXT_MAX}, {nullptr, gateway, TR069_IP_TEXT_MAX},
                      {nullptr, extra1, TR069_IP_TEXT_MAX},  {nullptr, extra2, TR069_IP_TEXT_MAX}};
    return read_fields(kPppoeFile, fields, 6);
}
