// Crash recorder for device calls: the device function in progress is kept in
// func_call_record so that a fatal signal inside the device library can name
// it in the log before the process goes.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct func_call_record_t {
    char func_name[100];  // empty when no device call is in progress
    int32_t opt_flag;     // 0 get, 1 set
    char param[512];      // a set's value, when it is text
    int32_t locate[4];
};

#ifdef __cplusplus
static_assert(sizeof(func_call_record_t) == 632, "func_call_record is 632 bytes");
#endif

// Exported by name: the gateway's other libraries may read it.
extern struct func_call_record_t func_call_record;

// The single-instance lock that the fatal-signal handler releases. Start-up
// stores the descriptor it keeps locked; the path defaults to the rooted
// /qvconf/tr069.lock when left empty.
extern int tr069_lock_fd;
extern char tr069_lock_path[128];

void dev_func_record_init(void);
// value_text: the set's value when it is text, else null (numbers are not
// recorded).
void dev_func_record_save(const char *name, int op, const char *value_text, const int *locate);
void dev_func_record_clear(void);
// Handler of SIGSEGV, SIGFPE, SIGBUS, SIGSYS and SIGILL; never returns.
void dev_func_record_dump(int signo);

#ifdef __cplusplus
}
#endif
