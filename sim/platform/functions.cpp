// The simulated board support, voice, rule, diagnostics, identity and
// data-model refresh services. Most functions are rows of the tables below;
// each kind of answer has one small dispatcher.
#include <string.h>

#include <string>
#include <thread>

#include "platform.h"
#include "sim_common.h"
#include "sim_state.h"

using gwsim::Answer;
using gwsim::Call;

namespace {

// A function that only answers with its result (0 unless a test says
// otherwise).
int plain(Call call, const char *func, int dflt = 0) {
    // The Call arrives by value with its arguments already recorded, so a dispatcher only has to
    // add the result. func must be the name the Call was made with, because it also names the
    // result file that pick reads.
    return call.done(gwsim::result_of(gwsim::pick(func), dflt));
}

// A function whose result is a number from the answers file.
int number(const char *func, const char *key, long fallback) {
    // The configured number is only the default result. With lan_port_num=2 and no result line the
    // answer is 2; a result line "7" makes it 7 whatever the configuration says.
    Answer a = gwsim::pick(func);
    return Call(func).done(gwsim::result_of(a, static_cast<int>(gwsim::conf_long(key, fallback))));
}

// A function that writes a text from the answers file into the caller's
// buffer; on a failure the buffer stays as it was.
int text(const char *func, char *out, size_t size, const char *key, const char *fallback) {
    // One result line carries both parts of the answer: "0 ABC" succeeds with the text ABC, "0"
    // succeeds with the configured text or the fallback, and "-1" fails. pick takes a line from
    // the file, so it must be called once per simulated call and its answer kept for both uses.
    Answer a = gwsim::pick(func);
    int rc = gwsim::result_of(a, 0);
    std::string value = gwsim::text_of(a, key, fallback);
    Call call(func);
    if (rc == 0 && out != nullptr) {
        // The copy is cut to the caller's size, and the record then shows out rather than value,
        // so that the log holds what the caller really received. The key goes along because
        // masking is decided by it, not by the label "answer".
        gwsim::copy_text(out, size, value);
        call.arg_of(key, "answer", out);
    }
    return call.done(rc);
}

}  // namespace

// clang-format off
// Functions that only answer with a result. name
#define GWSIM_PLAIN_NOARG(X)          \
    X(init_portmapping_info)          \
    X(del_all_portmapping_mib)        \
    X(tr098_port_init)                \
    X(register_config_hook)           \
    X(RegisteStatusTimerHandleTask)   \
    X(_func_addBindEvent)             \
    X(voip_Configuration)             \
    X(tr143UDPEchoDataInit)           \
    X(tr143UDPEchoEnableInit)         \
    X(web_client_Init)                \
    X(web_pon_init)                   \
    X(reportSN)                       \
    X(get_custom_acs_param)           \
    X(get_custom_ntp_param)           \
    X(get_custom_lan_param)           \
    X(set_custom_ntp_param)           \
    X(init_catv_enable)               \
    X(qv_set_wifi_led_down)           \
    X(msg_set_ddns_default)           \
    X(msg_del_all_veip_wan)           \
    X(deal_notify_local_factory_reset_all) \
    X(active_acl_rule)                \
    X(active_forwarding_rule)         \
    X(active_ddns_rule)               \
    X(sync_all_dmz_to_tr069) \
    X(factory_reset)                  \
    X(update_TraceRoute_RouteHops_Instance) \
    X(update_nslookup_diagnostics_instance) \
    X(download_diagnostic_end_notify_deal)  \
    X(upload_diagnostic_end_notify_deal)

// Settings passed through as a block the sender laid out. name
#define GWSIM_PLAIN_BLOCK(X)          \
    X(msg_set_acl)                    \
    X(msg_set_dmz)                    \
    X(msg_set_forwarding)             \
    X(msg_set_transmit_wan)           \
    X(msg_set_ddns)                   \
    X(msg_del_veip_wan)               \
    X(set_ipv6_info)

// The same with one int argument. name, argument name
#define GWSIM_PLAIN_INT(X)                    \
    X(MAS_Init, module)                       \
    X(gl3_firewall_set_tr069_rule, port)      \
    X(tr098_guangxi_version, on)              \
    X(qvdrv_kdrv_watchdog_ctrl, on)           \
    X(dumpAllWanService, verbose)

// Numbers. name, answers-file key, default
#define GWSIM_NUMBERS(X)                                              \
    X(qv_bsp_get_hwcfg, "hwcfg", 82)                                  \
    X(qv_get_lan_port_num, "lan_port_num", 4)                         \
    X(qv_get_ssid_num, "ssid_num", 4)                                 \
    X(Tr104GetProtocolTypeFromScript, "voice.script_protocol", 1)

