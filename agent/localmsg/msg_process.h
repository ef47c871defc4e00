// The handlers of the local message classes and the dispatcher that picks
// them. Every handler takes the received record; those that owe a reply send
// it themselves.
#pragma once
#include "localmsg/client/tr069_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

// While 1, a changed-value notification leaves SIP registrar names alone;
// set by libraries loaded into the agent, cleared after every merge.
extern int setUADFlag;
// 1 from a manual Inform request to the end of its wait.
extern int hasManualInform;
// The last LAN-side ACS switch received.
extern int lan_tr069_acs_flag;

// The handler of msg's class; its result, or -1 for a class without one.
int tr069MsgDispatch(tr069_msgbuf *msg);

int __msg_read_process(tr069_msgbuf *msg);
int __msg_write_process(tr069_msgbuf *msg);
int __msg_values_changed_process(tr069_msgbuf *msg);
int __msg_changed_value_notify_process(tr069_msgbuf *msg);
int __msg_tr069_logger_set_process(tr069_msgbuf *msg);
int __msg_raw_block_notify_process(tr069_msgbuf *msg);
int __msg_tr069_force_inform_process(tr069_msgbuf *msg);
int _msg_set_raw_block(tr069_msgbuf *msg);
int _msg_get_raw_block(tr069_msgbuf *msg);

// Reports parameters whose stored values changed; 0, or -1.
int do_value_changed(char **names, int count);
// Reports a changed ACS URL ("0 BOOTSTRAP"); 0, or -1.
int do_ACL_changed(void);
int isVoiceIpVlanParam(const char *name);
// Rewrites the two standby proxy names in place (they only get shorter).
void mapStandbyServerName(char *name);

#ifdef __cplusplus
}
#endif
