// Stand-in: the dispatcher's two tree locks belong to the session engine's
// core initialisation. Weak, so that its own definitions take over; delete
// this file when they land.
#include <pthread.h>

extern "C" {
__attribute__((weak)) pthread_mutex_t param_root_obj_lock = PTHREAD_MUTEX_INITIALIZER;
__attribute__((weak)) pthread_mutex_t tree_lock = PTHREAD_MUTEX_INITIALIZER;
}
