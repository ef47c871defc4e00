/*
 * Brings up the state every session shares, then picks up work that a restart interrupted.
 * init_cpe runs its steps in a fixed order because later ones use what earlier ones made: the
 * event list, locks and semaphores exist before the timer thread starts. The resuming functions
 * work from two files. The saved task list drives init_unfinished_task, which hands a download to
 * init_download_phase1, while init_download_phase2 turns a finished transfer recorded in dl.conf
 * into a queued request and its events. Both phases read the same dl.conf, and its flag decides
 * which of them acts.
 */
#include "cwmp/init.h"

#include <fcntl.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cwmp/comm.h"
#include "cwmp/cpe_req_list.h"
#include "cwmp/event.h"
#include "cwmp/event_session.h"
#include "cwmp/global_res.h"
#include "cwmp/periodic_inform.h"
#include "cwmp/qbuf.h"
#include "cwmp/session_neighbours.h"
#include "cwmp/session_sems.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/configFileInitCheck.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "runtime/agent_conf.h"
#include "runtime/dl_conf.h"
#include "runtime/global_res.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

int ipping_options;
pthread_mutex_t hgcxml_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t param_root_obj_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t tree_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t devfunc_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t devfunc_lock3 = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char kMod[] = "init";
const char kTryIpv6Path[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_Try_IPv6_first";
const char kTransferComplete[] = "TransferComplete";
const int kEdition911 = 911;
const size_t kDownloadKeyMax = 32;

// One row of the table init_cpe walks; failure is the complete log line, newline included.
struct named_mutex {
    pthread_mutex_t *mutex;
    const char *failure;
};

// value is the starting count: 0 makes the first wait block until a post, 1 lets one waiter
// through at once.
struct named_sem {
    sem_t *sem;
    unsigned value;
    const char *failure;
};

// F_OK tests existence only, so a file that cannot be read still counts as present.
bool file_exists(const char *path) { return access(path, F_OK) == 0; }

// dl.conf holds a Download's password: owner only.
int create_dl_conf(const char *path) {
    LOG(kMod, 3, "File %s not exist, create it\n", path);
    // Without O_TRUNC, a file that appeared since the caller's check keeps its content. The mode
    // applies only when open creates the file, and the umask can narrow it further.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG(kMod, 1, "Can't create file %s\n", path);
        return -1;
    }
    // Nothing is written: an empty dl.conf is a state both phases recognise, through the -2 from
    // flag_dl_conf.
    close(fd);
    LOG(kMod, 3, "create file %s successfullly\n", path);
    return 0;
}

// The fall-back copy chosen for the next start, as the markers pick it.
std::string next_fallback_source(void) {
    // The first copy not yet marked as used wins; with both marked, the file under tr069 is the
    // last resort. The path is returned whether or not the file exists, so the caller has to test
    // that.
    if (!is_last_ok_used()) return gw_path("/qvconf/cpe_mib.xml_lastok");
    if (!is_param_vaild_used()) return gw_path("/qvconf/cpe_mib.xml_last_param_vaild");
    return gw_path("/qvconf/tr069/qvconf/cpe_mib.xml");
}

// The list is circular around cpe_task_list itself, so a head that points to itself means empty
// and gives null. The lock covers only the reading of the link; the caller uses the node after it
// is released, so nothing else may remove that node meanwhile.
cpe_task_node *first_task(void) {
    pthread_mutex_lock(&cpe_task_list_lock);
    cpe_task_node *node = cpe_task_list.next != &cpe_task_list ? cpe_task_list.next : nullptr;
    pthread_mutex_unlock(&cpe_task_list_lock);
    return node;
}

}  // namespace

extern "C" int init_manager(void) {
    ipping_options = 0;
    // hgcxml_lock is set up here and is absent from init_cpe's table. A failure is only logged, so
    // the result does not reveal it.
    if (pthread_mutex_init(&hgcxml_lock, nullptr) != 0)
        LOG(kMod, 1, "Init Mutex hgcxml_lock failed.\n");
    return 0;
}

extern "C" void init_try_ipv6_first(void) {
    // The default goes in first, so both early returns below leave 1 in force.
    g_try_ipv6_first = 1;
    char path[PARAM_PATH_SIZE];
    // This strcpy_s takes destination, source, size, which is not the argument order of the C11
    // function of that name.
    strcpy_s(path, kTryIpv6Path, sizeof path);
    if (param_search(path) == nullptr) {
        LOG(kMod, 3, "param(%s) not found !!!\n", path);
        return;
    }
    unsigned int value = 0;
    if (getParamValue_u(path, &value) == -1) {
        LOG(kMod, 3, "param(%s) is NULL !!!\n", path);
        return;
    }
    // Any non-zero value is folded to 1: a stored 7 gives 1.
    g_try_ipv6_first = value != 0 ? 1 : 0;
    LOG(kMod, 3, "param(%s) is %d !!!\n", path, g_try_ipv6_first);
}

