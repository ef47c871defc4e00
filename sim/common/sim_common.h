// Shared by the simulated libraries: the state directory under the gateway
// root, the call log and small file helpers.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
#include <string>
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
// $AGENT_ROOT/sim/<rel>
std::string state_path(const std::string &rel);
// Whole file into out; false when it cannot be read.
bool read_file(const std::string &path, std::string &out);
// Replaces the file (through a temporary file and a rename).
bool write_file(const std::string &path, const std::string &content);
// Creates every missing directory of the path's parent.
void make_parent_dirs(const std::string &path);
// Trimmed first line of the file, or "" when missing.
std::string first_line(const std::string &path);
// Pops the first line of the file (result sequences); "" when empty.
std::string pop_line(const std::string &path);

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
