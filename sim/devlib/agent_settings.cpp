/*
 * Maps device function names to fields of the agent's configuration or of the STUN client's
 * results, and reads or changes them inside the running agent. A caller gets a row of kSettings
 * from agent_setting_of and passes it to read_agent_setting or write_agent_setting. Reads of agent
 * settings come from the value store, reads of STUN results from a copy of stun_conf. A write goes
 * to the store, then the snapshot, then the timer if the row names one. The agent's functions are
 * found by symbol name in the process, so without them reads return false and writes do nothing.
 */
#include "agent_settings.h"

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "cwmp/stun_client.h"
#include "datamodel/mib_operation.h"
#include "runtime/agent_conf.h"
#include "sim_common.h"

namespace sarnic {

enum class record { agent, stun };
enum class field { text, u16, u32 };

// One row of the table. offset and size locate the field inside agent_conf or stun_conf, as rec
// says; for text, size includes the terminating null.
struct agent_setting {
    const char *func;
    record rec;
    field kind;
    size_t offset;
    size_t size;
    const char *store_path;    // where the agent loads it from; null: the agent writes it
    const char *timer_setter;  // the periodic-inform timer's exported setter, or null
};

}  // namespace sarnic

namespace {

using sarnic::agent_setting;
using sarnic::field;
using sarnic::record;

#define MS "InternetGatewayDevice.ManagementServer."
#define AGENT "InternetGatewayDevice.X_ZOL_AGENT."
// Offset and size come from the same member, so a row follows the structure when its layout
// changes. The numeric kinds are copied at fixed width and ignore size, so kind has to match the
// member's type.
#define CONF(member) offsetof(agent_conf, member), sizeof(agent_conf::member)
#define STUN(member) offsetof(stun_conf, member), sizeof(stun_conf::member)

const agent_setting kSettings[] = {
    {"dev_ManagementServer_URL", record::agent, field::text, CONF(url), MS "URL", nullptr},
    {"dev_ManagementServer_Username", record::agent, field::text, CONF(username), MS "Username", nullptr},
    {"dev_ManagementServer_Password", record::agent, field::text, CONF(password), MS "Password", nullptr},
    {"dev_ManagementServer_PeriodicInformEnable", record::agent, field::u16, CONF(periodic_inform_enable),
     MS "PeriodicInformEnable", "set_g_period_enable"},
    {"dev_ManagementServer_PeriodicInformInterval", record::agent, field::u32,
     CONF(periodic_inform_interval), MS "PeriodicInformInterval", "set_g_period_iv"},
    {"dev_ManagementServer_PeriodicInformTime", record::agent, field::text, CONF(periodic_inform_time),
     MS "PeriodicInformTime", nullptr},
    {"dev_ManagementServer_ConnectionRequestUsername", record::agent, field::text,
     CONF(conn_req_ser_username), MS "ConnectionRequestUsername", nullptr},
    {"dev_ManagementServer_ConnectionRequestPassword", record::agent, field::text,
     CONF(conn_req_ser_password), MS "ConnectionRequestPassword", nullptr},
    {"dev_X_ZOL_AGENT_X_ZOL_COM_connect_req_port", record::agent, field::u32, CONF(conn_req_ser_port),
     AGENT "X_ZOL_COM_connect_req_port", nullptr},
    {"dev_X_ZOL_AGENT_X_ZOL_COM_connect_req_authtype", record::agent, field::text, CONF(conn_req_auth_type),
     AGENT "X_ZOL_COM_connect_req_authtype", nullptr},
    {"dev_X_ZOL_AGENT_X_ZOL_COM_retry_times", record::agent, field::u32, CONF(retry_times),
     AGENT "X_ZOL_COM_retry_times", nullptr},
    {"dev_ManagementServer_UDPConnectionRequestAddress", record::stun, field::text, STUN(conn_req_addr),
     nullptr, nullptr},
    {"dev_ManagementServer_NATDetected", record::stun, field::u16, STUN(nat_detected), nullptr, nullptr},
};

#undef MS
#undef AGENT
#undef CONF
#undef STUN

// The agent's exports this needs; all null outside the agent.
struct agent_api {
    int (*get_agent_conf)(agent_conf *);
    int (*set_agent_conf)(const agent_conf *);
    int (*get_stun_conf)(stun_conf *);
    int (*set_s)(const char *, const char *);
    int (*set_u)(const char *, const unsigned int *);
    ParamNode *(*search)(const char *);
    pthread_mutex_t *tree_lock;