// A failing step returns at once and nothing is undone, so whatever earlier steps set up stays in
// place. From init_try_time onwards that includes a running timer thread.
extern "C" int init_cpe(void) {
    if (init_conf_path() != 0) {
        LOG(kMod, 1, "Invoke init_conf_path() failed\n");
        return -1;
    }
    if (init_logger() != 0) {
        LOG(kMod, 1, "initialize logger failed\n");
        return -1;
    }
    if (init_event_list() != 0) {
        LOG(kMod, 1, "Initialize event_list_head failed\n");
        return -1;
    }
    if (init_changed_param_name_list() != 0) {
        LOG(kMod, 1, "Initialize changed_param_name_list_head failed\n");
        return -1;
    }

    // These must be ready before init_timer starts its thread, since a mutex may not be
    // initialised while another thread uses it.
    const named_mutex mutexes[] = {
        {&tree_lock, "Init Mutex tree_lock failed.\n"},
        {&devfunc_lock, "Init Mutex devfunc_lock failed.\n"},
        {&devfunc_lock2, "Init Mutex devfunc_lock2 failed.\n"},
        {&devfunc_lock3, "Init Mutex devfunc_lock3 failed.\n"},
        {&param_root_obj_lock, "Init Mutex param_root_obj_lock failed.\n"},
        {&agent_conf_lock, "Init Mutex agent_conf_lock failed.\n"},
        {&stun_conf_lock, "Init Mutex stun_conf_lock failed.\n"},
    };
    for (const named_mutex &m : mutexes) {
        if (pthread_mutex_init(m.mutex, nullptr) != 0) {
            LOG_TEXT(kMod, 1, m.failure);
            return -1;
        }
    }
    LOG(kMod, 4, "Init tree_lock success.\n");

    // SEM_CONNECTED alone starts at 1, so its first wait succeeds without a post.
    const named_sem sems[] = {
        {&SEM_SEND, 0, "Semaphore SEM_SEND initialization failed\n"},
        {&SEM_RECV, 0, "Semaphore SEM_RECV initialization failed\n"},
        {&SEM_INFORM, 0, "Semaphore SEM_INFORM initialization failed\n"},
        {&SEM_CONNECTED, 1, "Semaphore SEM_CONNECTED initialization failed\n"},
        {&SEM_HANDLER_ABORT, 0, "Semaphore SEM_HANDLER_ABORT initialization failed\n"},
        {&SEM_BIND, 0, "Semaphore SEM_BIND initialization failed\n"},
        {&SEM_INFORM_STATUS, 0, "Semaphore SEM_INFORM_STATUS initialization failed\n"},
    };
    for (const named_sem &s : sems) {
        // The zero second argument limits the semaphores to the threads of this process.
        if (sem_init(s.sem, 0, s.value) != 0) {
            LOG_TEXT(kMod, 1, s.failure);
            return -1;
        }
    }

    // The tree comes before init_try_ipv6_first, which looks a parameter up.
    // select_cpe_mib_after_param_load is told the outcome on both paths, 0 for a failed load and 1
    // for a good one.
    if (init_object_tree() != 0) {
        // Keep the file that failed before a fall-back copy replaces it.
        if (file_exists(next_fallback_source().c_str())) backup_last_error_config_file();
        select_cpe_mib_after_param_load(0);
        LOG(kMod, 1, "initialize object tree failed\n");
        return -1;
    }
    select_cpe_mib_after_param_load(1);
    LOG(kMod, 4, "Invoke init_object_tree() success.\n");

    if (init_agent_conf() != 0) {
        LOG(kMod, 1, "Initialize agent_conf failed.\n");
        return -1;
    }
    if (init_stun_conf() != 0) {
        LOG(kMod, 1, "Initialize stun_conf failed.\n");
        return -1;
    }
    LOG(kMod, 1, "Initialize stun_conf successed!\n");
    init_try_ipv6_first();
    // Has to precede init_timer: the new thread works out its first wait from the interval and
    // grid start stored here.
    if (init_iv() != 0) {
        LOG(kMod, 1, "Invoke init_iv() failed.\n");
        return -1;
    }
    if (init_timer() != 0) {
        LOG(kMod, 1, "Initialize thread p_timer failed\n");
        return -1;
    }
    if (init_try_time() != 0) {
        LOG(kMod, 1, "Invoke init_try_time() failed\n");
        return -1;
    }
    if (init_qbuf_queues() != 0) return -1;
    if (init_cpe_req_list() != 0) {
        LOG(kMod, 1, "Initialize cpe_req_list_head failed\n");
        return -1;
    }
    return 0;
}

