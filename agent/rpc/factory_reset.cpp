/*
 * Queues the factory reset that an ACS orders and keeps the flag file that survives it. The
 * request handler only adds a task and answers, since the reset has to wait for the end of the
 * session. The two file functions share one format, four bytes with the lowest first, so a change
 * to one needs the same change in the other.
 */
#include "rpc/factory_reset.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include "cwmp/soapgen.h"
#include "rpc/cpe_task_list.h"
#include "runtime/logger.h"

namespace {

const char kMod[] = "handler";

}  // namespace

extern "C" int gen_factoryreset_resp(void) {
    return gen_soap_frame("FactoryResetResponse") != nullptr ? 0 : -1;
}

extern "C" int process_factoryreset(mxml_node_t *) {
    // The reset, the flag and the reboot are the task's, after the session.
    if (add_task_list("factory_reset", nullptr) != 0) {
        LOG(kMod, 1, "Add task list failed, factory_reset\n");
        return -1;
    }
    return gen_factoryreset_resp();
}

// Truncation comes first, so a write that stores nothing leaves an empty file, which read_fr_conf
// reports as -2. Flag 1 is stored as the bytes 1, 0, 0, 0 whatever the processor's byte order.
extern "C" int write_fr_conf(const char *path, int flag) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        LOG(kMod, 1, "Can't open or create %s configure file\n", path);
        return -1;
    }
    const uint32_t v = static_cast<uint32_t>(flag);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 24)};
    // A reboot follows at once: the flag must be on the disk.
    bool ok = write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && fsync(fd) == 0;
    // The close runs even after a failed write, and its own error also counts as failure.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        LOG(kMod, 1, "Can't write flag into %s configure file\n", path);
        return -1;
    }
    return 0;
}

// Flag and error codes share the return value: a stored -1 or -2 would read as an error, so flags
// need other values.
extern "C" int read_fr_conf(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return -1;
        LOG(kMod, 3, "File %s not exist, create it\n", path);
        // The new file is left empty, so this call returns 0 but the next one returns -2 unless a
        // flag is written in between.
        fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        close(fd);
        return 0;
    }
    unsigned char bytes[4];
    ssize_t n;
    do {
        n = read(fd, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n == 0) {
        LOG(kMod, 1, "%s configure file is empty", path);
        return -2;
    }
    // One to three bytes are a damaged flag, kept apart from the empty file above.
    if (n != static_cast<ssize_t>(sizeof bytes)) return -1;
    // Each byte is widened to unsigned before shifting, because a top byte of 128 or more would
    // not fit a signed int. Bytes 2, 1, 0, 0 give 2 + 256 = 258.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 |
                                static_cast<uint32_t>(bytes[3]) << 24);
}
