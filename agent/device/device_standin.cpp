// Stand-ins for the configuration restore until it is in place. Every
// definition is weak, so the real ones replace them as they land; this file
// then goes.
#include "runtime/startup_services.h"
#include "runtime/sync_and_mutex.h"

#define STANDIN __attribute__((weak))

extern "C" STANDIN int dev_config_restore(int config_type) {
    (void)config_type;
    return 0;
}

extern "C" STANDIN void handleVoipIssueAfterInitComplete(void) {
    pthread_mutex_lock(&msgserver_tr069_mutex_lock);
    pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
}
