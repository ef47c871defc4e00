// Stand-ins for WAN mirroring's paths, which the Inform asks for, until WAN
// mirroring is in place. Weak, so the real ones replace them; this file then
// goes.
#include "cwmp/session_neighbours.h"

#define STANDIN __attribute__((weak))

extern "C" STANDIN int get_first_Internet_ppp_wan_Instance_path(char *, int) { return -1; }
extern "C" STANDIN int get_tr069channel_mac_path(char *) { return -1; }
