/*
 * Adapts the agent's parameter tree and globals to the device and edition it runs on: it decrypts
 * the factory configuration, moves old VLAN settings, and carries identity, account, voice and
 * WiFi values between the tree and the device libraries. The functions are separate steps that
 * pass results through the globals below rather than to each other. init_wan_param_name has to run
 * before sync_wan_config and update_wan_new_config, because both build their paths from the leaf
 * names it stores. U_ISP_NAME selects the edition-specific branches for the web account and voice.
 */
#include "runtime/edition_startup.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "device/reserved_config.h"
#include "platform/board.h"
#include "platform/datamodel_refresh.h"
#include "platform/devlib.h"
#include "platform/diagnostics.h"
#include "platform/identity.h"
#include "platform/rules.h"
#include "platform/voice.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/startup_services.h"
#include "runtime/utils.h"

// Stays 1 unless initGlobeParam reads exactly "disable" from the device.
int tr069enable_flag = 1;
char ISPName[512];
// This and the following name buffers are empty until init_wan_param_name fills them; a path built
// earlier would lack its last part.
char pri_name[128];
char vlanid_name[128];
char serviceList_name[128];
char ipmode_name[128];
char ipv6addressresource_name[128];
char linkconfig_name[128];
// Set to 1 by voip_init when the script supplied no protocol and the one from the parameter tree
// was used.
int voip_pre_start_flag = 0;
int WIFI_SIGN = 0;
int MAX_WIFI_NUM = 0;

namespace {

const char kModule[] = "init";
const char kDevModule[] = "tr069_devfun";
const char kVoiceModule[] = "config_restore";

const char kWcdPath[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
const char kPppUserPath[] =
    "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANPPPConnection.1.Username";
const char kPppPasswordPath[] =
    "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANPPPConnection.1.Password";
const char kVoiceProfilePath[] = "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.";
const char kFactoryDir[] = "/qvconf/tr069/qvconf";
const char kWanSynFlag[] = "/qvconf/tr069_wan_syn_flag";

struct WanLeafNames {
    const char *pri;
    const char *vlanid;
    const char *service_list;
    const char *ipmode;
    const char *ipv6_dns_source;
};

const WanLeafNames kVaneLeaves = {"X_VANE_VlanPriority", "X_VANE_VlanID", "X_VANE_ServiceList",
                                  "X_VANE_IPMode", "X_VANE_IPv6DNSAddressSource"};
const WanLeafNames kVendorLeaves = {"X_QV_802-1pMark", "X_QV_VLANID", "X_QV_ServiceList",
                                    "X_QV_IPMode", "X_QV_IPv6DNSAddressSource"};

// Voice server-type parameter per edition; the last row covers all others.
struct ServerTypeRow {
    int edition;
    const char *path;
    bool maps_h248;  // "2" means H.248, anything else SIP
};
// The search goes by edition, but the fallback is taken by position, so the -1 row has to stay
// last and new editions go above it.
const ServerTypeRow kServerTypes[] = {
    {3, "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.X_PY_ServerType", false},
    {1, "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.X_DW-NET_ServerType", true},
    {2, "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.X_RBSV_ServerType", true},
    {-1, "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.X_QV_ServerType", false},
};

// ex_value, when present, takes precedence over the inline value, so code that writes the inline
// value has to clear ex_value first, as set_wan_param does.
const char *node_value(const ParamNode *node) {
    return node->ex_value != nullptr ? node->ex_value : node->value;
}

// The result is cut to 511 characters by the fixed buffer, which bounds the parameter paths built
// with it.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Only the file's existence carries meaning; an existing file keeps its content.
void create_flag_file(const std::string &path) {
    int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0640);
    if (fd >= 0) close(fd);
}

// Writes the protocol to voice profile 1. "NONE" is skipped like an empty text, so the stored
// protocol survives when voice_init has nothing usable to offer.
void store_signaling_protocol(const char *protocol) {
    // An empty text would wipe the profile's stored protocol.
    if (protocol[0] == '\0' || strcmp(protocol, "NONE") == 0) return;
    std::string path = fmt("%s%d.%s", kVoiceProfilePath, 1, "SignalingProtocol");
    int res = setParamValue_s(path.c_str(), protocol);
    if (res != 0)
        LOG(kVoiceModule, 1,
            "save voip protocolType to cpe_mib.xml failed, res = %d, protocolType = %s\n", res,
            protocol);
}

}  // namespace

