#include "state_watch.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "runtime/gw_root.h"

namespace sim {

namespace {

const uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Every directory a cache stands for, parents first, so that a directory
// made or removed after the watch began is seen from its parent. Of the
// files' contents only the device seed in device/ is kept; the call log in
// sim/ is written, not read.
const struct {
    const char *path;
    uint32_t mask;
} kWatched[] = {
    {"/", kEntries},
    {"/sim", kEntries},
    {"/sim/device", kEntries | IN_MODIFY | IN_ATTRIB},
    {"/sim/device/result", kEntries},
    {"/sim/device/values", kEntries},
};

struct watch {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    int fd = -1;
    bool given_up = false;  // no instance to be had
    bool armed = false;     // the root and the directories there are watched
    uint64_t epoch = 1;

    watch();
    // Unloading the library gives the instance back.
    ~watch() {
        if (fd >= 0) close(fd);
        fd = -1;
        given_up = true;
    }
} the_watch;

// A forked child must not read the parent's watch (it would take the
// parent's events): it makes its own.
void before_fork() { pthread_mutex_lock(&the_watch.lock); }
void after_fork_parent() { pthread_mutex_unlock(&the_watch.lock); }
void after_fork_child() {
    if (the_watch.fd >= 0) close(the_watch.fd);
    the_watch.fd = -1;
    the_watch.armed = false;
    pthread_mutex_unlock(&the_watch.lock);
}

watch::watch() { pthread_atfork(before_fork, after_fork_parent, after_fork_child); }

// Watches every directory there is (again: a directory made since is added,
// one already watched keeps its watch). false when even the root cannot be
// watched.
bool add_watches(int fd) {
    // Without a root there is nothing of ours to watch.
    if (gw_root()[0] == '\0') return false;
    for (const auto &d : kWatched) {
        if (inotify_add_watch(fd, gw_path(d.path).c_str(), d.mask | IN_ONLYDIR) >= 0) continue;
        if (d.path[1] == '\0' || (errno != ENOENT && errno != ENOTDIR)) return false;
    }
    return true;
}

// Whether an event waits, reading all that do.
bool drain(int fd) {
    alignas(struct inotify_event) char buf[4096];
    bool any = false;
    while (read(fd, buf, sizeof buf) > 0) any = true;
    return any;
}

}  // namespace

state_view unwatched_view() {
    static uint64_t never_same = 0;
    return {false, __atomic_add_fetch(&never_same, 1, __ATOMIC_RELAXED)};
}

state_view look_at_state() {
    watch &w = the_watch;
    pthread_mutex_lock(&w.lock);
    if (w.fd < 0 && !w.given_up) {
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        w.given_up = w.fd < 0;
        w.armed = false;
    }
    // A change, or a watch not complete yet: a new epoch, with the
    // directories made since watched before anything is read.
    if (w.fd < 0 || drain(w.fd) || !w.armed) {
        if (w.fd >= 0) w.armed = add_watches(w.fd);
        ++w.epoch;
    }
    const state_view view = {w.fd >= 0 && w.armed, w.epoch};
    pthread_mutex_unlock(&w.lock);
    return view;
}

void dir_names::look(const std::string &dir, const state_view &view) {
    if (!view.watched) {
        // Nothing to tell a change by: every file is looked up.
        state_ = unknown;
        return;
    }
    if (state_ != unknown && view.epoch == epoch_ && dir == dir_) return;
    dir_ = dir;
    epoch_ = view.epoch;
    names_.clear();
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        state_ = errno == ENOENT ? absent : unknown;
        return;
    }
    errno = 0;
    while (const struct dirent *e = readdir(d)) names_.insert(e->d_name);
    // A listing cut short tells nothing.
    state_ = errno == 0 ? listed : unknown;
    closedir(d);
}

bool dir_names::may_hold(const std::string &name) const {
    return state_ == unknown || (state_ == listed && names_.count(name) != 0);
}

bool dir_names::holds_nothing() const {
    // A listing holds "." and "..".
    return state_ == absent || (state_ == listed && names_.size() <= 2);
}

}  // namespace sim
