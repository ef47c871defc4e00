// The agent settings snapshot: the ACS and connection-request settings that
// the session engine needs at every session, filled once at start-up from the
// value store and afterwards copied whole, in and out, under agent_conf_lock.
// The record is exported (the device library reads and replaces it): its
// layout is fixed.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct agent_conf {
    char url[256];
    char username[256];
    char password[256];
    uint16_t periodic_inform_enable;
    uint32_t periodic_inform_interval;
    char periodic_inform_time[24];
    char parameter_key[36];
    uint32_t conn_req_ser_port;
    char conn_req_auth_type[24];
    char conn_req_ser_username[256];
    char conn_req_ser_password[256];
    uint32_t retry_times;
    char command_key[36];
    uint32_t flag_reboot;
} agent_conf;

#ifdef __cplusplus
static_assert(sizeof(agent_conf) == 1420, "agent_conf is 1420 bytes");
static_assert(offsetof(agent_conf, periodic_inform_enable) == 768, "periodic_inform_enable");
static_assert(offsetof(agent_conf, periodic_inform_interval) == 772, "periodic_inform_interval");
static_assert(offsetof(agent_conf, parameter_key) == 800, "parameter_key");
static_assert(offsetof(agent_conf, conn_req_ser_port) == 836, "conn_req_ser_port");
static_assert(offsetof(agent_conf, conn_req_ser_username) == 864, "conn_req_ser_username");
static_assert(offsetof(agent_conf, retry_times) == 1376, "retry_times");
static_assert(offsetof(agent_conf, command_key) == 1380, "command_key");
static_assert(offsetof(agent_conf, flag_reboot) == 1416, "flag_reboot");
#endif

extern agent_conf global_agent_conf;
// Innermost: held only for one whole-record copy.
extern pthread_mutex_t agent_conf_lock;

// Fills global_agent_conf from the value store; always 0.
int init_agent_conf(void);
// Whole-record copies under agent_conf_lock; always 0.
int get_agent_conf(agent_conf *dst);
int set_agent_conf(const agent_conf *src);

#ifdef __cplusplus
}
#endif