// Only the exact name "TH_VANE" selects the X_VANE leaves; null and any other name get the X_QV
// ones. The link configuration name is the same for both.
extern "C" void init_wan_param_name(const char *custom_name) {
    const WanLeafNames &n =
        custom_name != nullptr && strcmp(custom_name, "TH_VANE") == 0 ? kVaneLeaves : kVendorLeaves;
    strcpy_s(pri_name, n.pri, sizeof pri_name);
    strcpy_s(vlanid_name, n.vlanid, sizeof vlanid_name);
    strcpy_s(serviceList_name, n.service_list, sizeof serviceList_name);
    strcpy_s(ipmode_name, n.ipmode, sizeof ipmode_name);
    strcpy_s(ipv6addressresource_name, n.ipv6_dns_source, sizeof ipv6addressresource_name);
    strcpy_s(linkconfig_name, "X_QV_WANGponLinkConfig", sizeof linkconfig_name);
}

// Decrypts the factory configuration in place, preferring update_cpe_mib.xml over cpe_mib.xml when
// it exists. A nonzero result from decrypt_file is treated as nothing to do: the temporary file is
// removed, the source stays untouched and that result is returned.
extern "C" int decryption_pre_config(void) {
    std::string dir = gw_path(kFactoryDir);
    std::string source = dir + "/update_cpe_mib.xml";
    if (access(source.c_str(), F_OK) != 0) source = dir + "/cpe_mib.xml";
    // The temporary file sits in the same directory as the source because rename cannot cross file
    // systems.
    std::string temp = dir + "/temp.xml";
    int rc = decrypt_file(source.c_str(), temp.c_str());
    if (rc == 0) {
        // One rename: the factory copy is never missing or half written.
        chmod(temp.c_str(), 0600);
        if (rename(temp.c_str(), source.c_str()) == 0) {
            LOG(kModule, 0, " decryption_pre_config successful\n");
            return 0;
        }
        rc = -1;
    }
    unlink(temp.c_str());
    LOG(kModule, 0, " no need decryption_pre_config\n");
    return rc;
}

// Stores a number directly in a tree node and asks for a save. The lock spans both lookup and
// write, so the node cannot be changed in between by another thread that takes the same lock; the
// save is requested after it is released. Returns -1 for a null or unknown path.
extern "C" int set_wan_param(const char *path, unsigned int value) {
    if (path == nullptr) return -1;
    pthread_mutex_lock(&cpe_mib_tree_lock);
    ParamNode *node = paramNode_get(path);
    if (node == nullptr) {
        pthread_mutex_unlock(&cpe_mib_tree_lock);
        return -1;
    }
    // node_value prefers ex_value, so an old one left here would hide the new number.
    free(node->ex_value);
    node->ex_value = nullptr;
    snprintf(node->value, sizeof node->value, "%u", value);
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    LOG(kModule, 4, "Need save param=%s\n", path);
    LOG(kModule, 4, "Need save param value =%d\n", static_cast<int>(value));
    tr069mib_need_save();
    return 0;
}

// Writes the VLAN id and priority to the first connection under the given WANConnectionDevice,
// taking PPP before IP. With index 1, VLAN 100, priority 5, first PPP instance 2 and the X_QV
// names, WANConnectionDevice.1.WANPPPConnection.2.X_QV_VLANID becomes 100 and X_QV_802-1pMark
// becomes 5. VLAN id 0 is refused, so an existing setting is not overwritten by it.
extern "C" void update_wan_new_config(int wcd_index, unsigned int vlan_id, unsigned int priority) {
    if (wcd_index <= 0 || vlan_id == 0) {
        LOG(kModule, 4, "wan_index or vlanid error\n");
        return;
    }
    int ppp[200];
    int ip[200];
    std::string ppp_path = fmt("%s%d.%s.", kWcdPath, wcd_index, "WANPPPConnection");
    std::string ip_path = fmt("%s%d.%s.", kWcdPath, wcd_index, "WANIPConnection");
    int ppp_count = mib_getinstances(ppp_path.c_str(), ppp);
    LOG(kModule, 4, "get ppp wcd instaces = %d\n", ppp_count);
    int ip_count = mib_getinstances(ip_path.c_str(), ip);
    LOG(kModule, 4, "get ip wcd instaces = %d\n", ip_count);
    std::string conn;
    if (ppp_count >= 1)
        conn = fmt("%s%d.", ppp_path.c_str(), ppp[0]);
    else if (ip_count >= 1)
        conn = fmt("%s%d.", ip_path.c_str(), ip[0]);
    if (conn.empty()) {
        LOG(kModule, 4, "no ppp and ip wan connection\n");
        return;
    }
    set_wan_param((conn + vlanid_name).c_str(), vlan_id);
    set_wan_param((conn + pri_name).c_str(), priority);
}

