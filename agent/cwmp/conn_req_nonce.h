// The challenges of the connection-request listener. A nonce carries the
// time it was issued and a keyed MAC over it, with a key drawn once per
// process, so it is checked without remembering it: a flood of challenges
// cannot push out the one a slow ACS is answering. Only nonces that let an
// answer in are remembered, until they expire, so a captured header cannot
// be replayed.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONN_REQ_NONCE_LEN 63
#define CONN_REQ_NONCE_LIFE_MS 60000  // how long a challenge may be answered after its 401
#define CONN_REQ_USED_NONCES 256      // answered nonces remembered at once until they expire

// The clock the nonces are stamped and checked with (monotonic ms); tests
// drive the module below it.
extern int64_t (*conn_req_nonce_clock_ms)(void);

// Makes a nonce: 63 characters of the base64 alphabet and a terminator into
// out (CONN_REQ_NONCE_LEN + 1 bytes). 0, or -1 with out empty when there is
// no random source.
int gen_conn_req_nonce(char *out);
// Takes one answer to a nonce of this process that has not expired, with a
// nonce count of 1 to 8 hexadecimal digits above zero; the nonce is then
// spent, so no count of it is taken twice. 0 taken, -1 refused (also when
// CONN_REQ_USED_NONCES answers are already remembered).
int take_conn_req_nonce(const char *nonce, const char *nc);
// Forgets the answered nonces.
void clear_conn_req_nonces(void);

#ifdef __cplusplus
}
#endif
