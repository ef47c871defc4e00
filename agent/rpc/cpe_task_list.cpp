/*
 * Keeps the queue of jobs that the agent carries out after answering the ACS, such as downloads,
 * uploads, diagnostics, reboots and factory resets. add_task_list places a named job in a ring
 * guarded by cpe_task_list_lock, and exec_task takes jobs off the front and hands each to the
 * handler its name selects in kTasks. Jobs still waiting when a download or factory reset reboots
 * the device go to the task file, from which read_task_from_file rebuilds the queue by name.
 * Transfer results reach the ACS through the request list at once, or through dl.conf after a
 * reboot.
 */
#include "rpc/cpe_task_list.h"

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cwmp/cpe_req_list.h"
#include "cwmp/event.h"
#include "cwmp/event_session.h"
#include "cwmp/init.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "rpc/factory_reset.h"
#include "runtime/ring_list.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" {
// The head node is part of the ring but carries no task. Linked to itself it means an empty list,
// so insertion and removal need no null checks at either end.
cpe_task_node cpe_task_list = {"", nullptr, &cpe_task_list, &cpe_task_list};
// Guards the links of the ring. Handlers run without it, because they call add, delete and save
// functions that take it themselves; calling those with the lock held would deadlock.
pthread_mutex_t cpe_task_list_lock = PTHREAD_MUTEX_INITIALIZER;
// The upload and download handlers make their transfers through this table, not by direct calls,
// so replacing an entry changes the transfer for both queued and later tasks.
struct cpe_task_transfer_ops cpe_task_transfer = {trf_download, trf_upload_file};
}

