// Simulated device library: every device function keeps its state in files
// under $AGENT_ROOT/sim/device/ (layout in docs/simulated-device-library.md),
// so that tests set and read it from outside and values survive dlclose and
// process restarts; the agent's own settings stay the agent's
// (agent_settings.h). Nothing here acts on the machine.

#include "sarnic.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "agent_settings.h"
#include "sim_common.h"

namespace {

// Device calls may come from several agent threads; the state files are
// read-modify-written.
std::mutex state_mutex;

// Fixed for the library's life: the root is read once.
const std::string &device_dir() {
    static const std::string dir = sim::state_path("device/");
    return dir;
}

std::string dev_path(const std::string &rel) { return device_dir() + rel; }

// Instance numbers as text, formatted by hand: every call names them twice.
size_t put_number(char *out, int n) {
    return static_cast<size_t>(std::to_chars(out, out + 12, n).ptr - out);
}

// ".1.2" for instance numbers 1, 2, 0, 0; "" for none.
std::string locate_suffix(const int *locate) {
    if (locate == nullptr) return "";
    int last = -1;
    for (int i = 0; i < 4; i++)
        if (locate[i] != 0) last = i;
    char text[64];
    size_t n = 0;
    for (int i = 0; i <= last; i++) {
        text[n++] = '.';
        n += put_number(text + n, locate[i]);
    }
    return std::string(text, n);
}

// "1,2,0,0"; "-" for none.
std::string locate_text(const int *locate) {
    if (locate == nullptr) return "-";
    char text[64];
    size_t n = 0;
    for (int i = 0; i < 4; i++) {
        if (i > 0) text[n++] = ',';
        n += put_number(text + n, locate[i]);
    }
    return std::string(text, n);
}

// Whether a function's values are logged masked; asked on every call, for
// names that are the generated wrappers' own constants.
bool secret_function(const char *func) {
    static std::unordered_map<const char *, bool> known;
    auto it = known.find(func);
    if (it == known.end()) it = known.emplace(func, sim_is_secret(func) != 0).first;
    return it->second;
}

const char *masked(const char *func, const std::string &value) {
    return secret_function(func) ? "***" : value.c_str();
}

// The seed the gateway-root tool writes: key=value lines; the exact key
// first, then the bare function name. Parsed once and kept until the file
// changes: a full-scale model reads thousands of values per request.
struct Defaults {
    sim::file_stamp stamp;
    bool settled = false;  // the stamp tells every later change
    uint64_t epoch = 0;    // of the watched view it was last found current in
    std::unordered_map<std::string, std::string> values;
};

const Defaults &defaults(const sim::state_view &view) {
    static Defaults cache;
    if (view.watched && cache.epoch == view.epoch) return cache;
    cache.epoch = view.watched ? view.epoch : 0;
    const std::string path = dev_path("defaults");
    const sim::file_stamp now = sim::stamp_of(path);
    if (cache.settled && sim::same_file(now, cache.stamp)) return cache;
    Defaults fresh;
    fresh.stamp = now;
    fresh.settled = sim::settled(now);
    fresh.epoch = cache.epoch;
    std::string content;
    if (now.exists && !sim::read_file(path, content)) {
        // Unreadable for now (out of descriptors): read again next call.
        fresh.settled = false;
        fresh.epoch = 0;
    } else if (now.exists) {
        size_t pos = 0;
        while (pos < content.size()) {
            size_t nl = content.find('\n', pos);
            std::string line =
                content.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? content.size() : nl + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            fresh.values.emplace(line.substr(0, eq), line.substr(eq + 1));  // first one wins
        }
    }
    cache = std::move(fresh);
    return cache;
}

// Stored values and result overrides are files that mostly do not exist:
// their directories' listings answer for them while the state is watched.
sim::dir_names stored_values;
sim::dir_names overrides;

bool lookup_default(const sim::state_view &view, const std::string &key, const std::string &func,
                    std::string &out) {
    const Defaults &d = defaults(view);
    auto it = d.values.find(key);
    if (it == d.values.end()) it = d.values.find(func);
    if (it == d.values.end()) return false;
    out = it->second;
    return true;
}

// The agent's own value (when the function has one and the call is made
// inside the agent): it is the one source of its settings. Else a stored
// value, else the seed.
bool read_value(const sim::state_view &view, const std::string &key, const std::string &func,
                std::string &out, const std::string *agents = nullptr) {
    if (agents != nullptr) {
        out = *agents;
        return true;
    }
    static const std::string dir = dev_path("values");
    stored_values.look(dir, view);
    if (stored_values.may_hold(key) && sim::read_file(dev_path("values/" + key), out)) return true;
    return lookup_default(view, key, func, out);
}

struct Override {
    bool present = false;
    bool crash = false;
    int signo = SIGSEGV;
    int result = 0;
};

int signal_by_name(const std::string &name) {
    static const struct {
        const char *name;
        int signo;
    } kSignals[] = {{"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE},
                    {"SIGILL", SIGILL},   {"SIGSYS", SIGSYS}, {"SIGABRT", SIGABRT}};
    for (const auto &s : kSignals)
        if (strcasecmp(name.c_str(), s.name) == 0) return s.signo;
    int n = atoi(name.c_str());
    return n > 0 ? n : SIGSEGV;
}

// result/<func>.<op> before result/<func>. A file of several lines is a
// sequence: each call takes the first line until one is left.
Override override_for(const sim::state_view &view, const char *func, const char *op) {
    Override ov;
    static const std::string dir = dev_path("result");
    overrides.look(dir, view);
    if (overrides.holds_nothing()) return ov;
    for (const std::string &name : {std::string(func) + "." + op, std::string(func)}) {
        if (!overrides.may_hold(name)) continue;
        const std::string path = dev_path("result/" + name);
        std::string content;
        if (!sim::read_file(path, content)) continue;
        size_t lines = 0;
        for (size_t p = 0; p < content.size();) {
            size_t nl = content.find('\n', p);
            std::string l = content.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
            if (l.find_first_not_of(" \t\r") != std::string::npos) lines++;
            p = nl == std::string::npos ? content.size() : nl + 1;
        }
        std::string line = lines > 1 ? sim::pop_line(path) : sim::first_line(path);
        if (line.empty()) continue;
        ov.present = true;
        if (line.compare(0, 5, "crash") == 0) {
            ov.crash = true;
            std::string sig = line.substr(5);
            sig.erase(0, sig.find_first_not_of(" \t"));
            if (!sig.empty()) ov.signo = signal_by_name(sig);
        } else {
            ov.result = atoi(line.c_str());
        }
        return ov;
    }
    return ov;
}

// Without a gateway root every call fails, having touched nothing.
Override refused() {
    Override ov;
    ov.present = true;
    ov.result = -1;
    return ov;
}

// One call into the library: under the state lock, with one look at the
// state files for everything the call reads, and the call's result override.
// A crash injection is logged first, so that a test sees which call brought
// the process down.
struct device_call {
    std::lock_guard<std::mutex> hold;
    const sim::state_view view;
    const Override ov;

    device_call(const char *func, const char *op)
        : hold(state_mutex),
          view(sim::look_at_state()),
          ov(sim::root_usable(view) ? override_for(view, func, op) : refused()) {
        if (ov.crash) {
            sim::log_line(view, "sarnic %s %s crash", func, op);
            raise(ov.signo);
        }
    }
    // The override's result, else the library's own.
    int result_or(int own) const { return ov.present ? ov.result : own; }
};

std::vector<int> parse_numbers(const std::string &text) {
    std::vector<int> out;
    const char *p = text.c_str();
    while (*p != '\0') {
        char *end;
        long v = strtol(p, &end, 10);
        if (end == p) {
            p++;
            continue;
        }
        out.push_back(static_cast<int>(v));
        p = end;
    }
    return out;
}

std::string join_numbers(const std::vector<int> &v) {
    std::string s;
    for (int n : v) s += (s.empty() ? "" : " ") + std::to_string(n);
    return s;
}

bool load_list(const sim::state_view &view, const std::string &list, const std::string &suffix,
               std::vector<int> &out) {
    std::string text;
    if (sim::read_file(dev_path("instances/" + list + suffix), text) ||
        lookup_default(view, list + suffix, list, text)) {
        out = parse_numbers(text);
        return true;
    }
    out.clear();
    return false;
}

void save_list(const std::string &list, const std::string &suffix, const std::vector<int> &v) {
    sim::write_file(dev_path("instances/" + list + suffix), join_numbers(v) + "\n");
}

bool is_done_result(int r) { return r == 0 || r == 1 || r == 2 || r == 3 || r == 13; }

int32_t number_of(const std::string &text, char type) {
    if (type == 'b') {
        if (text == "true" || text == "enable") return 1;
        if (text == "false" || text == "disable") return 0;
    }
    if (type == 'u') return static_cast<int32_t>(static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10)));
    return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

std::string read_bytes_file(const std::string &rel) {
    std::string s;
    sim::read_file(dev_path(rel), s);
    return s;
}

// ---- tables: what an add or a delete changes besides the table's list ----

// The first k instance numbers of locate, where k is the number of "{}" in
// the table's path: the numbers of the objects above the table.
void table_numbers(const sarnic::table *t, const int *locate, int out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    int k = 0;
    for (const char *p = strstr(t->path, "{}"); p != nullptr && k < 4; p = strstr(p + 2, "{}"), k++)
        out[k] = locate != nullptr ? locate[k] : 0;
}

// A path of the table with its "{}" filled from numbers.
std::string filled(const char *path, const int numbers[4]) {
    std::string out;
    int k = 0;
    for (const char *p = path; *p != '\0'; p++) {
        if (p[0] == '{' && p[1] == '}') {
            out += std::to_string(k < 4 ? numbers[k] : 0);
            k++;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

// A deleted instance takes with it what the library kept beneath it: the
// values of its parameters and the instance lists of its sub-tables, keyed by
// a function beneath the table and the instance's numbers (prefix) or more.
void forget_beneath(const sarnic::table *t, const std::string &prefix) {
    std::unordered_set<std::string> funcs;
    for (const char *const *f = t->beneath; *f != nullptr; f++) funcs.insert(*f);
    for (const char *dir : {"values", "instances"}) {
        const std::string base = dev_path(dir);
        DIR *d = opendir(base.c_str());
        if (d == nullptr) continue;
        std::vector<std::string> doomed;
        while (struct dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            const size_t dot = name.find('.');
            if (dot == std::string::npos || funcs.count(name.substr(0, dot)) == 0) continue;
            const std::string numbers = name.substr(dot);
            if (numbers == prefix || numbers.compare(0, prefix.size() + 1, prefix + ".") == 0)
                doomed.push_back(base + "/" + name);
        }
        closedir(d);
        for (const std::string &path : doomed) unlink(path.c_str());
    }
}

// Inside the agent, the table's rows in the value store follow the device's:
// a deleted instance leaves the store with everything beneath it, and the
// parent's count of the table is kept. The agent's locks are taken after the
// library's own state is written and its lock released.
void keep_value_store(const sarnic::table *t, int op, const int numbers[4], int instance,
                      unsigned int count) {
    if (op == 1) {
        auto lock = sim::process_symbol<pthread_mutex_t *>("cpe_mib_tree_lock");
        auto del = sim::process_symbol<void (*)(const char *)>("delObjectInstance");
        if (lock != nullptr && del != nullptr) {
            const std::string path = filled(t->path, numbers) + std::to_string(instance) + ".";
            pthread_mutex_lock(lock);
            del(path.c_str());
            pthread_mutex_unlock(lock);
        }
    }
    auto set_u = sim::process_symbol<int (*)(const char *, const unsigned int *)>("setParamValue_u");
    if (t->counter_path[0] != '\0' && set_u != nullptr)
        set_u(filled(t->counter_path, numbers).c_str(), &count);
}

// ---- values the library works out instead of storing ----

const char kConnReqPortPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
const char kConnReqPathPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path";
const size_t kAgentAddressSize = 48;  // the address text that opens tr069_ipaddr1
const size_t kAgentTextSize = 1024;   // what getParamValue_s may write

// Where the agent's connection-request listener is: the management address
// it accepts on and the configured port (16 bits of it, as the listener
// binds) and path. Outside the agent, or before it knows its address, the
// stored value answers.
bool connection_request_url(std::string &out) {
    auto lock = sim::process_symbol<pthread_mutex_t *>("tr069_ipaddr_lock");
    auto record = sim::process_symbol<const char *>("tr069_ipaddr1");
    auto get_u = sim::process_symbol<int (*)(const char *, unsigned int *)>("getParamValue_u");
    auto get_s = sim::process_symbol<int (*)(const char *, char *)>("getParamValue_s");
    if (lock == nullptr || record == nullptr || get_u == nullptr || get_s == nullptr) return false;
    char address[kAgentAddressSize];
    pthread_mutex_lock(lock);
    memcpy(address, record, sizeof address);
    pthread_mutex_unlock(lock);
    address[sizeof address - 1] = '\0';
    unsigned int port = 0;
    if (address[0] == '\0' || get_u(kConnReqPortPath, &port) != 0) return false;
    char path[kAgentTextSize] = "";
    if (get_s(kConnReqPathPath, path) != 0) path[0] = '\0';
    path[sizeof path - 1] = '\0';
    const std::string host = strchr(address, ':') != nullptr ? "[" + std::string(address) + "]" : address;
    out = "http://" + host + ":" + std::to_string(static_cast<uint16_t>(port)) +
          (path[0] == '/' ? "" : "/") + path;
    return true;
}

const struct {
    const char *func;
    bool (*compute)(std::string &out);
} kComputed[] = {
    {"dev_ManagementServer_ConnectionRequestURL", connection_request_url},
};

// The worked-out value of a get, when func has one. Called before the
// library's lock is taken: it reads the agent's state under the agent's locks.
bool computed_value(const char *func, std::string &out) {
    for (const auto &c : kComputed)
        if (strcmp(c.func, func) == 0) return c.compute(out);
    return false;
}

// The agent's setting behind func, asked once per name: every call of the
// library asks. Under the library's lock.
const sarnic::agent_setting *setting_of(const char *func) {
    static std::unordered_map<const char *, const sarnic::agent_setting *> known;
    auto it = known.find(func);
    if (it == known.end()) it = known.emplace(func, sarnic::agent_setting_of(func)).first;
    return it->second;
}

}  // namespace

namespace sarnic {

int param(const char *func, char type, int max_len, int op, void *value, int *locate) {
    std::string worked_out;
    const bool computed = op == 0 && computed_value(func, worked_out);
    const bool text = type == 's' || type == 'd' || type == 'B';
    const char *opname = op == 0 ? "get" : op == 1 ? "set" : "op";
    const device_call call(func, opname);
    // The agent's settings are read and written under the library's lock:
    // their locks are innermost, and a device call may take them.
    const sarnic::agent_setting *setting = setting_of(func);
    const std::string key = func + locate_suffix(locate);
    int result = call.result_or(0);
    if (value == nullptr || (op != 0 && op != 1)) result = -1;

    std::string shown;
    if (result != -1 || value != nullptr) {
        if (op == 0 && result == 0) {
            std::string v = worked_out;
            std::string agents;
            const bool from_agent = setting != nullptr && read_agent_setting(setting, agents);
            if (!computed) read_value(call.view, key, func, v, from_agent ? &agents : nullptr);
            if (text) {
                size_t n = std::min(v.size(), static_cast<size_t>(max_len));
                memcpy(value, v.data(), n);
                static_cast<char *>(value)[n] = '\0';
                shown.assign(v, 0, n);
            } else {
                int32_t num = number_of(v, type);
                memcpy(value, &num, sizeof num);
                shown = type == 'u' ? std::to_string(static_cast<uint32_t>(num)) : std::to_string(num);
            }
        } else if (op == 1 && value != nullptr) {
            if (text) {
                shown = static_cast<const char *>(value);
            } else {
                int32_t num;
                memcpy(&num, value, sizeof num);
                shown = type == 'u' ? std::to_string(static_cast<uint32_t>(num)) : std::to_string(num);
            }
            // The agent's setting first: what it refuses the device does not keep.
            if (setting != nullptr && is_done_result(result)) {
                const int applied = write_agent_setting(setting, shown);
                if (applied != 0) result = applied;
            }
            if (is_done_result(result)) sim::write_file(dev_path("values/" + key), shown);
        }
    }
    sim::log_line(call.view, "sarnic %s %s locate=%s value=%s result=%d", func, opname,
                 locate_text(locate).c_str(), masked(func, shown), result);
    return result;
}

int object(const char *func, const char *list, const table *t, int op, int *instance, int *locate,
           int max) {
    int numbers[4];
    table_numbers(t, locate, numbers);
    const std::string suffix = locate_suffix(numbers);
    int result;
    int changed = 0;
    unsigned int count = 0;
    {
        const char *opname = op == 0 ? "add" : op == 1 ? "del" : "op";
        const device_call call(func, opname);
        result = call.result_or(0);
        if (instance == nullptr || (op != 0 && op != 1)) result = -1;

        if (result == 0 || result == 1) {
            std::vector<int> v;
            load_list(call.view, list, suffix, v);
            if (op == 0) {
                for (int n = 1; max > 0 && n <= max && changed == 0; n++)
                    if (std::find(v.begin(), v.end(), n) == v.end()) changed = n;
                if (changed != 0) {
                    v.push_back(changed);
                    *instance = changed;
                }
            } else {
                // A delete is handed the instance's own numbers (or only the
                // table's); its table is listed under the numbers above it.
                auto it = std::find(v.begin(), v.end(), *instance);
                if (it != v.end()) {
                    changed = *instance;
                    v.erase(it);
                    forget_beneath(t, suffix + "." + std::to_string(changed));
                }
            }
            if (changed == 0) {
                result = -1;
            } else {
                save_list(list, suffix, v);
                count = static_cast<unsigned int>(v.size());
            }
        }
        sim::log_line(call.view, "sarnic %s %s locate=%s instance=%d max=%d result=%d", func, opname,
                     locate_text(locate).c_str(), instance != nullptr ? *instance : 0, max, result);
    }
    if (changed != 0) keep_value_store(t, op, numbers, changed, count);
    return result;
}

int listing(const char *func, int *numbers, int *locate, int count) {
    const device_call call(func, "list");
    int result = call.result_or(0);
    if (numbers == nullptr && count > 0) result = -1;
    std::vector<int> listed;
    if (result == 0) {
        std::vector<int> v;
        load_list(call.view, func, locate_suffix(locate), v);
        for (int n : v) {
            if (static_cast<int>(listed.size()) >= count) break;
            numbers[listed.size()] = n;
            listed.push_back(n);
        }
    }
    sim::log_line(call.view, "sarnic %s list locate=%s count=%d instances=%s result=%d", func,
                 locate_text(locate).c_str(), count, join_numbers(listed).c_str(), result);
    return result;
}

int count(const char *func, const char *const *lists, const table *t, int op, void *value, int *locate) {
    if (op != 0) return param(func, 'u', 0, op, value, locate);
    int numbers[4];
    table_numbers(t, locate, numbers);
    const device_call call(func, "get");
    int result = call.result_or(0);
    if (value == nullptr) result = -1;
    std::string shown;
    if (result == 0) {
        std::vector<int> v;
        for (const char *const *list = lists; *list != nullptr; list++)
            if (load_list(call.view, *list, locate_suffix(numbers), v)) break;
        const uint32_t n = static_cast<uint32_t>(v.size());
        memcpy(value, &n, sizeof n);
        shown = std::to_string(n);
    }
    sim::log_line(call.view, "sarnic %s get locate=%s value=%s result=%d", func, locate_text(locate).c_str(),
                 shown.c_str(), result);
    return result;
}

int action(const char *func, const char *role) {
    const device_call call(func, "call");
    int result = 0;
    if (call.ov.present) {
        result = call.ov.result;
    } else if (strcmp(role, "install") == 0 || strcmp(role, "flash_size") == 0) {
        // Not a first installation, and a 32 MiB flash, unless seeded.
        std::string v;
        result = read_value(call.view, func, func, v) ? atoi(v.c_str())
                                           : strcmp(role, "install") == 0 ? 1 : 33554432;
    }
    sim::log_line(call.view, "sarnic %s %s result=%d", func, role, result);
    return result;
}

int text(const char *func, void *buffer, int size) {
    const device_call call(func, "get");
    int result = call.result_or(0);
    if (buffer == nullptr || size <= 0) result = -1;
    std::string v;
    if (result == 0) {
        read_value(call.view, func, func, v);
        if (v.size() > static_cast<size_t>(size - 1)) v.resize(static_cast<size_t>(size - 1));
        memcpy(buffer, v.c_str(), v.size() + 1);
    }
    sim::log_line(call.view, "sarnic %s get value=%s result=%d", func, masked(func, v), result);
    return result;
}

int slots(const char *func, void *buffer, int count, int size) {
    const device_call call(func, "get");
    int result = call.result_or(0);
    if (buffer == nullptr) result = -1;
    std::string v;
    int filled = 0;
    if (result == 0) {
        read_value(call.view, func, func, v);
        char *out = static_cast<char *>(buffer);
        size_t pos = 0;
        while (pos < v.size() && filled < count) {
            size_t nl = v.find('\n', pos);
            std::string line = v.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? v.size() : nl + 1;
            if (line.empty()) continue;
            if (line.size() > static_cast<size_t>(size - 1)) line.resize(static_cast<size_t>(size - 1));
            memcpy(out + static_cast<size_t>(filled) * static_cast<size_t>(size), line.c_str(),
                   line.size() + 1);
            filled++;
        }
    }
    sim::log_line(call.view, "sarnic %s get slots=%d result=%d", func, filled, result);
    return result;
}

int buffer_init(const char *func, int size, int flag) {
    const device_call call(func, "call");
    int result = call.result_or(0);
    if (result == 0) sim::write_file(dev_path("download/buffer"), "");
    sim::log_line(call.view, "sarnic %s size=%d flag=%d result=%d", func, size, flag, result);
    return result;
}

int send_buffer(const char *func, char *data, int length) {
    const device_call call(func, "call");
    int result = call.result_or(0);
    if (length < 0 || (data == nullptr && length > 0)) result = -1;
    if (result == 0 && length > 0) {
        const std::string path = dev_path("download/buffer");
        sim::make_parent_dirs(path);
        int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        ssize_t n = fd >= 0 ? write(fd, data, static_cast<size_t>(length)) : -1;
        if (fd >= 0) close(fd);
        if (n != length) result = -1;
    }
    sim::log_line(call.view, "sarnic %s length=%d result=%d", func, length, result);
    return result;
}

int parse_image(const char *func, char *memory, int length, int kind) {
    const device_call call(func, "call");
    // Firmware, web content and configuration are told apart by the kind the
    // caller asks for.
    int result = call.result_or(kind >= 0 && kind <= 2 ? kind + 1 : 0);
    sim::log_line(call.view, "sarnic %s memory=%s length=%d kind=%d result=%d", func,
                 memory != nullptr ? "given" : "null", length, kind, result);
    return result;
}

int write_stream(const char *func, char *memory, int length, const char *name) {
    const device_call call(func, "call");
    int result = call.result_or(0);
    if (length < 0 || (memory == nullptr && length > 0)) result = -1;
    if (result == 0) {
        sim::write_file(dev_path("flash/config"), std::string(memory != nullptr ? memory : "",
                                                               static_cast<size_t>(length)));
        sim::write_file(dev_path("flash/config.name"), name != nullptr ? name : "");
    }
    sim::log_line(call.view, "sarnic %s length=%d name=%s result=%d", func, length,
                 name != nullptr ? name : "", result);
    return result;
}

int flash_write(const char *func, const char *what, char *memory, int length) {
    const device_call call(func, "call");
    int result = call.result_or(0);
    if (length < 0) result = -1;
    if (result == 0) {
        // Images come through the download buffer; memory is null then.
        std::string bytes = memory != nullptr
                                ? std::string(memory, static_cast<size_t>(length))
                                : read_bytes_file("download/buffer").substr(0, static_cast<size_t>(length));
        sim::write_file(dev_path(std::string("flash/") + what), bytes);
    }
    sim::log_line(call.view, "sarnic %s %s memory=%s length=%d result=%d", func, what,
                 memory != nullptr ? "given" : "null", length, result);
    return result;
}

int upload(const char *func, const char *what, char *buffer, int size, int *length) {
    const device_call call(func, "call");
    int result = call.result_or(0);
    if (buffer == nullptr || size <= 0 || length == nullptr) result = -1;
    int n = 0;
    if (result == 0) {
        std::string content;
        if (!sim::read_file(dev_path(std::string("upload/") + what), content))
            content = std::string("simulated ") + what + " file\n";
        n = static_cast<int>(std::min(content.size(), static_cast<size_t>(size)));
        memcpy(buffer, content.data(), static_cast<size_t>(n));
        if (n < size) buffer[n] = '\0';
        *length = n;
    }
    sim::log_line(call.view, "sarnic %s %s length=%d result=%d", func, what, n, result);
    return result;
}

int sys_cmd(const char *func, const char *command) {
    const device_call call(func, "call");
    int result = call.result_or(0);
    // Recorded, never run.
    sim::log_line(call.view, "sarnic %s command=%s result=%d", func,
                 sim_mask(command != nullptr ? command : "", command != nullptr ? command : ""),
                 result);
    return result;
}

}  // namespace sarnic
