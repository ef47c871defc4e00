// Commands of the local read and write classes. They run in the
// message-server thread under msgserver_tr069_mutex_lock.
#include "localmsg/command_implement.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cwmp/remote_manage_status.h"
#include "cwmp/stun_client.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/generalConfig.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "device/reserved_config.h"
#include "localmsg/command_notify.h"
#include "localmsg/msg_process.h"
#include "platform/rules.h"
#include "rpc/cpe_task_list.h"
#include "runtime/agent_conf.h"
#include "runtime/cmd_runner.h"
#include "runtime/edition_startup.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

namespace {

const char kModule[] = "tr069_msg";

const char kAcsUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kStunPassword[] = "InternetGatewayDevice.ManagementServer.STUNPassword";
const char kTr069Enable[] = "InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable";
const char kServerType[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.X_QV_ServerType";
const char kVaneUser[] = "InternetGatewayDevice.X_VANE_UserInfo.UserList.1.Username";
const char kConnReqPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path";
const char kConnReqPort[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
const char kConnReqAuth[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_authtype";
const char kServiceId[] = "InternetGatewayDevice.DeviceInfo.X_QV_service_id";
const char kInformStatus[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_inform_status";
const char kConnReqStatus[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_conn_req_status";
const char kAcsIp[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_acs_ip";
// Not a parameter path but a bare keyword that get_private_value answers with a directory built
// from kPreconfRoot, the device name and the ISP user.
const char kPreconfPath[] = "get_preconf_path";
const char kPreconfRoot[] = "/qvrom/qvconf/tr069/qvconf";
const char kMulticastVlanBase[] = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.";
const char kHookFlashBase[] = "InternetGatewayDevice.Services.VoiceService.1.PhyInterface.";
const char kMibDir[] = "/qvconf";
const char kMibFile[] = "cpe_mib.xml";
// Added after the whole file name, so the fallback copy is cpe_mib.xml_lastok beside the original.
const char kLastOkSuffix[] = "_lastok";

// Values compared with U_ISP_NAME to switch edition-specific behaviour: 1 ignores management
// basics set over OMCI, 5 handles hook-flash times, 899 leaves the user name unset.
const int kEdition1 = 1;
const int kEdition5 = 5;
const int kEdition899 = 899;
// Result of general_set_param_operate that is no error: setRealChangedParam answers it by calling
// exec_diagnostic.
const int kResultDiagnostic = 2;
const int kLanPorts = 4;
const int kFactoryResetLocal = 0;
const int kFactoryResetOperator = 1;
const int kHighestPort = 65535;

// Full paths, compared as whole strings by isManageServerBasicParam; a path that merely starts
// like one of these does not match.
const char *const kManageServerBasics[] = {
    "InternetGatewayDevice.ManagementServer.URL",
    "InternetGatewayDevice.ManagementServer.Username",
    "InternetGatewayDevice.ManagementServer.Password",
    "InternetGatewayDevice.ManagementServer.ConnectionRequestUsername",
    "InternetGatewayDevice.ManagementServer.ConnectionRequestPassword",
    "InternetGatewayDevice.ManagementServer.PeriodicInformEnable",
    "InternetGatewayDevice.ManagementServer.PeriodicInformInterval",
};

// Must keep its final dot: isVoiceServerParam skips exactly this prefix and compares the rest with
// the names below.
const char kVoiceProfile[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.";
const char *const kVoiceServerNames[] = {
    "Line.1.SIP.AuthUserName",
    "Line.1.SIP.AuthPassword",
    "Line.2.SIP.AuthUserName",
    "Line.2.SIP.AuthPassword",
    "SIP.ProxyServer",
    "SIP.ProxyServerPort",
    "SIP.X_QV_Standby-ProxyServer",
    "SIP.X_QV_Standby-ProxyServerPort",
    "SIP.RegistrarServer",
    "SIP.RegistrarServerPort",
    "SIP.X_QV_Standby-RegistrarServer",
    "SIP.X_QV_Standby-RegistrarServerPort",
    "SIP.OutboundProxy",
    "SIP.OutboundProxyPort",
    "SIP.X_QV_Standby-OutboundProxy",
    "SIP.X_QV_Standby-OutboundProxyPort",
};

// Phone port 1's hook-flash times: the stored value and the device function
// that takes it.
const struct {
    const char *name;
    const char *dev_func;
} kHookFlashTimes[] = {
    {"HookFlashDownTime", "dev_sv_PhyInterface_X_Extend_HookFlashDownTime"},
    {"HookFlashUpTime", "dev_sv_PhyInterface_X_Extend_HookFlashUpTime"},
};

// Private values kept as text in the value store.
const char *const kPrivateTexts[] = {kConnReqPath, kConnReqAuth, kServiceId};

// The queue's message type doubles as the sender's id, so it can be compared with the TR069_SENDER
// constants.
int sender_of(const tr069_msgbuf *msg) { return static_cast<int>(msg->mtype); }

// Every handler calls this before working on an entry, so even a refused entry in the reply
// carries the name it answers.
void copy_name(const tr069_msgbuf *msg, tr069_msgbuf *reply, int i) {
    strcpy_s(reply->params[i].paramName, msg->params[i].paramName, TR069_PARAM_NAME_SIZE);
}

// Result codes travel as decimal text in the value slot, replacing any value there: -1 becomes the
// text "-1". In the get commands a slot therefore holds either a value or a code, and only the
// command's own result tells that some entry failed.
void put_code(msg_param_entry *entry, int code) {
    snprintf(entry->paramValue, sizeof entry->paramValue, "%d", code);
}

bool is_private_text(const char *name) {
    for (const char *p : kPrivateTexts)
        if (strcmp(name, p) == 0) return true;
    return false;
}

// The parameter's definition record; objects and unknown names give null.
TRFParam *definition_of(const char *name) {
    // The length test must come first, since an empty name has no last character to look at. A
    // final dot marks an object path in TR-069 naming, and objects have no value to read or set
    // here.
    size_t len = strlen(name);
    if (len == 0 || name[len - 1] == '.') return nullptr;
    return static_cast<TRFParam *>(param_search(name));
}

// The tree may only be searched under its lock. Just a yes or no leaves this function, so no node
// pointer is used after the unlock.
bool has_store_node(const char *name) {
    pthread_mutex_lock(&cpe_mib_tree_lock);
    bool found = paramNode_search(name) != nullptr;
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    return found;
}

// Builds the path for phone port 1: "HookFlashUpTime" becomes
// InternetGatewayDevice.Services.VoiceService.1.PhyInterface.1.X_QV_Extend.HookFlashUpTime.
std::string hook_flash_path(const char *name) {
    char path[TR069_PARAM_NAME_SIZE];
    snprintf(path, sizeof path, "%s%d.%s%s", kHookFlashBase, 1, "X_QV_Extend.", name);
    return path;
}

void read_hook_flash_times(unsigned int times[2]) {
    for (size_t i = 0; i < 2; ++i) {
        // The read's result is not looked at, so the zero set here is what remains when the read
        // stores nothing.
        times[i] = 0;
        getParamValue_u(hook_flash_path(kHookFlashTimes[i].name).c_str(), &times[i]);
    }
}

// Hands the stored times to the device functions again, in table order. The 1 in locate picks
// phone port 1.
void push_hook_flash_times(void) {
    unsigned int times[2];
    read_hook_flash_times(times);
    for (size_t i = 0; i < 2; ++i) {
        int locate[4] = {1, 0, 0, 0};
        call_dev_func(kHookFlashTimes[i].dev_func, 1, &times[i], locate);
    }
    LOG(kModule, 4, "voip config success HookFlashDownTime : %d , HookFlashUpTime : %d\n",
        static_cast<int>(times[0]), static_cast<int>(times[1]));
}

// The rule that rejects the connection-request port while management is off.
void reject_rule(const char *action, unsigned int port) {
    char port_text[16];
    snprintf(port_text, sizeof port_text, "%u", port);
    // The same argument list serves insert and delete, because iptables -D removes a rule only
    // when its whole specification matches, port included. -I without a position puts the rule at
    // the head of INPUT, ahead of rules that might accept the port. The list must end in null.
    const char *argv[] = {"iptables", action,     "INPUT",  "-p",           "tcp",
                          "--dport",  port_text,  "-j",     "REJECT",       "--reject-with",
                          "tcp-reset", nullptr};
    run_command(argv);
}

// Saves the value store when it has unsaved changes and keeps the copy the
// next start falls back to; 0, or the failed save's code.
int save_before_reset(void) {
    if (isTr069mib_need_save()) {
        LOG("tr069_mib", 0, "before  factory reset   ,save   mib...\n");
        int rc = save_cpe_mib_xml();
        if (rc != 0) return rc;
    }
    // Reached only when nothing needed saving or the save returned 0, so the success code 0 can be
    // recorded.
    tr069mib_saved(0);
    std::string dir = gw_path(kMibDir);
    std::string from = dir + "/" + kMibFile;
    std::string to = from + kLastOkSuffix;
    // The copy is written under a temporary name and then renamed over the old one, so a failed
    // write leaves the previous fallback copy in place.
    std::string tmp = to + ".tmp";
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        LOG("tr069_mib", 0, "copy of %s failed\n", from.c_str());
        return 0;
    }
    // The copy holds the same secrets as the store.
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    // The mode given to open applies only when the file is created. A temporary file left from an
    // earlier run would keep its old permissions without this call.
    if (ok) fchmod(out, 0600);
    char buf[8192];
    ssize_t n;
    while (ok && (n = read(in, buf, sizeof buf)) > 0) ok = write(out, buf, static_cast<size_t>(n)) == n;
    close(in);
    // A write error may first show up on close, so a failed close also keeps the copy from being
    // renamed into place.
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok || rename(tmp.c_str(), to.c_str()) != 0) {
        unlink(tmp.c_str());
        LOG("tr069_mib", 0, "copy of %s failed\n", from.c_str());
    }
    return 0;
}

// A connection-request port from a request: 0 for anything that is no port.
unsigned int port_of(const char *text) {
    char *end = nullptr;
    int32_t v = strtol32(text, &end, 10);
    if (end == text || v < 1 || v > kHighestPort) return 0;
    return static_cast<unsigned int>(v);
}

// The port is stored first, and a failed store returns before the firewall is touched. After that
// the firewall rule moves to the new port and the DMZ code is told. A DMZ failure is only printed,
// because the port is already in force by then.
int set_private_port(unsigned int port) {
    int rc = setParamValue_u(kConnReqPort, &port);
    if (rc != 0) return rc;
    LOG(kModule, 4, "enter gl3_firewall_set_tr069_rule,portValue=%d\n", static_cast<int>(port));
    gl3_firewall_set_tr069_rule(static_cast<int>(port));
    LOG(kModule, 4, "out gl3_firewall_set_tr069_rule!!\n");
    char port_text[16];
    snprintf(port_text, sizeof port_text, "%u", port);
    int dmz = dmz_change_port_by_tr069(port_text);
    if (dmz != 0) printf("dmz_change_port_by_tr069 is failed : result =%d\n", dmz);
    return 0;
}

// One private value into out, the reply's value slot; 0, -1 for a name not
// served, or 1008 for a stored text that does not fit the slot (it is never
// handed out cut).
int get_private_value(const char *name, char *out, size_t size) {
    if (is_private_text(name)) {
        // Read into a full store-sized buffer first, then copied with the slot's size as the
        // limit, so a long text is detected instead of overrunning the reply. The last byte is
        // forced to NUL before the copy relies on it.
        char value[MIB_EX_VALUE_SIZE];
        memset(value, 0, sizeof value);
        int rc = getParamValue_s(name, value);
        if (rc != 0) return rc;
        value[sizeof value - 1] = '\0';
        return strcpy_s(out, value, size) == 0 ? 0 : MSG_VALUE_TOO_LONG;
    }
    if (strcmp(name, kConnReqPort) == 0) {
        unsigned int port = 0;
        int rc = getParamValue_u(kConnReqPort, &port);
        if (rc != 0) return rc;
        snprintf(out, size, "%d", static_cast<int>(port));
        return 0;
    }
    // This status, the connection-request status and the ACS address come from getter functions at
    // the time of the request, not from the value store.
    if (strcmp(name, kInformStatus) == 0) {
        snprintf(out, size, "%d", getInformStatus());
        return 0;
    }
    if (strcmp(name, kConnReqStatus) == 0) {
        snprintf(out, size, "%d", getConnReqStatus());
        return 0;
    }
    if (strcmp(name, kAcsIp) == 0) {
        char ip[48];
        memset(ip, 0, sizeof ip);
        getFarAcsIp(ip);
        ip[sizeof ip - 1] = '\0';
        snprintf(out, size, "%s", ip);
        return 0;
    }
    if (strcmp(name, kPreconfPath) == 0) {
        const char *dev = getVersionDevName();
        const char *user = get_ISP_USER();
        // Either name may be null, and printing null with %s is undefined, so an empty text takes
        // its place and leaves that path segment empty.
        snprintf(out, size, "%s/%s/%s", gw_path(kPreconfRoot).c_str(), dev ? dev : "", user ? user : "");
        return 0;
    }
    return -1;
}

}  // namespace

// Three-way result: 1 for a match, 0 for none, -1 for a null name. Callers must compare with 1,
// since -1 would also count as true.
extern "C" int isManageServerBasicParam(const char *name) {
    if (name == nullptr) return -1;
    for (const char *p : kManageServerBasics)
        if (strcmp(name, p) == 0) return 1;
    return 0;
}

extern "C" int isVoiceServerParam(const char *name) {
    if (name == nullptr) return 0;
    size_t len = strlen(kVoiceProfile);
    // Example: for the prefix followed by SIP.ProxyServer the remainder equals a table entry and
    // gives 1. SIP.ProxyServerX, or the same name under VoiceProfile.2, gives 0.
    if (strncmp(name, kVoiceProfile, len) != 0) return 0;
    for (const char *p : kVoiceServerNames)
        if (strcmp(name + len, p) == 0) return 1;
    return 0;
}

// Applies one value and carries out what a change of it entails. The earlier state is gathered
// first, because the set can alter it; then the value is set and exactly one follow-up is chosen:
// diagnostic, URL change, enable switch or change notification. __cmd_opt_cpeset takes 0 and 1 as
// success. The caller must already have looked up the definition, which is passed on to
// val_change_notify.
extern "C" int setRealChangedParam(TRFParam *definition, const char *name, const char *value) {
    if (definition == nullptr || name == nullptr || value == nullptr) return -1;

    agent_conf conf;
    get_agent_conf(&conf);
    conf.url[sizeof conf.url - 1] = '\0';
    // The new URL is compared with the agent's configuration, not with the value store, and this
    // must happen before the set.
    bool url_change = strcmp(name, kAcsUrl) == 0 && strcmp(value, conf.url) != 0;
    unsigned int port = 0;
    // The connection-request port is needed later for the reject rule; it stays 0 when the read
    // stores nothing.
    getParamValue_u(kConnReqPort, &port);
    LOG(kModule, 0, "connreq_port = %d\n", static_cast<int>(port));
    bool stun = strcmp(name, kStunPassword) == 0;
    // In this edition the user name is answered as success without being stored, and no
    // notification follows.
    if (U_ISP_NAME == kEdition899 && strcmp(name, kVaneUser) == 0) return 0;

    bool voice = isVoiceServerParam(name) == 1;
    // Taken before the set, since the choice between lifting and adding the reject rule depends on
    // whether management was on until now.
    int was_enabled = tr069enable_flag;
    // A parameter without a node in the store has no earlier value to compare with, so it is
    // treated as changed below.
    bool stored_node = has_store_node(name);
    char stored[GENERAL_VALUE_SIZE];
    memset(stored, 0, sizeof stored);
    if (general_get_param_in_mib(name, stored) != 0) stored[0] = '\0';
    stored[sizeof stored - 1] = '\0';
    if (U_ISP_NAME == kEdition5) {
        unsigned int times[2];
        read_hook_flash_times(times);
        LOG(kModule, 4, "HookFlashDownTime : %d , HookFlashUpTime : %d\n", static_cast<int>(times[0]),
            static_cast<int>(times[1]));
    }

    int r = general_set_param_operate(name, value);
    // A value counts as unchanged only when the node exists and the text is identical to what was
    // read before the set; "1" against a stored "true" is a change. Voice server parameters take
    // this branch even with an equal value, so setting the same proxy again still has its
    // follow-up.
    if (voice || !stored_node || strcmp(value, stored) != 0) {
        r = general_set_param_operate(name, value);
        // 0 and 1 are both success. For result 2 the diagnostic's own code becomes the result;
        // other codes are logged and returned, with no follow-up.
        if (r != 0 && r != 1) {
            if (r == kResultDiagnostic)
                r = exec_diagnostic();
            else
                LOG(kModule, 0, "set param failed, result=%d, param=%s\n", r, name);
        } else if (url_change) {
            LOG(kModule, 0, "URL changed !\n");
            // The URL has its own handling, whose code replaces the result of the set;
            // val_change_notify is not called for it.
            r = do_ACL_changed();
        } else if (strcmp(name, kTr069Enable) == 0 && was_enabled != 1) {
            LOG(kModule, 0, "tr069Enable status changed !\n");
            // Management was off before, so it is started and the rule that rejected its port is
            // taken out again.
            r = do_tr069Enable_changed();
            reject_rule("-D", port);
        } else if (strcmp(name, kTr069Enable) == 0) {
            // Management was on before, so its port is now rejected with a TCP reset. The result
            // stays that of the set.
            reject_rule("-I", port);
        } else {
            // val_change_notify must run under the inform lock, which is held for this one call
            // only.
            pthread_mutex_lock(&process_inform_mutex_lock);
            r = val_change_notify(definition, name, value);
            pthread_mutex_unlock(&process_inform_mutex_lock);
        }
    } else {
        // In this edition the hook-flash times are given to the device again even when the value
        // did not change.
        if (U_ISP_NAME == kEdition5) push_hook_flash_times();
        LOG(kModule, 4, "Parameter not changed ,do not need save to mib\n");
    }
    // Comes after the set so that STUN restarts with the new password. It depends on the name
    // alone: an unchanged password restarts STUN as well.
    if (stun) {
        LOG(kModule, 0, "restarting stun !\n");
        restart_stun();
    }
    return r;
}

// Works through the entries independently: a bad one gets its code in the reply and the rest are
// still applied. The result is -1 as soon as one entry failed, so the caller must read the codes
// to learn which.
extern "C" int __cmd_opt_cpeset(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    int result = 0;
    int sender = sender_of(msg);
    // num comes from the message, so the loop is also bounded by the size of the params array. The
    // other parameter commands do the same.
    for (int i = 0; i < msg->num && i < TR069_MAX_PARAM_NUM; ++i) {
        const char *name = msg->params[i].paramName;
        copy_name(msg, reply, i);
        TRFParam *definition = definition_of(name);
        if (definition == nullptr) {
            LOG(kModule, 1, "param %s not exist \n", name);
            put_code(&reply->params[i], MSG_PARAM_NOT_EXIST);
            result = -1;
            continue;
        }
        if (sender == TR069_SENDER_WEB && strstr(name, kServerType) != nullptr) {
            LOG(kModule, 0, "web configure need save X_QV_ServerType to falsh\n");
            tr069mib_saved(save_cpe_mib_xml());
        }
        // The entry is passed over without a code and without touching the result, so the OMCI
        // sender gets no failure for it and the stored setting stays.
        if (U_ISP_NAME == kEdition1 && sender == TR069_SENDER_OMCI && isManageServerBasicParam(name) == 1) {
            LOG(kModule, 4, " Dwellnet do not need omci set tr069 basic parameters\n");
            continue;
        }
        int r = setRealChangedParam(definition, name, msg->params[i].paramValue);
        put_code(&reply->params[i], r);
        // Code 1 is written to the reply but does not make the command fail.
        if (r != 0 && r != 1) result = -1;
    }
    return result;
}

// Like the set command, it goes on after a failed entry and returns -1 at the end if there was
// one. Objects and unknown names are refused before the read.
extern "C" int __cmd_opt_cpeget(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    int result = 0;
    for (int i = 0; i < msg->num && i < TR069_MAX_PARAM_NUM; ++i) {
        const char *name = msg->params[i].paramName;
        copy_name(msg, reply, i);
        if (definition_of(name) == nullptr) {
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
        // Guarantees an end to the text before strcpy_s reads it, even if the read filled the
        // whole buffer.
        value[sizeof value - 1] = '\0';
        strcpy_s(reply->params[i].paramValue, value, TR069_PARAM_VALUE_SIZE);
    }
    return result;
}

extern "C" int __cmd_opt_private_param_get(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    int result = 0;
    for (int i = 0; i < msg->num && i < TR069_MAX_PARAM_NUM; ++i) {
        const char *name = msg->params[i].paramName;
        copy_name(msg, reply, i);
        // Has exactly the size of the reply's slot, because the whole buffer is copied there on
        // success. Working in a local buffer keeps a half-written value out of the reply when the
        // read fails.
        char value[TR069_PARAM_VALUE_SIZE];
        memset(value, 0, sizeof value);
        int r = get_private_value(name, value, sizeof value);
        if (r != 0) {
            LOG(kModule, 0, "  get operation, result =%d,  param path=%s, \n", r, name);
            put_code(&reply->params[i], r);
            result = -1;
            continue;
        }
        memcpy(reply->params[i].paramValue, value, sizeof value);
    }
    return result;
}

// Only the three text values and the port can be set; the statuses, the ACS address and the path
// keyword are read-only and get -1 here. A failed store lets the loop go on, but an invalid port
// ends the command at once, with the entries before it already applied.
extern "C" int __cmd_opt_private_param_set(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    int result = 0;
    for (int i = 0; i < msg->num && i < TR069_MAX_PARAM_NUM; ++i) {
        const char *name = msg->params[i].paramName;
        const char *value = msg->params[i].paramValue;
        copy_name(msg, reply, i);
        int r;
        if (is_private_text(name)) {
            r = setParamValue_s(name, value);
        } else if (strcmp(name, kConnReqPort) == 0) {
            unsigned int port = port_of(value);
            // No port: what follows is not handled, and the entry stays empty.
            if (port == 0) {
                LOG(kModule, 0, " set X_ZOL_COM_connect_req_port error: value= %d\n", atoi32(value));
                return -1;
            }
            r = set_private_port(port);
        } else {
            r = -1;
        }
        put_code(&reply->params[i], r);
        if (r != 0) result = -1;
    }
    return result;
}

// The order matters: the store is saved while it still holds the current values, then the kind of
// reset is recorded, then the reset runs. If the save fails its code is returned and nothing is
// reset.
extern "C" int __cmd_opt_device_local_factory_reset(tr069_msgbuf *, tr069_msgbuf *) {
    int rc = save_before_reset();
    if (rc != 0) return rc;
    SaveFactoryResetType(kFactoryResetLocal);
    factory_reset();
    LOG("tr069_devfun", 0, "Tr069   LOCAL   FACTORY RESET  successful.....\n");
    return 0;
}

// Same steps as the local reset, but recorded as the operator kind and followed by a reboot, which
// has to come last.
extern "C" int __cmd_opt_device_local_rqds_factory_reset(tr069_msgbuf *, tr069_msgbuf *) {
    int rc = save_before_reset();
    if (rc != 0) return rc;
    SaveFactoryResetType(kFactoryResetOperator);
    factory_reset();
    LOG("tr069_devfun", 0, "button reset >20s :Tr069   LOCAL   RQDS  FACTORY RESET  successful.....\n");
    tr069_reboot();
    return 0;
}

// Applies the stored multicast VLAN of LAN ports 1 to 4. A port whose value is empty is skipped. A
// failed read ends the command with -1, leaving the ports before it already configured and the
// later ones untouched.
extern "C" int __cmd_opt_device_omci_notify_tr069_config(tr069_msgbuf *, tr069_msgbuf *) {
    int result = 0;
    for (int port = 1; port <= kLanPorts; ++port) {
        char path[TR069_PARAM_NAME_SIZE];
        // For port 2 this gives
        // InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.2.X_QV_MulticastVlan.
        snprintf(path, sizeof path, "%s%d.%s", kMulticastVlanBase, port, "X_QV_MulticastVlan");
        char vlan[MIB_EX_VALUE_SIZE];
        memset(vlan, 0, sizeof vlan);
        if (getParamValue_s(path, vlan) != 0) return -1;
        vlan[sizeof vlan - 1] = '\0';
        if (vlan[0] == '\0') continue;
        lan_ethernetconfig_multicastvlan(1, port, vlan);
        // Each port takes two calls in this order, with 1 and then 2 as the first argument. Only
        // the second call's code is kept, so the command returns that of the last port with a
        // VLAN, or 0 when no port has one.
        result = lan_ethernetconfig_multicastvlan(2, port, vlan);
    }
    return result;
}
