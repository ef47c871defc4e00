// The three process-wide mutexes that serialise work across modules.
#pragma once
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

extern pthread_mutex_t msgserver_tr069_mutex_lock;
extern pthread_mutex_t process_inform_mutex_lock;
// The helpers below serve msgserver_tr069_mutex_lock; this mutex and process_inform_mutex_lock are
// taken with plain pthread calls.
extern pthread_mutex_t mib_save_mutex_lock;

int init_msgserver_tr069_mutex_lock(void);
int init_process_inform_mutex_lock(void);
int init_mib_save_mutex_lock(void);
// Must return 0 before threads share the mutexes.
int init_sync_mutex_locks(void);
void lock_msgserver_tr069_mutex(void);
void unlock_msgserver_tr069_mutex(void);

#ifdef __cplusplus
}
#endif
