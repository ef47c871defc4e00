// The transport half of the session globals: turning a server URL into a
// connection mode, port, path and address (ACS, STUN server, file servers),
// and the small address-list helpers of the socket code.
#pragma once
#include <netdb.h>
#include <stddef.h>

#define ACS_IP_LEN 48
#define HTTP_PORT_LEN 64
#define ACS_PATH_LEN 100
#define ACS_IP_BUFFER_LEN 300
#define URL_HOST_LEN 200   // host output of dev_get_acs_ip_path
#define URL_MAX_LEN 255

#ifdef __cplusplus
extern "C" {
#endif

extern char acs_ip[ACS_IP_LEN];
extern char http_port[HTTP_PORT_LEN];
extern char acs_path[ACS_PATH_LEN];
// Edition 907: the addresses of the last resolution, walked in order by the
// connect loops; the owner releases it with freeaddrinfo and sets it to null.
extern struct addrinfo *pAcsAddrInfo;
// Edition 907, URL without brackets: its host text (Host line of IPv6 ACSs).
extern char acs_ip_buffer[ACS_IP_BUFFER_LEN];
// 0 makes the connect loops try IPv4 addresses first.
extern int g_try_ipv6_first;
// errno of the last failed connect in hg_connect.
extern int conn_error;
// Management address the last session socket was bound to.
extern char old_tr069_ip[ACS_IP_LEN];

// Splits url into mode (0 "http://", 1 "https://", -1 none), port text
// (default "80", or "443" for https and no scheme, with *default_port_flag
// 1), path (default "/") and, outside edition 907, the server's address text
// in ip (48 bytes); edition 907 leaves the resolved list in pAcsAddrInfo.
// host (200 bytes) receives the host text when want_host is set (edition 907:
// when it is 1). 0; -1, with the inform status already recorded through
// write_hgstatus_inform; or the standard resolver's own error code.
int dev_get_acs_ip_path(const char *url, char *host, char *ip, char *port, char *path,
                        int *mode, int want_host, int *default_port_flag);

// Host text of the last URL this thread parsed ("" before any); the TLS
// connect checks the server's certificate against it.
const char *last_url_host(void);

// Resolves node/service (any family, stream sockets, flags) and creates a
// socket for the first entry that takes one; *list receives the list from
// that entry on (the caller binds or listens, then releases it). Socket or -1.
int hg_socket(const char *node, const char *service, struct addrinfo **list, int flags);
// Connects *sock to each resolved entry in turn until one succeeds (a
// non-blocking connect in progress counts as a failure with conn_error
// EINPROGRESS). *list receives what is left of the list. 0 or -1.
int hg_connect(const char *node, const char *service, struct addrinfo **list, int flags,
               int socktype, int *sock);
// Rotates pAcsAddrInfo so that its first IPv4 entry leads.
void reorder_acsaddrinfo_list(void);
// Address text of one entry into buf; 0 or -1.
int getAcsIPFromAddrInfo(const struct addrinfo *entry, char *buf, size_t size);
void displayAddrInfo(const char *func, int line);

// The management address record's address and interface, copied out.
void get_mgmt_address(char *ip, size_t ip_size, char *ifname, size_t ifname_size);

#ifdef __cplusplus
}
#endif
