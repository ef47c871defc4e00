// The session handler: one thread per ACS session that sends the Inform,
// handles every HTTP message the receive thread delivers (joining pieces,
// authentication challenges, ACS methods, answers to the CPE's requests),
// sends the CPE's queued requests when the ACS allows them, and ends the
// session with the post-session tasks while the connection is still open.
#pragma once
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

struct cpe_req_node;

// Session state, reset at the start of every session.
extern unsigned ACS_MAX_ENVELOPES;  // envelopes per CPE message (MaxEnvelopes)
extern int inform_resp_flag;        // 1 once the InformResponse arrived
extern int auth_retry_flag;         // 1 when the session ends on a 401 challenge
extern pthread_t p_handler;

// Starts the handler thread; 0, or -1.
int init_handler(void);
// Thread body; ends through handle_termination.
void *handle_recv_data(void *arg);
// Builds the Inform and queues it for sending: 0, -1, or 1001 (edition 5:
// no event array).
int trigger_inform(void);
// Turns xmlroot into an HTTP request on the send queue (the caller posts
// SEM_SEND); ends the session itself on failure.
void save_send_data(void);
// Answers the parsed ACS message in xmltop.
void handle_head_method(void);
// Sends one message with as many of the n queued CPE requests not yet sent
// in this session as the ACS allows; the rest wait for the ACS's answer.
void handle_hold_req(int n);
// Ends the session and the handler thread; does not return.
void handle_termination(void) __attribute__((noreturn));

// Queued CPE requests that this session has not sent yet.
int count_unsent_requests(void);
// Lets a request that the ACS asked to have sent again (fault 8005) go out
// once more in this session.
void allow_request_resend(struct cpe_req_node *node);
// The ACS's fault 8005 re-sends of the Inform are used up: the session ends
// as a failed Inform without a retry.
void inform_resends_used_up(void);
// The Inform exchange of a session ended (status 9 or 10 recorded): tells a
// waiting local forced-Inform request.
void inform_exchange_ended(void);

#ifdef __cplusplus
}
#endif
