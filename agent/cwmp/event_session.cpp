/*
 * Turns queued events into ACS sessions. queue_boot_events fills the event list and rings
 * SEM_INFORM, then init_event calls event_session over and over. Each pass waits for a free
 * connection slot and for the doorbell, asks check_event whether anything is due, and hands over
 * to start_session. event_session_lock is held for the whole pass, waits included, and the
 * semaphores must exist before the first one.
 */
#include "cwmp/event_session.h"

#include <errno.h>
#include <string.h>

#include "cwmp/comm.h"
#include "cwmp/event.h"
#include "cwmp/handler.h"
#include "cwmp/periodic_inform.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/retry_interval.h"
#include "cwmp/session_neighbours.h"
#include "cwmp/session_sems.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "runtime/agent_conf.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/edition_startup.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/utils.h"

// The session semaphores; the core start-up creates them with their initial
// values before any thread uses them.
sem_t SEM_SEND;
sem_t SEM_RECV;
// event_session takes this and posts it straight back, so it serves there as a gate and its count
// does not change.
sem_t SEM_CONNECTED;
sem_t SEM_HANDLER_ABORT;
sem_t SEM_BIND;

namespace {

const char kMod[] = "event";
const char kFlagRebootPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot";
const int kEdition2 = 2;
const int kSubEdition302 = 302;
const int kSubEdition303 = 303;

typedef int (*dev_void_func_t)(void);

// SIGUSR1 and the session threads' signals may interrupt a wait.
void wait_sem(sem_t *sem) {
    // Only an interrupted wait is repeated; repeating after another error, such as an invalid
    // semaphore, would spin for ever.
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

}  // namespace

// devfunc_lock2 stays held during the call, so calls made through here run one at a time and a
// slow function holds up the rest. A result of -1 may also come from the function itself.
extern "C" int dev_func(const char *name) {
    pthread_mutex_lock(&devfunc_lock2);
    devlib_symbol sym(name);
    if (!sym.found()) {
        LOG(kMod, 1, "%s\n", sym.error.c_str());
        sym.close();
        pthread_mutex_unlock(&devfunc_lock2);
        return -1;
    }
    dev_func_record_save(name, 0, nullptr, nullptr);
    // The cast cannot check the signature: the named function must take no arguments and return
    // int. It has to run before sym.close, while the symbol is still held.
    int result = reinterpret_cast<dev_void_func_t>(sym.fn)();
    dev_func_record_clear();
    sym.close();
    pthread_mutex_unlock(&devfunc_lock2);
    return result;
}

// BOOTSTRAP may be asked for twice, by the configuration flag and by the first-install check;
// add_event folds both into one node. BOOT is queued after BOOTSTRAP and M Reboot.
extern "C" int queue_boot_events(void) {
    if (U_ISP_NAME == kEdition2) raiseBindEvent();

    int flag = read_fr_conf(fr_conf_path);
    if (flag == 1) {
        LOG(kMod, 3, "@@@@@@@@flag = %d\n", flag);
        if (U_ISP_MINOR_NAME == kSubEdition302) raiseXPYBindEvent();
        if (U_ISP_MINOR_NAME == kSubEdition303) raiseBindEvent();
        if (add_event(event_code(EVENT_BOOTSTRAP), "") != 0) return -1;
        // Cleared only once the event is queued, so that a failed boot keeps it.
        if (write_fr_conf(fr_conf_path, 0) != 0) return -1;
    }

    // 0 means a first install and 1 a later start; other values, including the -1 of a failed
    // lookup, stop the start-up.
    int first = dev_func(first_install_func);
    if (first == 1) {
        LOG(kMod, 3, "Device is not first install.\n");
    } else if (first == 0) {
        LOG(kMod, 3, "Device is first install. Add 0 BOOTSTRAP event to event_list\n");
        if (add_event(event_code(EVENT_BOOTSTRAP), "") != 0) {
            LOG(kMod, 1, "Add BOOTSTRAP node in event list failed\n");
            return -1;
        }
    } else {
        return -1;
    }

    if (flag_reboot == 1) {
        char key[REBOOT_CMD_KEY_SIZE];
        strcpy_s(key, reboot_cmd_key, sizeof key);
        if (add_event(event_code(EVENT_M_REBOOT), key) != 0) {
            LOG(kMod, 1, "Add Reboot node in event list failed\n");
            return -1;
        }
        agent_conf conf;
        if (get_agent_conf(&conf) != 0) {
            LOG(kMod, 1, "Invoke get_agent_conf failed.\n");
            return -1;
        }
        memset(&conf, 0, sizeof conf);  // it holds the ACS password
        unsigned int zero = 0;
        char path[PARAM_PATH_SIZE];
        strcpy_s(path, kFlagRebootPath, sizeof path);
        // Done after the M Reboot node is queued, so an earlier failure leaves the stored flag as
        // it was.
        if (setParamValue_u(path, &zero) < 0) return -1;
    }

    if (add_event(event_code(EVENT_BOOT), "") != 0) {
        LOG(kMod, 1, "Add BOOT node in event_list failed\n");
        return -1;
    }
    LOG(kMod, 3, "Post Inform.\n");
    // One ring covers the boot events together. The semaphore keeps the count, so the ring is not
    // lost although the loop has not started yet.
    sem_post(&SEM_INFORM);

    write_hgstatus_inform(dev_get_inform_status(), 1);
    tr069_ipaddr_t address;
    tr069_ipaddr_get(&address);
    dev_notify_tr069_ip(&address);
    pthread_wan_ip();
    return 0;
}

extern "C" int init_event(void) {
    if (queue_boot_events() != 0) return -1;
    for (;;) {
        if (event_session() == -1)
            LOG(kMod, 1, "call event_session() failed.\n");
        else
            LOG(kMod, 4, "call event_session() success and wait for timer interval to timeout.\n");
    }
    return 0;
}

extern "C" int event_session(void) {
    pthread_mutex_lock(&event_session_lock);
    // Blocks while a session's connection is open; leaves the slot free.
    wait_sem(&SEM_CONNECTED);
    sem_post(&SEM_CONNECTED);
    LOG(kMod, 4, "Wait SEM......\n");
    // The ring is used up even if the pass opens no session; the events stay listed for the next
    // one.
    wait_sem(&SEM_INFORM);
    // Tested after the wait, so a setting changed in the meantime counts.
    if (tr069enable_flag == 0) {
        pthread_mutex_unlock(&event_session_lock);
        return 0;
    }
    LOG(kMod, 4, "SEM POST.\n");
    // With a retry node queued this call sleeps for the retry interval, still under
    // event_session_lock.
    if (check_event() == -1) {
        LOG(kMod, 4, "check event_list and determine not to send inform\n");
        pthread_mutex_unlock(&event_session_lock);
        return 0;
    }
    LOG(kMod, 4, "check event_list and determine to send inform\n");
    int rc = start_session();
    if (rc != 0) LOG(kMod, 1, "Start session failed.\n");
    pthread_mutex_unlock(&event_session_lock);
    return rc != 0 ? -1 : 0;
}

extern "C" int start_session(void) {
    if (start_comm() != 0) {
        LOG(kMod, 1, "Initialize comm failed.\n");
        return -1;
    }
    if (init_handler() != 0) {
        LOG(kMod, 1, "Initialize handler failed.\n");
        // Nobody would end this connection: stop its threads, which give the
        // slot back, and try again later.
        comm_stop();
        // Posted after comm_stop, so that a thread woken here finds the stop already requested.
        sem_post(&SEM_SEND);
        sem_post(&SEM_HANDLER_ABORT);
        post_retry();
        return -1;
    }
    return 0;
}
