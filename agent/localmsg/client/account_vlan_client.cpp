/*
 * Turns calls about command-line accounts, multicast VLANs and registration into requests to the
 * agent. The account functions build a full parameter path from a prefix and a leaf; text goes
 * through tr069_gerenal_get_set_one_param_vlaue, while integers and the VLAN text go through
 * general_set_or_get_one_param. The configuration notice carries no parameters and is sent as a
 * bare message instead. Nothing is cached here, so a read asks the agent again.
 */
#include "localmsg/client/account_vlan_client.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"
#include "localmsg/client/single_param.h"

namespace {

const char kTelnet[] = "InternetGatewayDevice.DeviceInfo.X_QV_Account.X_QV_CLITelnetAccess.";
const char kSsh[] = "InternetGatewayDevice.DeviceInfo.X_QV_Account.X_QV_CLISSHControl.";
const char kLanPortVlan[] = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.";
const char kVlanEnable[] = "InternetGatewayDevice.LANDevice.1.X_QV_MulticastVlanEnable";
const unsigned int kLastLanPort = 4;
const int kRegStatusSender = 5;

int account_text(int caller_type, int flag, const char *account, const char *leaf, char *value,
                 int size) {
    if (value == nullptr) return -1;
    char path[TR069_PARAM_NAME_SIZE];
    snprintf(path, sizeof path, "%s%s", account, leaf);
    return tr069_gerenal_get_set_one_param_vlaue(caller_type, flag, path, value, size);
}

// An int value through general_set_or_get_one_param; a read fills *number.
int operate_int(int flag, int caller_type, const char *path, int *number) {
    if (number == nullptr) return -1;
    char value[CLIENT_TEXT_SIZE];
    // The buffer is filled even for a read, so *number is read before it is replaced and should be
    // initialised by the caller.
    snprintf(value, sizeof value, "%d", *number);
    int rc = general_set_or_get_one_param(flag, caller_type, const_cast<char *>(path), value);
    // A failed read leaves *number as it was.
    if (flag == SINGLE_PARAM_READ && rc == 0) *number = palomet::decimal_value(value);
    return rc;
}

// Sends with TR069_SENDER_CLI, which is why the public enable functions ignore their first
// argument.
int account_enable(const char *account, int flag, int *enable) {
    char path[TR069_PARAM_NAME_SIZE];
    snprintf(path, sizeof path, "%sEnable", account);
    return operate_int(flag, TR069_SENDER_CLI, path, enable);
}

}  // namespace

extern "C" int tr069_gerenal_get_set_one_param_vlaue(int caller_type, int flag, char *path,
                                                     char *value, int size) {
    if (path == nullptr || value == nullptr) return -1;
    char name[TR069_PARAM_NAME_SIZE];
    palomet::copy_out(name, sizeof name, path);
    palomet::Pairs p;
    // Any non-zero flag writes, not just 1. Every failing request becomes -1, and the agent's own
    // code survives only in the printed line.
    if (flag != 0) {
        if (p.add_cut(name, value) != 0) return -1;
        int rc = setParamValues_toTr069(caller_type, p.name_list, p.value_list, 1);
        if (rc != 0) {
            printf("set  tr069 enable: result =%d\n", rc);
            return -1;
        }
        return 0;
    }
    if (p.add(name) != 0) return -1;
    int rc = getParamVaules_fromTr069(caller_type, p.name_list, p.value_list, 1);
    if (rc != 0) {
        printf("getParamVaules_fromTr069 failed, result =%d\n", rc);
        return -1;
    }
    // With a size of 0 or less the read still returns 0 but leaves value untouched.
    if (size > 0) palomet::copy_out(value, static_cast<size_t>(size), p.value(0));
    return 0;
}

extern "C" int tr069_operate_telnet_cli_username(int caller_type, int flag, char *value,
                                                 int size) {
    return account_text(caller_type, flag, kTelnet, "Username", value, size);
}
extern "C" int tr069_operate_telnet_cli_password(int caller_type, int flag, char *value,
                                                 int size) {
    return account_text(caller_type, flag, kTelnet, "Password", value, size);
}
extern "C" int tr069_operate_ssh_cli_username(int caller_type, int flag, char *value, int size) {
    return account_text(caller_type, flag, kSsh, "Username", value, size);
}
extern "C" int tr069_operate_ssh_cli_password(int caller_type, int flag, char *value, int size) {
    return account_text(caller_type, flag, kSsh, "Password", value, size);
}

extern "C" int tr069_operate_telnet_cli_enable(int /*unused*/, int flag, int *enable) {
    return account_enable(kTelnet, flag, enable);
}
extern "C" int tr069_operate_ssh_cli_enable(int /*unused*/, int flag, int *enable) {
    return account_enable(kSsh, flag, enable);
}

extern "C" int tr069_operate_multicast_vlan(int flag, int caller_type, unsigned int port,
                                            char *value) {
    // port is unsigned, so a negative number passed by a caller turns into a huge one and is
    // refused by the same test as 5.
    if (value == nullptr || port > kLastLanPort) return -1;
    char path[TR069_PARAM_NAME_SIZE];
    // Port 2 gives
    // InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.2.X_QV_MulticastVlan.
    snprintf(path, sizeof path, "%s%u.X_QV_MulticastVlan", kLanPortVlan, port);
    // The request works on a local copy, so the caller's buffer changes only after a successful
    // read. That copy back assumes CLIENT_TEXT_SIZE bytes at value, since no size is passed in.
    char local[CLIENT_TEXT_SIZE] = "";
    if (flag == SINGLE_PARAM_WRITE) palomet::copy_out(local, sizeof local, value);
    int rc = general_set_or_get_one_param(flag, caller_type, path, local);
    if (flag == SINGLE_PARAM_READ && rc == 0) palomet::copy_out(value, CLIENT_TEXT_SIZE, local);
    return rc;
}

extern "C" int tr069_operate_multicast_vlan_enable(int flag, int caller_type, int *enable) {
    return operate_int(flag, caller_type, kVlanEnable, enable);
}

extern "C" int config_module_notify_tr069(int caller_type) {
    // The caller type becomes the message type, so an unknown sender is refused before anything is
    // sent.
    if (getRecvmsgTypeBySender(caller_type) < 0) return MSG_SENDER_ERROR;
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_WRITE;
    msg.cmd = CMD_OPT_OMCI_NOTIFY_TR069_CONFIG;
    msg.num = 0;
    int rc = lockedSyncMsgSndAndRcv(&msg);
    // rc reports the exchange itself; only when that worked does msg.result, read from the same
    // buffer, decide the outcome.
    if (rc != 0) return rc;
    return msg.result;
}

// A failed request also sets *status to 0, so the return code must be checked to tell that from a
// device that is not registered. An answer of 1 gives 1, while 0 or 2 gives 0.
extern "C" int remote_get_reg_status(int *status) {
    if (status == nullptr) return -1;
    palomet::Pairs p;
    p.add("");
    int rc = getParamVaules_fromTr069(kRegStatusSender, p.name_list, p.value_list, 1);
    if (rc != 0) {
        printf("getParamVaules_fromTr069 failed, result = %d\n", rc);
        *status = 0;
        return rc;
    }
    *status = palomet::decimal_value(p.value(0)) == 1 ? 1 : 0;
    return 0;
}
