// The connection-request listener: one detached thread that takes the ACS's
// HTTP GET on the connection-request port, checks its Digest answer and, when
// it passes, queues "6 CONNECTION REQUEST" and rings SEM_INFORM. The thread
// keeps many accepted connections waiting for their request at once, each
// within a bound, and makes room for a new one by closing the one that has
// waited longest, so no number of silent clients keeps a request out. A
// connection whose request has come is served in a detached thread of its
// own, a few at a time.
#pragma once
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONN_REQ_BUF_SIZE 2048   // request and reply buffers
#define CONN_REQ_LINE_SIZE 1024  // one request line
#define CONN_REQ_FIELD_SIZE 100  // one Authorization name or value
#define CONN_REQ_MAX_CLIENTS 8   // connections served at once; more wait their turn
#define CONN_REQ_MAX_WAITING 64  // connections waiting for their request; more push out the oldest

// Fixed texts of the challenge and of the 200 and 400 bodies.
extern const char *s_realm;
extern const char *s_algorithm;
extern const char *s_qop;
extern const char *s_domain;
extern const char *s_display_text;

// Date text of the replies, ctime form without its newline. The alarm code
// stamps alarms through it too: every writer and reader holds s_date_lock.
extern char s_date[32];
extern pthread_mutex_t s_date_lock;

// Starts the listener thread detached; 0, or -1 when it could not start.
int init_CRS(void);
// The thread body; returns only when the listener gives up for good.
void *conn_req_ser(void *arg);

// TCP keep-alive on a connected socket; 0, or -1 at the first refused option.
int setSoketfdKeepalive(int sock, int idle, int interval, int count);
// 0 when the connection arrived on the management address and not from it.
int VerfyConnserverAddr(int sock, const struct sockaddr_in *peer);
// One accepted connection: answers it and records the outcome. 0 accepted or
// challenged, -1 rejected.
int str_process(int sock);
// Reads and answers one request: 0 authenticated (200 sent), 1 challenged
// (401 sent), -1 rejected (400 sent, or no reply).
int verify_conn_req(int sock);
// 0 for a GET request line within the limits, else -1.
int parse_first_line(const char *line);
// The text after "Authorization:". 0 the Digest answer checks, 1 it does not,
// -1 not a Digest answer or malformed (a name or value over 99 characters
// included). reply is not written.
int parse_authorization_line(const char *value, char *reply);
// New nonce, fresh Date and the 401 reply into reply (CONN_REQ_BUF_SIZE bytes).
void gen_conn_req_challenge(char *reply);
// Sets s_date to the current local time (takes s_date_lock).
void update_conn_req_date(void);

// The listener's pauses (socket retry, bind retry, idle polls, accept
// failures); tests replace it to run below the product's timers.
extern void (*conn_req_pause_ms)(unsigned ms);
// How long a connection has to deliver its request once accepted; a
// connection that has not is closed as a failed read. Tests shorten it.
extern uint32_t conn_req_request_limit_ms;

#ifdef __cplusplus
}
#endif
