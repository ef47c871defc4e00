// Semaphores and the pass lock of the session loop that event sources and the
// local forced-Inform request share.
#pragma once
#include <pthread.h>
#include <semaphore.h>

#ifdef __cplusplus
extern "C" {
#endif

// The session loop's doorbell: every event source posts it after queueing an
// event; only the main thread waits on it.
extern sem_t SEM_INFORM;
// Polled by the local forced-Inform request for the outcome of the Inform.
extern sem_t SEM_INFORM_STATUS;
// Held by the main thread for one pass of the session loop.
extern pthread_mutex_t event_session_lock;

#ifdef __cplusplus
}
#endif