    agent_api()
        : get_agent_conf(sim::process_symbol<int (*)(agent_conf *)>("get_agent_conf")),
          set_agent_conf(sim::process_symbol<int (*)(const agent_conf *)>("set_agent_conf")),
          get_stun_conf(sim::process_symbol<int (*)(stun_conf *)>("get_stun_conf")),
          set_s(sim::process_symbol<int (*)(const char *, const char *)>("setParamValue_s")),
          set_u(sim::process_symbol<int (*)(const char *, const unsigned int *)>("setParamValue_u")),
          search(sim::process_symbol<ParamNode *(*)(const char *)>("paramNode_search")),
          tree_lock(sim::process_symbol<pthread_mutex_t *>("cpe_mib_tree_lock")) {}
    // Checked before the first change, so that a write never reaches the store without being able
    // to reach the snapshot too.
    bool can_write() const { return get_agent_conf && set_agent_conf && set_s && set_u; }
};

// The value the store holds for path, without making a node for it (a get
// must not change the store); false when it holds none.
bool stored_value(const agent_api &a, const char *path, std::string &out) {
    if (a.search == nullptr || a.tree_lock == nullptr) return false;
    // The node belongs to the tree, so its text is copied out before the lock is released.
    pthread_mutex_lock(a.tree_lock);
    const ParamNode *p = a.search(path);
    if (p != nullptr) {
        // ex_value, when present, takes the place of value and has its own size limit. strnlen
        // stops at that limit even if no null is found.
        const char *v = p->ex_value != nullptr ? p->ex_value : p->value;
        out.assign(v, strnlen(v, p->ex_value != nullptr ? MIB_EX_VALUE_SIZE : MIB_VALUE_SIZE));
    }
    pthread_mutex_unlock(a.tree_lock);
    return p != nullptr;
}

const agent_api &api() {
    // The symbols are looked up once, on the first call, and the result is kept, including those
    // that came back null.
    static const agent_api a;
    return a;
}

uint32_t number_at(const unsigned char *base, const agent_setting *s) {
    if (s->kind == field::u16) {
        uint16_t v;
        // memcpy reads the field from raw bytes without relying on alignment or pointer type.
        memcpy(&v, base + s->offset, sizeof v);
        return v;
    }
    uint32_t v;
    memcpy(&v, base + s->offset, sizeof v);
    return v;
}

std::string value_at(const unsigned char *base, const agent_setting *s) {
    if (s->kind != field::text) return std::to_string(number_at(base, s));
    const char *text = reinterpret_cast<const char *>(base + s->offset);
    // Bounded by the field's size, so text that fills the field without a null does not run into
    // the next member.
    return std::string(text, strnlen(text, s->size));
}

// Decimal digits, saturating at 32 bits as the agent's numbers do; false for
// anything else.
bool parse_number(const std::string &text, uint32_t &out) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Clamping after each digit also keeps the 64-bit product from overflowing on long input.
        // "5000000000" passes the limit at its tenth digit and becomes 4294967295, and further
        // digits leave it there.
        if (v > UINT32_MAX) v = UINT32_MAX;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// The timer takes a new setting at the end of its wait; the agent's wake-up
// signal ends the wait now. Only where the agent's handler is the one
// installed: anywhere else the signal would end the process.
void wake_periodic_timer() {
    auto handler = sim::process_symbol<void (*)(int)>("periodic_wakeup_handler");
    struct sigaction current;
    // A null new action makes sigaction only report the current one. With SA_SIGINFO set the
    // handler is held as sa_sigaction, so comparing sa_handler would mean nothing.
    if (handler == nullptr || sigaction(SIGUSR1, nullptr, &current) != 0 ||
        (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != handler)
        return;
    kill(getpid(), SIGUSR1);
}

}  // namespace

namespace sarnic {

// The match is exact and case-sensitive, and func must not be null. The returned pointer is into
// the static table, so the caller does not free it.
const agent_setting *agent_setting_of(const char *func) {
    for (const agent_setting &s : kSettings)
        if (strcmp(s.func, func) == 0) return &s;
    return nullptr;
}

bool read_agent_setting(const agent_setting *s, std::string &out) {
    const agent_api &a = api();
    if (s->rec == record::agent) return stored_value(a, s->store_path, out);
    if (a.get_stun_conf == nullptr) return false;
    stun_conf c;
    // Fills a local copy, from which the one field is then turned into text.
    a.get_stun_conf(&c);
    out = value_at(reinterpret_cast<const unsigned char *>(&c), s);
    return true;
}

int write_agent_setting(const agent_setting *s, const std::string &value) {
    const agent_api &a = api();
    // The STUN client's results are its own to write.
    if (s->store_path == nullptr || !a.can_write()) return 0;
    uint32_t number = 0;
    // Text must leave room for its null: a 32-byte field takes at most 31 characters. An empty
    // string is accepted for text but refused as a number. Nothing has been changed yet when -2 is
    // returned.
    if (s->kind == field::text ? value.size() >= s->size : !parse_number(value, number)) return -2;
    const int stored = s->kind == field::text ? a.set_s(s->store_path, value.c_str())
                                              : a.set_u(s->store_path, &number);
    // The store goes first, so a value it refuses leaves the snapshot and the timer as they were.
    if (stored != 0) return -1;

    agent_conf c;
    // The snapshot is read and set as a whole: one field is changed in this copy, and the others
    // go back as they were read.
    a.get_agent_conf(&c);
    unsigned char *base = reinterpret_cast<unsigned char *>(&c);
    // Taken before the field is overwritten, to tell below whether the timer needs waking.
    const std::string before = value_at(base, s);
    if (s->kind == field::text) {
        // Clears the rest of a longer old value and leaves the new one null-terminated, since
        // memcpy adds no null.
        memset(base + s->offset, 0, s->size);
        memcpy(base + s->offset, value.data(), value.size());
    } else if (s->kind == field::u16) {
        // Keeps the low 16 bits, so 65536 becomes 0 in the snapshot, while the store was given the
        // full number.
        const uint16_t low = static_cast<uint16_t>(number);  // as the agent loads it
        memcpy(base + s->offset, &low, sizeof low);
    } else {
        memcpy(base + s->offset, &number, sizeof number);
    }
    a.set_agent_conf(&c);

    if (s->timer_setter != nullptr) {
        auto setter = sim::process_symbol<int (*)(int)>(s->timer_setter);
        if (setter != nullptr) {
            setter(static_cast<int>(number));
            // The setter has run by now, so the woken timer finds the new setting. Writing the
            // same value again sends no signal and so does not cut the current wait short.
            if (value_at(base, s) != before) wake_periodic_timer();
        }
    }
    return 0;
}

}  // namespace sarnic