namespace {

const char kMod[] = "task";
const char kFirmware[] = "1 Firmware Upgrade Image";

// Fields of one task-file record, as the gateway lays out the node.
struct task_record {
    char name[CPE_TASK_NAME_SIZE];
    uint32_t arg;
    uint32_t next;
    uint32_t prev;
};
// The sizes add up as 256 + 4 + 4 + 4 = 268 bytes. The link fields are 32-bit words, not pointers,
// so the layout of the file does not change with the pointer size of the build.
static_assert(sizeof(task_record) == CPE_TASK_RECORD_SIZE, "task record is 268 bytes");
static_assert(offsetof(task_record, arg) == 256, "argument word");
static_assert(offsetof(task_record, next) == 260, "link words");

// BEFORE_REBOOT puts a task directly ahead of a queued dev_reboot, or at the tail when there is
// none, so that the reboot does not cut it off.
enum placement { AT_FRONT, AT_TAIL, BEFORE_REBOOT };

struct task_kind {
    const char *name;
    placement place;
    int (*handler)(cpe_task_node *node);
    bool stops_run;  // a result of 0 ends the run
};

// A successful diagnostic lets the run go on, so that a Reboot or a
// FactoryReset answered in the same session is still carried out.
const task_kind kTasks[] = {
    {"dev_diagnostic", BEFORE_REBOOT, handle_diagnostic, false},
    {"trf_download", BEFORE_REBOOT, handle_download, true},
    {"dev_reboot", AT_TAIL, handle_reboot, true},
    {"trf_upload", AT_FRONT, handle_upload, false},
    {"factory_reset", BEFORE_REBOOT, handle_factoryreset, true},
    {"restart_stun", BEFORE_REBOOT, handle_restart_stun, false},
};

// Also serves as the test for a valid name: add_task_list refuses a task that is not in kTasks,
// and read_task_from_file rejects a file that holds one.
const task_kind *find_kind(const char *name) {
    if (name == nullptr) return nullptr;
    for (const task_kind &k : kTasks)
        if (strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

struct list_guard {
    list_guard() { pthread_mutex_lock(&cpe_task_list_lock); }
    ~list_guard() { pthread_mutex_unlock(&cpe_task_list_lock); }
    list_guard(const list_guard &) = delete;
    list_guard &operator=(const list_guard &) = delete;
};

bool list_empty() { return cpe_task_list.next == &cpe_task_list; }

// The null links mark a node as off the ring. del_task_node relies on them to tell a popped node
// from one it still has to unlink.
void unlink_locked(cpe_task_node *node) {
    ring_unlink(node);
    node->next = node->prev = nullptr;
}

// Before the list head means at the tail, and before the head's next means at the front.
void insert_before_locked(cpe_task_node *node, cpe_task_node *at) { ring_insert_before(at, node); }

// The argument block is released with plain free, so it must come from malloc or calloc; a null
// argument is fine.
void free_node(cpe_task_node *node) {
    free(node->arg);
    free(node);
}

// Detaches every node; the caller owns the chain (ending in null).
cpe_task_node *take_all_locked() {
    if (list_empty()) return nullptr;
    cpe_task_node *first = cpe_task_list.next;
    // Cuts the chain at its last node. Without this it would lead back to the static list head,
    // and free_chain would try to free that.
    cpe_task_list.prev->next = nullptr;
    cpe_task_list.next = cpe_task_list.prev = &cpe_task_list;
    return first;
}

int free_chain(cpe_task_node *node) {
    int n = 0;
    while (node != nullptr) {
        cpe_task_node *next = node->next;
        free_node(node);
        node = next;
        ++n;
    }
    return n;
}

// The node now belongs to the caller, whose handler must release it. Its links are null, so
// del_task_node only frees it.
cpe_task_node *pop_first() {
    list_guard guard;
    if (list_empty()) return nullptr;
    cpe_task_node *node = cpe_task_list.next;
    unlink_locked(node);
    return node;
}

// A device function of the tasks: the failure to find it is logged, and a
// call fills the crash record.
struct dev_symbol : devlib_symbol {
    explicit dev_symbol(const char *name) : devlib_symbol(name) {
        if (!found()) LOG(kMod, 1, "%s\n", error.c_str());
    }

    int call_void(const char *name) const {
        typedef int (*void_fn)(void);
        // The record is cleared only once the function has returned, so if the call crashes the
        // record still names it.
        dev_func_record_save(name, 0, nullptr, nullptr);
        int rc = reinterpret_cast<void_fn>(fn)();
        dev_func_record_clear();
        return rc;
    }
};

// tree_lock then hgcxml_lock, around the device's flash writes and reboots.
struct device_write_guard {
    device_write_guard() {
        // Both locks are taken in this order and released in reverse. Code that needs both must
        // keep the order, or two threads could each wait for the other.
        pthread_mutex_lock(&tree_lock);
        pthread_mutex_lock(&hgcxml_lock);
    }
    ~device_write_guard() {
        pthread_mutex_unlock(&hgcxml_lock);
        pthread_mutex_unlock(&tree_lock);
    }
    device_write_guard(const device_write_guard &) = delete;
    device_write_guard &operator=(const device_write_guard &) = delete;
};

void put_le32(unsigned char *out, uint32_t v) {
    // Lowest byte first, whatever the byte order of the processor: 258 is stored as 2, 1, 0, 0.
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

int32_t get_le32(const unsigned char *in) {
    // The result is signed, so a count with its top bit set comes out negative and the loading
    // loop does not run for it.
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                                static_cast<uint32_t>(in[2]) << 16 |
                                static_cast<uint32_t>(in[3]) << 24);
}

bool read_full(int fd, void *buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        // A read may return fewer bytes than asked, so it is repeated from the current offset. An
        // interrupted call is tried again, while the end of the file before len bytes counts as
        // failure.
        ssize_t n = read(fd, static_cast<char *>(buf) + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool write_full(int fd, const void *buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, static_cast<const char *>(buf) + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file names what the device does after a reboot: owner only.
int open_task_file(int flags) {
    // The mode given to open applies only to a file it creates, and the umask can reduce it. The
    // fchmod that follows also sets the mode of a file that already existed.
    int fd = open(task_conf_path, flags | O_CLOEXEC, 0600);
    if (fd >= 0) fchmod(fd, 0600);
    return fd;
}

struct task_bytes {
    unsigned char b[CPE_TASK_RECORD_SIZE];
};

// The records of the list, first node first. The argument and link words
// stay 0: a download's arguments live in dl.conf, and pointers mean nothing
// after a reboot.
std::vector<task_bytes> encode_list_locked() {
    std::vector<task_bytes> out;
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) {
        task_bytes r;
        memset(r.b, 0, sizeof r.b);
        // At most 255 bytes are copied into a zeroed record, so the stored name keeps its
        // terminator.
        memcpy(r.b + offsetof(task_record, name), t->name, strnlen(t->name, CPE_TASK_NAME_SIZE - 1));
        out.push_back(r);
    }
    return out;
}

// Puts a task file holding records in place of the old one, which stays
// whole until the new one is complete on disk: a crash or power cut during
// the write never leaves half a file. No records: an empty file. 0, or -1.
int store_task_file(const std::vector<task_bytes> &records) {
    // The temporary file sits in the same directory as the task file, because rename can replace a
    // file in one step only within one file system.
    const std::string tmp = std::string(task_conf_path) + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG(kMod, 1, "Can't open %s\n", task_conf_path);
        return -1;
    }
    fchmod(fd, 0600);
    bool ok = true;
    if (!records.empty()) {
        unsigned char head[CPE_TASK_FILE_HEADER_SIZE];
        // The header holds the number of records that follow. Three tasks give a count of 3 and
        // then 3 * 268 = 804 bytes of records.
        put_le32(head, static_cast<uint32_t>(records.size()));
        ok = write_full(fd, head, sizeof head);
        if (!ok) LOG(kMod, 1, "Can't write the task num to file\n");
        for (size_t i = 0; ok && i < records.size(); ++i) {
            ok = write_full(fd, records[i].b, sizeof records[i].b);
            if (!ok) LOG(kMod, 1, "Can't write the task to file\n");
        }
    }
    // The data is flushed before the rename, so that the new name does not point to contents still
    // held in memory. A failed flush, close or rename leaves the old file in place and removes the
    // temporary one.
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), task_conf_path) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
    return ok ? 0 : -1;
}

// The transfer's result for the ACS; null when the fault code has no text.
transfer_complete_args *new_transfer_result(const char *key, int code, int start, int complete) {
    // Null comes back only when the allocation fails; looking up the text of a fault code is left
    // to the caller. The zeroed memory gives a successful transfer an empty fault text.
    auto *rec = static_cast<transfer_complete_args *>(calloc(1, sizeof(transfer_complete_args)));
    if (rec == nullptr) {
        LOG(kMod, 1, "Unable allocate memory for transfer\n");
        return nullptr;
    }
    strcpy_s(rec->command_key, key, sizeof rec->command_key);
    rec->start_time = start;
    rec->complete_time = complete;
    rec->fault_struct.fault_code = code;
    return rec;
}

// Queues the TransferComplete and its event for a session at once. The
// record goes to the request list; 0, or -1 (the record is then freed).
int report_transfer_now(transfer_complete_args *rec) {
    char key[sizeof rec->command_key];
    // The key is copied first because the record belongs to the request list after add_req, and
    // another thread may have used it up by the time the event is added.
    strcpy_s(key, rec->command_key, sizeof key);
    if (add_req("TransferComplete", rec) != 0) {
        free(rec);
        return -1;
    }
    // The record stays with the request list when the event cannot be added, so it must not be
    // freed on this path.
    if (add_event(event_code(EVENT_TRANSFER_COMPLETE), key) != 0) return -1;
    sem_post(&SEM_INFORM);
    return 0;
}

void reboot_without_lock() {
    dev_symbol reboot(dev_reboot_func);
    if (reboot.fn != nullptr) reboot.call_void(dev_reboot_func);
}

}  // namespace

extern "C" void init_task_list(void) {
    cpe_task_node *chain;
    {
        list_guard guard;
        // The chain is detached under the lock and freed after its release, which keeps the lock
        // short. destroy_task_list and write_task_to_file do the same.
        chain = take_all_locked();
    }
    free_chain(chain);
}

extern "C" int count_task_list(void) {
    list_guard guard;
    int n = 0;
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) ++n;
    return n;
}

