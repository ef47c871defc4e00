// Port-mapping slots as the web server and the OMCI daemon read and change
// them through the agent.
#pragma once
#include "tr069_msgClient.h"
#include "mas_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Only senders 4 (web) and 20 (OMCI), slots 0 to 11; otherwise -1.
TR069_CLIENT_API int remote_set_portmapping(int caller_type, int index,
                                            MAS_PORT_MAPPING_INFO *portmapping_para);
// 0 with the slot's entry in out; out is untouched on failure.
TR069_CLIENT_API int remote_get_portmapping(int caller_type, int index, MAS_PORT_MAPPING_INFO *out);
// 0 once sent, whatever the agent answered.
TR069_CLIENT_API int remote_del_portmapping(int caller_type, int index);

#ifdef __cplusplus
}
#endif
