// The platform's resolver, which resolves names on the management interface.
#pragma once
#include <netdb.h>

#ifdef __cplusplus
extern "C" {
#endif

// Resolves host (a name or a numeric address) through the interface ifname.
// mode 1 asks for IPv4 and IPv6 addresses. Returns a list of stream-socket
// entries in the order to try, which the caller releases with freeaddrinfo,
// or null when the name has no address.
struct addrinfo *gethostbyname_tr069voip_v4v6(const char *host, int mode, const char *ifname);

#ifdef __cplusplus
}
#endif