extern "C" int destroy_task_list(void) {
    cpe_task_node *chain;
    {
        list_guard guard;
        chain = take_all_locked();
    }
    if (free_chain(chain) == 0) {
        LOG(kMod, 1, "tasklist is empty\n");
        return -1;
    }
    return 0;
}

extern "C" void del_task_node(cpe_task_node *node) {
    if (node == nullptr) return;
    {
        list_guard guard;
        // Accepts both a node still in the ring and one that pop_first has already removed.
        if (node->next != nullptr && node->prev != nullptr) unlink_locked(node);
    }
    free_node(node);
}

// On 0 the function has taken arg over: it is in the list, or freed because the task was already
// queued. On -1 arg still belongs to the caller, who must free it.
extern "C" int add_task_list(const char *name, void *arg) {
    const task_kind *kind = find_kind(name);
    if (kind == nullptr) {
        LOG(kMod, 1, "%s can't add to tasklist.\n", name != nullptr ? name : "(null)");
        return -1;
    }
    list_guard guard;
    cpe_task_node *reboot = nullptr;
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) {
        // Each name is queued at most once. The earlier task keeps its own argument and the new
        // one is dropped, so a second download request does not replace the first.
        if (strcmp(t->name, name) == 0) {
            LOG(kMod, 3, "node %s already exists in task_list.\n", name);
            free(arg);
            return 0;
        }
        if (strcmp(t->name, "dev_reboot") == 0) reboot = t;
    }
    auto *node = static_cast<cpe_task_node *>(calloc(1, sizeof(cpe_task_node)));
    if (node == nullptr) {
        LOG(kMod, 1, "Can't allocate enough memory for cpe_task_list\n");
        return -1;
    }
    strcpy_s(node->name, name, sizeof node->name);
    // A download's arguments are written to dl.conf before the node is linked, since the task file
    // stores only names. A download that cannot be saved is not queued at all.
    if (strcmp(name, "trf_download") == 0 &&
        (arg == nullptr || write_dl_conf(dl_conf_path, DL_CONF_FLAG_DOWNLOAD, arg) != 0)) {
        LOG(kMod, 1, "Write dl to dl_conf failed.\n");
        free(node);
        return -1;
    }
    node->arg = arg;
    // With dev_diagnostic and dev_reboot queued, factory_reset goes between them and a later
    // trf_upload goes first: trf_upload, dev_diagnostic, factory_reset, dev_reboot.
    switch (kind->place) {
    case AT_FRONT:
        insert_before_locked(node, cpe_task_list.next);
        break;
    case BEFORE_REBOOT:
        insert_before_locked(node, reboot != nullptr ? reboot : &cpe_task_list);
        break;
    case AT_TAIL:
        insert_before_locked(node, &cpe_task_list);
        break;
    }
    LOG(kMod, 4, "Add %s to task list success\n", name);
    return 0;
}

