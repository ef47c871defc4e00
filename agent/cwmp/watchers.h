// Two detached threads that poll what no event announces: the management
// address (every 20 s) and, on some editions and boards, the set-top box's
// MAC address behind an IPTV channel (every 80 s).
#pragma once
#include "wan/mgmt_channel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STB_MAC_SIZE 576

// Start the management-address and the set-top-box watcher; 0, or -1 when
// the thread could not be started.
int pthread_wan_ip(void);
int pthread_handle_special_obj(void);
// One set-top-box check: queues "X DW-NET STBBIND" when a new, non-empty MAC
// is read. 0, -1, or the device function's error code.
int handle_STB_info(void);

#ifdef __cplusplus
}
#endif
