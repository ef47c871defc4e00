// Whether the simulated gateway's state files changed since a cache of them
// was made. The state directories are watched (inotify), so that a device
// call that finds nothing changed looks at no file: one read of the watch,
// which tells of every file a test created, changed or removed before the
// call, in this process or any other.
#pragma once
#include <stdint.h>

#include <string>
#include <unordered_set>

namespace sim {

struct state_view {
    // The directories are watched: a cache made in this epoch still holds.
    // Otherwise every look is a new epoch and caches check their files.
    bool watched;
    uint64_t epoch;
};

// One look; a single read of the watch while nothing changes. Where no
// watch can be had (no inotify instance left, no root), unwatched.
state_view look_at_state();
// For callers that keep no watch of their own: always unwatched.
state_view unwatched_view();

// The names in one state directory, listed again only in a new epoch, so
// that a file that is not there costs no look-up of its own.
class dir_names {
public:
    void look(const std::string &dir, const state_view &view);
    // false only when the name is known not to be in the directory.
    bool may_hold(const std::string &name) const;
    // The directory is known to be missing or empty.
    bool holds_nothing() const;

private:
    enum state { unknown, absent, listed };
    state state_ = unknown;
    std::string dir_;
    uint64_t epoch_ = 0;
    std::unordered_set<std::string> names_;
};

}  // namespace sim
