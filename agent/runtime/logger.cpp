/*
 * Writes the agent's log lines to standard error, to a size-limited file or to both, and keeps a
 * second, smaller device log. An ordinary line takes a snapshot of the settings, is filtered by
 * module, gets its time stamp, and then goes either to the thread's held text or, under log_mutex,
 * to the outputs. The device log has its own mutex and ignores the mode and module settings. The
 * signal-safe writer takes no lock and depends on the time offset and file path that ordinary
 * logging prepared earlier.
 */
#include "runtime/logger.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "runtime/gw_root.h"
#include "runtime/utils.h"

extern "C" int U_ISP_NAME;

int def_level = 4;
int log_out_mode = 0;
int log_size = 30;
char log_module[256] = "all";
// Covers the size check, the rotation and the write as one step, so that two threads cannot both
// rotate and lose the backup.
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t Devicelog_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// Guards log_out_mode, log_size and log_module against set_logger, so that a
// writer never sees a half-changed module list.
pthread_rwlock_t settings_lock = PTHREAD_RWLOCK_INITIALIZER;

const char *const kLogFile = "/var/cpe.log";
const char *const kLogBak = "/var/cpe.log.bak";
const char *const kDevLogFile = "/var/devicelog.log";
const char *const kDevLogBak = "/var/devicelog.log.bak";
// In bytes, unlike log_size, which counts KiB.
const long kDevLogLimit = 1024;

// Local-time offset kept for the signal-safe writer, which cannot call
// localtime_r; refreshed by every ordinary line.
long tz_offset_seconds = 0;
// Built ahead of time because gw_path is not meant for a signal handler. It stays empty until
// init_logger or the first ordinary line that passes the module filter, and the signal-safe writer
// skips the file while it is empty.
char sigsafe_log_path[128];
pthread_once_t sigsafe_path_once = PTHREAD_ONCE_INIT;

void fill_sigsafe_path() { gw_path(sigsafe_log_path, sizeof sigsafe_log_path, kLogFile); }

struct Settings {
    int mode;
    int size_kib;
    char modules[256];
};

// Returns a copy, so the slow file work runs without settings_lock and one line sees a consistent
// mode, size and module list.
Settings read_settings() {
    Settings s;
    pthread_rwlock_rdlock(&settings_lock);
    s.mode = log_out_mode;
    s.size_kib = log_size;
    memcpy(s.modules, log_module, sizeof s.modules);
    pthread_rwlock_unlock(&settings_lock);
    s.modules[sizeof s.modules - 1] = '\0';
    return s;
}

// Compares whole list items, so "res" does not select a module "resource", and blanks around
// commas are not trimmed. For the list "res,device" and the module "device", the first item has
// length 3 and is passed over, then the last one has length 6 and matches.
bool module_selected(const char *list, const char *module) {
    if (strcmp(list, "all") == 0) return true;
    const char *p = list;
    const size_t mlen = strlen(module);
    while (*p != '\0') {
        const char *comma = strchr(p, ',');
        size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
        if (len == mlen && len > 0 && strncmp(p, module, len) == 0) return true;
        if (comma == nullptr) break;
        p = comma + 1;
    }
    return false;
}

void timestamp(char *out, size_t size) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // Atomic because threads stamp their lines without a common lock and a signal handler may read
    // the value at any moment.
    __atomic_store_n(&tz_offset_seconds, tm.tm_gmtoff, __ATOMIC_RELAXED);
    snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Creates the file when missing ("touch").
