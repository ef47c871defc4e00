/*
 * Gives a test process a temporary directory tree as its gateway root and returns shared global
 * state to its start values. make_root has to run first: it creates the tree and takes the copies
 * of globals, store root and settings records that the reset functions later write back. The
 * remaining helpers handle files, semaphores, thread counts and forked children; those that take a
 * gateway path put g_root in front of it.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "cwmp/conn_req_nonce.h"
#include "cwmp/conn_req_server.h"
#include "cwmp/event.h"
#include "cwmp/periodic_inform.h"
#include "cwmp/stun_client.h"
#include "cwmp/stun_message.h"
#include "device/boot_version_control.h"
#include "rpc/cpe_task_list.h"
#include "rpc/param_refresh.h"
#include "runtime/agent_conf.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"

namespace testsupport {

namespace {
std::string g_root;
std::string g_process_dir;
}

namespace {
// Parents stand before their children, because mkdir creates one level at a time.
const char *const kGatewayDirs[] = {"/var",  "/etc",       "/qvconf",       "/qvconf/tr069", "/qvconf/cpepatch",
                                    "/qvrom", "/qvrom/lib", "/qvrom/qvconf", "/sim"};

void make_gateway_dirs() {
    for (const char *d : kGatewayDirs) mkdir((g_root + d).c_str(), 0755);
}

// Removes what dir holds, not dir itself.
void empty_dir(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        const std::string child = dir + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a directory is unlinked itself and
        // nothing outside the tree is emptied.
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            empty_dir(child);
            rmdir(child.c_str());
        } else {
            unlink(child.c_str());
        }
    }
    closedir(d);
}

// A global's bytes as the process started with them.
struct StartValue {
    void *at;
    size_t size;
    std::string copy;
};
std::vector<StartValue> g_edition;  // the boot file's values
std::vector<StartValue> g_hooks;
// The store's root as the process started with it: no children, no name.
ObjNode g_store_start;
// The session's settings records as the process started with them.
agent_conf g_agent_conf_start;
stun_conf g_stun_conf_start;
tr069_ipaddr_t g_mgmt_address_start;
// Far beyond the time a client takes to notice a stop request.
const int kStunStopLimitMs = 10000;

void keep(std::vector<StartValue> &into, void *at, size_t size) {
    // The explicit size makes the string hold raw bytes, zero bytes included.
    into.push_back({at, size, std::string(static_cast<char *>(at), size)});
}

// Taking the global by reference keeps an array's type, so sizeof gives the whole array and not
// the size of a pointer.
template <class T>
void keep(std::vector<StartValue> &into, T &global) {
    keep(into, &global, sizeof global);
}

void put_back(const std::vector<StartValue> &values) {
    for (const StartValue &v : values) memcpy(v.at, v.copy.data(), v.size);
}

void keep_edition() {
    keep(g_edition, ISP_NAME);
    keep(g_edition, ISP_MINOR_NAME);
    keep(g_edition, ISP_USER);
    keep(g_edition, APP_CASE);
    keep(g_edition, DEVICETYPE);
    keep(g_edition, ISP_VOIP_PROTOCOL);
    keep(g_edition, U_ISP_NAME);
    keep(g_edition, U_ISP_MINOR_NAME);
    keep(g_edition, VERSION_DEVICE_NAME);
    keep(g_edition, sfu_to_hgu);
}

void keep_hooks() {
    keep(g_hooks, mib_save_hooks);
    keep(g_hooks, param_refresh_hooks);
    keep(g_hooks, cpe_task_transfer);
    keep(g_hooks, check_event_wait);
    keep(g_hooks, periodic_clock);
    keep(g_hooks, stun_client_pause);
    keep(g_hooks, stun_random);
    keep(g_hooks, conn_req_pause_ms);
    keep(g_hooks, conn_req_nonce_clock_ms);
}
}  // namespace

void make_root() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/ut.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        exit(2);
    }
    g_root = tmpl;
    setenv("AGENT_ROOT", g_root.c_str(), 1);
    make_gateway_dirs();
    // A sibling of the root and not a directory inside it, so reset_root leaves it alone.
    g_process_dir = g_root + ".keep";
    mkdir(g_process_dir.c_str(), 0700);
    // These copies must be taken before a test changes anything, or the resets would restore the
    // changed values.
    keep_edition();
    keep_hooks();
    g_store_start = cpe_mib_root_node;
    get_agent_conf(&g_agent_conf_start);
    get_stun_conf(&g_stun_conf_start);
    tr069_ipaddr_get(&g_mgmt_address_start);
}

void reset_root() {
    // With an empty root the directory list would name the host's own /var and /etc.
    if (g_root.empty()) return;
    empty_dir(g_root);
    make_gateway_dirs();
}

void remove_root() {
    // Setting KEEP_TEST_ROOT to any value, even an empty one, leaves both directories behind for
    // inspection.
    if (g_root.empty() || getenv("KEEP_TEST_ROOT") != nullptr) return;
    for (const std::string &dir : {g_root, g_process_dir}) {
        empty_dir(dir);
        if (rmdir(dir.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
}

void reset_settings() {
    set_logger(4, 0, 30, "all");
    put_back(g_edition);
}

void reset_store() {
    // The lock is held across both the free and the assignment, so a thread that takes it never
    // finds the store half reset.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    freeObjTree(&cpe_mib_root_node);
    cpe_mib_root_node = g_store_start;
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    tr069mib_saved(0);
}

void reset_session_settings() {
    // A client an earlier test started (a restart on an address change, a
    // fixture's teardown) would otherwise read the settings this test sets.
    if (stop_stun(kStunStopLimitMs) != 0) ADD_FAILURE() << "a STUN client of an earlier test did not end";
    set_agent_conf(&g_agent_conf_start);
    set_stun_conf(&g_stun_conf_start);
    tr069_ipaddr_set(&g_mgmt_address_start);
}

void reset_hooks() { put_back(g_hooks); }

const std::string &root() { return g_root; }

const std::string &process_dir() { return g_process_dir; }

std::string path(const std::string &abs) { return g_root + abs; }

// A file that cannot be opened reads as an empty string; use exists() to tell it from an empty
// file.
std::string read_file(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces earlier content but creates no directories; put() does that first.
void write_file(const std::string &file, const std::string &content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

bool exists(const std::string &file) { return access(file.c_str(), F_OK) == 0; }

void remove_file(const std::string &file) { unlink(file.c_str()); }

// Returns -1 when stat fails, which keeps a missing file apart from an empty one.
long file_size(const std::string &file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void mkdirs(const std::string &dir) {
    // The search starts at 1 to skip the leading slash. For "/a/b/c" the loop makes /a and /a/b,
    // and the call after it makes the last level. Levels that exist already just make mkdir fail,
    // which is ignored.
    for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1))
        mkdir(dir.substr(0, pos).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
}

void put(const std::string &abs, const std::string &content) {
    const std::string file = path(abs);
    mkdirs(file.substr(0, file.rfind('/')));
    write_file(file, content);
}

std::string calls_log() { return read_file(path("/sim/calls.log")); }

void clear_calls_log() { remove_file(path("/sim/calls.log")); }

int sem_count(sem_t *sem) {
    int value = -1;
    sem_getvalue(sem, &value);
    return value;
}

// Counts the entries of /proc/self/task, one for each thread, so the calling thread is included.
// Returns -1 if the directory cannot be opened.
int count_threads() {
    int n = 0;
    DIR *d = opendir("/proc/self/task");
    if (d == nullptr) return -1;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

bool sem_wait_ms(sem_t *sem, int ms) {
    struct timespec ts;
    // sem_timedwait takes an absolute CLOCK_REALTIME deadline, not a duration.
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += (ms % 1000) * 1000000L;
    // tv_nsec must stay below one second. With ms 1500 at 0.7 s past a second, the sum is 1.2 s of
    // nanoseconds, so one second is carried and 0.2 s stays. Both parts are under a second, so one
    // carry is enough.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    // A signal may interrupt the wait; trying again with the same deadline does not lengthen it.
    while (sem_timedwait(sem, &ts) != 0)
        if (errno != EINTR) return false;
    return true;
}

void in_child(const std::function<void()> &body) {
    // Output still buffered at the fork would be copied into the child and printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        fflush(nullptr);
        // Failures recorded in the child stay in its memory, so the exit status carries the result
        // to the parent. _exit skips exit handlers and static destructors, and keeps the child
        // from returning into the test runner.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        ADD_FAILURE() << "the test's child ended on signal " << WTERMSIG(status);
    else if (WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the test failed in its child (its failures are printed above)";
}

int run_in_child(void (*fn)(void *), void *arg) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        fn(arg);
        // Reached only if fn returns; an fn that ends the process itself chooses the status the
        // parent sees.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGSEGV, signal 11, gives 139.
    return 128 + WTERMSIG(status);
}

}  // namespace testsupport
