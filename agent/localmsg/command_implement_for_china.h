// Local subscriber registration (command 14 of class 1): the credentials go
// into the device, the device's attempt limit is enforced, the operator's bind
// event is raised and Informs are asked for until one has carried the
// registration. The boot events run the same steps from the stored
// credentials.
#pragma once
#include "localmsg/client/tr069_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

// Set by a registration; the next Inform reports it and clears it.
extern int register_flag;
extern int register_reboot_flag;
// 1 while the clear-times thread runs.
extern int times_flag;

int __cmd_opt_device_register(tr069_msgbuf *msg, tr069_msgbuf *reply);
int __cmd_opt_device_register_password(tr069_msgbuf *msg, tr069_msgbuf *reply);
// 0, 2 (attempt limit reached), -1 (null argument) or the failing step's code.
int new_Add_BIND(const char *username, const char *userid);
int new_Add_BIND_Passowrd(const char *password);
int raiseXPYBindEvent(void);
int raiseXRBSVBindEvent(void);
int pthread_new_clear_times(void);
void *new_clear_times(void *arg);
// Queues the edition's bind event; the registration itself leaves the event to
// the platform.
int func_addBindEvent(void);

#ifdef __cplusplus
}
#endif