bool touch(const std::string &path) {
    // There is no O_TRUNC, so an existing file keeps its content.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Moves the file to its single backup generation and starts an empty one.
void rotate(const std::string &path, const std::string &bak) {
    // rename replaces an existing backup, so the generation before it is gone.
    rename(path.c_str(), bak.c_str());
    touch(path);
}

// Lines a thread holds back (logger_hold), and the most it keeps of them.
thread_local std::string *held_lines = nullptr;
// The limit applies to the whole held text of a thread, not to one line.
const size_t kHeldMax = 16 * 1024;

// Under log_mutex: the log file opened for appending, rotated first when it
// has grown past its limit; nullptr (reported) when it cannot be had.
FILE *open_log_file(const Settings &s, const char *ts) {
    const std::string path = gw_path(kLogFile);
    touch(path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        printf("stat  log file %s  error \n", path.c_str());
        return nullptr;
    }
    // The size is tested before the new line is added and must exceed the limit. With log_size 30,
    // a file of exactly 30720 bytes still takes one more line and is rotated at the next.
    if (static_cast<long long>(st.st_size) > static_cast<long long>(s.size_kib) * 1024)
        rotate(path, gw_path(kLogBak));
    // The file is opened afresh for each write, so no handle can still point at the renamed backup
    // after a rotation.
    FILE *fp = fopen(path.c_str(), "ae");
    if (fp == nullptr)
        fprintf(stderr, "%s, open log  file  %s   error   %s\n", ts, path.c_str(), strerror(errno));
    return fp;
}

void hold_line(const char *module, const char *ts, const char *file, int line, const char *func,
               const char *fmt, va_list ap) {
    char head[512];
    snprintf(head, sizeof head, "<%s>%s,%s[%d](%s): ", module, ts, file, line, func);
    char body[1024];
    vsnprintf(body, sizeof body, fmt, ap);
    // A line that would pass the limit is dropped whole, and a shorter one that comes later may
    // still fit.
    if (held_lines->size() + strlen(head) + strlen(body) > kHeldMax) return;
    held_lines->append(head);
    held_lines->append(body);
}

}  // namespace

// The level is not tested here; the LOG macro has done that before the call. A module that is not
// selected returns -1, just like invalid arguments.
extern "C" int logger(const char *module, int level, const char *file, int line,
                      const char *func, const char *fmt, ...) {
    if (module == nullptr || file == nullptr || func == nullptr || fmt == nullptr ||
        module[0] == '\0')
        return -1;
    (void)level;
    const Settings s = read_settings();
    if (!module_selected(s.modules, module)) return -1;

    char ts[64];
    timestamp(ts, sizeof ts);
    pthread_once(&sigsafe_path_once, fill_sigsafe_path);

    va_list ap;
    va_start(ap, fmt);
    // The sink belongs to this thread alone, so no lock is needed, and neither the output mode nor
    // the file matters until logger_write_held.
    if (held_lines != nullptr) {
        hold_line(module, ts, file, line, func, fmt, ap);
        va_end(ap);
        return 0;
    }
    pthread_mutex_lock(&log_mutex);
    FILE *fp = nullptr;
    // The file is opened before any output, so in mode 2 a failed open returns before standard
    // error is written as well.
    if (s.mode != 0) {
        fp = open_log_file(s, ts);
        if (fp == nullptr) {
            va_end(ap);
            pthread_mutex_unlock(&log_mutex);
            return -1;
        }
    }
    if (s.mode == 0 || s.mode == 2) {
        va_list aq;
        // vfprintf uses up its argument list, and mode 2 formats the line twice, so the first pass
        // works on a copy.
        va_copy(aq, ap);
        fprintf(stderr, "<%s>%s,%s[%d](%s): ", module, ts, file, line, func);
        vfprintf(stderr, fmt, aq);
        va_end(aq);
        fflush(stderr);
    }
    if (fp != nullptr) {
        fprintf(fp, "<%s>%s,%s[%d](%s): ", module, ts, file, line, func);
        vfprintf(fp, fmt, ap);
        fflush(fp);
        fclose(fp);
    }
    va_end(ap);
    pthread_mutex_unlock(&log_mutex);
    return 0;
}

// The caller owns the string and must keep it alive until it calls this again with nullptr on the
// same thread.
void logger_hold(std::string *sink) { held_lines = sink; }

