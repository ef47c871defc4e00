// Shared by the simulated libraries: the state directory under the gateway
// root, the call log and small file helpers.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
#include <stdint.h>

#include <string>

#include "state_watch.h"
extern "C" {
#endif

// Appends one line (a newline is added) to $AGENT_ROOT/sim/calls.log.
// Lines of concurrent callers and processes never interleave.
void sim_log_call(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// "***" when the name looks like it holds a secret, else value.
const char *sim_mask(const char *name, const char *value);
int sim_is_secret(const char *name);

#ifdef __cplusplus
}

namespace sim {
// Whether the simulated gateway may keep files: AGENT_ROOT names an existing
// directory. Otherwise nothing may be created, and the first refusal says so
// on standard error, naming the variable and the path.
bool root_usable();
// The same for a caller that has looked at the state: a watched root exists.
bool root_usable(const state_view &view);
// $AGENT_ROOT/sim/<rel>
std::string state_path(const std::string &rel);
// Whole file into out; false when it cannot be read.
bool read_file(const std::string &path, std::string &out);
// Replaces the file (through a temporary file and a rename); false, writing
// nothing, without a usable root.
bool write_file(const std::string &path, const std::string &content);
// Creates every missing directory of the path's parent below the gateway
// root; never the root itself or anything outside it.
void make_parent_dirs(const std::string &path);
// Trimmed first line of the file, or "" when missing.
std::string first_line(const std::string &path);
// Pops the first line of the file (result sequences); "" when empty.
std::string pop_line(const std::string &path);

// What one stat tells of a file's identity and last change, and when it was
// taken. Something kept from a file stands for it while its stamp stays the
// same, provided that the stamp was settled when it was kept. Fixed-width, so
// that every file agrees on it whatever its large-file setting.
struct file_stamp {
    bool exists = false;
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;  // since 1970, as the file system keeps it
    int64_t taken_ns = 0;  // the clock when the stat was made
};
file_stamp stamp_of(const std::string &path);
bool same_file(const file_stamp &a, const file_stamp &b);
// File times advance in steps of the kernel's coarse clock, or of a second;
// a change made in the same step as the last one would leave the stamp as it
// was. A stamp is settled once its file time lies further back than any step.
bool settled(const file_stamp &s);

// sim_log_call for a caller that has looked at the state in this call: while
// the state is watched and unchanged, the log file needs no look of its own.
void log_line(const state_view &view, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The function or variable of that name in the running process: inside the
// agent, its exports and the device library's functions; null when there is
// none.
void *process_symbol(const char *name);
template <typename T>
T process_symbol(const char *name) {
    return reinterpret_cast<T>(process_symbol(name));
}
}  // namespace sim
#endif