// Each task stays in the task file until it has run, and the file is
// rewritten as each one leaves the list: a crash or a power cut during one of
// them loses none of those behind it. A task that reboots the device writes
// the file itself before it does.
extern "C" int init_unfinished_task(void) {
    int rc = read_task_from_file();
    if (rc != 0) return rc;
    int count = count_task_list();
    if (count == 0) {
        LOG(kMod, 3, "The cpe_task_list is NULL\n");
        return 1;
    }
    // The count is taken once, so the loop ends even if a node stays in the list. The head is
    // fetched afresh each round because the previous one may be gone.
    for (int i = 0; i < count; ++i) {
        cpe_task_node *node = first_task();
        if (node == nullptr) break;
        if (strcmp(node->name, "dev_diagnostic") == 0) {
            // As after a session, a diagnostic run does not end the scan:
            // a FactoryReset or a Download waiting behind it still runs.
            LOG(kMod, 3, "Start process diagnostic\n");
            handle_diagnostic(node);
        } else if (strcmp(node->name, "trf_download") == 0) {
            LOG(kMod, 3, "Start process trf_download\n");
            // A result of 0 ends the scan without rewriting the task file; on failure the task is
            // dropped and the next one gets its turn.
            if (init_download_phase1(node) == 0) return 0;
            del_task_node(node);
        } else if (strcmp(node->name, "factory_reset") == 0) {
            LOG(kMod, 3, "start process factory_reset\n");
            // Success ends the scan here too. Unlike the download branch, a failure does not call
            // del_task_node; the node is left to the handler.
            if (handle_factoryreset(node) == 0) return 0;
        } else {
            // A task with an unknown name is discarded, so it cannot block those behind it.
            del_task_node(node);
        }
        save_task_file();
    }
    return 0;
}

extern "C" int init_download_phase1(cpe_task_node *node) {
    const char *path = dl_conf_path;
    if (!file_exists(path)) return create_dl_conf(path);
    int flag = flag_dl_conf(path);
    if (flag == -1) {
        LOG(kMod, 1, "Invoke flag_dl_conf() failed\n");
        return -1;
    }
    if (flag == -2) {
        LOG(kMod, 1, "File %s is empty\n", path);
        return -1;
    }
    // A file that holds something other than a Download cannot serve this task, and the -1 makes
    // init_unfinished_task drop it.
    if (flag != DL_CONF_FLAG_DOWNLOAD) return -1;
    LOG(kMod, 3, "The flag of %s is 0 (Download)\n", path);
    download_args *args = static_cast<download_args *>(calloc(1, sizeof(download_args)));
    if (args == nullptr || read_dl_conf(path, args) != 0) {
        LOG(kMod, 1, "Invode read_dl_conf() failed\n");
        free(args);
        return -1;
    }
    // args is freed right after the call, so the handler must not keep a pointer to it.
    int rc = handle_download_task(args, node);
    memset(args, 0, sizeof *args);  // it holds the file server's password
    free(args);
    return rc;
}

extern "C" int init_download_phase2(void) {
    const char *path = dl_conf_path;
    if (!file_exists(path)) return create_dl_conf(path);
    int flag = flag_dl_conf(path);
    if (flag == -1) {
        LOG(kMod, 1, "Invoke flag_dl_conf() failed\n");
        return -1;
    }
    // Emptiness is no error here, unlike in phase 1: without a waiting task, it just means there
    // is nothing to report.
    if (flag == -2) {
        LOG(kMod, 3, "File %s is empty\n", path);
        return 0;
    }
    if (flag != DL_CONF_FLAG_TRANSFER_COMPLETE) return 0;
    LOG(kMod, 3, "The flag of %s is 1 (TransferComplete)\n", path);

    transfer_complete_args *rec =
        static_cast<transfer_complete_args *>(calloc(1, sizeof(transfer_complete_args)));
    if (rec == nullptr || read_dl_conf(path, rec) != 0) {
        LOG(kMod, 1, "Invode read_dl_conf() failed\n");
        free(rec);
        return -1;
    }
    // Forcing the last byte of both strings to zero bounds later string reads, whatever the file
    // held.
    rec->command_key[sizeof rec->command_key - 1] = '\0';
    rec->fault_struct.fault_string[sizeof rec->fault_struct.fault_string - 1] = '\0';
    char key[sizeof rec->command_key];
    // The key is copied before add_req because the record belongs to the list afterwards and must
    // not be relied on for the events.
    strcpy_s(key, rec->command_key, sizeof key);
    if (add_req(kTransferComplete, rec) != 0) {
        LOG(kMod, 1, "Add TransferComplete request failed\n");
        free(rec);
        return -1;
    }
    // From here the request list owns the record.
    int res;
    // Edition 911 splits the report: the transfer event carries an empty key, and a second event
    // carries the command key in a buffer for 32 characters and the terminator. Other editions put
    // the whole key on the transfer event.
    if (U_ISP_NAME == kEdition911) {
        char short_key[kDownloadKeyMax + 1];
        strcpy_s(short_key, key, sizeof short_key);
        res = add_event(event_code(EVENT_TRANSFER_COMPLETE), "");
        // Tried only when the first event was added, so res keeps the first failure.
        if (res == 0) res = add_event(event_code(EVENT_M_DOWNLOAD), short_key);
    } else {
        res = add_event(event_code(EVENT_TRANSFER_COMPLETE), key);
    }
    // rec is not freed on this path, since the list already owns it; the request stays queued
    // although the result is -1.
    if (res != 0) {
        LOG(kMod, 1, "Add Transfer Complete node in event_list failed\n");
        return -1;
    }
    return 0;
}