// Returns 1 when there was nothing to do and 0 after a run, even if handlers failed in it; their
// results are not passed on.
extern "C" int exec_task(void) {
    if (count_task_list() == 0) return 1;
    // Until the list is empty rather than a fixed count: a task the message
    // server queues during the run still runs in it.
    while (cpe_task_node *node = pop_first()) {
        const task_kind *kind = find_kind(node->name);
        if (kind == nullptr) {
            del_task_node(node);
            continue;
        }
        int rc = kind->handler(node);
        // The handler has released the node by now, but kind points into the static table and is
        // still valid. A failed download, reboot or reset does not end the run, so the tasks
        // behind it get their turn.
        if (rc == 0 && kind->stops_run) break;
    }
    return 0;
}

extern "C" int read_task_from_file(void) {
    int fd = open_task_file(O_RDWR);
    // On a first start there is no file: an empty one is created and opened again, and the header
    // read below then ends with result 2.
    if (fd < 0 && errno == ENOENT) {
        int created = open_task_file(O_RDWR | O_CREAT);
        if (created >= 0) close(created);
        fd = open_task_file(O_RDWR);
    }
    if (fd < 0) {
        LOG(kMod, 1, "Can't open %s\n", task_conf_path);
        return -1;
    }
    unsigned char head[CPE_TASK_FILE_HEADER_SIZE];
    if (!read_full(fd, head, sizeof head)) {
        // A file too short for its header holds no tasks. It is emptied and reported as 2, which
        // sets it apart from a real failure, and the list in memory is left as it was.
        int rc = ftruncate(fd, 0) == 0 ? 2 : -1;
        close(fd);
        return rc;
    }
    int32_t count = get_le32(head);
    init_task_list();
    for (int32_t i = 0; i < count; ++i) {
        unsigned char record[CPE_TASK_RECORD_SIZE];
        bool ok = read_full(fd, record, sizeof record);
        cpe_task_node *node = nullptr;
        if (ok) {
            // The name comes from disk and may lack a terminator, so one is forced before the
            // bytes are used as text.
            record[CPE_TASK_NAME_SIZE - 1] = '\0';
            const char *name = reinterpret_cast<const char *>(record);
            if (find_kind(name) == nullptr) {
                LOG(kMod, 1, "Can't add %s to tasklist\n", name);
                ok = false;
            } else {
                node = static_cast<cpe_task_node *>(calloc(1, sizeof(cpe_task_node)));
                ok = node != nullptr;
                if (ok) strcpy_s(node->name, name, sizeof node->name);
            }
        }
        if (!ok) {
            // One short record or unknown name discards the whole list and empties the file, so
            // that the next start does not stumble over the same contents.
            destroy_task_list();
            if (ftruncate(fd, 0) != 0) LOG(kMod, 1, "Can't truncate %s\n", task_conf_path);
            close(fd);
            return -1;
        }
        list_guard guard;
        // Appending keeps the order of the file, which was already the order of execution. The
        // argument stays null, and the upload and download handlers answer a null argument with
        // -1.
        insert_before_locked(node, &cpe_task_list);
    }
    close(fd);
    return 0;
}

