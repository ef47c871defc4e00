/*
 * Keeps the events that wait for the next Inform in a circular doubly linked list and decides
 * whether they justify a session. Producers append nodes through add_event, check_event looks at
 * the list before a session, eventCallback adds parameter reports for a waiting node, and
 * modify_event_list drops the nodes that went out. A node's sent_flag carries it along this path.
 * The list functions take event_list_lock themselves, except eventCallback, which works on the
 * node it is handed, and init_event_list, which creates that lock and so has to run first.
 */
#include "cwmp/event.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

#include "cwmp/periodic_inform.h"
#include "cwmp/retry_interval.h"
#include "cwmp/session_sems.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "device/boot_version_control.h"
#include "platform/identity.h"
#include "runtime/ring_list.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

// The order must follow event_code_id, because is_code and event_code index this table by the
// enum. The array size rejects a string too many at compile time, but a string too few would leave
// a null pointer in the last slot.
const char *const event_code_table[EVENT_CODE_COUNT] = {
    "0 BOOTSTRAP",
    "1 BOOT",
    "2 PERIODIC",
    "4 VALUE CHANGE",
    "6 CONNECTION REQUEST",
    "7 TRANSFER COMPLETE",
    "8 DIAGNOSTICS COMPLETE",
    "M Reboot",
    "M Download",
    "M ScheduleInform",
    "M RETRY CONNECT",
    "M X_PY_ALARM",
    "X DW-NET BIND",
    "X DW-NET BIND2",
    "X RBSV BIND",
    "X PY BIND",
    "X PLUMORA BIND",
    "X DW-NET NAME CHANGE",
    "X DW-NET STBBIND",
};

// The head starts linked to itself, the empty state, so the ring is valid even before
// init_event_list runs. It has static storage and must never reach free; walks end at its address,
// not at null.
event_list_node event_list_head = {"", "", 0, &event_list_head, &event_list_head};
pthread_mutex_t event_list_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

// A negative time is raised to 0, since select refuses a negative timeout; with 0 the call returns
// at once.
void select_wait(int seconds) {
    struct timeval tv;
    tv.tv_sec = seconds > 0 ? seconds : 0;
    tv.tv_usec = 0;
    // A signal (SIGUSR1 of the periodic timer) may cut the wait short; the
    // session then simply starts earlier.
    if (select(0, nullptr, nullptr, nullptr, &tv) < 0) perror("Select error:");
}

// Nodes carry only the text of their code, so the id has to be turned into text for the
// comparison.
bool is_code(const event_list_node *node, event_code_id id) {
    return strcmp(node->event_code, event_code_table[id]) == 0;
}

void unlink_node(event_list_node *node) { ring_unlink(node); }

const char *const kWanConnDevice = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
const char *const kLanEthernet = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.";
// Both the size of the callers' stack arrays and the limit that list_instances enforces; the two
// must stay equal.
constexpr int kMaxInstances = 200;
// Room for a path with instance numbers of any width; the list keeps 255.
constexpr size_t kReportPathSize = CHANGED_PARAM_NAME_SIZE;

// Copies the instance numbers out and drops cpe_mib_tree_lock before returning, so callers build
// and report their paths without holding it. The result is within 0 to 200: an error becomes 0,
// which makes the callers' loops do nothing, and a larger count is cut to the array size.
int list_instances(const char *table, int *list) {
    pthread_mutex_lock(&cpe_mib_tree_lock);
    int n = get_obj_instances_under_parentObj_path(table, list, kMaxInstances);
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    if (n < 0) return 0;
    return n < kMaxInstances ? n : kMaxInstances;
}

void report(const char *path) { add_changed_param(path); }

