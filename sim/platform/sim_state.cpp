/*
 * Supplies the simulated functions with their answers and logs their calls. A call usually takes
 * one line from its own result file through pick; what that line leaves open comes from
 * platform.conf through conf, conf_long or text_of. Call gathers the arguments meanwhile and logs
 * them once done or done_text gives the result. Nothing is cached, so the files are the state that
 * threads and processes share, and an edit takes effect at the next look-up. Result files are
 * locked one by one in take_line, while set_conf takes the common StateLock.
 */
#include "sim_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "runtime/gw_root.h"
#include "sim_common.h"

namespace gwsim {

namespace {

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string conf_path() {
    return sim::state_path("platform.conf");
}

// Splits "key=value" lines; comments and lines without "=" give false.
bool split_line(const std::string &line, std::string &key, std::string &value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') return false;
    // Only the first "=" separates, so "a = b=c" gives the key a and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

Answer parse_answer(const std::string &line) {
    Answer a;
    std::string t = trim(line);
    if (t.empty()) return a;
    char *end = nullptr;
    long v = strtol(t.c_str(), &end, 10);
    // A line that does not start with a number counts as no answer, and the caller's default
    // applies.
    if (end == t.c_str()) return a;
    a.given = true;
    a.result = static_cast<int>(v);
    // Whatever follows the number is the text: "0 SIP" gives result 0 and text SIP.
    a.text = trim(end);
    a.has_text = !a.text.empty();
    return a;
}

}  // namespace

std::string conf(const char *key, const char *fallback) {
    std::string content;
    std::string found = fallback;
    if (!sim::read_file(conf_path(), content)) return found;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) nl = content.size();
        std::string k, v;
        // The search goes on after a match, so the last of several equal keys wins. A key with an
        // empty value replaces the fallback too.
        if (split_line(content.substr(pos, nl - pos), k, v) && k == key) found = v;
        pos = nl + 1;
    }
    return found;
}

long conf_long(const char *key, long fallback) {
    std::string v = conf(key, "");
    // Unlike in conf, an empty value means the fallback here.
    if (v.empty()) return fallback;
    // Decimal, or hexadecimal with "0x" (hardware words are often written so).
    bool hex = v.compare(0, 2, "0x") == 0 || v.compare(0, 2, "0X") == 0;
    char *end = nullptr;
    long n = strtol(v.c_str(), &end, hex ? 16 : 10);
    // "0x52" gives 82 and "12ab" gives 12; only a value without any leading number yields the
    // fallback.
    return end == v.c_str() ? fallback : n;
}

bool set_conf(const char *key, const std::string &value) {
    // Covers the whole read and rewrite, so two writers cannot undo each other. Calling this while
    // already holding a StateLock would hang.
    StateLock lock;
    std::string content, out;
    sim::read_file(conf_path(), content);
    bool replaced = false;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) nl = content.size();
        std::string line = content.substr(pos, nl - pos);
        std::string k, v;
        if (split_line(line, k, v) && k == key) {
            // The first match gets the new value in place and later duplicates are dropped, while
            // comments and other lines are kept.
            if (!replaced) out += std::string(key) + "=" + value + "\n";
            replaced = true;
        } else {
            out += line + "\n";
        }
        pos = nl + 1;
    }
    if (!replaced) out += std::string(key) + "=" + value + "\n";
    return sim::write_file(conf_path(), out);
}

// Takes the answer for one call from a result file: the first line; when
// more lines follow it is removed, so that each line answers one call and the
// last one every call after. Decided under the file's lock, so concurrent
// callers never share or skip a line.
static std::string take_line(const std::string &path) {
    // Not created when absent: no file simply means no answer.
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "";
    flock(fd, LOCK_EX);
    std::string content;
    sim::read_file(path, content);
    std::string first, rest;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) nl = content.size();
        std::string line = trim(content.substr(pos, nl - pos));
        if (!line.empty()) {
            // Blank lines are skipped and do not count as answers. From "-1" and "0 A" the first
            // call gets "-1", and every later one "0 A".
            if (first.empty())
                first = line;
            else
                rest += line + "\n";
        }
        pos = nl + 1;
    }
    if (!rest.empty() && ftruncate(fd, 0) == 0 && pwrite(fd, rest.data(), rest.size(), 0) < 0)
        first.clear();
    flock(fd, LOCK_UN);
    close(fd);
    return first;
}

Answer pick(const char *func) {
    return parse_answer(take_line(sim::state_path(std::string("result/") + func)));
}

std::string text_of(const Answer &a, const char *key, const char *fallback) {
    return a.has_text ? a.text : conf(key, fallback);
}

void copy_text(char *out, size_t size, const std::string &text) {
    if (out == nullptr || size == 0) return;
    // One byte is kept for the terminator: "abcdef" into 4 bytes gives "abc".
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string rooted(const char *path) {
    std::string root = gw_root();
    if (root.empty() || path == nullptr || *path == '\0') return "";
    std::string p = path;
    // A ".." component could leave the root.
    if (p == ".." || p.compare(0, 3, "../") == 0 || p.find("/../") != std::string::npos ||
        (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0))
        return "";
    // A path already below the root is not prefixed twice. The check for "/" matters: with root
    // /tmp/r, /tmp/r/a stays, but /tmp/rx becomes /tmp/r/tmp/rx.
    if (p.compare(0, root.size(), root) == 0 && (p.size() == root.size() || p[root.size()] == '/'))
        return p;
    return root + (p[0] == '/' ? "" : "/") + p;
}

bool write_private(const std::string &path, const std::string &content) {
    if (!sim::root_usable()) return false;
    sim::make_parent_dirs(path);
    // Placed beside the target, because rename replaces a file in one step only within the same
    // file system.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close comes first in the expression, so the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

StateLock::StateLock() : fd_(-1) {
    if (!sim::root_usable()) return;
    std::string path = sim::state_path(".lock");
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // The first open fails while the state directory does not exist yet; it is then created and
    // the open tried once more.
    if (fd_ < 0) {
        sim::make_parent_dirs(path);
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd_ >= 0) flock(fd_, LOCK_EX);
}

StateLock::~StateLock() {
    // Closing the descriptor also drops the flock.
    if (fd_ >= 0) close(fd_);
}

Call::Call(const char *func) : line_(std::string("plat ") + func) {}

Call &Call::arg(const char *name, const char *value) {
    return arg_of(name, name, value);
}

Call &Call::arg(const char *name, long value) {
    line_ += std::string(" ") + name + "=" + std::to_string(value);
    return *this;
}

Call &Call::arg_of(const char *key, const char *name, const char *value) {
    // sim_mask goes by the key and not by the printed name, so a value shown as "answer" is still
    // masked by what it is.
    line_ += std::string(" ") + name + "=" + (value == nullptr ? "(null)" : sim_mask(key, value));
    return *this;
}

Call &Call::locate(const int *locate) {
    if (locate == nullptr) return arg("locate", "(null)");
    std::string v = std::to_string(locate[0]);
    // Reads four ints, so 1,2,1,3 is logged as "locate=1,2,1,3".
    for (int i = 1; i < 4; ++i) v += "," + std::to_string(locate[i]);
    return arg("locate", v);
}

int Call::done(int result) {
    // Returns the result it logs, so that a function can end with "return call.done(rc)". A path
    // that skips this leaves no log line.
    done_text(std::to_string(result));
    return result;
}

void Call::done_text(const std::string &result) {
    sim_log_call("%s -> %s", line_.c_str(), result.c_str());
}

}  // namespace gwsim
