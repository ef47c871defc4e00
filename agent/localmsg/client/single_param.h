// One named value read or written through the local protocol; the voice,
// QoS, multicast-VLAN and ID-based wrappers rest on it.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SINGLE_PARAM_READ 0
#define SINGLE_PARAM_WRITE 1

// flag 0 reads path into value (512 bytes; empty when the request failed
// before a reply); flag 1 writes value (at most 511 characters) and leaves
// the caller's buffer as it was. The request's result, or -1.
TR069_CLIENT_API int general_set_or_get_one_param(int flag, int caller_type, char *path,
                                                  char *value);

#ifdef __cplusplus
}
#endif
