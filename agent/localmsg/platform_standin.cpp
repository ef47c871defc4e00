// Stand-ins for the platform's dump and port-mapping functions that the
// WAN and port-mapping requests use, until those requests are built. Every
// definition is weak; this file goes with them.
#include "localmsg/msg_neighbours.h"

#define STANDIN __attribute__((weak))

extern "C" STANDIN int dumpAllWanService(int) { return 0; }
extern "C" STANDIN int dump_portmapping_info(MAS_PORT_MAPPING_INFO *) { return 0; }
extern "C" STANDIN int sync_all_portmapping_to_tr069_bz(void *) { return 0; }
