// The agent's log. Every call site tests def_level first (the LOG macro does),
// so a filtered-out line costs one comparison.
#pragma once
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int def_level;          // threshold: a line at level L is written when def_level >= L
extern int log_out_mode;       // 0 standard error, 1 /var/cpe.log, 2 both
extern int log_size;           // size limit of /var/cpe.log in KiB
extern char log_module[256];   // "all" or a comma-separated list of module names
extern pthread_mutex_t log_mutex;
extern pthread_mutex_t Devicelog_mutex;

int logger(const char *module, int level, const char *file, int line, const char *func,
           const char *fmt, ...) __attribute__((format(printf, 6, 7)));
int init_logger(void);
int set_logger(int level, int out_mode, int size, const char *modules);
void exit_logger(void);
int device_logger(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// For fatal-signal handlers: formats the line on the stack and writes it with
// write(2) only; no lock, no allocation, no rotation. msg is written as is.
void logger_signal_safe(const char *module, int level, const char *file, int line,
                        const char *func, const char *msg);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>

// While a sink is set, this thread's lines (already filtered by module) are
// appended to it instead of being written, up to 16 KiB; nullptr ends that.
// A thread that handles floods of hostile input holds each one's lines and
// writes them only when they are worth keeping.
void logger_hold(std::string *sink);
// Writes held lines to the log as they were formatted.
void logger_write_held(const std::string &text);
#endif

static inline int log_threshold(void) { return __atomic_load_n(&def_level, __ATOMIC_RELAXED); }

// A module split over several files may log under one source name: define
// LOG_SOURCE_FILE before the first include.
#ifndef LOG_SOURCE_FILE
#define LOG_SOURCE_FILE __FILE_NAME__
#endif

#define LOG(module, level, ...)                                                           \
    do {                                                                                  \
        if (log_threshold() >= (level))                                                   \
            logger((module), (level), LOG_SOURCE_FILE, __LINE__, __func__, __VA_ARGS__);  \
    } while (0)

// Logs a text that may contain '%' characters.
#define LOG_TEXT(module, level, text) LOG(module, level, "%s", (text))
