/*
 * Runs a detached thread that posts SEM_INFORM at regular intervals, normally after queuing a
 * periodic event. init_iv must load the settings before init_timer starts the thread. The thread
 * waits for the first grid point, then alternates between periodic_inform_pass and a full interval
 * in set_timer. The settings are globals shared between threads, and the getters and setters guard
 * each with its own mutex. periodic_wakeup_handler cuts a wait short through a flag, and the pass
 * that follows then posts without queuing the event.
 */
#include "cwmp/periodic_inform.h"

#include <limits.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "runtime/agent_conf.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

pthread_mutex_t g_period_enable_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t g_period_time_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t g_period_iv_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t flag_periodtime_change_lock = PTHREAD_MUTEX_INITIALIZER;

volatile sig_atomic_t periodic_wakeup_flag = 0;
char reboot_cmd_key[REBOOT_CMD_KEY_SIZE];
int flag_reboot = 0;

int g_period_iv = 0;
int g_period_enable = 0;
// Seconds since 1970, held wide so that the grid arithmetic never wraps.
int64_t g_period_time = 1000;

namespace {

// With a normally set clock this lies in the past, so first_time_from takes its first branch and
// the grid counts from 1000.
constexpr int64_t kUnsetPeriodicTime = 1000;
constexpr int kDefaultInterval = 10;

int64_t system_clock(void) { return static_cast<int64_t>(time(nullptr)); }

int64_t period_time(void) {
    pthread_mutex_lock(&g_period_time_lock);
    int64_t t = g_period_time;
    pthread_mutex_unlock(&g_period_time_lock);
    return t;
}

void set_period_time(int64_t t) {
    pthread_mutex_lock(&g_period_time_lock);
    g_period_time = t;
    pthread_mutex_unlock(&g_period_time_lock);
}

// The getter never returns 0, so the remainders below cannot divide by zero. The result is at most
// one interval after now.
int64_t first_time_from(int64_t now) {
    int64_t t = period_time();
    int64_t iv = get_g_period_iv();
    int64_t first;
    if (t < now) {
        // With t 1000, iv 10 and now 1025, the remainder is 5 and the result 1030. At now 1020 the
        // remainder is 0 and the result is again 1030, one whole interval ahead.
        first = now - (now - t) % iv + iv;
        LOG("event", 4, "last, current time:%lld, first time:%lld\n", static_cast<long long>(now),
            static_cast<long long>(first));
    } else if (t == now) {
        first = now;
        LOG("event", 4, "now, current time:%lld, first time:%lld\n", static_cast<long long>(now),
            static_cast<long long>(first));
    } else {
        // Steps back from a future start by whole intervals: with t 1057, iv 10 and now 1025, the
        // remainder is 2 and the result 1027, three intervals before t.
        first = now + (t - now) % iv;
        LOG("event", 4, "future, current time:%lld, first time:%lld\n",
            static_cast<long long>(now), static_cast<long long>(first));
    }
    return first;
}

bool boot_event_queued(void) {
    bool found = false;
    pthread_mutex_lock(&event_list_lock);
    // The head is a sentinel without an event of its own; reaching it again ends the walk, and an
    // empty list is never entered.
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next) {
        if (strcmp(n->event_code, event_code(EVENT_BOOT)) == 0 ||
            strcmp(n->event_code, event_code(EVENT_BOOTSTRAP)) == 0) {
            found = true;
            break;
        }
    }
    pthread_mutex_unlock(&event_list_lock);
    return found;
}

void *func_timer(void *) {
    int64_t first = first_time_from(periodic_clock());
    LOG("event", 4, "Thread timer is here.\n");
    int64_t now = periodic_clock();
    // first - now never exceeds one interval, which is held within int.
    if (now < first) set_timer(static_cast<int>(first - now));
    for (;;) {
        periodic_inform_pass();
        // The interval is read anew each round, so a changed setting counts from the next wait.
        // The grid start is used only for the first wait; later ones run from the end of the
        // previous pass.
        set_timer(static_cast<int>(get_g_period_iv()));
    }
    return nullptr;
}

}  // namespace

// The timer reads the time through this pointer, so another clock can be put in its place.
int64_t (*periodic_clock)(void) = system_clock;

extern "C" int set_g_period_iv(int seconds) {
    // A negative value is an unsigned interval beyond the int range: waiting
    // a negative time would make the timer post without pause.
    if (seconds < 0) seconds = INT_MAX;
    pthread_mutex_lock(&g_period_iv_lock);
    g_period_iv = seconds;
    pthread_mutex_unlock(&g_period_iv_lock);
    return 0;
}

extern "C" int set_g_period_enable(int flag) {
    pthread_mutex_lock(&g_period_enable_lock);
    g_period_enable = flag;
    pthread_mutex_unlock(&g_period_enable_lock);
    return 0;
}

