// What the agent assumes of the WAN manager's codes and records beyond the
// platform declarations: who made a change, which service types carry the
// management service, and how an absent record is sent.
#pragma once
#include <stddef.h>

#include "platform/wan_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

// Originators of a WAN change (ucModuleId).
enum wan_module_id {
    WAN_MODULE_STARTUP = 0,
    WAN_MODULE_OMCI = 2,
    WAN_MODULE_CLI = 3,
    WAN_MODULE_AGENT = MAS_MODULE_AGENT,
    WAN_MODULE_WEB = 5,
};

// Operations of a WAN-change notification (optFlag).
enum wan_change_op { WAN_CHANGE_CREATE = 0, WAN_CHANGE_MODIFY = 1, WAN_CHANGE_DELETE = 2 };

// 1 when the service type code carries the management service (TR069 alone
// or combined), else 0.
int wan_service_carries_tr069(int connect_mode);

// 1 when the record's bytes are all zero: a notification's way of saying
// "no record".
int wan_record_absent(const void *record, size_t size);

#ifdef __cplusplus
}
#endif
