#include "runtime/cmd_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "runtime/logger.h"

extern char **environ;

namespace {

int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int spawn(const char *const argv[], posix_spawn_file_actions_t *actions, pid_t *pid) {
    if (argv == nullptr || argv[0] == nullptr) return -1;
    int rc = posix_spawnp(pid, argv[0], actions, nullptr, const_cast<char *const *>(argv),
                          environ);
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
    if (spawn(argv, nullptr, &pid) != 0) return -1;
    int rc = wait_status(pid);
    LOG("tools", 4, "run %s: %d\n", describe(argv).c_str(), rc);
    return rc;
}

extern "C" int run_command_in(const char *dir, const char *const argv[]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
    pid_t pid;
    int rc = spawn(argv, &actions, &pid);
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
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid;
    int rc = spawn(argv, &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    size_t used = 0;
    char scratch[256];
    for (;;) {
        char *dst = used + 1 < size ? out + used : scratch;
        size_t room = used + 1 < size ? size - 1 - used : sizeof scratch;
        ssize_t n = read(fds[0], dst, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (dst == out + used) used += static_cast<size_t>(n);
    }
    out[used] = '\0';
    close(fds[0]);
    rc = wait_status(pid);
    LOG("tools", 4, "run %s: %d\n", describe(argv).c_str(), rc);
    return rc;
}
