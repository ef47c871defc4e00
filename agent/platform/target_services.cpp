// Platform services that the gateway's libraries do not carry: on the gateway
// the agent provides them itself.
#include <sys/reboot.h>
#include <unistd.h>

#include "startup_extra.h"

extern "C" int gw_reboot(int how) { return reboot(how); }
