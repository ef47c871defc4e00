/*
 * Keeps one global record of the device call in progress and turns a fatal signal into a short log
 * report before the process ends. Saving fills the record and clearing zeroes it; the handler
 * installed by dev_func_record_init prints what it finds there, lets go of the single-instance
 * lock, removes the lock file and exits with 255. The handler can interrupt a save at any point,
 * so it works on a copy of the name and builds its text on the stack.
 */
#include "runtime/call_dev_func_record.h"

#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

struct func_call_record_t func_call_record;

// -1 means that no locked descriptor is kept; the handler then tries to open tr069_lock_path.
int tr069_lock_fd = -1;
char tr069_lock_path[128];

// Other libraries may read the record, so a moved field must stop the build: 100 name bytes plus 4
// for opt_flag give 104, and 512 for param give 616.
static_assert(offsetof(func_call_record_t, opt_flag) == 100, "opt_flag offset");
static_assert(offsetof(func_call_record_t, param) == 104, "param offset");
static_assert(offsetof(func_call_record_t, locate) == 616, "locate offset");

namespace {

const char kModule[] = "init";

// Text building for the handler: no stdio, no allocation.
struct LineBuf {
    // Text past 511 characters is dropped, which leaves the last byte for the terminator.
    char data[512];
    size_t len = 0;

    void put(const char *s) {
        while (*s != '\0' && len < sizeof data - 1) data[len++] = *s++;
        data[len] = '\0';
    }
    void put_int(int v) {
        char tmp[12];
        int n = 0;
        // Negating as unsigned keeps the lowest int defined. Digits come out last first, so -120
        // is stored as 0, 2, 1, - and copied backwards.
        unsigned int u = v < 0 ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v);
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) tmp[n++] = '-';
        while (n > 0 && len < sizeof data - 1) data[len++] = tmp[--n];
        data[len] = '\0';
    }
};

void say(int level, int line, const char *msg) {
    if (__atomic_load_n(&def_level, __ATOMIC_RELAXED) < level) return;
    logger_signal_safe(kModule, level, __FILE_NAME__, line, "dev_func_record_dump", msg);
}

}  // namespace

extern "C" void dev_func_record_init(void) {
    // A path that check_agent_lock has already stored is kept.
    if (tr069_lock_path[0] == '\0')
        gw_path(tr069_lock_path, sizeof tr069_lock_path, "/qvconf/tr069.lock");
    memset(&func_call_record, 0, sizeof func_call_record);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = dev_func_record_dump;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGSYS, SIGILL}) sigaction(sig, &sa, nullptr);
}

extern "C" void dev_func_record_save(const char *name, int op, const char *value_text,
                                     const int *locate) {
    memset(&func_call_record, 0, sizeof func_call_record);
    strcpy_s(func_call_record.func_name, name, sizeof func_call_record.func_name);
    func_call_record.opt_flag = op;
    // A get leaves param empty even when a text is passed.
    if (op != 0 && value_text != nullptr)
        strcpy_s(func_call_record.param, value_text, sizeof func_call_record.param);
    if (locate != nullptr)
        for (int i = 0; i < 4; i++) func_call_record.locate[i] = locate[i];
}

extern "C" void dev_func_record_clear(void) {
    memset(&func_call_record, 0, sizeof func_call_record);
}

extern "C" void dev_func_record_dump(int signo) {
    (void)signo;
    say(0, __LINE__, "##################### FATAL: deal with TR069 DUMP #####################\n");

    char name[sizeof func_call_record.func_name];
    memcpy(name, func_call_record.func_name, sizeof name);
    // The signal may arrive while the name is half written, so the copy is terminated by force.
    name[sizeof name - 1] = '\0';
    if (name[0] != '\0') {
        LineBuf b;
        b.put(" func_name =");
        b.put(name);
        b.put(", opt_flag=");
        b.put_int(func_call_record.opt_flag);
        b.put(", locate=");
        for (int i = 0; i < 4; i++) {
            if (i > 0) b.put(",");
            b.put_int(func_call_record.locate[i]);
        }
        b.put("\n");
        say(0, __LINE__, b.data);
    } else {
        say(0, __LINE__, " call_dev_func  clear  \n");
    }
    say(0, __LINE__,
        "##################### FATAL: deal with TR069 DUMP  end #####################\n");

    // Release the single-instance lock through the descriptor start-up keeps,
    // so that the supervisor's restart finds the file free.
    int fd = tr069_lock_fd;
    if (fd < 0 && tr069_lock_path[0] != '\0') fd = open(tr069_lock_path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        say(0, __LINE__, "Before Quit, Open TR069 lock file failed!\n");
    } else if (flock(fd, LOCK_UN) == 0) {
        say(0, __LINE__, "release file lock OK!\n");
    } else {
        say(0, __LINE__, "Before Quit, get TR069 lock failed!\n");
    }
    // This line is only logged; the unlink below removes the file.
    LineBuf cmd;
    cmd.put("fileLock = rm -f ");
    cmd.put(tr069_lock_path);
    cmd.put("\n");
    say(4, __LINE__, cmd.data);
    if (tr069_lock_path[0] != '\0') unlink(tr069_lock_path);
    if (fd >= 0) close(fd);
    // _exit skips exit handlers and stdio flushing, which could hang on a lock held at the moment
    // of the fault.
    _exit(255);
}