extern "C" unsigned get_g_period_iv(void) {
    pthread_mutex_lock(&g_period_iv_lock);
    int iv = g_period_iv;
    pthread_mutex_unlock(&g_period_iv_lock);
    // The stored value stays 0; only readers see 10. Without this the timer loop would not wait at
    // all.
    return iv == 0 ? kDefaultInterval : static_cast<unsigned>(iv);
}

extern "C" int get_g_period_enable(void) {
    pthread_mutex_lock(&g_period_enable_lock);
    int enable = g_period_enable;
    pthread_mutex_unlock(&g_period_enable_lock);
    return enable;
}

extern "C" unsigned get_g_period_time(void) { return static_cast<unsigned>(period_time()); }

extern "C" int init_iv(void) {
    agent_conf conf;
    memset(&conf, 0, sizeof conf);
    if (get_agent_conf(&conf) != 0) {
        LOG("event", 1, "Invoke get_agent_conf failed.\n");
        return -1;
    }
    uint32_t iv = conf.periodic_inform_interval;
    // Clamped before the cast, so 3000000000 is stored as 2147483647 and not as a negative number.
    set_g_period_iv(iv > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(iv));
    set_g_period_enable(conf.periodic_inform_enable);

    char text[sizeof conf.periodic_inform_time];
    strcpy_s(text, conf.periodic_inform_time, sizeof text);
    // An empty text and the CWMP unknown time both mean that no grid start was configured.
    if (text[0] == '\0' || strcmp(text, "0001-01-01T00:00:00Z") == 0) {
        set_period_time(kUnsetPeriodicTime);
    } else {
        // The result is signed: 3000000000 arrives as -1294967296, and the unsigned cast below
        // restores it.
        int32_t seconds = strtimetosec(text);
        // By now the interval and the enable flag are already stored; the reboot memory and the
        // retry limit are not.
        if (seconds == -1) return -1;
        // The conversion wraps to 32 bits; read it unsigned, as the getter does.
        set_period_time(static_cast<uint32_t>(seconds));
    }

    strcpy_s(reboot_cmd_key, conf.command_key, sizeof reboot_cmd_key);
    flag_reboot = static_cast<int>(conf.flag_reboot);
    max_try_time = static_cast<int>(conf.retry_times);
    return 0;
}

extern "C" unsigned init_first_time(void) {
    return static_cast<unsigned>(first_time_from(periodic_clock()));
}

extern "C" int set_timer(int n) {
    // Cleared first, so that only a signal arriving during this wait can end it. The flag is left
    // set on return, because periodic_inform_pass reads it to tell an early end from a full wait.
    __atomic_store_n(&periodic_wakeup_flag, 0, __ATOMIC_RELAXED);
    for (int i = 0; i < n; ++i) {
        struct timeval tv = {1, 0};
        // With no descriptors, select is a plain one-second sleep. Polling the flag after each
        // step bounds the reaction to a signal at about a second, whichever thread received it.
        select(0, nullptr, nullptr, nullptr, &tv);
        if (__atomic_load_n(&periodic_wakeup_flag, __ATOMIC_RELAXED) == 1) break;
    }
    return 0;
}

// The signal may land on any thread, not the one waiting.
extern "C" void periodic_wakeup_handler(int) { __atomic_store_n(&periodic_wakeup_flag, 1, __ATOMIC_RELAXED); }

extern "C" int periodic_inform_pass(void) {
    // When disabled, the pass neither queues nor posts, even after a signal, and the thread goes
    // on to its next wait.
    if (get_g_period_enable() != 1) {
        LOG("event", 4, "Time out, but priodic is disable.\n");
        return 0;
    }
    LOG("event", 4, "Periodic inform is enabled\n");
    if (boot_event_queued()) {
        LOG("event", 4, "Already have BOOT or BOOTSTRAP in list ,not need PERIODIC\n");
    } else if (__atomic_load_n(&periodic_wakeup_flag, __ATOMIC_RELAXED) != 1) {
        // A failure is only logged; the post below still happens.
        if (add_event(event_code(EVENT_PERIODIC), "") != 0)
            LOG("event", 1, "Add periodic node in event_list failed\n");
    }
    LOG("event", 4, "post SEM_INFORM.\n");
    sem_post(&SEM_INFORM);
    return 1;
}

extern "C" int init_timer(void) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        LOG("event", 1, "Thread attribute creation failed\n");
        return -1;
    }
    // Nobody joins this thread, so it is detached and the system reclaims its resources should it
    // end.
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        LOG("event", 1, "Set detached attribute failed\n");
        pthread_attr_destroy(&attr);
        return -1;
    }
    pthread_t p_timer;
    int rc = pthread_create(&p_timer, &attr, func_timer, nullptr);
    // The attributes are needed only during creation and are released whether or not it succeeded.
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        LOG("event", 1, "Create thread p_timer failed\n");
        return -1;
    }
    return 0;
}
