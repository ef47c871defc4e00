// Start-up services of the local message interface until the interface is in
// place: the message server (a stand-in) and the readers of the two
// management-channel settings files. Every definition is weak, so the
// interface's own ones replace them as they land; this file then goes.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

#define STANDIN __attribute__((weak))

namespace {

const char kChannelFile[] = "/qvconf/tr069channelconfig";
const char kPppoeFile[] = "/qvconf/tr069PPPoEparamconfig";
const size_t kReadMax = 120;

// One field to scan: a decimal int, or a text of at most max characters.
struct Field {
    int *number;
    char *text;
    size_t max;
};

// Reads the file once under a whole-file read lock (other processes write
// it), at most 120 bytes.
int read_locked(const char *abs, char *buf) {
    std::string path = gw_path(abs);
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &lock) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    ssize_t n;
    do {
        n = read(fd, buf, kReadMax);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) return -1;
    if (n == 0) return -2;
    return 0;
}

// Scans blank-separated fields like "%d %d %s": stops at the first field that
// does not convert; -1 when the text ends before the first field, or when a
// text field is longer than its buffer (nothing is then written). Converted
// fields are written only on success.
int scan_fields(const char *text, Field *fields, int count) {
    struct Value {
        int number = 0;
        std::string text;
    };
    Value values[8];
    int converted = 0;
    const char *p = text;
    for (int i = 0; i < count; i++) {
        while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) p++;
        if (*p == '\0') {
            if (i == 0) return -1;
            break;
        }
        if (fields[i].number != nullptr) {
            char *end = nullptr;
            int32_t v = strtol32(p, &end, 10);
            if (end == p) break;
            values[i].number = v;
            p = end;
        } else {
            const char *start = p;
            while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) p++;
            size_t len = static_cast<size_t>(p - start);
            if (len > fields[i].max) return -1;
            values[i].text.assign(start, len);
        }
        converted++;
    }
    for (int i = 0; i < converted; i++) {
        if (fields[i].number != nullptr)
            *fields[i].number = values[i].number;
        else
            strcpy_s(fields[i].text, values[i].text.c_str(), fields[i].max + 1);
    }
    return 0;
}

int read_fields(const char *abs, Field *fields, int count) {
    char buf[kReadMax + 1];
    memset(buf, 0, sizeof buf);
    int rc = read_locked(abs, buf);
    if (rc != 0) return rc;
    return scan_fields(buf, fields, count);
}

}  // namespace

extern "C" STANDIN int tr069MsgServer_pthread(void) { return 0; }

extern "C" STANDIN int readTr069ChannelFile(int *service_type, int *ip_mode, char *ifname) {
    if (service_type == nullptr || ip_mode == nullptr || ifname == nullptr) return -3;
    Field fields[] = {{service_type, nullptr, 0},
                      {ip_mode, nullptr, 0},
                      {nullptr, ifname, TR069_IFNAME_MAX}};
    return read_fields(kChannelFile, fields, 3);
}

extern "C" STANDIN int readTr069PPPoEParam(char *ifname, char *ip, char *netmask,
                                           char *gateway, char *extra1, char *extra2) {
    if (ifname == nullptr || ip == nullptr || netmask == nullptr || gateway == nullptr ||
        extra1 == nullptr || extra2 == nullptr)
        return -3;
    Field fields[] = {{nullptr, ifname, TR069_IFNAME_MAX},  {nullptr, ip, TR069_IP_TEXT_MAX},
                      {nullptr, netmask, TR069_IP_TEXT_MAX}, {nullptr, gateway, TR069_IP_TEXT_MAX},
                      {nullptr, extra1, TR069_IP_TEXT_MAX},  {nullptr, extra2, TR069_IP_TEXT_MAX}};
    return read_fields(kPppoeFile, fields, 6);
}
