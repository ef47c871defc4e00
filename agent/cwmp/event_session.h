// The session loop: the boot events, then for ever one ACS session whenever
// the doorbell SEM_INFORM rings, management is enabled and the event list has
// something to report. Also the call of an argument-less device function.
#pragma once
#include <semaphore.h>

#ifdef __cplusplus
extern "C" {
#endif

// Created, never used.
extern sem_t SEM_BIND;

// Queues the boot events and runs the loop; returns -1 only on a failure
// before the loop.
int init_event(void);
// The boot steps before the loop: events, status file, management-address
// watcher; 0, or -1 (the start-up stops).
int queue_boot_events(void);
// One pass of the loop: 0, or -1 when a session could not be started.
int event_session(void);
// Connect, then start the session handler; 0, or -1.
int start_session(void);
// Calls the device library's function name(void); its result, or -1 when
// the library or the name cannot be found.
int dev_func(const char *name);

#ifdef __cplusplus
}
#endif
