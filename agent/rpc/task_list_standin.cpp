// Stand-in for the post-session task list until it is in place: the list
// with its queueing rules (six known names, one task per name, placement) and
// the task file, with handlers that carry out nothing but the diagnostic run.
// Weak, so the real list replaces it; this file then goes.
#include <fcntl.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cwmp/event.h"
#include "cwmp/event_session.h"
#include "cwmp/session_neighbours.h"
#include "cwmp/session_sems.h"
#include "datamodel/TRF_param.h"
#include "rpc/set_param_val.h"
#include "runtime/dl_conf.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

#define STANDIN __attribute__((weak))

extern "C" {
// The head is a sentinel in a circular list: when the list is empty both links point to the head
// itself, so inserting and unlinking need no null checks.
STANDIN cpe_task_node cpe_task_list = {"", nullptr, &cpe_task_list, &cpe_task_list};
}

namespace {

const char *const kTaskNames[] = {"dev_diagnostic", "trf_download", "dev_reboot",
                                  "trf_upload",     "factory_reset", "restart_stun"};
// Just the name is used. The rest of a record is written as zeros and ignored when read.
const size_t kRecordSize = 268;  // name, argument pointer and links as 32-bit words

bool known(const char *name) {
    for (const char *n : kTaskNames)
        if (name != nullptr && strcmp(n, name) == 0) return true;
    return false;
}

// The node must be linked, and it must not be the head.
void unlink_node(cpe_task_node *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

// With the head as at, the node goes to the end of the list.
void insert_before(cpe_task_node *node, cpe_task_node *at) {
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;
}

// Frees the argument too, so whatever is queued must be null or come from malloc.
void drop(cpe_task_node *node) {
    unlink_node(node);
    free(node->arg);
    free(node);
}

// The count lets destroy_task_list tell an empty list from one it cleared.
int free_all(void) {
    int n = 0;
    while (cpe_task_list.next != &cpe_task_list) {
        drop(cpe_task_list.next);
        ++n;
    }
    return n;
}

void truncate_file(void) {
    int fd = open(task_conf_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

// A read may return fewer bytes than asked for, hence the loop. An end of file before len bytes
// counts as failure.
bool read_all(int fd, void *buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = read(fd, static_cast<char *>(buf) + got, len - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" STANDIN void init_task_list(void) { free_all(); }

extern "C" STANDIN int count_task_list(void) {
    int n = 0;
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) ++n;
    return n;
}

extern "C" STANDIN int destroy_task_list(void) {
    if (free_all() == 0) {
        LOG("task", 1, "tasklist is empty\n");
        return -1;
    }
    return 0;
}

// On 0 the list has taken arg over, or freed it when the task was already queued; on -1 it still
// belongs to the caller.
extern "C" STANDIN int add_task_list(const char *name, void *arg) {
    if (!known(name)) {
        LOG("task", 1, "%s can't add to tasklist.\n", name != nullptr ? name : "");
        return -1;
    }
    cpe_task_node *reboot = nullptr;
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) {
        if (strcmp(t->name, name) == 0) {
            LOG("task", 4, "node %s already exists in task_list.\n", name);
            free(arg);
            return 0;
        }
        if (strcmp(t->name, "dev_reboot") == 0) reboot = t;
    }
    cpe_task_node *node = static_cast<cpe_task_node *>(calloc(1, sizeof *node));
    if (node == nullptr) {
        LOG("task", 1, "Can't allocate enough memory for cpe_task_list\n");
        return -1;
    }
    strcpy_s(node->name, name, sizeof node->name);
    // The download's data is written out before the node is linked, so a download that could not
    // be recorded is never queued.
    if (strcmp(name, "trf_download") == 0 &&
        (arg == nullptr || write_dl_conf(dl_conf_path, DL_CONF_FLAG_DOWNLOAD, arg) != 0)) {
        LOG("task", 1, "Write dl to dl_conf failed.\n");
        free(node);
        return -1;
    }
    node->arg = arg;
    // An upload goes to the front, a reboot to the end and the others just before a waiting
    // reboot. Queueing dev_reboot, dev_diagnostic and trf_upload in that order gives trf_upload,
    // dev_diagnostic, dev_reboot.
    if (strcmp(name, "trf_upload") == 0)
        insert_before(node, cpe_task_list.next);
    else if (strcmp(name, "dev_reboot") != 0 && reboot != nullptr)
        insert_before(node, reboot);
    else
        insert_before(node, &cpe_task_list);
    LOG("task", 4, "Add %s to task list success\n", name);
    return 0;
}

extern "C" STANDIN int handle_diagnostic(cpe_task_node *node) {
    // Unlinked before the run, so a diagnostic requested meanwhile is queued as a new task and not
    // dropped as a duplicate.
    drop(node);
    int rc = dev_func(dev_diagnostic_func);
    // Queued even when the diagnostic failed; its result affects just the return value.
    if (add_event(event_code(EVENT_DIAGNOSTICS_COMPLETE), "") != 0) return -1;
    sem_post(&SEM_INFORM);
    return rc == 0 ? 0 : -1;
}

extern "C" STANDIN int handle_factoryreset(cpe_task_node *node) {
    LOG("task", 1, "task %s is not carried out here\n", node->name);
    drop(node);
    return -1;
}

// Leaves the node linked and its argument untouched, unlike handle_factoryreset.
extern "C" STANDIN int handle_download_task(download_args *, cpe_task_node *node) {
    LOG("task", 1, "task %s is not carried out here\n", node->name);
    return -1;
}

extern "C" STANDIN int exec_task(void) {
    int count = count_task_list();
    if (count == 0) return 1;
    // The count taken beforehand bounds the loop, so tasks queued by a running one cannot keep it
    // going.
    for (int i = 0; i < count && cpe_task_list.next != &cpe_task_list; ++i) {
        cpe_task_node *node = cpe_task_list.next;
        if (strcmp(node->name, "dev_diagnostic") == 0) {
            // A completed diagnostic has just asked for a new session, so the remaining tasks stay
            // queued for a later call.
            if (handle_diagnostic(node) == 0) break;
            continue;
        }
        LOG("task", 1, "task %s is not carried out here\n", node->name);
        drop(node);
    }
    return 0;
}

// The file holds a 32-bit count followed by that many fixed-size records. Gives 0 when read or
// when the file could not be opened, 2 for an unusable count, and -1 for a short record or no
// memory; both errors empty the file.
extern "C" STANDIN int read_task_from_file(void) {
    init_task_list();
    int fd = open(task_conf_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        truncate_file();
        return 0;
    }
    int32_t count = 0;
    if (!read_all(fd, &count, sizeof count) || count < 0) {
        close(fd);
        truncate_file();
        return 2;
    }
    for (int32_t i = 0; i < count; ++i) {
        char record[kRecordSize];
        if (!read_all(fd, record, sizeof record)) {
            close(fd);
            free_all();
            truncate_file();
            return -1;
        }
        // The bytes come from a file and may lack a terminator, which known() and the copy need.
        record[CPE_TASK_NAME_SIZE - 1] = '\0';
        if (!known(record)) continue;
        cpe_task_node *node = static_cast<cpe_task_node *>(calloc(1, sizeof *node));
        if (node == nullptr) {
            close(fd);
            free_all();
            truncate_file();
            return -1;
        }
        strcpy_s(node->name, record, sizeof node->name);
        // Linked directly and not through add_task_list, which would refuse a trf_download without
        // an argument. Appending keeps the order of the file, and arg stays null because a stored
        // pointer would mean nothing in a new process.
        insert_before(node, &cpe_task_list);
    }
    close(fd);
    return 0;
}

// Moves the list into the file: it is emptied afterwards even when a write failed. An empty list
// clears the file and gives -1.
extern "C" STANDIN int write_task_to_file(void) {
    int32_t count = count_task_list();
    if (count == 0) {
        truncate_file();
        return -1;
    }
    int fd = open(task_conf_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    bool ok = write(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
    for (cpe_task_node *t = cpe_task_list.next; ok && t != &cpe_task_list; t = t->next) {
        char record[kRecordSize];
        memset(record, 0, sizeof record);
        strcpy_s(record, t->name, CPE_TASK_NAME_SIZE);
        ok = write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
    }
    close(fd);
    free_all();
    return ok ? 0 : -1;
}
