// The agent end of the local message protocol: the request and reply queues,
// the thread that takes one message at a time to the dispatcher under
// msgserver_tr069_mutex_lock, and the start-up marker file.
#pragma once
#include "localmsg/client/tr069_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

// Request and reply queue ids; written by the server thread only.
extern int mid;
extern int sendmid;

// Starts the server thread, then the marker thread; 0, or -1 when the server
// thread cannot be started.
int tr069MsgServer_pthread(void);
int acceptAcsInfo_pthread(void);
void *func_tr069MsgServer(void *arg);
void *func_acceptAcsInfo(void *arg);

// Receives and discards every waiting message of the type (0: any); -1.
int drainMsgQueue(int msgid, long msgtype);

// Creates both queues afresh (an earlier run's queues and their messages go)
// and raises their size. Exits the agent with 1 when a queue can be neither
// created nor opened.
void msgserver_create_queues(void);

// Sends a reply without waiting, so that a full reply queue never holds the
// server (the reply is then dropped); a removed reply queue is created again.
// 0, or -1 with errno set.
int msgserver_send_reply(tr069_msgbuf *reply);

#ifdef __cplusplus
}
#endif