extern "C" int write_task_to_file(void) {
    std::vector<task_bytes> records;
    cpe_task_node *chain;
    {
        list_guard guard;
        // Copying and emptying happen under one lock. A task added between two separate steps
        // would be freed without having reached the file.
        records = encode_list_locked();
        chain = take_all_locked();
    }
    free_chain(chain);
    if (store_task_file(records) != 0) {
        // What the file held before is stale now that the list is gone.
        int fd = open_task_file(O_WRONLY | O_TRUNC);
        if (fd >= 0) close(fd);
        return -1;
    }
    // An empty list returns -1 even though the empty file was stored correctly, so -1 alone does
    // not mean that writing failed.
    if (records.empty()) {
        LOG(kMod, 1, "tasklist is empty\n");
        return -1;
    }
    return 0;
}

// Unlike write_task_to_file, this leaves the tasks queued in memory, and an empty list counts as
// success.
extern "C" int save_task_file(void) {
    std::vector<task_bytes> records;
    {
        list_guard guard;
        records = encode_list_locked();
    }
    return store_task_file(records);
}

// Runs the diagnostic directly, with no task node and no event for the ACS; handle_diagnostic is
// the queued form that reports.
extern "C" int exec_diagnostic(void) {
    dev_symbol diag(dev_diagnostic_func);
    if (diag.fn == nullptr) return -1;
    return diag.call_void(dev_diagnostic_func) == 0 ? 0 : -1;
}

extern "C" int handle_diagnostic(cpe_task_node *node) {
    dev_symbol diag(dev_diagnostic_func);
    del_task_node(node);
    int rc = diag.fn != nullptr ? diag.call_void(dev_diagnostic_func) : -1;
    // The ACS hears of the run whatever its outcome.
    if (add_event(event_code(EVENT_DIAGNOSTICS_COMPLETE), "") != 0) return -1;
    sem_post(&SEM_INFORM);
    return rc == 0 ? 0 : -1;
}

