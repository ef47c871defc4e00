// The management channel: the address record every socket towards the ACS,
// a file server or the STUN server is bound to, and the channel globals that
// the management-channel settings files and notifications keep.
//
// tr069_ipaddr1 stays exported by name, but the agent changes and reads it
// only through the helpers below, which hold tr069_ipaddr_lock (innermost:
// held for one copy, nothing is called under it).
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TR069_IP_TEXT_MAX 19   // every writer but the IPv6 one stores at most this
#define TR069_IFNAME_MAX 9

typedef struct tr069_ipaddr_t {
    char tr069_ip[48];  // IPv4 dotted text, or IPv6 text when the session uses IPv6
    char netmask[48];
    char gateway[48];   // learnt at start-up or by the WAN check
    char ifname[16];
    char route_gw[48];  // from the IP-change notification
    uint32_t mode;      // 2: PPPoE
    char dns1[48];
    char dns2[48];
} tr069_ipaddr_t;

#ifdef __cplusplus
static_assert(sizeof(tr069_ipaddr_t) == 308, "tr069_ipaddr_t is 308 bytes");
static_assert(offsetof(tr069_ipaddr_t, ifname) == 144, "ifname");
static_assert(offsetof(tr069_ipaddr_t, route_gw) == 160, "route_gw");
static_assert(offsetof(tr069_ipaddr_t, mode) == 208, "mode");
static_assert(offsetof(tr069_ipaddr_t, dns1) == 212, "dns1");
static_assert(offsetof(tr069_ipaddr_t, dns2) == 260, "dns2");
#endif

extern tr069_ipaddr_t tr069_ipaddr1;
extern pthread_mutex_t tr069_ipaddr_lock;
// 5: the device has no management channel.
extern int tr069ChannelServiceType;
// 3: PPPoE.
extern int tr069ChannelIPMode;
extern char tr069ChannelInterfaceName[200];

// Whole-record copies of tr069_ipaddr1.
void tr069_ipaddr_get(tr069_ipaddr_t *out);
void tr069_ipaddr_set(const tr069_ipaddr_t *in);
// Runs change(record, arg) on tr069_ipaddr1 under the lock, for writers that
// change some fields and must keep the others of a concurrent writer.
void tr069_ipaddr_update(void (*change)(tr069_ipaddr_t *record, void *arg), void *arg);

// Fills tr069_ipaddr1 and the channel globals at start-up from the channel
// settings files, or else from the WAN check. 0 when the record was filled,
// else the WAN check's result (the record then stays as it was).
int tr069IPInit(void);

#ifdef __cplusplus
}
#endif
