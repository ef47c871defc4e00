// Stand-ins for what the session engine calls in modules that are not in
// place yet: the local interface's registration,
// the device profile's bind event, WAN mirroring's paths, the watchers, the
// connection-request listener and the STUN client. Every definition is weak,
// so the real ones replace them as they land; this file then goes.
#include <pthread.h>

#include "cwmp/session_neighbours.h"
#include "runtime/logger.h"
#include "runtime/startup_services.h"

#define STANDIN __attribute__((weak))

extern "C" {
STANDIN pthread_mutex_t stun_conf_lock = PTHREAD_MUTEX_INITIALIZER;
}


extern "C" STANDIN int get_first_Internet_ppp_wan_Instance_path(char *, int) { return -1; }
extern "C" STANDIN int get_tr069channel_mac_path(char *) { return -1; }

extern "C" STANDIN int pthread_wan_ip(void) { return 0; }
extern "C" STANDIN int pthread_handle_special_obj(void) { return 0; }
extern "C" STANDIN int init_CRS(void) { return 0; }
extern "C" STANDIN int init_stun_conf(void) { return 0; }
