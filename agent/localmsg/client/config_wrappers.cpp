// Settings wrappers: each builds one name/value request through the
// primitives of tr069_msgClient.
#include "localmsg/client/config_wrappers.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"
#include "localmsg/client/wan_input_check.h"
#include "platform/board.h"

using palomet::Pairs;

namespace {

const char kTr069Enable[] = "InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable";
const char kCfgSavePeriod[] = "InternetGatewayDevice.X_ZOL_AGENT.CfgSavePeriod";
const char kAppCase[] = "InternetGatewayDevice.X_ZOL_AGENT.APP_CASE";
const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kUsername[] = "InternetGatewayDevice.ManagementServer.Username";
const char kPassword[] = "InternetGatewayDevice.ManagementServer.Password";
const char kConnReqUsername[] = "InternetGatewayDevice.ManagementServer.ConnectionRequestUsername";
const char kConnReqPassword[] = "InternetGatewayDevice.ManagementServer.ConnectionRequestPassword";
const char kInformEnable[] = "InternetGatewayDevice.ManagementServer.PeriodicInformEnable";
const char kInformInterval[] = "InternetGatewayDevice.ManagementServer.PeriodicInformInterval";
const char kStunEnable[] = "InternetGatewayDevice.ManagementServer.STUNEnable";
const char kStunAddress[] = "InternetGatewayDevice.ManagementServer.STUNServerAddress";
const char kStunPort[] = "InternetGatewayDevice.ManagementServer.STUNServerPort";
const char kStunUsername[] = "InternetGatewayDevice.ManagementServer.STUNUsername";
const char kStunPassword[] = "InternetGatewayDevice.ManagementServer.STUNPassword";

const char *const kAcsNames[] = {kUrl, kUsername, kPassword, kConnReqUsername,
                                 kConnReqPassword, kInformEnable, kInformInterval};
const char *const kStunNames[] = {kStunEnable, kStunAddress, kStunPort, kStunUsername,
                                  kStunPassword};

const int kSenderWeb = TR069_SENDER_WEB;
const int kSenderOmci = TR069_SENDER_OMCI;
const int kSenderOption43 = 32;
const char kNeverDropEdition[] = "X_ROMANIA";
const size_t kUrlPartSize = 512;
const size_t kSchemeMax = 9;

// The first call of an OMCI process is dropped while the agent is starting:
// the agent restores these settings itself then.
int omci_drop_flag_enable = 0;
int omci_drop_flag_acs = 0;

bool drop_omci_startup_call(int caller_type, int *flag) {
    if (caller_type != kSenderOmci || *flag != 0) return false;
    *flag = 1;
    return palomet::agent_starting();
}

int set_pairs(int caller_type, Pairs &p) {
    return setParamValues_toTr069(caller_type, p.name_list, p.value_list, p.count);
}

// Reads names[0..count) into p; the values stay empty when the request fails
// before a reply.
int get_pairs(int caller_type, const char *const names[], int count, Pairs &p) {
    for (int i = 0; i < count; ++i) p.add(names[i]);
    return getParamVaules_fromTr069(caller_type, p.name_list, p.value_list, p.count);
}

int get_one(int caller_type, const char *name, Pairs &p) {
    const char *const names[] = {name};
    return get_pairs(caller_type, names, 1, p);
}

bool given(const char *text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

extern "C" int setTr069Enable(int caller_type, char *enable) {
    if (enable == nullptr) return -1;
    if (drop_omci_startup_call(caller_type, &omci_drop_flag_enable)) return 0;
    Pairs p;
    if (p.add(kTr069Enable, enable) != 0) return -1;
    return set_pairs(caller_type, p);
}

extern "C" int showTr069Enable(int caller_type, char *enable) {
    if (enable == nullptr) return -1;
    Pairs p;
    int rc = get_one(caller_type, kTr069Enable, p);
    palomet::copy_out(enable, CLIENT_TEXT_SIZE, p.value(0));
    return rc;
}

extern "C" int setCfgSavePeriod(int caller_type, int period) {
    Pairs p;
    p.add_number(kCfgSavePeriod, period);
    return set_pairs(caller_type, p);
}

extern "C" int showCfgSavePeriod(int caller_type, int *period) {
    if (period == nullptr) return -1;
    Pairs p;
    int rc = get_one(caller_type, kCfgSavePeriod, p);
    *period = palomet::decimal_value(p.value(0));
    return rc;
}

extern "C" int set_acs_info(int caller_type, char *url, char *username, char *password) {
    if (url == nullptr || username == nullptr || password == nullptr) return -1;
    Pairs p;
    if (p.add(kUrl, url) != 0 || p.add(kUsername, username) != 0 ||
        p.add(kPassword, password) != 0)
        return -1;
    return set_pairs(caller_type, p);
}

extern "C" int parse_usr_pwd_in_url(const char *url, char *user, char *password, char *url_out) {
    if (url == nullptr || user == nullptr || password == nullptr || url_out == nullptr) return -1;
    if (strchr(url, '@') == nullptr) {
        palomet::copy_out(url_out, kUrlPartSize, url);
        return 0;
    }
    char copy[kUrlPartSize];
    palomet::copy_out(copy, sizeof copy, url);
    char *sep = strstr(copy, "://");
    if (sep == nullptr || static_cast<size_t>(sep - copy) > kSchemeMax) {
        printf("No http:// ,error\n");
        return -1;
    }
    *sep = '\0';
    char *name = sep + 3;
    char *colon = strchr(name, ':');
    if (colon == nullptr) {
        printf("No : ,error\n");
        return -1;
    }
    *colon = '\0';
    char *secret = colon + 1;
    char *at = strchr(secret, '@');
    if (at == nullptr) {
        printf("No : ,error\n");
        return -1;
    }
    *at = '\0';
    palomet::copy_out(user, kUrlPartSize, name);
    palomet::copy_out(password, kUrlPartSize, secret);
    // "scheme://" then the text after "@", over the credentials in the copy.
    memcpy(sep, "://", 3);
    memmove(sep + 3, at + 1, strlen(at + 1) + 1);
    palomet::copy_out(url_out, kUrlPartSize, copy);
    explicit_bzero(copy, sizeof copy);
    return 0;
}

// The option-43 handler hands one URL that may carry the ACS credentials.
static int add_option43_url(Pairs &p, const char *url) {
    if (url == nullptr) {
        printf("set_acs_info_all input parameter error \n");
        return -1;
    }
    char user[kUrlPartSize] = "", secret[kUrlPartSize] = "", rest[kUrlPartSize] = "";
    if (parse_usr_pwd_in_url(url, user, secret, rest) != 0) {
        printf("Parse option43 ACS uRL fail !\n");
        return -1;
    }
    int rc = 0;
    if (given(rest)) rc |= p.add(kUrl, rest);
    if (given(user)) rc |= p.add(kUsername, user);
    if (given(secret)) rc |= p.add(kPassword, secret);
    explicit_bzero(secret, sizeof secret);
    return rc;
}

extern "C" int set_acs_info_all(int caller_type, char *url, char *username, char *password,
                                char *connReqUsername, char *connReqPassword, char *informEnable,
                                char *informInterval) {
    const char *credentials[] = {url, username, password, connReqUsername, connReqPassword};
    if (caller_type == kSenderWeb) {
        for (const char *text : credentials)
            if (!given(text)) {
                printf("set_acs_info_all input parameter error \n");
                return -1;
            }
        for (const char *text : credentials)
            if (valid_value_str_ascii(text) != 0) return -1;
    }

    char custom[GW_CUSTOM_NAME_SIZE];
    palomet::custom_name(custom, sizeof custom, "get_custom is fail");
    if (strcmp(custom, kNeverDropEdition) != 0 &&
        drop_omci_startup_call(caller_type, &omci_drop_flag_acs))
        return 0;

    Pairs p;
    if (caller_type == kSenderOption43) {
        if (add_option43_url(p, url) != 0) return -1;
    } else {
        int rc = 0;
        if (given(url)) rc |= p.add(kUrl, url);
        const char *const optional[][2] = {{kUsername, username},
                                           {kPassword, password},
                                           {kConnReqUsername, connReqUsername},
                                           {kConnReqPassword, connReqPassword}};
        for (const auto &row : optional)
            if (row[1] != nullptr) rc |= p.add(row[0], row[1]);
        if (rc != 0) return -1;
    }
    if (given(informEnable) && (palomet::decimal_value(informEnable) == 0 ||
                                palomet::decimal_value(informEnable) == 1)) {
        if (p.add(kInformEnable, informEnable) != 0) return -1;
    } else {
        printf("illegal number ,informPeriod should be 0 or 1!\n");
    }
    if (given(informInterval) && palomet::decimal_value(informInterval) > 0) {
        if (p.add(kInformInterval, informInterval) != 0) return -1;
    } else {
        printf("Illegal number, informPeriod shouldn't less than 1! informPeriod = %s\n",
               informInterval != nullptr ? informInterval : "");
    }
    if (p.count == 0) {
        printf("no para to set \n");
        return 0;
    }
    int rc = set_pairs(caller_type, p);
    explicit_bzero(p.values, sizeof p.values);
    return rc;
}

extern "C" int show_acs_info_all(int caller_type, char *url, char *username, char *password,
                                 char *connReqUsername, char *connReqPassword, char *informEnable,
                                 char *informInterval) {
    char *out[] = {url, username, password, connReqUsername, connReqPassword, informEnable,
                   informInterval};
    for (char *buf : out)
        if (buf == nullptr) {
            printf("show_acs_info_all input parameter error!\n");
            return -1;
        }
    Pairs p;
    int rc = get_pairs(caller_type, kAcsNames, 7, p);
    for (int i = 0; i < 7; ++i) palomet::copy_out(out[i], CLIENT_TEXT_SIZE, p.value(i));
    explicit_bzero(p.values, sizeof p.values);
    return rc;
}

extern "C" int set_stun_info(int caller_type, signed char *enable, char *serverAddress,
                             char *serverPort, char *username, char *password) {
    if (enable == nullptr || serverAddress == nullptr || serverPort == nullptr ||
        username == nullptr || password == nullptr) {
        printf("set_stun_info input parameter error!\n");
        return -1;
    }
    Pairs p;
    p.add_number(kStunEnable, *enable);
    if (p.add(kStunAddress, serverAddress) != 0 || p.add(kStunPort, serverPort) != 0 ||
        p.add(kStunUsername, username) != 0 || p.add(kStunPassword, password) != 0)
        return -1;
    int rc = set_pairs(caller_type, p);
    explicit_bzero(p.values, sizeof p.values);
    return rc;
}

extern "C" int show_stun_info(int caller_type, unsigned char *enable, char *serverAddress,
                              char *serverPort, char *username, char *password) {
    if (enable == nullptr || serverAddress == nullptr || serverPort == nullptr ||
        username == nullptr || password == nullptr) {
        printf("show_stun_info input parameter error!\n");
        return -1;
    }
    Pairs p;
    int rc = get_pairs(caller_type, kStunNames, 5, p);
    *enable = static_cast<unsigned char>(palomet::decimal_value(p.value(0)) & 0xff);
    char *out[] = {serverAddress, serverPort, username, password};
    for (int i = 0; i < 4; ++i) palomet::copy_out(out[i], CLIENT_TEXT_SIZE, p.value(i + 1));
    explicit_bzero(p.values, sizeof p.values);
    return rc;
}

extern "C" int showTr069_appcase(int caller_type, char *appcase) {
    if (appcase == nullptr) return -1;
    Pairs p;
    int rc = get_one(caller_type, kAppCase, p);
    palomet::copy_out(appcase, CLIENT_TEXT_SIZE, p.value(0));
    return rc;
}

extern "C" int setTr069_appcase(int caller_type, char *appcase) {
    if (!given(appcase)) return -1;
    Pairs p;
    if (p.add(kAppCase, appcase) != 0) return -1;
    return set_pairs(caller_type, p);
}

extern "C" int manual_trigger_inform(int caller_type, int *seconds) {
    if (seconds == nullptr) return -1;
    if (getRecvmsgTypeBySender(caller_type) < 0) return MSG_SENDER_ERROR;
    tr069_msgbuf msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = caller_type;
    msg.msgclass = MSG_CLASS_FORCE_INFORM;
    msg.cmd = 1;
    int rc = lockedSyncMsgSndAndRcv(&msg);
    if (rc != 0) return rc;
    msg.mtext[sizeof msg.mtext - 1] = '\0';
    *seconds = palomet::decimal_value(msg.mtext);
    return msg.result;
}
