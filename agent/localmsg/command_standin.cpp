// Stand-ins for the handlers the message server reaches in modules that are
// not in place yet: the command handlers, registration, port mappings, the
// WAN and alarm handlers. Each answers in the shape its module's reply takes;
// the get and set commands do the plain work through the parameter layer.
// Every definition is weak, so the modules' own ones replace them as they
// land; this file then goes.
#include <stdio.h>
#include <string.h>

#include "datamodel/TRF_param.h"
#include "datamodel/generalConfig.h"
#include "localmsg/msg_neighbours.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

#define STANDIN __attribute__((weak))

namespace {

const char kModule[] = "tr069_msg";

void put_code(msg_param_entry *entry, int code) {
    snprintf(entry->paramValue, sizeof entry->paramValue, "%d", code);
}

bool defined(const char *name) {
    param_tree_rdlock();
    bool found = param_search(name) != nullptr;
    param_tree_unlock();
    return found;
}

// Copies the names into the reply and fails every entry.
int not_available(tr069_msgbuf *msg, tr069_msgbuf *reply, const char *what) {
    LOG(kModule, 1, "%s is not available\n", what);
    for (int i = 0; i < msg->num && i < TR069_MAX_PARAM_NUM; ++i) {
        strcpy_s(reply->params[i].paramName, msg->params[i].paramName, TR069_PARAM_NAME_SIZE);
        put_code(&reply->params[i], -1);
    }
    return -1;
}

}  // namespace

// Per entry: the name, and "0" or the failing code; 1 (done, reboot needed)
// counts as success.
extern "C" STANDIN int __cmd_opt_cpeset(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    int result = 0;
    for (int i = 0; i < msg->num; ++i) {
        const char *name = msg->params[i].paramName;
        strcpy_s(reply->params[i].paramName, name, TR069_PARAM_NAME_SIZE);
        if (!defined(name)) {
            LOG(kModule, 1, "param %s not exist \n", name);
            put_code(&reply->params[i], MSG_PARAM_NOT_EXIST);
            result = -1;
            continue;
        }
        int r = general_set_param_operate(name, msg->params[i].paramValue);
        put_code(&reply->params[i], r);
        if (r != 0 && r != 1) result = -1;
    }
    return result;
}

// Per entry: the name, and the value read or the failing code.
extern "C" STANDIN int __cmd_opt_cpeget(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    int result = 0;
    for (int i = 0; i < msg->num; ++i) {
        const char *name = msg->params[i].paramName;
        strcpy_s(reply->params[i].paramName, name, TR069_PARAM_NAME_SIZE);
        if (!defined(name)) {
            LOG(kModule, 1, "param %s not exist \n", name);
            put_code(&reply->params[i], MSG_PARAM_NOT_EXIST);
            result = -1;
            continue;
        }
        char value[GENERAL_VALUE_SIZE];
        memset(value, 0, sizeof value);
        int r = general_get_param_operate(name, value);
        if (r != 0) {
            LOG("config_restore", 0, "  get operation, result =%d,  param path=%s, \n", r, name);
            put_code(&reply->params[i], r);
            result = -1;
            continue;
        }
        value[sizeof value - 1] = '\0';
        strcpy_s(reply->params[i].paramValue, value, TR069_PARAM_VALUE_SIZE);
    }
    return result;
}

extern "C" STANDIN int __cmd_opt_device_local_factory_reset(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    return not_available(msg, reply, "local factory reset");
}
extern "C" STANDIN int __cmd_opt_private_param_set(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    return not_available(msg, reply, "private parameter set");
}
extern "C" STANDIN int __cmd_opt_private_param_get(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    return not_available(msg, reply, "private parameter get");
}
extern "C" STANDIN int __cmd_opt_device_local_rqds_factory_reset(tr069_msgbuf *msg,
                                                                 tr069_msgbuf *reply) {
    return not_available(msg, reply, "operator-platform factory reset");
}
extern "C" STANDIN int __cmd_opt_device_omci_notify_tr069_config(tr069_msgbuf *msg,
                                                                 tr069_msgbuf *reply) {
    return not_available(msg, reply, "LAN multicast VLAN push");
}

extern "C" STANDIN void manage_channel_notify_deal(tr069_msgbuf *) {
    LOG(kModule, 1, "management channel notification is not available\n");
}
extern "C" STANDIN void ip_change_notify_deal(tr069_msgbuf *) {
    LOG(kModule, 1, "IP change notification is not available\n");
}
extern "C" STANDIN int diagnostic_complete_notify_deal(void) {
    LOG(kModule, 1, "diagnostics completion is not available\n");
    return -1;
}
extern "C" STANDIN int nslookup_diagnostic_complete_notify_deal(void) {
    LOG(kModule, 1, "nslookup completion is not available\n");
    return -1;
}
extern "C" STANDIN int deal_wan_active_set_wan_extend_params(const char *) {
    LOG(kModule, 1, "WAN activation is not available\n");
    return -1;
}
extern "C" STANDIN int do_tr069Enable_changed(void) {
    LOG(kModule, 1, "management switch-on is not available\n");
    return -1;
}

extern "C" STANDIN int __msg_notify_x_py_alarm(tr069_msgbuf *) {
    LOG(kModule, 1, "alarm handling is not available\n");
    return 0;
}

extern "C" STANDIN int deal_notify_wanservice_change(void *) {
    LOG(kModule, 1, "WAN change notification is not available\n");
    return -1;
}
extern "C" STANDIN int dumpWanName2InstancePathTable(void) {
    printf("begin dumpWanName2InstancePathTable   ....\n");
    return 0;
}
extern "C" STANDIN int deal_notify_wanmutivlan_change(void *) {
    LOG(kModule, 1, "WAN multicast VLAN notification is not available\n");
    return -1;
}
extern "C" STANDIN int deal_notify_ipv6enable_change(void *) {
    LOG(kModule, 1, "IPv6 enable notification is not available\n");
    return -1;
}
extern "C" STANDIN int deal_remote_update_wanservice_info(void *) {
    LOG(kModule, 1, "WAN update is not available\n");
    return -1;
}
extern "C" STANDIN int deal_remote_set_wan_extend_info(void *) {
    LOG(kModule, 1, "WAN extension information is not available\n");
    return -1;
}
extern "C" STANDIN int sfu_hgu_del_all_tr069wan_datamodel(void) {
    LOG(kModule, 1, "WAN data model deletion is not available\n");
    return -1;
}
extern "C" STANDIN int deal_remote_get_all_wanservice_info(void *) {
    LOG(kModule, 1, "WAN service list is not available\n");
    return -1;
}
extern "C" STANDIN int deal_remote_get_all_wanservice_info_from_lowlayer(void *) {
    LOG(kModule, 1, "WAN service list is not available\n");
    return -1;
}
extern "C" STANDIN int deal_remote_get_wan_index_by_wanname(const char *, uint32_t *, char *) {
    LOG(kModule, 1, "WAN index lookup is not available\n");
    return -1;
}

extern "C" STANDIN int get_portmapping_one_entry(int, int, MAS_PORT_MAPPING_INFO *) {
    LOG(kModule, 1, "port mapping is not available\n");
    return -1;
}
extern "C" STANDIN int update_portmapping_one_entry(int, int, MAS_PORT_MAPPING_INFO *) {
    LOG(kModule, 1, "port mapping is not available\n");
    return -1;
}
extern "C" STANDIN int del_portmapping_one_entry(int, int) {
    LOG(kModule, 1, "port mapping is not available\n");
    return -1;
}
