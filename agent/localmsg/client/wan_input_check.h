// Checks the web server runs in its own process on a WAN service and its
// IPv6 settings before they go to the agent, and the address and text checks
// other callers use on their own. Each returns 0 when the input is
// acceptable and -1 when it is not, and prints what it found.
#pragma once
#include <stdint.h>

#include "tr069_msgClient.h"
#include "wan_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Dotted quad in canonical form (no leading zeros, signs or blanks); "0.0.0.0"
// is refused.
TR069_CLIENT_API int check_valid_ipv4(const char *text);
// A unicast IPv6 address, a "/length" suffix ignored; ::, ::1 and multicast
// are refused.
TR069_CLIENT_API int check_valid_ipv6(const char *text);
// Every byte 1 to 127.
TR069_CLIENT_API int valid_value_str_ascii(const char *text);
// Dotted text of a host-order address into buffer; the buffer, or null.
TR069_CLIENT_API char *ipv4_inet_ltop(const uint32_t *address, char *buffer, int size);

TR069_CLIENT_API int check_wan_ipv4(const TR069_WAN_SERVICE_INFO *wan);
TR069_CLIENT_API int check_wan_ipv6(const WAN_EXTEND_INFO *info);
// Whether the LAN-port and SSID binding is acceptable (not a count).
TR069_CLIENT_API int getPortBindNum(const TR069_WAN_SERVICE_INFO *wan);
TR069_CLIENT_API int check_wan(const TR069_WAN_SERVICE_INFO *wan, signed char optFlag);
TR069_CLIENT_API int check_wan_extern(const WAN_EXTEND_INFO *info);

#ifdef __cplusplus
}
#endif
