/*
 * Starts external programs with posix_spawnp and blocks the caller until they end, with no time
 * limit. The three run functions share spawn(), which lets confine_to_root() choose the file to
 * execute and gives the child a default signal state, and wait_status(), which reduces the child's
 * end to one int. They differ in the file actions they pass: none, a change of directory, or
 * standard output joined to a pipe.
 */
#include "runtime/cmd_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "runtime/gw_root.h"
#include "runtime/logger.h"

extern char **environ;

namespace {

int wait_status(pid_t pid) {
    int status = 0;
    // An interrupted wait is repeated, so a signal does not leave the child unreaped. Exit status
    // 3 gives 3, while death by a signal gives -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a simulated gateway (AGENT_ROOT set) only the root's own programs may
// run: a bare name comes from the root's sim/bin, a path must lie inside the
// root. Nothing the agent starts there can then act on the build machine.
bool confine_to_root(const char *dir, const char *program, std::string &resolved) {
    const char *root = gw_root();
    if (root[0] == '\0') {
        resolved = program;
        return true;
    }
    std::string candidate;
    if (strchr(program, '/') == nullptr) {
        // With the root /tmp/gw, iptables becomes /tmp/gw/sim/bin/iptables.
        candidate = std::string(root) + "/sim/bin/" + program;
    } else if (program[0] == '/') {
        candidate = program;
    } else {
        char cwd[4096];
        // A relative path counts from the directory the child will start in, not from the agent's
        // own, unless dir is null.
        candidate = std::string(dir != nullptr ? dir : (getcwd(cwd, sizeof cwd) ? cwd : ".")) +
                    "/" + program;
    }
    char real[4096], real_root[4096];
    if (realpath(root, real_root) == nullptr) return false;
    // The program itself may be a link to a stand-in elsewhere: check where it
    // is reached from, not where the link points.
    std::string parent = candidate.substr(0, candidate.rfind('/'));
    if (realpath(parent.c_str(), real) == nullptr) return false;
    std::string where = real;
    // The prefix alone is not enough: for the root /tmp/gw, /tmp/gwx/bin also begins with it, but
    // its next character is x rather than a slash.
    if (where.compare(0, strlen(real_root), real_root) != 0 ||
        (where.size() > strlen(real_root) && where[strlen(real_root)] != '/'))
        return false;
    resolved = candidate;
    return access(candidate.c_str(), X_OK) == 0;
}

int spawn(const char *dir, const char *const argv[], posix_spawn_file_actions_t *actions,
          pid_t *pid) {
    if (argv == nullptr || argv[0] == nullptr) return -1;
    std::string program;
    if (!confine_to_root(dir, argv[0], program)) {
        LOG("tools", 1, "refused to run %s outside the gateway root\n", argv[0]);
        return -1;
    }
    // The agent blocks SIGINT/SIGTERM in every thread and ignores SIGPIPE;
    // the programs it starts get the ordinary signal state.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags the mask and default set above are ignored, and the child would inherit
    // the blocked and ignored signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The child still sees argv[0] as the caller wrote it. The call returns its error number
    // directly, hence strerror(rc) rather than errno.
    int rc = posix_spawnp(pid, program.c_str(), actions, &attr,
                          const_cast<char *const *>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        LOG("tools", 1, "cannot start %s: %s\n", argv[0], strerror(rc));
        return -1;
    }
    return 0;
}

std::string describe(const char *const argv[]) {
    std::string s;
    for (int i = 0; argv[i] != nullptr; ++i) {
        if (i > 0) s += ' ';
        s += argv[i];
    }
    return s;
}

}  // namespace

extern "C" int run_command(const char *const argv[]) {
    pid_t pid;
    if (spawn(nullptr, argv, nullptr, &pid) != 0) return -1;
    int rc = wait_status(pid);
    LOG("tools", 4, "run %s: %d\n", describe(argv).c_str(), rc);
    return rc;
}

extern "C" int run_command_in(const char *dir, const char *const argv[]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of directory takes place in the child only; the agent's working directory stays
    // as it is.
    if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
    pid_t pid;
    int rc = spawn(dir, argv, &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    rc = wait_status(pid);
    LOG("tools", 4, "run %s: %d\n", describe(argv).c_str(), rc);
    return rc;
}

extern "C" int run_command_output(const char *const argv[], char *out, size_t size) {
    if (out == nullptr || size == 0) return -1;
    out[0] = '\0';
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other children; the duplicate made as standard
    // output does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid;
    int rc = spawn(nullptr, argv, &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the loop, or read would never report end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    size_t used = 0;
    char scratch[256];
    for (;;) {
        // Once out is full, reading goes on into scratch so that the program cannot block on a
        // full pipe. With size 8, seven bytes are kept and the rest is discarded.
        char *dst = used + 1 < size ? out + used : scratch;
        size_t room = used + 1 < size ? size - 1 - used : sizeof scratch;
        ssize_t n = read(fds[0], dst, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (dst == out + used) used += static_cast<size_t>(n);
    }
    out[used] = '\0';
    close(fds[0]);
    // Waiting comes after draining; the other way round, a program with much output would never
    // finish.
    rc = wait_status(pid);
    LOG("tools", 4, "run %s: %d\n", describe(argv).c_str(), rc);
    return rc;
}
