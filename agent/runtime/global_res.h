// Configuration and log directories, the paths built from them, and the
// session engine's retry counter.
#pragma once
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

// Only a pointer to the record is passed below, so this declaration is enough and the full type
// need not be included.
struct tr069_ipaddr_t;

extern char conf_dir[100];
extern char log_dir[100];
extern char dl_conf_path[100];
extern char attri_conf_path[100];
extern char log_file_path[100];
extern char log_file_bak[100];
extern char param_conf_path[100];
extern char agent_conf_path[100];
extern char fr_conf_path[100];
extern char task_conf_path[100];
extern char stun_conf_path[100];

extern int inform_retry;
extern int max_try_time;
// Has no static initialiser, so it may be locked only after init_try_time has returned 0.
extern pthread_mutex_t try_time_lock;

// Returns 0 only when both directories open and every path fits.
int init_conf_path(void);
int init_try_time(void);
int post_signal(pthread_t *thread, int signo);
int dev_get_cur_time(void);
int dev_get_inform_status(void);
int dev_notify_tr069_ip(struct tr069_ipaddr_t *address);

#ifdef __cplusplus
}
#endif