// For a device instance 3 with no IP connection and one PPP connection numbered 2, this reports
// the access type, then the VLANIDMark path under 3, then the service list under
// 3.WANPPPConnection.2.
void wanReportParamNodePath(void) {
    int devices[kMaxInstances];
    int ndev = list_instances(kWanConnDevice, devices);
    report("InternetGatewayDevice.WANDevice.1.WANCommonInterfaceConfig.WANAccessType");
    char path[kReportPathSize];
    for (int k = 0; k < ndev; ++k) {
        int i = devices[k];
        // The counts start at 0 and the result of the read is not looked at, so a read that leaves
        // them untouched counts as no connections.
        unsigned int ip_count = 0;
        unsigned int ppp_count = 0;
        snprintf(path, sizeof path, "%s%d.WANIPConnectionNumberOfEntries", kWanConnDevice, i);
        getParamValue_u(path, &ip_count);
        snprintf(path, sizeof path, "%s%d.WANPPPConnectionNumberOfEntries", kWanConnDevice, i);
        getParamValue_u(path, &ppp_count);
        snprintf(path, sizeof path, "%s%d.X_DW-NET_WANGponLinkConfig.VLANIDMark", kWanConnDevice, i);
        report(path);
        if (ip_count != 0) {
            snprintf(path, sizeof path, "%s%d.WANIPConnection.1.X_DW-NET_ServiceList",
                     kWanConnDevice, i);
            report(path);
        }
        if (ppp_count != 0) {
            char table[kReportPathSize];
            snprintf(table, sizeof table, "%s%d.WANPPPConnection.", kWanConnDevice, i);
            int conns[kMaxInstances];
            // Instance numbers may have gaps, so the paths use the numbers found in the tree;
            // ppp_count only decides whether to look.
            int nconn = list_instances(table, conns);
            for (int c = 0; c < nconn; ++c) {
                snprintf(path, sizeof path, "%s%d.WANPPPConnection.%d.X_DW-NET_ServiceList",
                         kWanConnDevice, i, conns[c]);
                report(path);
            }
        }
    }
}

void lanReportParamNodePath(void) {
    int ports[kMaxInstances];
    int n = list_instances(kLanEthernet, ports);
    char path[kReportPathSize];
    for (int k = 0; k < n; ++k) {
        snprintf(path, sizeof path, "%s%d.MACAddress", kLanEthernet, ports[k]);
        report(path);
    }
}

void reportSTBMAC(void) {
    char path[kReportPathSize];
    snprintf(path, sizeof path, "%s%s", "InternetGatewayDevice.Services.X_DW-NET_IPTV.", "STBMAC");
    report(path);
}

}  // namespace

void (*check_event_wait)(int seconds) = select_wait;

// Searches before it allocates, which is what keeps one node per code; a duplicate counts as
// success and its new key is dropped. If "1 BOOT" is queued again while its flag is 1, the flag
// goes back to 0, so modify_event_list leaves the node in place and the event is due once more.
extern "C" int _add_event(const char *code, const char *cmd_key) {
    if (code == nullptr) return -1;
    if (cmd_key == nullptr) cmd_key = "";
    // No CWMP event code is longer; a cut code could never match its own
    // node again and would break the one-node-per-code rule.
    if (strlen(code) >= EVENT_CODE_SIZE) {
        LOG("event", 1, "event code %s is too long\n", code);
        return -1;
    }
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next) {
        if (strcmp(n->event_code, code) != 0) continue;
        if (n->sent_flag == 1) {
            n->sent_flag = 0;
            LOG("event", 4, "Add %s success\n", code);
        } else {
            LOG("event", 4, "node %s already exists in event_list\n", code);
        }
        pthread_mutex_unlock(&event_list_lock);
        return 0;
    }
    event_list_node *node = static_cast<event_list_node *>(calloc(1, sizeof *node));
    if (node == nullptr) {
        pthread_mutex_unlock(&event_list_lock);
        LOG("event", 1, "malloc for event_list_node failed\n");
        return -1;
    }
    strcpy_s(node->event_code, code, sizeof node->event_code);
    strcpy_s(node->cmd_key, cmd_key, sizeof node->cmd_key);
    node->sent_flag = 0;
    // In a ring, the place before the head is the tail, so this append keeps the oldest event
    // first.
    ring_insert_before(&event_list_head, node);
    pthread_mutex_unlock(&event_list_lock);
    LOG("event", 4, "Add %s success\n", code);
    return 0;
}

// Fixes the lock order: process_inform_mutex_lock first, then event_list_lock inside _add_event.
// Taking them the other way round elsewhere could deadlock.
extern "C" int add_event(const char *code, const char *cmd_key) {
    pthread_mutex_lock(&process_inform_mutex_lock);
    int ret = _add_event(code, cmd_key);
    pthread_mutex_unlock(&process_inform_mutex_lock);
    return ret;
}

