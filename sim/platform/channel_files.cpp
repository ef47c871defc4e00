// The simulated channel-file writers: what the agent's readers expect, under
// a whole-file write lock, inside the gateway root.
#include "channel_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "runtime/gw_root.h"
#include "sim_common.h"
#include "sim_state.h"

namespace {

// Returns 0 only when the lock, the truncation and one complete write all succeed; any other
// outcome is -1.
int write_locked(const char *abs, const std::string &text) {
    if (!sim::root_usable()) return -1;
    const std::string path = gw_path(abs);
    sim::make_parent_dirs(path);
    // The file is opened without O_TRUNC because that would empty it before the lock is held,
    // under the eyes of a reader that still holds its own lock. ftruncate does the emptying below,
    // once the lock is granted.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    // l_start and l_len keep the 0 from memset; a length of 0 reaches to the end of the file
    // however long it grows.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int rc = -1;
    if (fcntl(fd, F_SETLKW, &lock) == 0 && ftruncate(fd, 0) == 0 &&
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
        rc = 0;
    close(fd);  // releases the lock
    return rc;
}

}  // namespace

extern "C" int writeTr069ChannelFile(int operationType, int serviceType, int ip_mode, char *interfaceName) {
    gwsim::Call call("writeTr069ChannelFile");
    call.arg("op", static_cast<long>(operationType)).arg("service", static_cast<long>(serviceType));
    call.arg("mode", static_cast<long>(ip_mode)).arg("ifname", interfaceName);
    int rc = gwsim::result_of(gwsim::pick("writeTr069ChannelFile"), 0);
    if (rc == 0) {
        // A null name may be recorded but must not reach the %s below.
        if (interfaceName == nullptr) return call.done(-1);
        char text[128];
        // Service 1, mode 2 and nas0_0 give "1 2 nas0_0", without a newline. The operation type is
        // recorded but not written.
        snprintf(text, sizeof text, "%d %d %s", serviceType, ip_mode, interfaceName);
        rc = write_locked("/qvconf/tr069channelconfig", text);
    }
    return call.done(rc);
}

extern "C" int writeTr069PPPoEParam(char *interfaceName, char *ipAddress, char *netmask, char *gateway,
                                    char *dns1, char *dns2) {
    gwsim::Call call("writeTr069PPPoEParam");
    call.arg("ifname", interfaceName).arg("ip", ipAddress);
    int rc = gwsim::result_of(gwsim::pick("writeTr069PPPoEParam"), 0);
    if (rc == 0) {
        const char *fields[] = {interfaceName, ipAddress, netmask, gateway, dns1, dns2};
        std::string text;
        for (const char *f : fields) {
            // One null field fails the call before the file is touched.
            if (f == nullptr) return call.done(-1);
            if (!text.empty()) text += ' ';
            text += f;
        }
        rc = write_locked("/qvconf/tr069PPPoEparamconfig", text);
    }
    return call.done(rc);
}
