// UDP connection requests (TR-069 Annex G): the signed GET line the ACS sends
// to the STUN socket, checked against replays and the STUN credentials; an
// accepted one asks for a session as a TCP connection request does.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define UDP_REQ_LINE_MAX 400
#define UDP_REQ_METHOD_MAX 15
#define UDP_REQ_PATH_SIZE 200  // at most 199 characters
#define UDP_REQ_KEY_MAX 127

#ifdef __cplusplus
extern "C" {
#endif

// 0 when accepted and "6 CONNECTION REQUEST" queued, -1 otherwise.
int check_udp_request(const char *bytes, int length);
// Checks the request line and copies its path into path (UDP_REQ_PATH_SIZE
// bytes); 0 or -1.
int check_http_header(const char *line, char *path);
// Takes the five query values out of path; each output holds
// UDP_REQ_PATH_SIZE bytes. 0 or -1.
int paser_oui_path(const char *path, char *ts, char *id, char *un, char *cn, char *sig);
// HMAC-SHA1 of text with key into digest, compared with sig; 0 or -1.
int verify_udp_req(const char *text, int text_len, const char *key, int key_len,
                   uint8_t *digest, const char *sig);
// 0 when the first 40 characters of sig are the 20 digest bytes in
// hexadecimal (either case), -1 otherwise.
int check_sig_digest(const uint8_t *digest, const char *sig);
// Forgets the last accepted timestamp and id, as at start-up.
void reset_udp_replay_guard(void);

#ifdef __cplusplus
}
#endif
