/*
 * Hands settings to the platform by wrapping each in a raw-block request made of a type number and
 * a byte count. Fixed-size blocks pass through send_block, which refuses a null pointer before
 * palomet::send_raw takes over, while the two requests without data go to send_raw directly. The
 * IPv6 call builds its own block first, and the module id check at the end sends nothing.
 */
#include "localmsg/client/settings_passthrough.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"
#include "localmsg/client/client_print.h"
#include "localmsg/client/raw_answer.h"

namespace {

struct IpV6Info {
    uint32_t mask;
    char first[IPV6_INFO_TEXT_SIZE];
    char second[IPV6_INFO_TEXT_SIZE];
};
static_assert(sizeof(IpV6Info) == IPV6_INFO_SIZE, "IPv6 information block is 404 bytes");

// The caller's buffer must hold at least len bytes; the contents are not looked at here.
int send_block(int caller_type, uint32_t type, const void *data, uint32_t len) {
    if (data == nullptr) return -1;
    return palomet::send_raw(caller_type, type, data, len);
}

}  // namespace

extern "C" int tr069_set_acl_cfg(int caller_type, void *acl) {
    return send_block(caller_type, RAW_SET_ACL, acl, ACL_CFG_SIZE);
}

extern "C" int tr069_set_dmz_cfg(int caller_type, void *xi_DmzInfo) {
    if (xi_DmzInfo == nullptr) {
        printf(" xi_DmzInfo  is NULL  failed !\n");
        return -1;
    }
    return send_block(caller_type, RAW_SET_DMZ, xi_DmzInfo, DMZ_CFG_SIZE);
}

extern "C" int tr069_set_forwarding_cfg(int caller_type, void *forwarding) {
    return send_block(caller_type, RAW_SET_FORWARDING, forwarding, FORWARDING_CFG_SIZE);
}

extern "C" int tr069_transmit_wan_config(int caller_type, void *unicast_service) {
    return send_block(caller_type, RAW_SET_TRANSMIT_WAN, unicast_service, UNICAST_SERVICE_SIZE);
}

extern "C" int tr069_set_ddns_cfg(int caller_type, void *ddns) {
    return send_block(caller_type, RAW_SET_DDNS, ddns, DDNS_CFG_SIZE);
}

extern "C" int tr069_set_ddns_default_cfg(int caller_type) {
    // Goes past send_block, which would refuse the null data this request carries.
    return palomet::send_raw(caller_type, RAW_SET_DDNS_DEFAULT, nullptr, 0);
}

extern "C" int tr069_del_veip_wan_config(int caller_type, void *unicast_service) {
    return send_block(caller_type, RAW_DEL_VEIP_WAN, unicast_service, UNICAST_SERVICE_SIZE);
}

extern "C" int tr069_del_all_veip_wan_config(int caller_type) {
    return palomet::send_raw(caller_type, RAW_DEL_ALL_VEIP_WAN, nullptr, 0);
}

extern "C" int tr069_set_block_common(int caller_type, void *data, int length, int type) {
    return send_block(caller_type, static_cast<uint32_t>(type), data,
                      static_cast<uint32_t>(length));
}

extern "C" int tr069_set_ipv6_info(int caller_type, char *first, char *second, uint32_t mask) {
    if (first == nullptr || second == nullptr) return -1;
    // Clearing the lowest set bit must leave zero: 8 & 7 is 0 and passes, as does mask 0, while 6
    // & 5 leaves 4 and is refused.
    if ((mask & (mask - 1)) != 0) {
        CLIENT_FUN_PRINT("\r\n%s, %d mask %x is invaild!\r\n", mask);
        return -1;
    }
    IpV6Info info;
    // All 404 bytes are sent, so the space behind short texts must not carry stack contents.
    memset(&info, 0, sizeof info);
    info.mask = mask;
    palomet::copy_out(info.first, sizeof info.first, first);
    palomet::copy_out(info.second, sizeof info.second, second);
    return tr069_set_block_common(caller_type, &info, sizeof info, RAW_SET_IPV6_INFO);
}

extern "C" int notify_wanservice_change_for_private_omci_api(int moduleid) {
    // Only the low byte counts: 0x107 gives 7 and passes, 0x108 gives 8 and fails.
    if ((moduleid & 0xff) < 8) return 0;
    printf("input error: moduleid = %d\n", moduleid);
    return -1;
}
