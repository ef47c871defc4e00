/*
 * Gives local processes typed access to the agent's identity, status and connection-request
 * settings. Most functions put parameter names into a Pairs object, send it, and copy the answers
 * out by the same index, so the order of adding fixes which answer goes where. Agent-specific
 * names travel with the private get and set commands, device identity with the ordinary read.
 * Factory reset is a bare message, and the list of RPC methods is built locally from a table.
 */
#include "localmsg/client/agent_status.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"
#include "localmsg/client/wan_input_check.h"

using palomet::Pairs;

namespace {

const char kAcsIp[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_acs_ip";
const char kInformStatus[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_inform_status";
const char kConnReqStatus[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_conn_req_status";
const char kConnReqPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path";
const char kConnReqPort[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
const char kConnReqAuthType[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_authtype";
const char kServiceId[] = "InternetGatewayDevice.DeviceInfo.X_QV_service_id";
const char kDeviceInfo[] = "InternetGatewayDevice.DeviceInfo.";
// Must keep the order of the out array in show_TR069_device_info, since leaf i is copied to buffer
// i.
const char *const kDeviceInfoLeaves[] = {"ManufacturerOUI", "ProductClass", "SerialNumber",
                                         "Manufacturer", "ModelName"};

// Lines of the supported methods, as the web page shows them.
const char *const kRpcMethodLines[][3] = {
    {"GetRPCMethods", "SetParameterValues", "GetParameterValues"},
    {"GetParameterNames", "GetParameterAttributes", "SetParameterAttributes"},
    {"AddObject", "DeleteObject", "Reboot"},
    {"Download", "Upload", "FactoryReset"},
    {"ScheduleInform", nullptr, nullptr},
};

const int kPortMax = 65535;

// The answers land in p.value_list at the index of their names, where callers read them with
// p.value.
int private_get(int caller_type, Pairs &p) {
    return getCommonParamVaules_fromTr069(caller_type, MSG_CLASS_READ, CMD_OPT_PRIVATE_PARAM_GET,
                                          p.name_list, p.value_list, p.count);
}

int private_set(int caller_type, Pairs &p) {
    return syncParamValuesByClassCmd(caller_type, MSG_CLASS_WRITE, CMD_OPT_PRIVATE_PARAM_SET,
                                     p.name_list, p.value_list, p.count);
}

// p must arrive empty, because callers take the answer from index 0.
int private_get_one(int caller_type, const char *name, Pairs &p) {
    p.add(name);
    return private_get(caller_type, p);
}

int private_set_one(int caller_type, const char *name, const char *value) {
    Pairs p;
    // A pair that add refuses gives -1 and nothing is sent.
    if (p.add(name, value) != 0) return -1;
    return private_set(caller_type, p);
}

}  // namespace

// An unknown sender is refused before any message goes out. Otherwise the result is the exchange's
// error if there was one, else the result field left in the message.
extern "C" int client_local_factory_reset(int caller_type) {
    if (getRecvmsgTypeBySender(caller_type) < 0) return MSG_SENDER_ERROR;
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_WRITE;
    msg.cmd = CMD_OPT_LOCAL_FACTORY_RESET;
    int rc = lockedSyncMsgSndAndRcv(&msg);
    return rc != 0 ? rc : msg.result;
}

extern "C" int local_get_TR069_RPCMethods(int unused, char *buf) {
    (void)unused;
    if (buf == nullptr) return -1;
    memset(buf, 0, TR069_RPC_METHODS_SIZE);
    // used counts the characters written so far. snprintf returns the length it wanted to write,
    // so the table's text must stay below TR069_RPC_METHODS_SIZE, or the remaining size would wrap
    // around. The present rows take 177 characters of names, 16 tabs and 4 line feeds, 197 in all.
    size_t used = 0;
    for (size_t line = 0; line < sizeof kRpcMethodLines / sizeof kRpcMethodLines[0]; ++line) {
        if (line > 0) used += snprintf(buf + used, TR069_RPC_METHODS_SIZE - used, "\n");
        // A null entry ends a short row, so the last line holds one name with no tabs after it.
        for (int i = 0; i < 3 && kRpcMethodLines[line][i] != nullptr; ++i)
            used += snprintf(buf + used, TR069_RPC_METHODS_SIZE - used, "%s%s", i > 0 ? "\t\t" : "",
                             kRpcMethodLines[line][i]);
    }
    return 0;
}

extern "C" int show_TR069_device_info(int caller_type, char *manufacturerOUI, char *productClass,
                                      char *serialNumber, char *manufacturer, char *modelName) {
    char *out[] = {manufacturerOUI, productClass, serialNumber, manufacturer, modelName};
    // All five buffers are checked before the request, so a refused call writes to none of them.
    for (char *buf : out)
        if (buf == nullptr) {
            printf("show_TR069_device_info input parameter error!\n");
            return -1;
        }
    Pairs p;
    for (const char *leaf : kDeviceInfoLeaves) {
        char name[TR069_PARAM_NAME_SIZE];
        snprintf(name, sizeof name, "%s%s", kDeviceInfo, leaf);
        p.add(name);
    }
    int rc = getParamVaules_fromTr069(caller_type, p.name_list, p.value_list, p.count);
    // Copies whatever the pairs hold even when rc is not 0, so callers must check the result
    // before using the texts.
    for (int i = 0; i < 5; ++i) palomet::copy_out(out[i], CLIENT_TEXT_SIZE, p.value(i));
    return rc;
}

extern "C" int show_TR069_service_config_result(int caller_type, int *status, int *resultStatus) {
    if (status == nullptr || resultStatus == nullptr) return -1;
    Pairs p;
    p.add("");
    p.add("");
    // The first answer is resultStatus and the second is status, the reverse of the parameter
    // order. Both stay unchanged when the request fails.
    int rc = getParamVaules_fromTr069(caller_type, p.name_list, p.value_list, p.count);
    if (rc == 0) {
        *resultStatus = palomet::decimal_value(p.value(0));
        *status = palomet::decimal_value(p.value(1));
    }
    return rc;
}

extern "C" int show_TR069_acs_ip(int caller_type, char *acs_ip) {
    if (acs_ip == nullptr) return -1;
    Pairs p;
    int rc = private_get_one(caller_type, kAcsIp, p);
    // This buffer is smaller than the other text buffers, so its own size limits the copy. On
    // failure it is left alone.
    if (rc == 0) palomet::copy_out(acs_ip, TR069_ACS_IP_SIZE, p.value(0));
    return rc;
}

extern "C" int show_TR069_remote_manage_status(int caller_type, int *informStatus,
                                               int *connReqStatus, int unused) {
    (void)unused;
    if (informStatus == nullptr || connReqStatus == nullptr) return -1;
    Pairs p;
    p.add(kInformStatus);
    p.add(kConnReqStatus);
    int rc = private_get(caller_type, p);
    // Both numbers are set together or, on failure, not at all.
    if (rc == 0) {
        *informStatus = palomet::decimal_value(p.value(0));
        *connReqStatus = palomet::decimal_value(p.value(1));
    }
    return rc;
}

extern "C" int show_TR069_connectionRequest_path_port(int caller_type, char *path, char *port) {
    if (path == nullptr || port == nullptr) return -1;
    Pairs p;
    p.add(kConnReqPath);
    p.add(kConnReqPort);
    int rc = private_get(caller_type, p);
    // Both buffers are overwritten whatever rc says, unlike the numeric status functions.
    palomet::copy_out(path, CLIENT_TEXT_SIZE, p.value(0));
    palomet::copy_out(port, CLIENT_TEXT_SIZE, p.value(1));
    return rc;
}

extern "C" int set_TR069_connectionRequest_path_port(int caller_type, char *path, char *port) {
    if (path == nullptr || port == nullptr) return -1;
    // Only requests from the web sender are checked here; for other senders the texts go on as
    // given, subject to what add accepts.
    if (caller_type == TR069_SENDER_WEB) {
        if (path[0] == '\0') {
            printf("connReqPath is empty string \n");
            return -1;
        }
        // Zero from valid_value_str_ascii means the text is acceptable.
        if (valid_value_str_ascii(path) != 0) {
            printf("connReqPath is incorrect ,connReqPath : %s\n", path);
            return -1;
        }
        // The number serves the range check only: 0 and 65536 are refused, 1 and 65535 pass. What
        // is sent later is the original text.
        int value = palomet::decimal_value(port);
        if (value < 1 || value > kPortMax) {
            printf("connReqPort : %s is incorrect\n", port);
            return -1;
        }
    }
    Pairs p;
    // Path and port travel in one request, so if either is refused by add, neither is sent.
    if (p.add(kConnReqPath, path) != 0 || p.add(kConnReqPort, port) != 0) return -1;
    return private_set(caller_type, p);
}

extern "C" int show_TR069_connectionRequest_authtype(int caller_type, char *authType) {
    if (authType == nullptr) return -1;
    Pairs p;
    int rc = private_get_one(caller_type, kConnReqAuthType, p);
    // Copied even after a failed request; only the return code tells whether the text is an
    // answer.
    palomet::copy_out(authType, CLIENT_TEXT_SIZE, p.value(0));
    return rc;
}

extern "C" int set_TR069_connectionRequest_authtype(int caller_type, char *authType) {
    if (authType == nullptr) return -1;
    return private_set_one(caller_type, kConnReqAuthType, authType);
}

extern "C" int show_TR069_service_id(int caller_type, char *serviceId) {
    if (serviceId == nullptr) return -1;
    Pairs p;
    int rc = private_get_one(caller_type, kServiceId, p);
    palomet::copy_out(serviceId, CLIENT_TEXT_SIZE, p.value(0));
    return rc;
}

extern "C" int set_TR069_service_id(int caller_type, char *serviceId) {
    if (serviceId == nullptr) return -1;
    Pairs p;
    // Uses add_cut where the other setters use add, so a long id is shortened instead of being
    // refused.
    p.add_cut(kServiceId, serviceId);
    return private_set(caller_type, p);
}
