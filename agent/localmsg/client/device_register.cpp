#include "localmsg/client/device_register.h"

#include <string.h>

#include "localmsg/client/client_pairs.h"

namespace {

const char kPasswordEntry[] = "InternetGatewayDevice.X_RBSV_UserInfo.Password";

int register_exchange(tr069_msgbuf *msg) {
    int rc = lockedSyncMsgSndAndRcv(msg);
    if (rc == 0) rc = msg->result;
    explicit_bzero(msg, sizeof *msg);
    return rc;
}

void start_request(tr069_msgbuf *msg, int caller_type, int num) {
    memset(msg, 0, sizeof *msg);
    msg->mtype = caller_type;
    msg->msgclass = MSG_CLASS_WRITE;
    msg->cmd = CMD_OPT_DEVICE_REGISTER;
    msg->num = num;
}

}  // namespace

extern "C" int device_register(int caller_type, char *userName, char *userId) {
    if (userName == nullptr || userId == nullptr) return -1;
    if (strnlen(userName, CLIENT_TEXT_SIZE) >= CLIENT_TEXT_SIZE ||
        strnlen(userId, CLIENT_TEXT_SIZE) >= CLIENT_TEXT_SIZE)
        return -1;
    if (getRecvmsgTypeBySender(caller_type) < 0) return MSG_SENDER_ERROR;
    tr069_msgbuf msg;
    start_request(&msg, caller_type, 2);
    palomet::copy_out(msg.params[0].paramValue, CLIENT_TEXT_SIZE, userName);
    palomet::copy_out(msg.params[1].paramValue, CLIENT_TEXT_SIZE, userId);
    return register_exchange(&msg);
}

extern "C" int device_password_register(int caller_type, char *password) {
    if (password == nullptr) return -1;
    if (getRecvmsgTypeBySender(caller_type) < 0) return MSG_SENDER_ERROR;
    tr069_msgbuf msg;
    start_request(&msg, caller_type, 1);
    palomet::copy_out(msg.params[0].paramName, TR069_PARAM_NAME_SIZE, kPasswordEntry);
    palomet::copy_out(msg.params[0].paramValue, CLIENT_TEXT_SIZE, password);
    return register_exchange(&msg);
}
