// The STUN client: one detached thread that keeps a NAT binding to the ACS's
// host open, publishes the mapped address as the UDP connection-request
// address and receives UDP connection requests on the same socket.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#define STUN_TEXT_SIZE 256
#define STUN_DEFAULT_SOURCE_PORT 50001

#ifdef __cplusplus
extern "C" {
#endif

// The STUN settings and the client's two results. Exported with its accessors
// (the device library reads and replaces it), so its layout is fixed.
typedef struct stun_conf {
    char conn_req_addr[STUN_TEXT_SIZE];  // "a.b.c.d:port", written by the client
    uint32_t notification_limit;
    uint16_t stun_enable;                // the client runs only when exactly 1
    char stun_server_addr[STUN_TEXT_SIZE];
    uint32_t stun_server_port;           // 0: the port of the ACS URL
    char stun_username[STUN_TEXT_SIZE];
    char stun_password[STUN_TEXT_SIZE];
    uint32_t max_keep_alive_period;
    uint32_t min_keep_alive_period;      // seconds between keep-alive requests
    uint16_t nat_detected;               // written by the client
    int32_t retry_times;
    int32_t timeout;
    int32_t time_wait;
    int32_t default_source_port;
} stun_conf;

#ifdef __cplusplus
static_assert(sizeof(stun_conf) == 1064, "stun_conf is 1064 bytes");
static_assert(offsetof(stun_conf, stun_enable) == 260, "stun_enable");
static_assert(offsetof(stun_conf, stun_server_port) == 520, "stun_server_port");
static_assert(offsetof(stun_conf, min_keep_alive_period) == 1040, "min_keep_alive_period");
static_assert(offsetof(stun_conf, nat_detected) == 1044, "nat_detected");
static_assert(offsetof(stun_conf, retry_times) == 1048, "retry_times");
static_assert(offsetof(stun_conf, default_source_port) == 1060, "default_source_port");
#endif

extern stun_conf global_stun_conf;
// Innermost: held only for one copy into or out of global_stun_conf.
extern pthread_mutex_t stun_conf_lock;

// Fills global_stun_conf from the value store (fallbacks for failed reads);
// always 0. Takes no lock: runs before any user of the record.
int init_stun_conf(void);
// Whole-record copies under stun_conf_lock; always 0.
int get_stun_conf(stun_conf *out);
int set_stun_conf(const stun_conf *in);

// Starts the client thread; 0, or -1.
int init_stun(void);
// Stops the running client (waiting until it has gone) and starts a new one;
// 0 when the new one started, else -1. Concurrent callers are serialised.
int restart_stun(void);
// Stops the running client, if any, and starts none: 0 once no client runs
// (the last one has closed its socket and pipe and touches nothing more),
// -1 when it has not ended within limit_ms or could not be asked to.
int stop_stun(int limit_ms);

// The waits of the client (bind and send retries, the pause after unanswered
// requests, the wait after a server error); 0, or -1 when cut short. Tests
// replace it to run below the timers.
extern int (*stun_client_pause)(int seconds);

#ifdef __cplusplus
}
#endif
