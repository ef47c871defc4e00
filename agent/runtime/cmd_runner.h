// The one way the agent starts an external program (iptables, mount, ping,
// the gateway's scripts): an argument vector, never a shell line, so that no
// text from outside can change what runs.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// argv[0] is looked up in PATH; argv ends with a null pointer. Waits for the
// program and returns its exit status, or -1 when it could not be started or
// did not exit normally.
int run_command(const char *const argv[]);

// As run_command, with the program's standard output (at most size - 1
// bytes, terminated) in out.
int run_command_output(const char *const argv[], char *out, size_t size);

// As run_command, started in the directory dir.
int run_command_in(const char *dir, const char *const argv[]);

#ifdef __cplusplus
}
#endif
