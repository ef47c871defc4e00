#include "sim_common.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/gw_root.h"

namespace sim {

std::string state_path(const std::string &rel) { return gw_path("/sim/") + rel; }

bool read_file(const std::string &path, std::string &out) {
    FILE *fp = fopen(path.c_str(), "rbe");
    if (fp == nullptr) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    fclose(fp);
    return true;
}

void make_parent_dirs(const std::string &path) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        mkdir(path.substr(0, pos).c_str(), 0755);
}

bool write_file(const std::string &path, const std::string &content) {
    make_parent_dirs(path);
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE *fp = fopen(tmp.c_str(), "wbe");
    if (fp == nullptr) return false;
    bool ok = fwrite(content.data(), 1, content.size(), fp) == content.size();
    ok = fclose(fp) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

static std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string first_line(const std::string &path) {
    std::string content;
    if (!read_file(path, content)) return "";
    return trim(content.substr(0, content.find('\n')));
}

std::string pop_line(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "";
    flock(fd, LOCK_EX);
    std::string content;
    read_file(path, content);
    size_t nl = content.find('\n');
    std::string line = trim(content.substr(0, nl));
    std::string rest = nl == std::string::npos ? "" : content.substr(nl + 1);
    if (ftruncate(fd, 0) == 0 && !rest.empty()) {
        if (pwrite(fd, rest.data(), rest.size(), 0) < 0) line.clear();
    }
    flock(fd, LOCK_UN);
    close(fd);
    return line;
}

void *process_symbol(const char *name) { return dlsym(RTLD_DEFAULT, name); }

}  // namespace sim

extern "C" void sim_log_call(const char *fmt, ...) {
    char line[8192];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    size_t len = strlen(line);
    line[len++] = '\n';
    std::string path = sim::state_path("calls.log");
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        sim::make_parent_dirs(path);
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
    }
    flock(fd, LOCK_EX);
    if (write(fd, line, len) < 0) { /* the log is best effort */ }
    flock(fd, LOCK_UN);
    close(fd);
}

extern "C" int sim_is_secret(const char *name) {
    static const char *const kSecretWords[] = {"password", "passwd", "passphrase", "secret",
                                               "presharedkey", "wepkey", "privatekey",
                                               "cl_key", "authkey", "psk"};
    if (name == nullptr) return 0;
    for (const char *w : kSecretWords)
        if (strcasestr(name, w) != nullptr) return 1;
    return 0;
}

extern "C" const char *sim_mask(const char *name, const char *value) {
    return sim_is_secret(name) ? "***" : value;
}
