// The session engine's start-up: what every session shares (paths, logger,
// lists, locks, semaphores, definition tree, settings, the periodic timer,
// message buffers, the request list), and the resumption at boot of what a
// session left for after a reboot (saved tasks, a Download to finish, a
// TransferComplete to send).
#pragma once
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

struct cpe_task_node;

// Exported; no code of the agent reads it.
extern int ipping_options;
// Taken after tree_lock around flash writes, reboots and factory resets.
extern pthread_mutex_t hgcxml_lock;
// The dispatcher's two locks around the method handlers (outer to inner).
extern pthread_mutex_t param_root_obj_lock;
extern pthread_mutex_t tree_lock;
// devfunc_lock is created and never used; devfunc_lock3 serialises device
// object adds and deletes.
extern pthread_mutex_t devfunc_lock;
extern pthread_mutex_t devfunc_lock3;

// Always 0.
int init_manager(void);
// The fifteen start-up steps of the engine; 0, or -1 at the first failure.
int init_cpe(void);
// g_try_ipv6_first from X_ZOL_COM_Try_IPv6_first (1 unless stored as 0).
void init_try_ipv6_first(void);
// Resumes saved post-session tasks: 0 done, 1 no task in the file, else the
// task-file reader's result (2 no readable count, -1 file error).
int init_unfinished_task(void);
// Finishes a Download saved in dl.conf after a reboot; 0, the download
// task's result, or -1.
int init_download_phase1(struct cpe_task_node *node);
// Queues a TransferComplete left in dl.conf; 0, or -1.
int init_download_phase2(void);

#ifdef __cplusplus
}
#endif
