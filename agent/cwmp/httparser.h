// The ACS's HTTP responses: classification, the session's cookie jar, the
// 401 challenge and chunked bodies.
#pragma once
#include <stdint.h>

#include "cwmp/auth.h"
#include "cwmp/global_res.h"

#ifdef __cplusplus
extern "C" {
#endif

// One whole HTTP message lives in a message buffer of this size, NUL included.
#define HTTP_MSG_BUF_SIZE 358400

#define MAX_COOKIE_NUM 20

struct cookie_entry {
    char name[64];
    char value[1024];
    char path[128];
    char domain[128];
    char port[128];
};

#ifdef __cplusplus
static_assert(sizeof(cookie_entry) == 1472, "cookie_entry is 1472 bytes");
#endif

// Result codes of parse_http_header.
enum {
    HTTP_RES_OK = 0,           // complete 200
    HTTP_RES_AUTH = 1,         // 401 with a usable challenge
    HTTP_RES_REDIRECT = 2,     // 307 with Location
    HTTP_RES_EMPTY = 3,        // 204, Content-Length 0, empty chunked body
    HTTP_RES_BAD_TYPE = 4,     // 200 with another Content-Type
    HTTP_RES_OTHER_STATUS = 6, // any status not handled
    HTTP_RES_UNUSABLE = 7,     // cookies or framing unusable
    HTTP_RES_INCOMPLETE = 8,   // body not fully arrived
    HTTP_RES_ERROR = 9,        // unreadable or refused
};

// Session state read by the request builder.
extern struct cookie_entry cookie_jar[MAX_COOKIE_NUM];
extern short cookie_flag;
extern short cookie_form;
extern uint16_t cookie_version;
extern int cookie_discard;
extern int http_auth_type;
extern struct digest_auth_info acs_digest_info;
extern int chunked_flag;

int parse_http_header(const char *msg);
int get_line(char *out, int size, const char *text);
int parse_auth_info(const char *value, struct digest_auth_info *info);
int parse_cookie(const char *value, int kind);
int parse_Set_Cookie2(const char *value);
int get_set_cookie2(const char *cookie, struct cookie_entry *scratch);
int dechunk_http_body(char *msg);

#ifdef __cplusplus
}
#endif
