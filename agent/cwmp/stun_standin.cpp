// Stand-in for the STUN client's restart until the client is in place: no
// client thread runs, so there is nothing to stop, and starting one is left
// to the real client. Weak, so it replaces this; this file then goes.
#include "runtime/logger.h"

extern "C" __attribute__((weak)) int restart_stun(void) {
    LOG("stun", 3, "no STUN client to restart\n");
    return 0;
}
