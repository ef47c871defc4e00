// Every member builds one path and goes through general_set_or_get_one_param.
#include "localmsg/client/voice_line.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"
#include "localmsg/client/single_param.h"

namespace {

const char kProfile[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.";
const signed char kFirstLine = 1;

// Works on a local buffer of CLIENT_TEXT_SIZE bytes, since the caller's text is only promised to
// hold 64. The flag is not judged here: a value that is neither read nor write goes on with an
// empty text, and the result of general_set_or_get_one_param is returned unchanged.
int operate_text(int flag, int caller_type, char *path, char *text) {
    if (text == nullptr) return -1;
    char value[CLIENT_TEXT_SIZE] = "";
    // A read sends only the name: the caller's buffer may hold anything.
    if (flag == SINGLE_PARAM_WRITE) {
        // strnlen stops at the buffer size, so a text with no terminator in that range is refused
        // and strcpy has room for the terminator. The limit for a write is this buffer, not the 64
        // bytes of a read.
        if (strnlen(text, sizeof value) >= sizeof value) return -1;
        strcpy(value, text);
    }
    int rc = general_set_or_get_one_param(flag, caller_type, path, value);
    // Copies only after a successful read, so a failed request leaves the caller's text as it was.
    if (flag == SINGLE_PARAM_READ && rc == 0) palomet::copy_out(text, VOICE_TEXT_SIZE, value);
    return rc;
}

// A port travels as decimal text: 5060 is sent as "5060", and a reply of "5060" is turned back
// into the int. *port changes only after a successful read.
int operate_port(int flag, int caller_type, char *path, int *port) {
    if (port == nullptr) return -1;
    char value[CLIENT_TEXT_SIZE];
    snprintf(value, sizeof value, "%d", *port);
    int rc = general_set_or_get_one_param(flag, caller_type, path, value);
    if (flag == SINGLE_PARAM_READ && rc == 0) *port = palomet::decimal_value(value);
    return rc;
}

// line prefix + line + "." + leaf, where leaf carries "SIP." when it needs it.
int line_text(int flag, signed char line, int caller_type, const char *leaf, char *text) {
    char path[TR069_PARAM_NAME_SIZE];
    // The signed char is promoted to int, so %d prints the line's number and not a character.
    snprintf(path, sizeof path, "%sLine.%d.%s", kProfile, line, leaf);
    return operate_text(flag, caller_type, path, text);
}

// Adds "SIP." itself, so the leaf is the bare name, unlike in line_text; passing "SIP.ProxyServer"
// here would double that part of the path.
int profile_text(int flag, int caller_type, const char *leaf, char *text) {
    char path[TR069_PARAM_NAME_SIZE];
    snprintf(path, sizeof path, "%sSIP.%s", kProfile, leaf);
    return operate_text(flag, caller_type, path, text);
}

// Same path rule as profile_text, but the value is converted between int and text by operate_port.
int profile_port(int flag, int caller_type, const char *leaf, int *port) {
    char path[TR069_PARAM_NAME_SIZE];
    snprintf(path, sizeof path, "%sSIP.%s", kProfile, leaf);
    return operate_port(flag, caller_type, path, port);
}

}  // namespace

extern "C" int tr069_operate_authUserName(int flag, int caller_type, char *text) {
    return line_text(flag, kFirstLine, caller_type, "SIP.AuthUserName", text);
}
extern "C" int tr069_operate_AuthPassword(int flag, int caller_type, char *text) {
    return line_text(flag, kFirstLine, caller_type, "SIP.AuthPassword", text);
}
extern "C" int tr069_operate_URI(int flag, int caller_type, char *text) {
    return line_text(flag, kFirstLine, caller_type, "SIP.URI", text);
}
extern "C" int tr069_operate_authUserNameNew(int flag, signed char line, int caller_type,
                                             char *text) {
    return line_text(flag, line, caller_type, "SIP.AuthUserName", text);
}
extern "C" int tr069_operate_AuthPasswordNew(int flag, signed char line, int caller_type,
                                             char *text) {
    return line_text(flag, line, caller_type, "SIP.AuthPassword", text);
}
// This leaf sits directly under the line, so it carries no "SIP." as the user name and password
// leaves do.
extern "C" int tr069_operate_DirectoryNumber(int flag, signed char line, int caller_type,
                                             char *text) {
    return line_text(flag, line, caller_type, "DirectoryNumber", text);
}
extern "C" int tr069_operate_SIP_OutboundProxy(int flag, int caller_type, char *text) {
    return profile_text(flag, caller_type, "OutboundProxy", text);
}
extern "C" int tr069_operate_ProxyServer(int flag, int caller_type, char *text) {
    return profile_text(flag, caller_type, "ProxyServer", text);
}
extern "C" int tr069_operate_StandbyProxyServer(int flag, int caller_type, char *text) {
    return profile_text(flag, caller_type, "X_DW-NET_Standby-ProxyServer", text);
}
extern "C" int tr069_operate_RegistrarServer(int flag, int caller_type, char *text) {
    return profile_text(flag, caller_type, "RegistrarServer", text);
}
extern "C" int tr069_operate_StandbyRegistrarServer(int flag, int caller_type, char *text) {
    return profile_text(flag, caller_type, "X_DW-NET_Standby-RegistrarServer", text);
}
extern "C" int tr069_operate_SIP_OutboundProxyPort(int flag, int caller_type, int *port) {
    return profile_port(flag, caller_type, "OutboundProxyPort", port);
}
extern "C" int tr069_operate_ProxyServerPort(int flag, int caller_type, int *port) {
    return profile_port(flag, caller_type, "ProxyServerPort", port);
}
extern "C" int tr069_operate_StandbyProxyServerPort(int flag, int caller_type, int *port) {
    return profile_port(flag, caller_type, "X_DW-NET_Standby-ProxyServerPort", port);
}
extern "C" int tr069_operate_RegistrarServerPort(int flag, int caller_type, int *port) {
    return profile_port(flag, caller_type, "RegistrarServerPort", port);
}
extern "C" int tr069_operate_StandbyRegistrarServerPort(int flag, int caller_type, int *port) {
    return profile_port(flag, caller_type, "X_DW-NET_Standby-RegistrarServerPort", port);
}