extern "C" int handle_reboot(cpe_task_node *node) {
    // The function is looked up before the locks are taken, so a missing one is reported without
    // holding up their other users.
    dev_symbol reboot(dev_reboot_func);
    del_task_node(node);
    if (reboot.fn == nullptr) {
        LOG(kMod, 1, "Can't find reboot function %s\n", dev_reboot_func);
        return -1;
    }
    device_write_guard locks;
    // The result is ignored and 0 is returned, so exec_task ends the run once the reboot has been
    // ordered.
    reboot.call_void(dev_reboot_func);
    return 0;
}

extern "C" int handle_restart_stun(cpe_task_node *node) {
    del_task_node(node);
    restart_stun();
    LOG(kMod, 3, "process restart_stun success! and do not cancel following task!\n");
    return 0;
}

extern "C" int handle_factoryreset(cpe_task_node *node) {
    {
        dev_symbol reset(dev_factoryreset_func);
        del_task_node(node);
        if (reset.fn == nullptr) {
            LOG(kMod, 1, "Can't find factory reset function %s\n", dev_factoryreset_func);
            return -1;
        }
        SaveFactoryResetType(1);
        reset.call_void(dev_factoryreset_func);
    }
    // The reset marker must be on disk before the reboot. If it cannot be written the function
    // returns without rebooting, and exec_task moves on to the next task.
    if (write_fr_conf(fr_conf_path, 1) != 0) return -1;
    // Saves what is still queued behind the reset, for instance a dev_reboot. The reset's own node
    // was popped and freed earlier, so it is not stored and does not repeat after the start.
    write_task_to_file();
    device_write_guard locks;
    dev_func(dev_reboot_func);
    return 0;
}

extern "C" int handle_upload(cpe_task_node *node) {
    auto *args = static_cast<upload_args *>(node->arg);
    if (args == nullptr) {
        LOG(kMod, 1, "upload task error\n");
        del_task_node(node);
        return -1;
    }
    int start = 0, complete = 0;
    int code = cpe_task_transfer.upload(args, &start, &complete);
    // The command key is copied into the record before del_task_node frees the arguments it comes
    // from.
    transfer_complete_args *rec = new_transfer_result(args->command_key, code, start, complete);
    del_task_node(node);
    if (rec == nullptr) return -1;
    // Code 0 needs no text. A failure code without a known text drops the record, and no
    // TransferComplete is queued for it.
    if (code != 0 && get_fault_string(code, rec->fault_struct.fault_string) != 0) {
        LOG(kMod, 1, "Unknow this fault code\n");
        free(rec);
        return -1;
    }
    return report_transfer_now(rec);
}

extern "C" int handle_download(cpe_task_node *node) {
    auto *args = static_cast<download_args *>(node->arg);
    if (args == nullptr) {
        LOG(kMod, 1, "download task error\n");
        del_task_node(node);
        return -1;
    }
    // Read now because the arguments are freed with the node before the value is used below.
    bool firmware = strcmp(args->file_type, kFirmware) == 0;
    // On 0 handle_download_task has already released the node; on any other result it is still
    // owned here and must be deleted.
    if (handle_download_task(args, node) == 0) return 0;
    LOG(kMod, 1, "handle_download_task failed\n");
    del_task_node(node);
    // A failed firmware download still reboots, because its result was put in dl.conf to be
    // reported after the start. The locks taken in handle_download_task are released by then.
    if (firmware) reboot_without_lock();
    return -1;
}

extern "C" int url_file_name(const char *url, char *out, size_t size) {
    // Takes everything after the last slash: "a/b/fw.bin" gives "fw.bin", while "a/b/" or a text
    // without a slash gives -1.
    const char *slash = url != nullptr ? strrchr(url, '/') : nullptr;
    if (slash == nullptr || slash[1] == '\0') return -1;
    return strcpy_s(out, slash + 1, size) == 0 ? 0 : -1;
}