// Older releases kept the VLAN marks in the link configuration; they move to
// the connection. All three old leaves are read before any is removed, so a
// failure part-way leaves an instance as it was.
extern "C" void sync_wan_config(void) {
    int list[200];
    int count = mib_getinstances(kWcdPath, list);
    LOG(kModule, 4, "get wcd instaces = %d\n", count);
    if (count <= 0) {
        LOG(kModule, 0, "get instances error\n");
        return;
    }
    // The second bound keeps the loop inside list even if the reported count is larger.
    for (int k = 0; k < count && k < 200; k++) {
        int i = list[k];
        if (i < 1) continue;
        std::string base = fmt("%s%d.%s.", kWcdPath, i, linkconfig_name);
        std::string mark_path = base + "VLANIDMark";
        std::string vlan_path = base + "VLANID";
        std::string pri_path = base + "802-1pMark";

        // A missing VLANIDMark is tolerated: mark stays 0, the other old leaves are still removed,
        // and no value is moved to the connection.
        ParamNode *mark_node = paramNode_get(mark_path.c_str());
        unsigned int mark = 0;
        if (mark_node == nullptr)
            LOG(kModule, 0, "get old vlanidmark path param node failed, path = %s\n",
                mark_path.c_str());
        else
            mark = strtoul32(node_value(mark_node), nullptr, 10);
        // The value of VLANID is not used; the id that moves is VLANIDMark. An instance without
        // this leaf is skipped, which is how one whose old leaves have already been removed passes
        // through unchanged.
        ParamNode *vlan_node = paramNode_get(vlan_path.c_str());
        if (vlan_node == nullptr) {
            LOG(kModule, 0, "get old vlanid path param node failed, path = %s\n", vlan_path.c_str());
            continue;
        }
        ParamNode *pri_node = paramNode_get(pri_path.c_str());
        if (pri_node == nullptr) {
            LOG(kModule, 0, "get old vlanid path param node failed, path = %s\n", pri_path.c_str());
            continue;
        }
        // The number has to be parsed before the nodes are freed, since the text belongs to the
        // node.
        unsigned int priority = strtoul32(node_value(pri_node), nullptr, 10);

        if (mark_node != nullptr && freeParamNode(mark_node) != 0)
            LOG(kModule, 0, "remove param node failed, path = %s\n", mark_path.c_str());
        if (freeParamNode(vlan_node) != 0) {
            LOG(kModule, 0, "remove param node failed, path = %s\n", vlan_path.c_str());
            continue;
        }
        if (freeParamNode(pri_node) != 0) {
            LOG(kModule, 0, "remove param node failed, path = %s\n", pri_path.c_str());
            continue;
        }
        // For example, VLANIDMark "100" and 802-1pMark "5" lead to update_wan_new_config(i, 100,
        // 5).
        if (mark != 0) {
            LOG(kModule, 4, "802-1pMark = %d, and vlan id = %d\n", static_cast<int>(priority),
                static_cast<int>(mark));
            update_wan_new_config(i, mark, priority);
        }
    }
}

