// The HTTP POST requests the agent sends to the ACS: header, cookies,
// Authorization line and the serialised SOAP document.
#pragma once
#include <mxml.h>
#include <stddef.h>
#include <stdint.h>

#include "cwmp/global_res.h"
#include "cwmp/httparser.h"

#ifdef __cplusplus
extern "C" {
#endif

// Digest nonce count toward the ACS, reset at the start of every session.
extern uint16_t acs_digest_nc;

// buf is a message buffer of HTTP_MSG_BUF_SIZE bytes.
int gen_http_message(mxml_node_t *root, char *buf);
int gen_http_header(char *buf);
// Both write at most size bytes, terminator included, and no line end after
// the last line. gen_auth_header: 0 or -1; gen_cookie_info: the length, or -1
// when the cookies do not fit.
int gen_auth_header(char *buf, size_t size);
int gen_cookie_info(char *buf, size_t size);
int gen_http_body(char *buf, mxml_node_t *root, int header_len);
int revise_http_cnt_len(char *buf, int body_len);

#ifdef __cplusplus
}
#endif
