// Starting a thread that nobody joins, with the failure texts of its caller.
#pragma once
#include <pthread.h>

#include "runtime/logger.h"

#ifdef __cplusplus
extern "C" {
#endif

// What is logged when a step fails. create may hold one %s, which receives
// the cause: "too much thread numbers", "thread id illegality" or "unknown".
typedef struct detached_texts {
    const char *attr;
    const char *detach;
    const char *create;
} detached_texts;

enum detached_step { DETACHED_STARTED, DETACHED_ATTR_FAILED, DETACHED_DETACH_FAILED, DETACHED_CREATE_FAILED };

// DETACHED_STARTED (0), or the step that failed, after logging its text under
// module at level. out may be null.
int start_detached_thread(const char *module, int level, const detached_texts *texts,
                          void *(*body)(void *), void *arg, pthread_t *out, const char *file,
                          int line, const char *func);

#ifdef __cplusplus
}
#endif

// Logs under the caller's source name and line.
#define START_DETACHED(module, level, texts, body, arg, out) \
    start_detached_thread((module), (level), (texts), (body), (arg), (out), LOG_SOURCE_FILE, __LINE__, __func__)