// Modules were filtered when the lines were held, but the output mode is the one in force now. The
// text goes out through fputs because it is already formatted and may contain '%'.
void logger_write_held(const std::string &text) {
    if (text.empty()) return;
    const Settings s = read_settings();
    char ts[64];
    // Used only in the message that open_log_file prints on failure; the held lines carry their
    // own times.
    timestamp(ts, sizeof ts);
    pthread_mutex_lock(&log_mutex);
    if (s.mode == 0 || s.mode == 2) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
    }
    if (s.mode != 0) {
        FILE *fp = open_log_file(s, ts);
        if (fp != nullptr) {
            fputs(text.c_str(), fp);
            fflush(fp);
            fclose(fp);
        }
    }
    pthread_mutex_unlock(&log_mutex);
}

extern "C" int init_logger(void) {
    pthread_rwlock_wrlock(&settings_lock);
    if (log_module[0] == '\0') strcpy_s(log_module, "all", sizeof log_module);
    const int mode = log_out_mode;
    pthread_rwlock_unlock(&settings_lock);
    if (mode != 0) touch(gw_path(kLogFile));
    pthread_once(&sigsafe_path_once, fill_sigsafe_path);
    char ts[64];
    timestamp(ts, sizeof ts);
    // The two mutexes are statically initialised and may already be in use by
    // other threads that log, so they are not initialised a second time.
    return 0;
}

extern "C" int set_logger(int level, int out_mode, int size, const char *modules) {
    // Everything is checked before the lock is taken, so a refused call changes no setting. A
    // module list may have at most 255 characters, which leaves room for the terminator.
    if (modules == nullptr || level < 0 || level > 4 || out_mode < 0 || out_mode > 2 ||
        modules[0] == '\0' || strlen(modules) >= sizeof log_module)
        return -1;
    pthread_rwlock_wrlock(&settings_lock);
    __atomic_store_n(&def_level, level, __ATOMIC_RELAXED);
    log_out_mode = out_mode;
    // A size of 0 keeps the current limit.
    if (size != 0) log_size = size;
    strcpy_s(log_module, modules, sizeof log_module);
    pthread_rwlock_unlock(&settings_lock);
    return 0;
}

extern "C" void exit_logger(void) { LOG("all", 4, "Closed logger\n"); }

extern "C" int device_logger(int level, const char *fmt, ...) {
    if (fmt == nullptr) return -1;
    // Levels 2 and 3, and any value outside the named ones, are shown as INFO.
    const char *word = level == 0 ? "FATAL" : level == 1 ? "ERROR" : level == 4 ? "DEBUG" : "INFO";
    char ts[64];
    timestamp(ts, sizeof ts);

    // The message is cut to 127 characters. With a prefix of about 29 characters the line stays
    // well inside the 256 bytes of linebuf.
    char msg[128];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);

    char linebuf[256];
    if (U_ISP_NAME == 3)
        snprintf(linebuf, sizeof linebuf, "%s [%s] :", ts, word);
    else
        snprintf(linebuf, sizeof linebuf, "[%s] %s :", word, ts);
    strcat_s(linebuf, msg, sizeof linebuf);

    const std::string path = gw_path(kDevLogFile);
    pthread_mutex_lock(&Devicelog_mutex);
    touch(path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        printf("stat  Devicelog file %s  error \n", path.c_str());
        pthread_mutex_unlock(&Devicelog_mutex);
        return -1;
    }
    // The new line is counted in, unlike in the main log: 1000 bytes plus a line of 40 exceeds
    // 1024, so the file is rotated first and the line starts the new one.
    if (static_cast<long>(st.st_size) + static_cast<long>(strlen(linebuf)) > kDevLogLimit)
        rotate(path, gw_path(kDevLogBak));
    FILE *fp = fopen(path.c_str(), "ae");
    if (fp == nullptr) {
        fprintf(stderr, "%s, open devicelog  file  %s   error   %s\n", ts, path.c_str(),
                strerror(errno));
        pthread_mutex_unlock(&Devicelog_mutex);
        return -1;
    }
    fputs(linebuf, fp);
    fflush(fp);
    fclose(fp);
    pthread_mutex_unlock(&Devicelog_mutex);
    return 0;
}

