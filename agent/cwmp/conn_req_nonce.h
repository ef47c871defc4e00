// The challenges of the connection-request listener. Every 401 carries a
// nonce of its own, remembered for a while in a small table, so that one
// client's GET does not cancel the challenge another client is answering;
// a nonce lets one answer in and is then forgotten, so a captured header
// cannot be replayed.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONN_REQ_NONCE_LEN 63
#define CONN_REQ_NONCE_SLOTS 64  // challenges outstanding at once; the oldest goes first

// How long a challenge may be answered after its 401; tests shorten it.
extern uint32_t conn_req_nonce_life_ms;

// Makes a nonce (63 characters of the base64 alphabet and a terminator into
// out, CONN_REQ_NONCE_LEN + 1 bytes) and remembers it. 0, or -1 with out
// empty when there is no random source.
int gen_conn_req_nonce(char *out);
// Takes one answer to a remembered nonce that has not expired, with a nonce
// count of 1 to 8 hexadecimal digits above zero; the nonce is then retired,
// so no count of it is taken twice. 0 taken, -1 refused.
int take_conn_req_nonce(const char *nonce, const char *nc);
// Forgets every challenge.
void clear_conn_req_nonces(void);

#ifdef __cplusplus
}
#endif
