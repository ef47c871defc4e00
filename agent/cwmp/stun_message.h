// The STUN messages of the client: the Binding Request it builds (with the
// CONNECTION-REQUEST-BINDING and BINDING-CHANGE attributes of TR-069 Annex G)
// and the Binding Response and Binding Error Response it reads; every
// datagram on the STUN socket is sorted here into a UDP connection request
// or a STUN message.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "cwmp/stun_client.h"

#define STUN_MSG_SIZE 2048
#define STUN_HEADER_SIZE 20
#define STUN_TRANSACTION_ID_SIZE 16
#define STUN_MAX_UNKNOWN_ATTR 20
#define STUN_REASON_SIZE 256

#define STUN_BINDING_REQUEST 0x0001
#define STUN_BINDING_RESPONSE 0x0101
#define STUN_BINDING_ERROR_RESPONSE 0x0111

#define STUN_ATTR_MAPPED_ADDRESS 0x0001
#define STUN_ATTR_SOURCE_ADDRESS 0x0004
#define STUN_ATTR_CHANGED_ADDRESS 0x0005
#define STUN_ATTR_USERNAME 0x0006
#define STUN_ATTR_MESSAGE_INTEGRITY 0x0008
#define STUN_ATTR_ERROR_CODE 0x0009
#define STUN_ATTR_UNKNOWN_ATTRIBUTES 0x000A
#define STUN_ATTR_REFLECTED_FROM 0x000B
#define STUN_ATTR_REALM 0x0014
#define STUN_ATTR_NONCE 0x0015
#define STUN_ATTR_XOR_MAPPED_ADDRESS 0x0020
#define STUN_ATTR_CONNECTION_REQUEST_BINDING 0xC001
#define STUN_ATTR_BINDING_CHANGE 0xC002

#ifdef __cplusplus
extern "C" {
#endif

// The Binding Request being built. The flags are the client's to set.
typedef struct stun_msg {
    int room;      // bytes left in buf
    int pos;       // write position in buf
    uint8_t buf[STUN_MSG_SIZE];
    int buf_len;
    uint16_t attr_len;  // the header's length field
    uint8_t transaction_id[STUN_TRANSACTION_ID_SIZE];
    uint8_t conn_req_binding_flag;
    uint8_t binding_change_flag;
    uint8_t username_flag;
    uint8_t msg_integrity_flag;
} stun_msg;

typedef struct stun_header {
    uint16_t type;
    uint16_t length;
    uint8_t transaction_id[STUN_TRANSACTION_ID_SIZE];
} stun_header;

typedef struct stun_address {
    uint16_t type;
    uint16_t length;
    uint8_t ignored;
    uint8_t family;
    uint16_t port;  // host order
    uint32_t addr;  // host order
} stun_address;

typedef struct stun_msg_integrity {
    uint16_t type;
    uint16_t length;
    uint8_t hmac[20];
} stun_msg_integrity;

typedef struct stun_error_code {
    uint16_t type;
    uint16_t length;
    uint16_t reserved;
    uint8_t err_class;
    uint8_t number;
    char reason[STUN_REASON_SIZE];
    int reason_len;
} stun_error_code;

typedef struct stun_unknown_attrs {
    uint16_t type;
    uint16_t length;
    uint16_t attrs[STUN_MAX_UNKNOWN_ATTR];
    int attr_number;
} stun_unknown_attrs;

// One received datagram and what was read from it. Everything after buf is
// cleared before each parse.
typedef struct stun_parsed_msg {
    uint8_t buf[STUN_MSG_SIZE];
    int len;
    stun_header header;
    uint8_t has_mapped_addr;
    uint8_t has_source_addr;
    uint8_t has_changed_addr;
    uint8_t has_reflected_from;
    uint8_t has_msg_integrity;
    uint8_t has_error_code;
    uint8_t has_unknown_attrs;
    stun_address mapped_addr;
    stun_address source_addr;
    stun_address changed_addr;
    stun_address reflected_from;
    stun_msg_integrity msg_integrity;
    stun_error_code error_code;
    stun_unknown_attrs unknown_attrs;
} stun_parsed_msg;

// The 20-byte CONNECTION-REQUEST-BINDING value, sent unchanged.
extern const uint8_t stun_conn_req_binding_value[20];

// The random source of transaction IDs (getrandom); tests replace it.
extern ssize_t (*stun_random)(void *buf, size_t len, unsigned int flags);

// Builds a new Binding Request (new transaction ID) from msg's flags and the
// settings. 0, or -1 when MESSAGE-INTEGRITY is due and cannot be made or no
// transaction ID can be had.
int encode_binding_request_message(stun_msg *msg, const stun_conf *conf);

// 1: an accepted UDP connection request; -1: a rejected one or an unreadable
// STUN message; 0: a Binding (Error) Response read into parsed. bytes may be
// parsed->buf.
int parse_msg(const uint8_t *bytes, int length, stun_parsed_msg *parsed);

// Readers: each takes the position and the bytes left and gives the bytes it
// consumed, or -1.
int parse_stun_header(const uint8_t *pos, int left, stun_header *header);
int parse_binding_response(const uint8_t *pos, int left, stun_parsed_msg *parsed);
int parse_binding_error_response(const uint8_t *pos, int left, stun_parsed_msg *parsed);
int parse_stun_address(const uint8_t *pos, int left, stun_address *addr);
int parse_stun_msg_integrity(const uint8_t *pos, int left, stun_msg_integrity *mi);
int parse_stun_error_code(const uint8_t *pos, int left, stun_error_code *ec);
// -2 for more than STUN_MAX_UNKNOWN_ATTR types.
int parse_stun_unknown_attr(const uint8_t *pos, int left, stun_unknown_attrs *ua);

// 0 when the received message's MESSAGE-INTEGRITY (its last 24 bytes) is
// right for the STUN password, -1 otherwise.
int check_hmac_from_server(const uint8_t *bytes, int length);

#ifdef __cplusplus
}
#endif
