// Post-session tasks: work an ACS method orders that must wait until the
// session is over (reboot, factory reset, transfers, a diagnostic run, a STUN
// restart), and the task file that carries what is still waiting across a
// reboot that one of them makes.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "cwmp/stun_client.h"
#include "device/reserved_config.h"
#include "runtime/dl_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

// One queued task. The list owns the node and the node its argument record
// (download_args for "trf_download", upload_args for "trf_upload").
#define CPE_TASK_NAME_SIZE 256
typedef struct cpe_task_node {
    char name[CPE_TASK_NAME_SIZE];
    void *arg;
    struct cpe_task_node *next;
    struct cpe_task_node *prev;
} cpe_task_node;

// The node as the gateway lays it out is the task file's record.
#ifdef __cplusplus
static_assert(sizeof(void *) != 4 || sizeof(cpe_task_node) == 268,
              "cpe_task_node is 268 bytes on the 32-bit gateway");
#endif

// Circular list with a static head; empty when the head points to itself.
// One node per name, so never more than six.
extern cpe_task_node cpe_task_list;
// Guards the list: the message server queues "dev_reboot" from its own
// thread while a run may be going on. Innermost; never held around a task.
extern pthread_mutex_t cpe_task_list_lock;

// Task file: int32 count, then count records of 268 bytes (name, then the
// argument and link words, written as 0). Little-endian.
#define CPE_TASK_RECORD_SIZE 268
#define CPE_TASK_FILE_HEADER_SIZE 4

// One Upload (kept in memory only).
typedef struct upload_args {
    char command_key[33];
    char file_type[65];
    char url[257];
    char username[257];
    char password[257];
    int32_t delay_seconds;
} upload_args;

// Left by the download clients for the download task: the kind the device
// library gave the data (1 image, 2 web content, 3 configuration file, 0
// invalid), the memory holding a configuration file (else null) and the
// number of body bytes received.
extern int download_file_kind;
extern char *download_buffer;
extern int download_total;

// The transfer clients: each returns the CWMP fault code (0 success) and the
// clock before and after the transfer.
int trf_download(download_args *args, int *start, int *complete);
int trf_upload_file(upload_args *args, int *start, int *complete);
// Replaceable by tests; default to the two clients above.
struct cpe_task_transfer_ops {
    int (*download)(download_args *args, int *start, int *complete);
    int (*upload)(upload_args *args, int *start, int *complete);
};
extern struct cpe_task_transfer_ops cpe_task_transfer;


// Empties the list (freeing what is left in it).
void init_task_list(void);
int count_task_list(void);
// Queues a task by its placement rule; 0 when queued or already queued (the
// record of a refused duplicate is freed), -1 for an unknown name, no memory
// or a failed dl.conf write (the record then stays the caller's).
int add_task_list(const char *name, void *arg);
// Runs the list; 1 when it was empty, else 0.
int exec_task(void);
// Frees every node with its argument; -1 when there was none, else 0.
int destroy_task_list(void);
// 0 loaded (possibly nothing), 2 the file holds no count (it is emptied),
// -1 failure (list and file emptied).
int read_task_from_file(void);
// Writes the list into the task file and empties the list; 0, or -1 (also
// for an empty list, which leaves the file empty).
int write_task_to_file(void);
// Writes the list as it stands into the task file and keeps it, so that
// the file names exactly the tasks still to run (none: an empty file).
// 0, or -1 (the old file then stays as it was).
int save_task_file(void);
// Unlinks the node when it is still in the list and frees it with its
// argument.
void del_task_node(cpe_task_node *node);

// Runs the device diagnostic at once, outside the list; 0 when the device
// function returned 0, else -1.
int exec_diagnostic(void);

// Task handlers, each given the list's first node. Every one frees its node
// on every path, except handle_download_task, which frees it only on success
// (0; the device is rebooting).
int handle_diagnostic(cpe_task_node *node);
int handle_download(cpe_task_node *node);
int handle_reboot(cpe_task_node *node);
int handle_upload(cpe_task_node *node);
int handle_factoryreset(cpe_task_node *node);
int handle_restart_stun(cpe_task_node *node);
// 0 success (rebooting), -3 the transfer failed with a known fault, -1
// otherwise.
int handle_download_task(download_args *args, cpe_task_node *node);

// The text after the last "/" of url into out; 0, or -1 when there is none.
int url_file_name(const char *url, char *out, size_t size);

#ifdef __cplusplus
}
#endif
