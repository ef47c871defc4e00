/*
 * Turns the directories conf_dir and log_dir into the set of file paths kept in global buffers,
 * and holds small helpers for the retry counter's mutex, thread signals and the clock. Both
 * directory buffers must be filled before init_conf_path runs, because it checks them first and
 * then joins them to the file names in one table-driven loop. init_try_time must succeed before
 * try_time_lock is used.
 */
#include "runtime/global_res.h"

#include <dirent.h>
#include <signal.h>
#include <string.h>
#include <time.h>

#include "runtime/logger.h"
#include "runtime/utils.h"

char conf_dir[100];
char log_dir[100];
char dl_conf_path[100];
char attri_conf_path[100];
char log_file_path[100];
char log_file_bak[100];
char param_conf_path[100];
char agent_conf_path[100];
char fr_conf_path[100];
char task_conf_path[100];
char stun_conf_path[100];

int inform_retry;
int max_try_time;
pthread_mutex_t try_time_lock;

namespace {

// A single "/" passes, since the same character is first and last. The length is tested first
// because dir[n - 1] on an empty text would read before the buffer.
bool slashed(const char *dir) {
    size_t n = strlen(dir);
    return n > 0 && dir[0] == '/' && dir[n - 1] == '/';
}

// dir + name into a 100-byte path; a directory too long for its paths is
// refused at start rather than cut.
bool build(char *out, const char *dir, const char *name) {
    out[0] = '\0';
    return strcpy_s(out, dir, 100) == 0 && strcat_s(out, name, 100) == 0;
}

// log_format is handed to LOG as the format itself, so it must contain exactly one %s, for the
// finished path.
struct PathEntry {
    char *target;
    const char *dir;
    const char *name;
    const char *log_format;
};

}  // namespace

extern "C" int init_conf_path(void) {
    LOG("3", 3, "conf_dir=%s\n", conf_dir);
    if (!slashed(conf_dir)) {
        LOG("3", 0, "the path of configure file directory should be /dir/.\n");
        return -1;
    }
    // The directory is opened only to prove that it exists and is readable; no entry is read. The
    // handle stays open to the end, so each later return has to close it.
    DIR *conf = opendir(conf_dir);
    if (conf == nullptr) {
        LOG("3", 0, "can not open directory: %s\n", conf_dir);
        return -1;
    }
    LOG("3", 3, "log_dir=%s\n", log_dir);
    if (!slashed(log_dir)) {
        LOG("3", 0, "the path of log file directory should be /dir/.\n");
        closedir(conf);
        return -1;
    }
    DIR *logd = opendir(log_dir);
    if (logd == nullptr) {
        LOG("3", 0, "can not open directory: %s\n", log_dir);
        closedir(conf);
        return -1;
    }

    // The longest name, tasklist_conf.conf, has 18 characters, so with the terminator a conf_dir
    // of up to 81 characters fits the 100-byte buffers.
    const PathEntry paths[] = {
        {dl_conf_path, conf_dir, "dl.conf", "dl_conf_path= %s\n"},
        {attri_conf_path, conf_dir, "attri.conf", "attri_conf_path= %s\n"},
        {log_file_path, "", "cpe.log", "log_file_path= %s\n"},
        {log_file_bak, log_dir, "cpe.log.bak", "log_file_bak= %s\n"},
        {param_conf_path, conf_dir, "param.xml", "param_conf_path= %s\n"},
        {agent_conf_path, conf_dir, "agent.conf", "agent_conf_path= %s\n"},
        {fr_conf_path, conf_dir, "fr.conf", "fr_conf_path= %s\n"},
        {task_conf_path, conf_dir, "tasklist_conf.conf", "task_conf_path= %s\n"},
        {stun_conf_path, conf_dir, "stun.conf", "stun_conf_path= %s\n"},
    };
    int result = 0;
    for (const PathEntry &p : paths) {
        if (!build(p.target, p.dir, p.name)) {
            LOG("3", 0, "the path of configure file directory is too long: %s\n", p.dir);
            // Entries before this one are already built and later ones are untouched, so the paths
            // count as a set only when the result is 0.
            result = -1;
            break;
        }
        LOG("3", 3, p.log_format, p.target);
    }
    closedir(logd);
    closedir(conf);
    return result;
}

// Call it once, before any thread takes the lock: initialising a mutex that is already in use is
// undefined.
extern "C" int init_try_time(void) {
    inform_retry = 0;
    if (pthread_mutex_init(&try_time_lock, nullptr) != 0) {
        LOG("res", 1, "Mutex try_time initialization failed.\n");
        return -1;
    }
    LOG("res", 4, "Mutex try_time initialization success\n");
    return 0;
}

extern "C" int post_signal(pthread_t *thread, int signo) {
    if (thread == nullptr) return -1;
    // A signo of 0 sends nothing and only makes pthread_kill do its error checks.
    if (pthread_kill(*thread, signo) != 0) {
        LOG("res", 1, "send signal to thread failed\n");
        return -1;
    }
    LOG("res", 4, "send signal to thread success\n");
    return 0;
}

extern "C" int dev_get_cur_time(void) {
    time_t now = time(nullptr);
    LOG("device", 4, "current time is %ld\n", static_cast<long>(now));
    return static_cast<int>(now);
}

extern "C" int dev_get_inform_status(void) { return 0; }

extern "C" int dev_notify_tr069_ip(struct tr069_ipaddr_t *address) {
    (void)address;
    return 0;
}
