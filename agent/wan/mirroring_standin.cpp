// Stand-ins for the mirroring of WAN services until it is in place: the
// notification is checked as the mirroring checks it, and nothing is
// mirrored. Weak, so the real ones replace them; this file then goes.
#include <stdint.h>
#include <string.h>

#include "datamodel/mib_operation.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_manager_if.h"
#include "wan/wan_mirroring.h"
#include "wan/wan_name_table.h"

// Without the attribute, linking this together with wan_mirroring.cpp would fail on duplicate
// symbols.
#define STANDIN __attribute__((weak))

namespace {
const char kModule[] = "tr069_msg";
const size_t kVlanIdAt = 38;  // multicast VLAN id inside the sender's block
}  // namespace

extern "C" STANDIN int notifyWanServiceChangeApiForChina(int moduleId, int optFlag,
                                                         mas_wan_service_info *old_service,
                                                         mas_wan_service_info *new_service) {
    // A modify compares two records and needs both. Create and delete look at new_service alone,
    // so a deleted service arrives there too and old_service may be null.
    if (optFlag == WAN_CHANGE_MODIFY && (old_service == nullptr || new_service == nullptr)) {
        LOG(kModule, 0, "  noitfy modify but one of two param is NULL \n");
        return -1;
    }
    if ((optFlag == WAN_CHANGE_CREATE || optFlag == WAN_CHANGE_DELETE) && new_service == nullptr) {
        LOG(kModule, 0, "  noitfy add/delete  but param is NULL \n");
        return -1;
    }
    // Passes 0, 1 and 2. The range test holds only while create stays the lowest code and delete
    // the highest.
    if (optFlag < WAN_CHANGE_CREATE || optFlag > WAN_CHANGE_DELETE) return -1;
    if (moduleId == WAN_MODULE_OMCI) {
        LOG(kModule, 1, "OMCI WAN mirroring is not available\n");
        return -1;
    }
    // The web gets -1 even for a well-formed change; start-up, the command line and the agent get
    // 0 although nothing was stored.
    return moduleId == WAN_MODULE_WEB ? -1 : 0;
}

extern "C" STANDIN int notifyWanMutiVlanChangeApiForChina(int moduleId, int optFlag,
                                                          const char *wan_name,
                                                          const void *vlan_block) {
    if (wan_name == nullptr || vlan_block == nullptr) {
        LOG(kModule, 0, "   input para error \n");
        return -1;
    }
    if (moduleId != WAN_MODULE_WEB || optFlag != WAN_CHANGE_MODIFY) return -1;
    const char *path = queryInstancePathByWanName(wan_name);
    if (path == nullptr) {
        LOG(kModule, 0, "  queryInstancePathByWanName :%s failed\n", wan_name);
        return -1;
    }
    uint16_t vlan = 0;
    // Copied bytewise because the untyped block may be unaligned for a 16-bit read. The sender
    // must supply at least 40 bytes (38 + 2), with the id in host byte order.
    memcpy(&vlan, static_cast<const uint8_t *>(vlan_block) + kVlanIdAt, sizeof vlan);
    char param[600];
    strcpy_s(param, path, sizeof param);
    // The name is appended straight to the path, which must therefore already end in a dot.
    strcat_s(param, "X_QV_MulticastVlan", sizeof param);
    // The setter takes the address of an unsigned int, so the 16-bit id is widened first.
    unsigned int value = vlan;
    setParamValue_u(param, &value);
    LOG(kModule, 3, "  update path:%s :mutivlan:%d \n", path, vlan);
    return 0;
}
