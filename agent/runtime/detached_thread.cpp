/*
 * Starts a pthread detached from birth and reports which of the three steps, attribute set-up,
 * detach state or creation, went wrong. The log threshold is read once on entry, so a failing step
 * logs the caller's own text under the caller's source position or stays silent, while the
 * returned step code is the same either way.
 */
#include "runtime/detached_thread.h"

#include <errno.h>

namespace {

const char *create_cause(int rc) {
    if (rc == EAGAIN) return "too much thread numbers";
    if (rc == EINVAL) return "thread id illegality";
    return "unknown";
}

}  // namespace

extern "C" int start_detached_thread(const char *module, int level, const detached_texts *texts,
                                     void *(*body)(void *), void *arg, pthread_t *out,
                                     const char *file, int line, const char *func) {
    const bool logged = log_threshold() >= level;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        if (logged) logger(module, level, file, line, func, "%s", texts->attr);
        return DETACHED_ATTR_FAILED;
    }
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        if (logged) logger(module, level, file, line, func, "%s", texts->detach);
        pthread_attr_destroy(&attr);
        return DETACHED_DETACH_FAILED;
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, body, arg);
    // The attributes matter only during pthread_create, so releasing them before rc is examined
    // serves both outcomes.
    pthread_attr_destroy(&attr);
    if (rc != 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (logged) logger(module, level, file, line, func, texts->create, create_cause(rc));
#pragma GCC diagnostic pop
        return DETACHED_CREATE_FAILED;
    }
    if (out != nullptr) *out = thread;
    return DETACHED_STARTED;
}