// Loads the device-held agent settings into globals. A failed read is not fatal: the save period
// and the enable flag keep their earlier values, ISPName ends up empty, and the function returns 0
// regardless.
extern "C" int initGlobeParam(void) {
    int locate[4] = {0, 0, 0, 0};
    unsigned int period = 0;
    int rc = dev_X_ZOL_AGENT_CfgSavePeriod(0, &period, locate);
    LOG(kModule, 4, "  X_ZOL_AGENT_CfgSavePeriod =%d \n", static_cast<int>(period));
    if (rc == 0) setCfgSavePeriodNew(period);

    char text[512];
    memset(text, 0, sizeof text);
    rc = dev_X_ZOL_AGENT_Tr069Enable(0, text, locate);
    text[sizeof text - 1] = '\0';
    LOG(kModule, 4, " Tr069Enable =%s \n", text);
    // Only the two exact words change the flag; any other text leaves it as it was.
    if (rc == 0) {
        if (strcmp(text, "enable") == 0)
            tr069enable_flag = 1;
        else if (strcmp(text, "disable") == 0)
            tr069enable_flag = 0;
    }

    // text is reused from the enable query, so it is cleared to keep that answer out of the ISP
    // name.
    memset(ISPName, 0, sizeof ISPName);
    memset(text, 0, sizeof text);
    if (dev_X_ZOL_AGENT_ISPName(0, text, locate) == 0) {
        text[sizeof text - 1] = '\0';
        strcpy_s(ISPName, text, sizeof ISPName);
    }

    tr143UDPEchoDataInit();
    rc = tr143UDPEchoEnableInit();
    if (rc < 0) LOG(kDevModule, 1, "tr143UDPEchoEnableInit error! result = %d\n", rc);
    return 0;
}

// Copies four identity values from the device into the parameter tree in two passes. All four are
// read before the first is stored, so a failed read leaves the tree unchanged; a failed store
// returns -1 at once, and the values stored before it remain.
extern "C" int confirmDeviceInfoInMib(void) {
    // One row per value. read_failed is a format taking the result code and value_line one taking
    // the value, so a new row's texts need matching placeholders.
    struct Item {
        int (*read)(int, void *, int *);
        const char *read_failed;
        const char *path;
        const char *value_line;
        char value[512];
    };
    Item items[] = {
        {dev_ProductClass, " dev_ProductClass failed res=%d\n",
         "InternetGatewayDevice.DeviceInfo.ProductClass", " productClass=%s\n", {}},
        {dev_SerialNumber, " dev_SerialNumber failed res=%d\n",
         "InternetGatewayDevice.DeviceInfo.SerialNumber", " serialNumber=%s\n", {}},
        {dev_SoftwareVersion_Wrapper, " dev_SoftwareVersion_Wrapper failed res=%d\n",
         "InternetGatewayDevice.DeviceInfo.SoftwareVersion", " softwareVersion=%s\n", {}},
        {dev_HardwareVersion_Wrapper, " dev_HardwareVersion_Wrapper failed res=%d\n",
         "InternetGatewayDevice.DeviceInfo.HardwareVersion", " HardwareVersion=%s\n", {}},
    };
    int locate[4] = {0, 0, 0, 0};
    for (Item &it : items) {
        int res = it.read(0, it.value, locate);
        it.value[sizeof it.value - 1] = '\0';
        if (res != 0) {
            LOG(kDevModule, 1, it.read_failed, res);
            return -1;
        }
    }
    for (Item &it : items) {
        int res = setParamValue_s(it.path, it.value);
        if (res != 0) {
            LOG(kDevModule, 1, " setParamValue_s failed res=%d\n", res);
            LOG(kDevModule, 1, it.value_line, it.value);
            return -1;
        }
    }
    return 0;
}

// A kept value longer than its buffer is not kept at all: restoring it cut
// would store a wrong account.
extern "C" void wan_ppp_account_backup(char *user, char *password) {
    if (user == nullptr || password == nullptr) return;
    const char *paths[] = {kPppUserPath, kPppPasswordPath};
    char *outs[] = {user, password};
    for (int i = 0; i < 2; i++) {
        char value[1024];
        memset(value, 0, sizeof value);
        getParamValue_s(paths[i], value);
        value[sizeof value - 1] = '\0';
        // The output is emptied first, so a value that does not fit comes back as an empty string,
        // which wan_ppp_account_restore takes as nothing to restore. Both buffers must hold
        // PPP_ACCOUNT_SIZE bytes.
        outs[i][0] = '\0';
        if (strlen(value) < PPP_ACCOUNT_SIZE) strcpy_s(outs[i], value, PPP_ACCOUNT_SIZE);
        memset(value, 0, sizeof value);
    }
}

// The account is restored only as a pair: if either part is empty, neither is written, so a kept
// user name is not combined with some other password.
extern "C" void wan_ppp_account_restore(const char *user, const char *password) {
    if (user == nullptr || password == nullptr || user[0] == '\0' || password[0] == '\0') return;
    setParamValue_s(kPppUserPath, user);
    setParamValue_s(kPppPasswordPath, password);
}