// Removes the node whatever its sent_flag. Once it is unlinked under the lock no other walk can
// reach it, so the free can wait until after the unlock.
extern "C" int del_event(const char *code) {
    if (code == nullptr) return -1;
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next) {
        if (strcmp(n->event_code, code) == 0) {
            unlink_node(n);
            pthread_mutex_unlock(&event_list_lock);
            free(n);
            return 0;
        }
    }
    pthread_mutex_unlock(&event_list_lock);
    return -1;
}

// Answers -1 when the list is empty or each node is already marked sent. A retry node ends the
// walk at once, whatever its flag or its place in the list.
extern "C" int check_event(void) {
    int result = -1;
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next) {
        if (is_code(n, EVENT_M_RETRY_CONNECT)) {
            int wait = retry_interval;
            LOG("event", 3, "retry_interval = %d\n", wait);
            // The lock must go before the wait, or add_event would block for the whole interval.
            // The node may be freed meanwhile, so nothing after this point touches n.
            pthread_mutex_unlock(&event_list_lock);
            check_event_wait(wait);
            return 0;
        }
        if (n->sent_flag == 0) result = 0;
    }
    pthread_mutex_unlock(&event_list_lock);
    return result;
}

// Nodes queued or re-queued while the session ran have flag 0 and survive: flags 1, 0, 1 leave
// just the middle node.
extern "C" int modify_event_list(void) {
    pthread_mutex_lock(&event_list_lock);
    event_list_node *n = event_list_head.next;
    while (n != &event_list_head) {
        // The successor is read before the node can be freed, since n->next is gone afterwards.
        event_list_node *next = n->next;
        if (n->sent_flag == 1) {
            LOG("event", 4, "will delete %s\n", n->event_code);
            unlink_node(n);
            free(n);
        }
        n = next;
    }
    for (n = event_list_head.next; n != &event_list_head; n = n->next)
        LOG("event", 4, "%s existed in event_list\n", n->event_code);
    pthread_mutex_unlock(&event_list_lock);
    return 0;
}

extern "C" void eventCallback(event_list_node *node) {
    if (node == nullptr) {
        LOG("event", 1, "input para  event_list_node ==NULL error\n");
        return;
    }
    // The Inform builder has to call this before it sets the flag to 1; a marked node adds no
    // reports.
    if (node->sent_flag != 0) return;
    int minor = U_ISP_MINOR_NAME;
    if (is_code(node, EVENT_BOOTSTRAP) || is_code(node, EVENT_BOOT)) {
        if (minor == 101) {
            wanReportParamNodePath();
            lanReportParamNodePath();
            reportSN();
        } else if (minor == 107) {
            reportSN();
        }
    } else if (is_code(node, EVENT_X_DW_NET_NAME_CHANGE)) {
        if (minor == 101 || minor == 111 || minor == 112) {
            wanReportParamNodePath();
            lanReportParamNodePath();
        }
    } else if (is_code(node, EVENT_X_DW_NET_STBBIND)) {
        reportSTBMAC();
    }
}

// Walks the list without a lock and then initialises the mutexes, so it must run while no other
// thread uses either of them.
extern "C" int init_event_list(void) {
    event_list_node *n = event_list_head.next;
    while (n != &event_list_head) {
        event_list_node *next = n->next;
        free(n);
        n = next;
    }
    // The head still points at freed nodes here; linking it to itself makes the list empty again.
    event_list_head.next = event_list_head.prev = &event_list_head;

    struct {
        pthread_mutex_t *mutex;
        const char *failure;
    } const mutexes[] = {
        {&event_list_lock, "Mutex event_list_lock initialization failed.\n"},
        {&event_session_lock, "Mutex event_session_lock initialization failed.\n"},
        {&g_period_enable_lock, "Mutex g_period_enable_lock init failed\n"},
        {&g_period_time_lock, "Mutex g_period_time_lock init failed\n"},
        {&g_period_iv_lock, "Mutex g_period_iv_lock init failed\n"},
        {&flag_periodtime_change_lock, "Mutex flag_periodtime_change_lock init failed\n"},
    };
    // Stops at the first failure and leaves the mutexes before it initialised.
    for (const auto &m : mutexes) {
        if (pthread_mutex_init(m.mutex, nullptr) != 0) {
            LOG_TEXT("event", 1, m.failure);
            return -1;
        }
    }
    return 0;
}
