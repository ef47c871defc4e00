#include "sim_common.h"

#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "runtime/gw_root.h"

namespace sim {

namespace {

// Once per process: every later call is refused the same way.
void refuse(const char *root) {
    static std::atomic_flag told = ATOMIC_FLAG_INIT;
    if (told.test_and_set()) return;
    if (root[0] == '\0')
        fprintf(stderr, "simulated gateway: AGENT_ROOT is not set; refusing to keep files in %s\n",
                state_path("").c_str());
    else
        fprintf(stderr, "simulated gateway: AGENT_ROOT=%s names no directory; refusing to create %s\n",
                root, state_path("").c_str());
}

}  // namespace

bool root_usable() {
    const char *root = gw_root();
    struct stat st;
    if (root[0] != '\0' && stat(root, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    refuse(root);
    return false;
}

bool root_usable(const state_view &view) {
    // Only an existing root directory can be watched.
    return view.watched && gw_root()[0] != '\0' ? true : root_usable();
}

std::string state_path(const std::string &rel) { return gw_path("/sim/") + rel; }

bool read_file(const std::string &path, std::string &out) {
    FILE *fp = fopen(path.c_str(), "rbe");
    if (fp == nullptr) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    fclose(fp);
    return true;
}

void make_parent_dirs(const std::string &path) {
    const std::string root = gw_root();
    if (!root_usable() || path.compare(0, root.size(), root) != 0) return;
    for (size_t pos = path.find('/', root.size()); pos != std::string::npos; pos = path.find('/', pos + 1))
        mkdir(path.substr(0, pos).c_str(), 0755);
}

bool write_file(const std::string &path, const std::string &content) {
    if (!root_usable()) return false;
    make_parent_dirs(path);
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE *fp = fopen(tmp.c_str(), "wbe");
    if (fp == nullptr) return false;
    bool ok = fwrite(content.data(), 1, content.size(), fp) == content.size();
    ok = fclose(fp) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

static std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string first_line(const std::string &path) {
    std::string content;
    if (!read_file(path, content)) return "";
    return trim(content.substr(0, content.find('\n')));
}

std::string pop_line(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "";
    flock(fd, LOCK_EX);
    std::string content;
    read_file(path, content);
    size_t nl = content.find('\n');
    std::string line = trim(content.substr(0, nl));
    std::string rest = nl == std::string::npos ? "" : content.substr(nl + 1);
    if (ftruncate(fd, 0) == 0 && !rest.empty()) {
        if (pwrite(fd, rest.data(), rest.size(), 0) < 0) line.clear();
    }
    flock(fd, LOCK_UN);
    close(fd);
    return line;
}

static int64_t nanoseconds(const struct timespec &t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

file_stamp stamp_of(const std::string &path) {
    file_stamp s;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    s.taken_ns = nanoseconds(now);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_ns = nanoseconds(st.st_mtim);
    return s;
}

bool same_file(const file_stamp &a, const file_stamp &b) {
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtime_ns == b.mtime_ns;
}

bool settled(const file_stamp &s) {
    // A kernel tick is at most 10 ms; whole-second file times show no
    // nanoseconds.
    const int64_t step_ns = s.mtime_ns % 1000000000 == 0 ? 2000000000 : 50000000;
    return s.taken_ns - s.mtime_ns > step_ns;
}

void *process_symbol(const char *name) { return dlsym(RTLD_DEFAULT, name); }

}  // namespace sim

namespace {

// The call log of a caller that watches the state stays open between calls:
// while the watch sees no change, the file is still the open one. Otherwise
// one stat tells whether it is (a test that clears the log or empties the
// gateway root removes it). A caller without a watch opens the file for each
// line, as a test that counts a process's descriptors expects.
struct kept_log {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t epoch = 0;  // of the view in which the file was last the open one

    kept_log();
    // Unloading the library gives the descriptor back.
    ~kept_log() {
        if (fd >= 0) close(fd);
    }
} the_log;

// A forked child opens a descriptor of its own, and never inherits the lock
// taken: it is held across the fork.
void log_before_fork() { pthread_mutex_lock(&the_log.lock); }
void log_after_fork_parent() { pthread_mutex_unlock(&the_log.lock); }
void log_after_fork_child() {
    if (the_log.fd >= 0) close(the_log.fd);
    the_log.fd = -1;
    pthread_mutex_unlock(&the_log.lock);
}

kept_log::kept_log() { pthread_atfork(log_before_fork, log_after_fork_parent, log_after_fork_child); }

int open_log(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        sim::make_parent_dirs(path);
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    return fd;
}

// The descriptor for the file at path, opened again when needed; -1 when the
// file cannot be opened. Called with the lock held.
int log_fd(kept_log &log, const std::string &path, uint64_t epoch) {
    if (log.fd >= 0 && epoch == log.epoch) return log.fd;
    log.epoch = epoch;
    struct stat st;
    if (log.fd >= 0 && stat(path.c_str(), &st) == 0 && st.st_dev == log.dev && st.st_ino == log.ino)
        return log.fd;
    if (log.fd >= 0) close(log.fd);
    log.fd = open_log(path);
    if (log.fd >= 0 && fstat(log.fd, &st) != 0) {
        close(log.fd);
        log.fd = -1;
    }
    if (log.fd < 0) return -1;
    log.dev = st.st_dev;
    log.ino = st.st_ino;
    return log.fd;
}

void write_line(const sim::state_view &view, const char *fmt, va_list ap) {
    char line[8192];
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    if (n < 0) return;
    size_t len = strlen(line);
    line[len++] = '\n';
    if (!sim::root_usable(view)) return;
    // The root is read once: the path is this library's for good.
    static const std::string path = sim::state_path("calls.log");
    // One write to a file opened for appending: the line lands whole at the
    // end, never inside another writer's line, whichever process wrote it.
    if (!view.watched) {
        const int fd = open_log(path);
        if (fd < 0) return;
        if (write(fd, line, len) < 0) { /* the log is best effort */ }
        close(fd);
        return;
    }
    pthread_mutex_lock(&the_log.lock);
    const int fd = log_fd(the_log, path, view.epoch);
    if (fd >= 0 && write(fd, line, len) < 0) { /* the log is best effort */ }
    pthread_mutex_unlock(&the_log.lock);
}

}  // namespace

void sim::log_line(const state_view &view, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_line(view, fmt, ap);
    va_end(ap);
}

extern "C" void sim_log_call(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_line(sim::unwatched_view(), fmt, ap);
    va_end(ap);
}

extern "C" int sim_is_secret(const char *name) {
    static const char *const kSecretWords[] = {"password", "passwd", "passphrase", "secret",
                                               "presharedkey", "wepkey", "privatekey",
                                               "cl_key", "authkey", "psk"};
    if (name == nullptr) return 0;
    // Lowered once: every call logs one name, and a search that ignores case
    // costs more than the rest of the line.
    std::string low(name);
    for (char &c : low) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const char *w : kSecretWords)
        if (strstr(low.c_str(), w) != nullptr) return 1;
    return 0;
}

extern "C" const char *sim_mask(const char *name, const char *value) {
    return sim_is_secret(name) ? "***" : value;
}
