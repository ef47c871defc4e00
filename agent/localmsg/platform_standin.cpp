// Stand-ins for the platform's rule, QoS, reset and dump functions that the
// raw-block requests pass their blocks to, until the platform layer declares
// them. Nothing is applied, so every request reports failure. Every
// definition is weak; this file goes when the platform has them.
#include "localmsg/msg_neighbours.h"
#include "runtime/logger.h"

#define STANDIN __attribute__((weak))

namespace {
int not_applied(const char *what) {
    LOG("tr069_msg", 1, "%s: no platform function in this build\n", what);
    return -1;
}
}  // namespace

extern "C" STANDIN int msg_set_acl(void *) { return not_applied("msg_set_acl"); }
extern "C" STANDIN int msg_set_dmz(void *) { return not_applied("msg_set_dmz"); }
extern "C" STANDIN int msg_set_forwarding(void *) { return not_applied("msg_set_forwarding"); }
extern "C" STANDIN int msg_set_transmit_wan(void *) { return not_applied("msg_set_transmit_wan"); }
extern "C" STANDIN int msg_set_ddns(void *) { return not_applied("msg_set_ddns"); }
extern "C" STANDIN int msg_set_ddns_default(void) { return not_applied("msg_set_ddns_default"); }
extern "C" STANDIN int msg_del_veip_wan(void *) { return not_applied("msg_del_veip_wan"); }
extern "C" STANDIN int msg_del_all_veip_wan(void) { return not_applied("msg_del_all_veip_wan"); }
extern "C" STANDIN int set_ipv6_info(void *) { return not_applied("set_ipv6_info"); }
extern "C" STANDIN int process_qos_operation(void *, void *) {
    return not_applied("process_qos_operation");
}
extern "C" STANDIN int deal_notify_local_factory_reset_all(void) {
    return not_applied("deal_notify_local_factory_reset_all");
}
extern "C" STANDIN int dumpAllWanService(int) { return 0; }
extern "C" STANDIN int dump_portmapping_info(MAS_PORT_MAPPING_INFO *) { return 0; }
extern "C" STANDIN int sync_all_portmapping_to_tr069_bz(void *) { return 0; }
