// The key=value status store. Files are taken inside the gateway root, so a
// path the agent forgot to root never reaches the machine's own /var.
#include <string.h>

#include <string>

#include "sim_common.h"
#include "sim_state.h"
#include "status_store.h"

namespace {

// Offset of the line holding key, or npos.
size_t find_key(const std::string &content, const std::string &key, size_t *line_end) {
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) nl = content.size();
        // The character after the key must be '=', so looking for "vlan" passes over a line
        // "vlanid=5". The length test keeps that look within the content. The first matching line
        // wins, and line_end is written only then.
        if (content.compare(pos, key.size(), key) == 0 && pos + key.size() < content.size() &&
            content[pos + key.size()] == '=') {
            *line_end = nl;
            return pos;
        }
        pos = nl + 1;
    }
    return std::string::npos;
}

}  // namespace

extern "C" int setcfgx(const char *file, const char *key, const char *value) {
    gwsim::Call call("setcfgx");
    call.arg("file", file).arg("key", key).arg_of(key, "value", value);
    int rc = gwsim::result_of(gwsim::pick("setcfgx"), 0);
    std::string path = gwsim::rooted(file);
    if (rc != 0 || path.empty() || key == nullptr || *key == '\0' || value == nullptr)
        return call.done(rc != 0 ? rc : -1);
    gwsim::StateLock lock;
    std::string content;
    sim::read_file(path, content);
    // Without this, a new line would be glued to an unfinished last one.
    if (!content.empty() && content.back() != '\n') content += '\n';
    std::string line = std::string(key) + "=" + value;
    size_t end = 0;
    // end stops before the newline, so replacing end - at characters keeps the line break and the
    // order of the other lines.
    size_t at = find_key(content, key, &end);
    if (at == std::string::npos)
        content += line + "\n";
    else
        content.replace(at, end - at, line);
    return call.done(sim::write_file(path, content) ? 0 : -1);
}

extern "C" int getcfgx(const char *file, const char *key, char *value, size_t size) {
    gwsim::Call call("getcfgx");
    call.arg("file", file).arg("key", key);
    // Emptied before anything can fail, so a caller that ignores the result reads "" and not old
    // bytes.
    if (value != nullptr && size > 0) value[0] = '\0';
    int rc = gwsim::result_of(gwsim::pick("getcfgx"), 0);
    std::string path = gwsim::rooted(file);
    std::string content;
    size_t end = 0, at = std::string::npos;
    if (rc == 0 && !path.empty() && key != nullptr && sim::read_file(path, content))
        at = find_key(content, key, &end);
    if (rc != 0 || at == std::string::npos) return call.done(rc != 0 ? rc : -1);
    // Skips the key and its '='. For "wan=up" at offset 0, end is 6 and the key has 3 characters,
    // so 2 characters from offset 4 give "up".
    std::string found = content.substr(at + strlen(key) + 1, end - at - strlen(key) - 1);
    // Drops the carriage return left by a file with CRLF line ends.
    if (!found.empty() && found.back() == '\r') found.pop_back();
    gwsim::copy_text(value, size, found);
    return call.arg_of(key, "value", found.c_str()).done(0);
}
