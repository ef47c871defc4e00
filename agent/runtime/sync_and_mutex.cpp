/*
 * Defines three process-wide mutexes and initialises them with default attributes, logging a
 * failure. Initialisation must come before the first lock and must not be repeated, since
 * initialising a live mutex again is undefined. One of the mutexes has lock and unlock helpers
 * that log around the pthread calls.
 */
#include "runtime/sync_and_mutex.h"

#include "runtime/logger.h"

pthread_mutex_t msgserver_tr069_mutex_lock;
pthread_mutex_t process_inform_mutex_lock;
pthread_mutex_t mib_save_mutex_lock;

namespace {
int init_one(pthread_mutex_t *m, const char *failure_text) {
    if (pthread_mutex_init(m, nullptr) != 0) {
        LOG_TEXT("init", 0, failure_text);
        return -1;
    }
    return 0;
}
}  // namespace

extern "C" int init_msgserver_tr069_mutex_lock(void) {
    return init_one(&msgserver_tr069_mutex_lock, "Init Mutex msgserver_tr069_mutex_lock   failed.\n");
}

extern "C" int init_process_inform_mutex_lock(void) {
    return init_one(&process_inform_mutex_lock, "Init Mutex process_inform_mutex_lock   failed.\n");
}

extern "C" int init_mib_save_mutex_lock(void) {
    return init_one(&mib_save_mutex_lock, "Init Mutex mib_save_mutex_lock   failed.\n");
}

// Stops at the first failure; mutexes initialised before it stay initialised.
extern "C" int init_sync_mutex_locks(void) {
    if (init_msgserver_tr069_mutex_lock() != 0) return -1;
    if (init_process_inform_mutex_lock() != 0) return -1;
    if (init_mib_save_mutex_lock() != 0) return -1;
    return 0;
}

extern "C" void lock_msgserver_tr069_mutex(void) {
    // A try message without its ok shows in the log that a thread is waiting. A default mutex is
    // not recursive, so its holder must not call this again.
    LOG("tools", 4, "try  lock  :  pthread_mutex_lock(&  msgserver_tr069_mutex_lock)\n");
    pthread_mutex_lock(&msgserver_tr069_mutex_lock);
    LOG("tools", 4, "ok   lock :   pthread_mutex_lock(&  msgserver_tr069_mutex_lock)\n");
}

extern "C" void unlock_msgserver_tr069_mutex(void) {
    pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
    LOG("tools", 4, " unlock :  pthread_mutex_unlock(&  msgserver_tr069_mutex_lock)\n");
}