// Texts. name, answers-file key, default, size of the caller's buffer
#define GWSIM_TEXTS(X)                                                         \
    X(qv_get_device_type, "device_type", "KX7708_04F2G", GW_DEVICE_TYPE_SIZE)  \
    X(get_custom, "custom", "X_QV", GW_CUSTOM_NAME_SIZE)                       \
    X(get_onu_logicSN, "logic_sn", "", ONU_LOGIC_SN_SIZE)                      \
    X(Tr069WanIpGet, "wan.ip", "127.0.0.2", MAS_WAN_IP_SIZE)

// The row's name becomes the C symbol, the name in the log and the name of the result file through
// #f, so the three cannot drift apart. Renaming a row therefore also renames the result file a
// test has to provide.
#define GWSIM_DEFINE_PLAIN_NOARG(f) \
    extern "C" int f(void) { return plain(Call(#f), #f); }
// The block is never read; the record only tells whether a pointer was given.
#define GWSIM_DEFINE_PLAIN_BLOCK(f) \
    extern "C" int f(void *block) { return plain(Call(#f).arg("block", block ? "set" : "none"), #f); }
// The second column serves twice, as the parameter's name and, through #a, as its label in the
// record.
#define GWSIM_DEFINE_PLAIN_INT(f, a) \
    extern "C" int f(int a) { return plain(Call(#f).arg(#a, static_cast<long>(a)), #f); }
// The row's default applies when the key is missing, empty or not a number, and a result line
// still overrides it.
#define GWSIM_DEFINE_NUMBER(f, key, dflt) \
    extern "C" int f(void) { return number(#f, key, dflt); }
// The generated function has no length parameter, so the size in the row is the only bound on the
// copy. It must not exceed the buffer that callers pass.
#define GWSIM_DEFINE_TEXT(f, key, dflt, size) \
    extern "C" int f(char *out) { return text(#f, out, size, key, dflt); }
// clang-format on

GWSIM_PLAIN_NOARG(GWSIM_DEFINE_PLAIN_NOARG)
GWSIM_PLAIN_BLOCK(GWSIM_DEFINE_PLAIN_BLOCK)
GWSIM_PLAIN_INT(GWSIM_DEFINE_PLAIN_INT)
GWSIM_NUMBERS(GWSIM_DEFINE_NUMBER)
GWSIM_TEXTS(GWSIM_DEFINE_TEXT)

extern "C" int dmz_change_port_by_tr069(const char *port) {
    // The port is text and goes into the record as given; a null pointer is recorded as "(null)".
    return plain(Call("dmz_change_port_by_tr069").arg("port", port), "dmz_change_port_by_tr069");
}

extern "C" int lan_ethernetconfig_multicastvlan(int op, int port, const char *vlan) {
    Call call("lan_ethernetconfig_multicastvlan");
    call.arg("op", static_cast<long>(op)).arg("port", static_cast<long>(port)).arg("vlan", vlan);
    return plain(call, "lan_ethernetconfig_multicastvlan");
}

// The QoS answer block is left as the caller laid it out.
extern "C" int process_qos_operation(void *block, void *answer) {
    // Both blocks are opaque here, so the record only notes whether each was passed.
    return plain(Call("process_qos_operation").arg("block", block ? "set" : "none").arg(
                     "answer", answer ? "set" : "none"),
                 "process_qos_operation");
}

extern "C" int qv_bsp_version_export(const char *name, const char *version, const char *build_date,
                                     const char *build_time, int flags, int reserved) {
    Call call("qv_bsp_version_export");
    call.arg("name", name).arg("version", version).arg("date", build_date).arg("time", build_time);
    call.arg("flags", static_cast<long>(flags)).arg("reserved", static_cast<long>(reserved));
    return call.done(gwsim::result_of(gwsim::pick("qv_bsp_version_export"), 0));
}

// The machine is never restarted: the call is only recorded, and it returns
// as a reboot that did not happen does.
extern "C" int gw_reboot(int how) {
    // The -1 is only the default; a result file for gw_reboot can still make the call answer 0.
    return plain(Call("gw_reboot").arg("how", static_cast<long>(how)), "gw_reboot", -1);
}

extern "C" int decrypt_file(const char *source, const char *target) {
    Call call("decrypt_file");
    call.arg("source", source).arg("target", target);
    int rc = gwsim::result_of(gwsim::pick("decrypt_file"), 0);
    // A failure asked for by the result file returns before any path is resolved or file opened,
    // so an existing target keeps its content.
    if (rc != 0) return call.done(rc);
    // Deciphering is a plain copy here; the target holds a value store.
    std::string content, from = gwsim::rooted(source), to = gwsim::rooted(target);
    // rooted gives an empty string for a null or empty path, for a path with a ".." component and
    // when there is no root. These cases end as -1 here instead of reaching the file system.
    if (from.empty() || to.empty() || !sim::read_file(from, content)) return call.done(-1);
    // write_private fills a temporary file and renames it, so a reader of the target finds either
    // the old content or the complete new one.
    return call.done(gwsim::write_private(to, content) ? 0 : -1);
}

extern "C" const char *sysGetSoftVersion(void) {
    // The caller gets a pointer into this buffer, so it has to outlive the call. Being
    // thread_local, it is not overwritten by other threads, but the next call on the same thread
    // replaces the text.
    static thread_local char version[128];
    Answer a = gwsim::pick("sysGetSoftVersion");
    Call call("sysGetSoftVersion");
    // A non-zero result is turned into a null pointer, since this function has no result code to
    // return; callers must be ready for it.
    if (gwsim::result_of(a, 0) != 0) {
        call.done_text("(null)");
        return nullptr;
    }
    gwsim::copy_text(version, sizeof version, gwsim::text_of(a, "soft_version", "V1.0.0"));
    call.done_text(version);
    return version;
}

extern "C" int web_get_single_userinfo(int kind, const char *user, char *password) {
    Answer a = gwsim::pick("web_get_single_userinfo");
    int rc = gwsim::result_of(a, 0);
    // The buffer is filled only on success and when one was passed. The record below names the
    // kind and the user but leaves the password out.
    if (rc == 0 && password != nullptr)
        gwsim::copy_text(password, WEB_PASSWORD_SIZE,
                         gwsim::text_of(a, "web.admin_password", "admin"));
    return Call("web_get_single_userinfo")
        .arg("kind", static_cast<long>(kind))
        .arg("user", user)
        .done(rc);
}

extern "C" int tr098_show_port_macaddress(int op, char *mac, int *locate) {
    Answer a = gwsim::pick("tr098_show_port_macaddress");
    int rc = gwsim::result_of(a, 0);
    Call call("tr098_show_port_macaddress");
    call.arg("op", static_cast<long>(op)).locate(locate);
    // Only op 0 fills mac. For any other op the buffer stays untouched and the call answers with
    // its result alone.
    if (rc == 0 && op == 0 && mac != nullptr) {
        gwsim::copy_text(mac, TR098_MAC_TEXT_SIZE,
                         gwsim::text_of(a, "port_mac", "00:0a:c2:00:00:01"));
        call.arg("answer", mac);
    }
    return call.done(rc);
}

extern "C" int GetTr069WanInfo(char *ip, char *gateway, char *netmask, char *ifname) {
    // The address is read first because it decides the default result. A line "wan.ip=" with
    // nothing after it counts as an empty address, not as a missing key, and so gives -1: this is
    // how a WAN without an address is set up. A result line still overrides that default.
    std::string address = gwsim::conf("wan.ip", "127.0.0.2");
    int rc = gwsim::result_of(gwsim::pick("GetTr069WanInfo"), address.empty() ? -1 : 0);
    Call call("GetTr069WanInfo");
    if (rc == 0) {
        // copy_text skips a null destination, so a caller may pass null for parts it does not
        // need. On a failure none of the four buffers is written.
        gwsim::copy_text(ip, MAS_WAN_INFO_SIZE, address);
        gwsim::copy_text(gateway, MAS_WAN_INFO_SIZE, gwsim::conf("wan.gateway", "127.0.0.1"));
        gwsim::copy_text(netmask, MAS_WAN_INFO_SIZE, gwsim::conf("wan.netmask", "255.0.0.0"));
        gwsim::copy_text(ifname, MAS_WAN_INFO_SIZE, gwsim::conf("wan.ifname", "nas0_0"));
        call.arg("ip", address);
    }
    return call.done(rc);
}

extern "C" int get_tr069wan_ipv6address(char *ifname, char *ipv6) {
    // The fallback is empty, so unlike the IPv4 look-up this one answers -1 until wan.ipv6 is
    // configured or a result line says otherwise.
    std::string address = gwsim::conf("wan.ipv6", "");
    int rc = gwsim::result_of(gwsim::pick("get_tr069wan_ipv6address"), address.empty() ? -1 : 0);
    Call call("get_tr069wan_ipv6address");
    if (rc == 0) {
        gwsim::copy_text(ifname, MAS_WAN_IPV6_SIZE, gwsim::conf("wan.ifname", "nas0_0"));
        gwsim::copy_text(ipv6, MAS_WAN_IPV6_SIZE, address);
        call.arg("ipv6", address);
    }
    return call.done(rc);
}

// Voice. What the agent writes is kept in the answers file, so that it reads
// back what it wrote.
namespace {
// Shared between the registration and Tr104VoiceCfgInit, which may run on different threads, hence
// the atomic access on both sides. Null means that nobody is to be called back.
void (*voice_refresh)(void) = nullptr;
}

extern "C" int RegisterRefreshVoiceCfgFunc(void (*refresh)(void)) {
    int rc = gwsim::result_of(gwsim::pick("RegisterRefreshVoiceCfgFunc"), 0);
    // The release store pairs with the acquire load in Tr104VoiceCfgInit: whatever the registering
    // thread prepared beforehand is visible to the thread that finds the pointer. A refused
    // registration keeps the earlier function, and registering null clears it.
    if (rc == 0) __atomic_store_n(&voice_refresh, refresh, __ATOMIC_RELEASE);
    return Call("RegisterRefreshVoiceCfgFunc")
        .arg("set", static_cast<long>(refresh != nullptr))
        .done(rc);
}

extern "C" int Tr104VoiceCfgInit(int mode) {
    // plain writes the log line of this call before the thread below exists, so the log shows the
    // initialisation ahead of its call-back.
    int rc =
        plain(Call("Tr104VoiceCfgInit").arg("mode", static_cast<long>(mode)), "Tr104VoiceCfgInit");
    // The pointer is loaded once and the copy is both tested and captured. A later registration
    // can then neither turn it into null between test and call nor change what the started thread
    // runs.
    void (*refresh)(void) = __atomic_load_n(&voice_refresh, __ATOMIC_ACQUIRE);
    // The voice library calls back from a thread of its own once it is up.
    if (rc == 0 && refresh != nullptr && gwsim::conf_long("voice.callback", 1) != 0) {
        // The thread is detached, so the function returns without waiting and refresh may run
        // before or after the caller continues. voice.callback=0 suppresses it.
        std::thread([refresh] {
            sim_log_call("plat voice refresh call-back");
            refresh();
        }).detach();
    }
    return rc;
}

extern "C" int Tr104ProfileSignalingProtocol(int op, char *protocol, int *locate) {
    Answer a = gwsim::pick("Tr104ProfileSignalingProtocol");
    int rc = gwsim::result_of(a, 0);
    Call call("Tr104ProfileSignalingProtocol");
    call.arg("op", static_cast<long>(op)).locate(locate);
    if (rc == 0 && protocol != nullptr) {
        // Writing and reading use the same key, which is what makes a written protocol come back.
        // On a read a text in the result line goes first, then the stored value, then SIP.
        if (op == TR104_OP_WRITE) {
            gwsim::set_conf("voice.protocol", protocol);
        } else {
            gwsim::copy_text(protocol, TR104_PROTOCOL_SIZE,
                             gwsim::text_of(a, "voice.protocol", "SIP"));
        }
        call.arg("protocol", protocol);
    }
    return call.done(rc);
}

extern "C" int Tr104PrivateProtocolEnable(int op, int *value) {
    int rc = gwsim::result_of(gwsim::pick("Tr104PrivateProtocolEnable"), 0);
    Call call("Tr104PrivateProtocolEnable");
    call.arg("op", static_cast<long>(op));
    if (rc == 0 && value != nullptr) {
        // The number is stored as text and read back through conf_long; 0 is the answer while
        // nothing has been stored.
        if (op == TR104_OP_WRITE)
            gwsim::set_conf("voice.private_protocol", std::to_string(*value));
        else
            *value = static_cast<int>(gwsim::conf_long("voice.private_protocol", 0));
        // Recorded after the branch, so the log shows the value written or the value read,
        // whichever applied.
        call.arg("value", static_cast<long>(*value));
    }
    return call.done(rc);
}

// What a connection device carries: the answers file's number for every
// device; -1 (unknown) by default.
extern "C" int getServiceTypeInWCD(int *locate) {
    Call call("getServiceTypeInWCD");
    // The second instance number is the connection device: 1,2,1,0 records wcd=2. It does not
    // influence the answer.
    if (locate != nullptr) call.arg("wcd", static_cast<long>(locate[1]));
    Answer a = gwsim::pick("getServiceTypeInWCD");
    return call.done(gwsim::result_of(a, static_cast<int>(gwsim::conf_long("wcd.service_type", -1))));
}