// Gives the first PPP connection a default user name derived from a port's MAC address when it has
// none. 00:11:22:33:44:55 becomes 001122334455@vanehisp. A name already stored wins over the
// derived one; when the two differ, the stored text is set again.
extern "C" void wan_ppp_username_configure(void) {
    char stored[1024];
    memset(stored, 0, sizeof stored);
    int rc = getParamValue_s(kPppUserPath, stored);
    stored[sizeof stored - 1] = '\0';
    LOG_TEXT(kModule, 4, rc == 0 ? " getParamValue is sucess\n" : " getParamValue is failed\n");

    char mac[64];
    memset(mac, 0, sizeof mac);
    int locate[4] = {1, 1, 1, 2};
    int res = tr098_show_port_macaddress(0, mac, locate);
    if (res != 0) {
        LOG(kModule, 1, "tr098_show_port_macaddress failed! result = %d\n", res);
        return;
    }
    mac[sizeof mac - 1] = '\0';
    std::string switch_mac;
    for (const char *p = mac; *p != '\0'; p++)
        if (*p != ':') switch_mac += *p;
    std::string buf = fmt("%s@vanehisp", switch_mac.c_str());
    LOG(kModule, 4, " switch_mac = %s\n", switch_mac.c_str());
    LOG(kModule, 4, "buf = %s\n", buf.c_str());

    if (stored[0] != '\0') {
        if (buf != stored) {
            LOG(kModule, 4, " tr069_mac and buf is different  set ......\n");
            setParamValue_s(kPppUserPath, stored);
        }
    } else if (rc == 0) {
        // stored is also empty when the read failed, so rc is checked to avoid putting the default
        // over a name that could not be read.
        setParamValue_s(kPppUserPath, buf.c_str());
    }
}

// Fetches the password of the "admin" web user and passes it to the device function of editions
// 895 and 666; for other editions it is read and then dropped. A failing step ends the function,
// so the later ones do not run.
extern "C" void web_user_password_configure(void) {
    int rc = web_client_Init();
    if (rc != 0) {
        LOG(kModule, 1, "web_client_Init  failed! result = %d\n", rc);
        return;
    }
    const char user[] = "admin";
    int locate[4] = {0, 0, 0, 0};
    if (U_ISP_NAME == 666) {
        // The device function takes a writable buffer, so it gets a copy of the constant name.
        char name[sizeof user];
        memcpy(name, user, sizeof user);
        rc = dev_vane_userinfo_username(1, name, locate);
        if (rc != 0) {
            LOG(kModule, 1, "dev_vane_userinfo_username  fail! username : %s ,result :%d\n", user,
                rc);
            return;
        }
    }
    char password[WEB_PASSWORD_SIZE];
    memset(password, 0, sizeof password);
    rc = web_get_single_userinfo(2, user, password);
    if (rc != 0) {
        LOG(kModule, 1, "web_get_single_userinfo  failed! result = %d\n", rc);
        return;
    }
    password[sizeof password - 1] = '\0';
    if (U_ISP_NAME == 895)
        dev_account_webuser_info_super_password(1, password, locate);
    else if (U_ISP_NAME == 666)
        dev_vane_userinfo_password(1, password, locate);
    memset(password, 0, sizeof password);
}

// Runs the WAN synchronisation once, and only on software version "WS4416". The flag file records
// that it has been done, so deleting that file makes the next call synchronise again.
extern "C" void tr069_syn_wan_configure(void) {
    const char *version = sysGetSoftVersion();
    if (version == nullptr) {
        LOG(kModule, 1, "softwareVersion is NULL !!!\n");
        return;
    }
    std::string flag = gw_path(kWanSynFlag);
    if (strcmp(version, "WS4416") != 0 || access(flag.c_str(), F_OK) == 0) return;
    LOG(kModule, 4, "start .........update tr069 wan!!!\n");
    sfu_hgu_init_sync_wan_config();
    // The flag is created after the synchronisation, so an interruption in between leads to a
    // repeat at the next start rather than a skipped run.
    create_flag_file(flag);
    LOG(kModule, 4, "ending ...........update tr069 wan OK!!!\n");
}