extern "C" int handle_download_task(download_args *args, cpe_task_node *node) {
    typedef int (*stream_fn)(char *memory, int length, const char *name);
    typedef int (*flash_fn)(char *memory, int length);
    dev_symbol stream(dev_writestreamtoflash_func);
    dev_symbol web(dev_writestreamtoflash_web_func);
    dev_symbol image(dev_flashimage_func);
    dev_symbol reboot(dev_reboot_func);
    // All four device functions must exist before the transfer starts, although only one writer is
    // used, so a missing one is found before anything is downloaded.
    if (stream.fn == nullptr || web.fn == nullptr || image.fn == nullptr || reboot.fn == nullptr)
        return -1;

    char name[CPE_TASK_NAME_SIZE];
    if (url_file_name(args->url, name, sizeof name) != 0) {
        LOG(kMod, 1, "cann't   get fileName from URL=%s\n", args->url);
        return -1;
    }
    const bool firmware = strcmp(args->file_type, kFirmware) == 0;

    int start = 0, complete = 0;
    int code = cpe_task_transfer.download(args, &start, &complete);
    transfer_complete_args *rec = new_transfer_result(args->command_key, code, start, complete);
    if (rec == nullptr) return -1;

    if (code != 0) {
        // The buffer is global, so it is cleared after being freed; a leftover pointer could be
        // freed again later.
        free(download_buffer);
        download_buffer = nullptr;
        if (get_fault_string(code, rec->fault_struct.fault_string) != 0) {
            LOG(kMod, 1, "Unknow this fault code\n");
            free(rec);
            return -1;
        }
        if (firmware) {
            // Reported after the reboot that follows.
            if (write_dl_conf(dl_conf_path, DL_CONF_FLAG_TRANSFER_COMPLETE, rec) != 0)
                LOG(kMod, 1, "Write transfer to dl_conf failed\n");
            free(rec);
        } else {
            // No reboot follows: the ACS hears of it in a session of its own.
            report_transfer_now(rec);
        }
        return -3;
    }

    // Both locks stay held from the flash write until the function returns, the reboot call
    // included, so no other holder can write in between.
    device_write_guard locks;
    auto set_internal_error = [rec]() {
        rec->fault_struct.fault_code = 9002;
        strcpy_s(rec->fault_struct.fault_string, "Internal error",
                 sizeof rec->fault_struct.fault_string);
    };
    auto save_result = [rec]() {
        if (write_dl_conf(dl_conf_path, DL_CONF_FLAG_TRANSFER_COMPLETE, rec) == 0) return true;
        LOG(kMod, 1, "Write transfer to dl_conf failed\n");
        return false;
    };
    switch (download_file_kind) {
    case 3:
        if (reinterpret_cast<stream_fn>(stream.fn)(download_buffer, download_total, name) != 0)
            set_internal_error();
        if (!save_result()) {
            free(rec);
            return -1;
        }
        // The device now holds the new configuration: the agent's own copy
        // must not be saved over it.
        tr069mib_saved(0);
        break;
    case 2:
        if (reinterpret_cast<flash_fn>(web.fn)(download_buffer, download_total) != 0)
            set_internal_error();
        // The result is saved after the write, so dl.conf receives the final outcome in a single
        // step. A failed write is stored as 9002 and the reboot still follows.
        if (!save_result()) {
            free(rec);
            return -1;
        }
        break;
    case 1:
        // Success first, so that an image that replaced the agent still
        // reports; a failed write replaces it.
        if (!save_result()) {
            free(rec);
            return -1;
        }
        // If this write fails, dl.conf first holds code 0 and is then overwritten with 9002.
        if (reinterpret_cast<flash_fn>(image.fn)(download_buffer, download_total) != 0) {
            set_internal_error();
            save_result();
        }
        break;
    default:
        break;
    }
    free(download_buffer);
    download_buffer = nullptr;
    LOG(kMod, 3, "Success download then will reboot system\n");
    // This frees args as well, so nothing after it may read them. The node was popped before the
    // run, so the task file written next holds only the tasks still waiting.
    del_task_node(node);
    write_task_to_file();
    reboot.call_void(dev_reboot_func);
    free(rec);
    return 0;
}