// ---- signal-safe writer ----------------------------------------------------

namespace {

// Lives on the caller's stack and cuts silently at 1024 bytes. data has no terminator, so it must
// be written by len.
struct SafeBuf {
    char data[1024];
    size_t len = 0;
    void put(const char *s) {
        while (s != nullptr && *s != '\0' && len < sizeof data) data[len++] = *s++;
    }
    // Digits are produced last first, padded with zeros up to width and then copied in reverse: 5
    // with width 2 is stored as "50" and comes out as "05". A minus sign is not counted in width.
    void put_num(long long v, int width) {
        char tmp[24];
        int n = 0;
        bool neg = v < 0;
        // Negating in unsigned arithmetic also handles the smallest long long, whose positive
        // value does not fit the signed type.
        unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v)
                                   : static_cast<unsigned long long>(v);
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0 && n < 23);
        while (n < width && n < 23) tmp[n++] = '0';
        if (neg && len < sizeof data) data[len++] = '-';
        while (n > 0 && len < sizeof data) data[len++] = tmp[--n];
    }
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(long long z, int *y, int *m, int *d) {
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of a counted year. Day
    // 0 of 1970 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306.
    z += 719468;
    // Division truncates towards zero, so negative values are shifted first to get the floor.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so 10 and 11 are January and February of the next year. Day of year
    // 306 gives 10, which becomes month 1, day 1, and the year 369 + 1600 + 1 = 1970.
    const long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

void write_all(int fd, const char *p, size_t n) {
    // write may accept only part of the data, so the rest is sent again. An interrupted call is
    // repeated; any other failure ends the loop, as there is nowhere to report it.
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

extern "C" void logger_signal_safe(const char *module, int level, const char *file, int line,
                                   const char *func, const char *msg) {
    (void)level;
    if (module == nullptr || file == nullptr || func == nullptr || msg == nullptr) return;
    // Read without settings_lock, because the interrupted thread may hold that lock and waiting
    // for it here would never end.
    if (!module_selected(log_module, module)) return;
    const long long t = static_cast<long long>(time(nullptr)) +
                        __atomic_load_n(&tz_offset_seconds, __ATOMIC_RELAXED);
    long long days = t / 86400, secs = t % 86400;
    // The remainder takes the sign of t. For t = -1 the division gives day 0 and second -1, which
    // becomes day -1 and second 86399.
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    int y, mo, d;
    civil_from_days(days, &y, &mo, &d);

    SafeBuf b;
    b.put("<");
    b.put(module);
    b.put(">");
    b.put_num(y, 4);
    b.put("-");
    b.put_num(mo, 2);
    b.put("-");
    b.put_num(d, 2);
    b.put(" ");
    b.put_num(secs / 3600, 2);
    b.put(":");
    b.put_num(secs / 60 % 60, 2);
    b.put(":");
    b.put_num(secs % 60, 2);
    b.put(",");
    b.put(file);
    b.put("[");
    b.put_num(line, 0);
    b.put("](");
    b.put(func);
    b.put("): ");
    b.put(msg);

    const int mode = log_out_mode;
    if (mode == 0 || mode == 2) write_all(STDERR_FILENO, b.data, b.len);
    if ((mode == 1 || mode == 2) && sigsafe_log_path[0] != '\0') {
        // O_CREAT covers a file that is absent at this moment, and O_APPEND adds to the end
        // without needing log_mutex.
        int fd = open(sigsafe_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            write_all(fd, b.data, b.len);
            close(fd);
        }
    }
}
