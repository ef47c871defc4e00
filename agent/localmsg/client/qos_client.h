// Uplink QoS through the agent: the switch and the mode as parameters, the
// queue, application and classification records as raw blocks the client
// does not read.
#pragma once
#include "tr069_msgClient.h"

#define QOS_QUEUE_SIZE 76
#define QOS_APP_SIZE 148
#define QOS_CLASSIFICATION_SIZE 6212

#ifdef __cplusplus
extern "C" {
#endif

TR069_CLIENT_API int set_qos_enable(int caller_type, int enable);
// 0 with the switch in enable; -1 on any failure.
TR069_CLIENT_API int get_qos_enable(int caller_type, int *enable);
// unused has no effect.
TR069_CLIENT_API int set_qos_mode(int caller_type, char *mode, int unused);
// 0 with the mode cut to size - 1 characters; -1 on any failure.
TR069_CLIENT_API int get_qos_mode(int caller_type, char *mode, int size);

TR069_CLIENT_API int set_qos_queue(int caller_type, void *queue);
TR069_CLIENT_API int get_qos_queue(int caller_type, void *queue);
TR069_CLIENT_API int set_qos_app(int caller_type, void *app);
TR069_CLIENT_API int get_qos_app(int caller_type, void *app);
TR069_CLIENT_API int set_qos_classification(int caller_type, void *classification);
TR069_CLIENT_API int get_qos_classification(int caller_type, void *classification);

#ifdef __cplusplus
}
#endif