// Reads the server type from the edition's own parameter and leaves the protocol name in
// ISP_VOIP_PROTOCOL. For edition 1 or 2, "2" becomes "H.248" and anything else, including an empty
// value, becomes "SIP"; the other editions take the text as it stands. The return value is that of
// the read, but ISP_VOIP_PROTOCOL is rewritten even when the read fails.
extern "C" int get_voip_protocol_from_tr069(void) {
    const ServerTypeRow *row = &kServerTypes[sizeof kServerTypes / sizeof kServerTypes[0] - 1];
    for (const ServerTypeRow &r : kServerTypes)
        if (r.edition == U_ISP_NAME) {
            row = &r;
            break;
        }
    char value[1024];
    memset(value, 0, sizeof value);
    int rc = getParamValue_s(row->path, value);
    value[sizeof value - 1] = '\0';
    if (rc != 0) LOG(kVoiceModule, 3, "get Voip protocol fialed\n");
    if (row->maps_h248)
        strcpy_s(ISP_VOIP_PROTOCOL, strcmp(value, "2") == 0 ? "H.248" : "SIP",
                 sizeof ISP_VOIP_PROTOCOL);
    else
        strcpy_s(ISP_VOIP_PROTOCOL, value, sizeof ISP_VOIP_PROTOCOL);
    LOG(kVoiceModule, 3, "get Voip protocol %s\n", ISP_VOIP_PROTOCOL);
    return rc;
}

// Settles which side decides the voice protocol. A script result below 1 makes the parameter tree
// the source, and its protocol is handed to the voice library; otherwise the library is asked.
// Either way the outcome is stored in voice profile 1. Failures are only logged, and the function
// returns 0.
extern "C" int voip_init(void) {
    int res = RegisterRefreshVoiceCfgFunc(handleVoipIssueAfterInitComplete);
    LOG(kVoiceModule, 3, "Invoke RegisterRefreshVoiceCfgFunc() , res=%d\n", res);
    if (Tr104VoiceCfgInit(1) != 0) LOG(kVoiceModule, 1, "Invoke init_tr104voiceCfg() failed\n");
    res = Tr104GetProtocolTypeFromScript();
    LOG(kVoiceModule, 4, "read Tr104GetProtocolTypeFromScript() res=%d\n", res);

    char protocol[TR104_PROTOCOL_SIZE];
    memset(protocol, 0, sizeof protocol);
    int locate[4] = {0, 0, 0, 0};
    if (res < 1) {
        if (res == -1)
            LOG(kVoiceModule, 1, "read Tr104GetProtocolTypeFromScript failed res=%d\n", res);
        voip_pre_start_flag = 1;
        // This fills ISP_VOIP_PROTOCOL, which the next line copies, so the order matters.
        get_voip_protocol_from_tr069();
        strcpy_s(protocol, ISP_VOIP_PROTOCOL, sizeof protocol);
        int rc = Tr104ProfileSignalingProtocol(1, protocol, locate);
        if (rc != 0)
            LOG(kVoiceModule, 1, "Invoke Tr104ProfileSignalingProtocol() failed , res=%d\n", rc);
    } else {
        // The script set the protocol: store what the voice library now says.
        if (Tr104ProfileSignalingProtocol(0, protocol, locate) != 0) protocol[0] = '\0';
        protocol[sizeof protocol - 1] = '\0';
    }
    store_signaling_protocol(protocol);
    return 0;
}

// Only a count of exactly 8 gives a maximum of 8; any other count, an error value included, gives
// 4.
extern "C" void init_wifi_configure(void) {
    WIFI_SIGN = qv_get_ssid_num();
    LOG("all", 1, "qv_get_ssid_num success is %d\n", WIFI_SIGN);
    MAX_WIFI_NUM = WIFI_SIGN == 8 ? 8 : 4;
    LOG("all", 1, "MAX_WIFI_NUM  is %d\n", MAX_WIFI_NUM);
}

// Returns 1 for 8 SSIDs, 0 for 4 and -1 for any other count. It refreshes WIFI_SIGN as a side
// effect but leaves MAX_WIFI_NUM as init_wifi_configure set it.
extern "C" int wifi_single_frequency(void) {
    WIFI_SIGN = qv_get_ssid_num();
    LOG("all", 1, "qv_get_ssid_num success is %d\n", WIFI_SIGN);
    if (WIFI_SIGN == 8) return 1;
    if (WIFI_SIGN == 4) return 0;
    return -1;
}
