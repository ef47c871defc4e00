// Each notification is a keyword as the first pair's name, then its values.
#include "localmsg/client/keyword_notify.h"

#include <stdio.h>

#include "platform/channel_files.h"
#include "localmsg/client/client_pairs.h"

using palomet::Pairs;

namespace {

const int kNotifySender = TR069_SENDER_CLIENT_NOTIFY;

int send_pairs(int caller_type, Pairs &p) {
    return notifyChangedValues_toTr069(caller_type, p.name_list, p.value_list, p.count);
}

// The channel file matters to the agent only for these service types.
bool is_management_service(int service_type) {
    return service_type == 1 || service_type == 5 || service_type == 6;
}

int keyword_only(const char *keyword) {
    Pairs p;
    p.add(keyword);
    return send_pairs(kNotifySender, p);
}

}  // namespace

extern "C" int notify_tr069_Voice_Object_add(void) {
    Pairs p;
    p.add("VOICE_SERVICE_CHANNEL_NOTIFY");
    for (int i = 0; i < 4; ++i) p.add("");
    if (send_pairs(kNotifySender, p) != 0) {
        printf("Notify VOICE_SERVICE Object create failed...\n");
        return -1;
    }
    return 0;
}

extern "C" int notify_tr069_manage_channel(int operationType, int serviceType, int ip_mode,
                                           char *interfaceName) {
    if (interfaceName == nullptr) return -1;
    if (operationType != 0 && operationType != 1) {
        printf(" Input parameter ---operationType--- ERROR \n");
        return -1;
    }
    if (serviceType < 1 || serviceType > 8) {
        printf(" Input parameter ---serviceType--- ERROR \n");
        return -1;
    }
    if (ip_mode < 1 || ip_mode > 3) {
        printf(" Input parameter ---ip_mode--- ERROR \n");
        return -1;
    }
    Pairs p;
    if (p.add("MANAGE_CHANNEL_NOTIFY") != 0 || p.add_number("operationType", operationType) != 0 ||
        p.add_number("serviceType", serviceType) != 0 || p.add_number("ip_mode", ip_mode) != 0 ||
        p.add("interfaceName", interfaceName) != 0)
        return -1;
    if (is_management_service(serviceType) &&
        writeTr069ChannelFile(operationType, serviceType, ip_mode, interfaceName) != 0) {
        printf("write Tr069 Channel File failed...\n");
        return -1;
    }
    if (send_pairs(kNotifySender, p) != 0) {
        printf("Notify tr069 manage channel failed...\n");
        return -1;
    }
    return 0;
}

extern "C" int notify_tr069_wan_info(int operationType, int serviceType, int ip_mode,
                                     char *interfaceName, char *wanName) {
    (void)wanName;
    return notify_tr069_manage_channel(operationType, serviceType, ip_mode, interfaceName);
}

extern "C" int notify_tr069_ip_param_change(int serviceType, int ip_mode, char *interfaceName,
                                            char *ipAddress, char *netmask, char *gateway,
                                            char *dns1, char *dns2) {
    char *texts[] = {interfaceName, ipAddress, netmask, gateway, dns1, dns2};
    for (char *t : texts)
        if (t == nullptr) return -1;
    static const char *const kTextNames[] = {"interfaceName", "ipAddress", "netmask",
                                             "gateway",       "dns1",      "dns2"};
    Pairs p;
    int rc = p.add("IP_CHANGE_NOTIFY") | p.add_number("serviceType", serviceType) |
             p.add_number("ip_mode", ip_mode);
    for (int i = 0; i < 6; ++i) rc |= p.add(kTextNames[i], texts[i]);
    if (rc != 0) return -1;
    if (writeTr069PPPoEParam(interfaceName, ipAddress, netmask, gateway, dns1, dns2) != 0)
        return -1;
    return send_pairs(kNotifySender, p);
}

extern "C" int notify_tcp_diagnostic_complete(void) {
    return keyword_only("TR143_DIAGNOSTIC_COMPLETE_NOTIFY");
}

extern "C" int notify_traceroute_diagnostic_complete(void) {
    return keyword_only("TRACEROUTE_DIAGNOSTIC_COMPLETE_NOTIFY");
}

extern "C" int notify_nslookup_diagnostic_complete(void) {
    return keyword_only("NSLOOKUP_DIAGNOSTIC_COMPLETE_NOTIFY");
}

extern "C" int notify_pppoe_emulator_complete(void) {
    return keyword_only("PPPOE_EMULATOR_COMPLETE_NOTIFY");
}

extern "C" int notify_ipoe_emulator_complete(void) {
    return keyword_only("IPOE_EMULATOR_COMPLETE_NOTIFY");
}

extern "C" int set_tr069_channel_gateway(char *gateway, int unused) {
    (void)unused;
    if (gateway == nullptr) return -1;
    Pairs p;
    if (p.add("GATEWAY_NOTIFY", gateway) != 0) return -1;
    return send_pairs(TR069_SENDER_OMCI, p);
}
