// Subscriber registration services of the platform.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Starts the platform's timer task that follows the registration status.
int RegisteStatusTimerHandleTask(void);
// Raises the operator's bind event after a local registration.
int _func_addBindEvent(void);

#ifdef __cplusplus
}
#endif
