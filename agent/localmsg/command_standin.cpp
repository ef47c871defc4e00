// Stand-ins for the WAN requests and queries that local processes send until
// that part of WAN mirroring is in place: each answers with a failure. Every
// definition is weak, so the real ones replace them as they land; this file
// then goes.
#include "localmsg/msg_neighbours.h"
#include "runtime/logger.h"

#define STANDIN __attribute__((weak))

namespace {

const char kModule[] = "tr069_msg";

int not_available(const char *what) {
    LOG(kModule, 1, "%s is not available\n", what);
    return -1;
}

}  // namespace

extern "C" STANDIN int deal_wan_active_set_wan_extend_params(const char *) {
    return not_available("WAN activation");
}
extern "C" STANDIN int deal_remote_update_wanservice_info(void *) { return not_available("WAN update"); }
extern "C" STANDIN int deal_remote_set_wan_extend_info(void *) {
    return not_available("WAN extension information");
}
extern "C" STANDIN int deal_remote_get_all_wanservice_info(void *) {
    return not_available("WAN service list");
}
extern "C" STANDIN int deal_remote_get_all_wanservice_info_from_lowlayer(void *) {
    return not_available("WAN service list");
}
extern "C" STANDIN int deal_remote_get_wan_index_by_wanname(const char *, uint32_t *, char *) {
    return not_available("WAN index lookup");
}
