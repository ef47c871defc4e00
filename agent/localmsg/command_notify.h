// Notifications of the local interface that concern the management channel
// and the diagnostics, the switch-on of management, and the readers of the
// two management-channel settings files other processes write.
#pragma once
#include "localmsg/client/tr069_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

// The management channel's last route gateway and interface, kept beside
// old_tr069_ip until the next IP change.
extern char old_route[20];
extern char old_interfacename[10];

// Class-4 keywords "MANAGE_CHANNEL_NOTIFY" and "IP_CHANGE_NOTIFY".
void manage_channel_notify_deal(tr069_msgbuf *msg);
void ip_change_notify_deal(tr069_msgbuf *msg);
// Diagnostics completions: each queues "8 DIAGNOSTICS COMPLETE"; 0, or -1
// when it cannot be queued. The last two are called by the TR-143 library
// from its own threads.
int diagnostic_complete_notify_deal(void);
int nslookup_diagnostic_complete_notify_deal(void);
int download_diagnostic_complete_notify_deal(void);
int upload_diagnostic_complete_notify_deal(void);
// Management was switched on (class 11): queues "1 BOOT"; 0, or -1.
int do_tr069Enable_changed(void);

// 1 for the service types of a management channel (1, 5, 6), else 0.
int isTr069ChannelServiceType(int service_type);

// readTr069ChannelFile and readTr069PPPoEParam are declared in
// runtime/startup_services.h for the start-up that calls them.

#ifdef __cplusplus
}
#endif
