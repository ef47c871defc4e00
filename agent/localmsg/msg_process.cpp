// Handlers of the local message classes: reads and writes routed by command,
// logger settings, notifications of changed values merged into the value
// store, the manual Inform request and the raw-block requests routed by
// block type. All run in the message-server thread.
#include "localmsg/msg_process.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cwmp/event.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/session_sems.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/TRF_param.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "localmsg/client/tr069_msgClient.h"
#include "localmsg/msg_neighbours.h"
#include "localmsg/tr069_msgServer.h"
#include "platform/board.h"
#include "platform/status_store.h"
#include "runtime/TimerList.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/startup_services.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

// Routes each local message by its class in tr069MsgDispatch, then by command, keyword or block
// type through constant tables. Request handlers first build a reply from the request header, run
// the matching row, put its result in the reply and send it; the alarm, notification and
// first-boot branches send none here. Changed values go through the parameter store and end in
// do_value_changed, which wakes the Inform session through SEM_INFORM when the change calls for
// it. The manual Inform request also waits on SEM_INFORM_STATUS for the outcome, so it holds up
// the calling thread for several seconds.
int setUADFlag = 0;
// Set to 1 when a manual Inform request starts and put back to 0 once its wait for the session has
// ended.
int hasManualInform = 0;
// Holds the last value received with RAW_SET_LAN_ACS_ENABLE; the same variable is handed by
// address to the parameter store.
int lan_tr069_acs_flag = 0;

namespace {

const char kModule[] = "tr069_msg";
// "The request's command is unknown", in the GBK the gateway's consoles use.
#define CMD_UNKNOWN_TEXT "\xc7\xeb\xc7\xf3\xcf\xfb\xcf\xa2\xb5\xc4\xc3\xfc\xc1\xee\xc0\xe0\xb1\xf0\xce\xb4\xd6\xaa\n"

const char kAcsUrl[] = "InternetGatewayDevice.ManagementServer.URL";
// Matched as a substring, so a parameter anywhere below this object counts as a LAN setting.
const char kLanHostConfig[] = "InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.";
const char kLanAcsEnable[] = "InternetGatewayDevice.ManagementServer.LANACSEnable";
const char kHgstatus[] = "/var/hgstatus";
const char kInformSuccess[] = "/var/inform_success";
const size_t kCustomSize = 100;
const size_t kLoggerModulesSize = 512;  // at most 511 characters
const size_t kStoredValueSize = 1024;
// One try per second, so a manual Inform request waits about ten seconds at most.
const int kInformWaitTries = 10;
// This and the next three are values of "informstatus" in the hgstatus file, which also serve as
// the result of a manual Inform reply. The first three are written here; 10 is only compared with
// what the file holds.
const int kStatusNoChannel = 1;
const int kStatusNoAddress = 5;
const int kStatusNoAnswer = 6;
const int kStatusInformAnswered = 10;
const int kEdition921 = 921;
const int kEdition5 = 5;
const int kPortmappingSyncTimer = 20210811;
const unsigned kPortmappingSyncSeconds = 3;

// The class-4 merge skips these names altogether: their values are neither stored nor reported
// from there. The match is on the full name, so a new entry must be spelled out to the last
// component.
const char *const kVoiceIpVlanParams[] = {
    "InternetGatewayDevice.X_ZOL_VOIP_IPPARAMS.AddressingType",
    "InternetGatewayDevice.X_ZOL_VOIP_IPPARAMS.ExternalIPAddress",
    "InternetGatewayDevice.X_ZOL_VOIP_IPPARAMS.SubnetMask",
    "InternetGatewayDevice.X_ZOL_VOIP_IPPARAMS.DefaultGateway",
    "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.VLANIDMark",
    "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.EthernetPriorityMark",
    "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.RTP.VLANIDMark",
    "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.RTP.EthernetPriorityMark",
};

// The new name is written over the old one in the message itself, so "to" must not be longer than
// "from". Both rows meet this: "X_QV_" is four characters shorter than "X_DW-NET_".
const struct {
    const char *from;
    const char *to;
} kStandbyServerNames[] = {
    {"InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_DW-NET_Standby-ProxyServer",
     "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_QV_Standby-ProxyServer"},
    {"InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_DW-NET_Standby-ProxyServerPort",
     "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.SIP.X_QV_Standby-ProxyServerPort"},
};

// Wi-Fi key names that make one edition's web server mark its key as set.
const struct {
    // Either name selects the row. They are searched as substrings of the received name, and the
    // instance number, 1 or 5, keeps the two rows apart.
    const char *key_names[2];
    const char *set_key;
    // Used as the LOG format with the int result as its one argument, so a new text needs exactly
    // one %d.
    const char *fail_text;
} kTansyWifiKeys[] = {
    {{"InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.KeyPassphrase",
      "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.PreSharedKey.1.PreSharedKey"},
     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.X_QV_SetKey",
     "set 2.4G wifi setParamValue_s is FAIL: result =%d \n"},
    {{"InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.KeyPassphrase",
      "InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.PreSharedKey.1.PreSharedKey"},
     "InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.X_QV_SetKey",
     "set 5G wifi  setParamValue_s is FAIL: result =%d\n"},
};

// Fills the reply header from the request; -1 when the sender has no reply
// type (no reply can be sent).
int build_reply(const tr069_msgbuf *msg, tr069_msgbuf *reply) {
    // Clearing the whole reply first means that a handler which fails before filling in data sends
    // back zeros, not leftover stack content.
    memset(reply, 0, sizeof *reply);
    // The type of a request tells who sent it; the reply needs the type on which that sender
    // receives. The lookup comes before the header is filled, and callers must give up on -1
    // because the reply then has no destination.
    int type = getRecvmsgTypeBySender(static_cast<int>(msg->mtype));
    if (type < 0) return -1;
    reply->mtype = type;
    reply->msgclass = msg->msgclass;
    reply->cmd = msg->cmd;
    reply->reserved = msg->reserved;
    reply->num = msg->num;
    reply->req_id = msg->req_id;
    return 0;
}

// For handlers that loop over num pairs: the upper bound keeps both the message's params array and
// the local arrays of TR069_MAX_PARAM_NUM entries within range, the lower one makes params[0] a
// pair that was really sent.
bool pair_count_ok(const tr069_msgbuf *msg) {
    return msg->num >= 1 && msg->num <= TR069_MAX_PARAM_NUM;
}

// Names and values are used as C texts: never past their fields.
void terminate_pairs(tr069_msgbuf *msg) {
    // Goes over all slots rather than the first num, so the result does not depend on the count in
    // the message. It overwrites the last byte of each field: a text that fills its field loses
    // one character.
    for (int i = 0; i < TR069_MAX_PARAM_NUM; ++i) {
        msg->params[i].paramName[TR069_PARAM_NAME_SIZE - 1] = '\0';
        msg->params[i].paramValue[TR069_PARAM_VALUE_SIZE - 1] = '\0';
    }
}

// Valid for requests only; in a reply the same field holds the receiver's type.
int sender_of(const tr069_msgbuf *msg) { return static_cast<int>(msg->mtype); }

// Takes the request and the reply with its header already filled. The return value becomes the
// reply's result, so a handler neither sets that field nor sends the reply.
typedef int (*command_handler)(tr069_msgbuf *, tr069_msgbuf *);

struct command_row {
    int cmd;
    command_handler handler;
    // With true, a request with num 0 is refused before the handler runs. With false, the handler
    // must cope with num 0 itself.
    bool pairs;  // reads the request's pairs, so at least one must come
};

// The read and write tables are separate, so a write command sent in a class-0 message is answered
// as unknown and does not run.
const command_row kReadCommands[] = {
    {CMD_OPT_CPEGET, __cmd_opt_cpeget, true},
    {CMD_OPT_PRIVATE_PARAM_GET, __cmd_opt_private_param_get, true},
};

// Registration checks its own pair count; the factory resets and the LAN
// VLAN push carry none.
const command_row kWriteCommands[] = {
    {CMD_OPT_CPESET, __cmd_opt_cpeset, true},
    {CMD_OPT_DEVICE_REGISTER, __cmd_opt_device_register, false},
    {CMD_OPT_LOCAL_FACTORY_RESET, __cmd_opt_device_local_factory_reset, false},
    {CMD_OPT_PRIVATE_PARAM_SET, __cmd_opt_private_param_set, true},
    {CMD_OPT_LOCAL_RQDS_FACTORY_RESET, __cmd_opt_device_local_rqds_factory_reset, false},
    {CMD_OPT_OMCI_NOTIFY_TR069_CONFIG, __cmd_opt_device_omci_notify_tr069_config, false},
};

// Taking the table by reference keeps its length in the type, so rows can be added without a count
// to maintain. The pointer returned is into a constant table and stays valid.
template <size_t N>
const command_row *find_command(const command_row (&table)[N], int cmd) {
    for (const command_row &row : table)
        if (row.cmd == cmd) return &row;
    return nullptr;
}

// Runs the command of a class-0 or class-1 request; its result for the reply.
template <size_t N>
int run_command(const command_row (&table)[N], tr069_msgbuf *msg, tr069_msgbuf *reply,
                const char *unknown_text) {
    // The command is looked up before the count is checked because the row decides whether zero
    // pairs are allowed. With num 0, CMD_OPT_CPEGET gets MSG_NUM_ERROR while
    // CMD_OPT_DEVICE_REGISTER goes on to its handler; with num -1 both are refused, and an unknown
    // command gives MSG_CMD_UNKNOWN whatever its count.
    const command_row *row = find_command(table, msg->cmd);
    if (row == nullptr) {
        LOG(kModule, 0, "%s", unknown_text);
        return MSG_CMD_UNKNOWN;
    }
    // No more than 11 pairs are ever read from a request.
    if (msg->num < 0 || msg->num > TR069_MAX_PARAM_NUM || (row->pairs && msg->num == 0)) {
        LOG(kModule, 1, "request of command %d with %d pairs refused\n", msg->cmd, msg->num);
        return MSG_NUM_ERROR;
    }
    // Has to come before the handler, which gets the names and values as terminated texts.
    terminate_pairs(msg);
    return row->handler(msg, reply);
}

void run_diagnostic_complete(tr069_msgbuf *) { diagnostic_complete_notify_deal(); }
void run_nslookup_complete(tr069_msgbuf *) { nslookup_diagnostic_complete_notify_deal(); }
void run_wan_active(tr069_msgbuf *msg) {
    // Relies on the caller having checked that at least one pair came and having terminated its
    // value.
    deal_wan_active_set_wan_extend_params(msg->params[0].paramValue);
}

// Class-4 keywords: the first pair's name picks a handler instead of the merge.
const struct {
    const char *keyword;
    // Returns nothing, so a keyword message is reported as handled with 0 whatever the handler
    // met.
    void (*handler)(tr069_msgbuf *);
} kNotifyKeywords[] = {
    {"MANAGE_CHANNEL_NOTIFY", manage_channel_notify_deal},
    {"IP_CHANGE_NOTIFY", ip_change_notify_deal},
    {"TRACEROUTE_DIAGNOSTIC_COMPLETE_NOTIFY", run_diagnostic_complete},
    {"PPPOE_EMULATOR_COMPLETE_NOTIFY", run_diagnostic_complete},
    {"NSLOOKUP_DIAGNOSTIC_COMPLETE_NOTIFY", run_nslookup_complete},
    {"LOWLAYER_WAN_ACTIVE", run_wan_active},
};

// Prints three mode values ahead of the service list, to the process's standard output and not to
// the log. The block data is not used.
int dump_wan_services(void *) {
    printf("  now omci mode =%d \n", get_omci_mode());
    printf("  final appcase =%d \n", get_application_case());
    printf("  period_query_mark =%d\n", get_period_query_mark());
    return dumpAllWanService(1);
}
int dump_wan_map(void *) { return dumpWanName2InstancePathTable(); }

// Class-7 notifications by block type.
const struct {
    uint32_t type;
    // Gets the start of the block data, without the message header or sender; its return value
    // becomes the result of the dispatch.
    int (*handler)(void *);
} kRawNotifications[] = {
    {RAW_NOTIFY_WANSERVICE_CHANGE, deal_notify_wanservice_change},
    {RAW_NOTIFY_DUMP_WAN_MAP, dump_wan_map},
    {RAW_NOTIFY_DUMP_WANSERVICE, dump_wan_services},
    {RAW_NOTIFY_WAN_MULTICAST_VLAN_CHANGE, deal_notify_wanmutivlan_change},
    {RAW_NOTIFY_IPV6_ENABLE_CHANGE, deal_notify_ipv6enable_change},
};

// A parameter the definition tree holds, so that a change of it can be
// reported.
bool has_definition(const char *name) {
    // An empty name is refused first, which also keeps name[len - 1] inside the text. A name
    // ending in a dot is an object path and not a single parameter, so it is refused without a
    // search.
    size_t len = strlen(name);
    if (len == 0 || name[len - 1] == '.') return false;
    // The tree is searched under its read lock. Only the yes or no leaves the locked part, never
    // the node pointer, which could go stale once the lock is released.
    param_tree_rdlock();
    bool found = param_search(name) != nullptr;
    param_tree_unlock();
    return found;
}

// The name is always a terminated text afterwards: empty when get_custom fails, otherwise cut at
// size - 1 at the latest. The size must be at least 1.
void read_custom(char *name, size_t size) {
    memset(name, 0, size);
    if (get_custom(name) != 0) {
        printf("get_custom is fail\n");
        name[0] = '\0';
    }
    name[size - 1] = '\0';
}

// Used where the request ends without an answer from a session. The success flag file is removed
// as well, since it would contradict the status just written.
void write_inform_status(int status) {
    write_hgstatus_inform(status, 0);
    std::string flag = gw_path(kInformSuccess);
    struct stat st;
    if (stat(flag.c_str(), &st) == 0) {
        unlink(flag.c_str());
        LOG("init", 0, "rm /var/inform_success \n");
    }
}

// Reads the status back from the file and not from a variable, because an outcome that was not
// written here has to be picked up too.
int read_inform_status(void) {
    char value[32];
    memset(value, 0, sizeof value);
    std::string file = gw_path(kHgstatus);
    getcfgx(file.c_str(), "informstatus", value, sizeof value);
    return atoi32(value);
}

// Copied bytewise since the offset need not be aligned for a uint32_t. The word is in the
// machine's own byte order, and offset + 4 must stay within the block data.
uint32_t block_word(const tr069_msgbuf *msg, size_t offset) {
    uint32_t word;
    memcpy(&word, msg->block.blockData + offset, sizeof word);
    return word;
}

int raw_update_wanservice(tr069_msgbuf *msg) {
    // In edition 921 an update from the OMCI sender is followed by a port-mapping synchronisation,
    // started by timer 3 seconds later. The timer is set whatever the update returned, and the
    // reply carries the result of the update alone.
    int rc = deal_remote_update_wanservice_info(msg->block.blockData);
    if (U_ISP_NAME == kEdition921 && sender_of(msg) == TR069_SENDER_OMCI)
        timerAdd(kPortmappingSyncTimer, kPortmappingSyncSeconds, sync_all_portmapping_to_tr069_bz,
                 nullptr);
    return rc;
}
int raw_set_wan_extend(tr069_msgbuf *msg) {
    return deal_remote_set_wan_extend_info(msg->block.blockData);
}
int raw_del_all_wan(tr069_msgbuf *) { return sfu_hgu_del_all_tr069wan_datamodel(); }
int raw_factory_reset_all(tr069_msgbuf *) { return deal_notify_local_factory_reset_all(); }
int raw_set_portmapping(tr069_msgbuf *msg) {
    // Block layout: bytes 0 to 3 hold the entry's index, the rule follows from byte 4. Copying it
    // into a local gives the rule proper alignment, which the address in the block may not have.
    MAS_PORT_MAPPING_INFO rule;
    memcpy(&rule, msg->block.blockData + sizeof(uint32_t), sizeof rule);
    dump_portmapping_info(&rule);
    return update_portmapping_one_entry(sender_of(msg), static_cast<int>(block_word(msg, 0)),
                                        &rule);
}
int raw_del_portmapping(tr069_msgbuf *msg) {
    return del_portmapping_one_entry(sender_of(msg), static_cast<int>(block_word(msg, 0)));
}
// The same function serves the class-10 query; here it gets no output buffer, so the reply carries
// only the result.
int raw_set_qos(tr069_msgbuf *msg) { return process_qos_operation(msg->block.blockData, nullptr); }
int raw_set_acl(tr069_msgbuf *msg) { return msg_set_acl(msg->block.blockData); }
int raw_set_dmz(tr069_msgbuf *msg) { return msg_set_dmz(msg->block.blockData); }
int raw_set_forwarding(tr069_msgbuf *msg) { return msg_set_forwarding(msg->block.blockData); }
int raw_set_transmit_wan(tr069_msgbuf *msg) { return msg_set_transmit_wan(msg->block.blockData); }
int raw_set_ddns(tr069_msgbuf *msg) { return msg_set_ddns(msg->block.blockData); }
int raw_set_ddns_default(tr069_msgbuf *) { return msg_set_ddns_default(); }
int raw_del_veip_wan(tr069_msgbuf *msg) { return msg_del_veip_wan(msg->block.blockData); }
int raw_del_all_veip_wan(tr069_msgbuf *) { return msg_del_all_veip_wan(); }
// Keeps the received word as it is, without reducing it to 0 or 1. The request is answered with 0
// whatever the store returns.
int raw_set_lan_acs(tr069_msgbuf *msg) {
    lan_tr069_acs_flag = static_cast<int>(block_word(msg, 0));
    setParamValue_i(kLanAcsEnable, &lan_tr069_acs_flag);
    LOG(kModule, 4, "out: set lan_acs %d\n", lan_tr069_acs_flag);
    return 0;
}
int raw_set_ipv6_info(tr069_msgbuf *msg) { return set_ipv6_info(msg->block.blockData); }

// Class-9 requests by block type.
const struct {
    uint32_t type;
    // Appears only in the log lines around the handler call; rows are chosen by type.
    const char *name;
    int (*handler)(tr069_msgbuf *);
} kRawSets[] = {
    {RAW_SET_WANSERVICE_UPDATE, "wan service update", raw_update_wanservice},
    {RAW_SET_WAN_EXTEND_INFO, "wan extend info", raw_set_wan_extend},
    {RAW_SET_DEL_ALL_WAN_DATAMODEL, "delete all wan data model", raw_del_all_wan},
    {RAW_SET_LOCAL_FACTORY_RESET_ALL, "local factory reset all", raw_factory_reset_all},
    {RAW_SET_PORTMAPPING, "set portmapping", raw_set_portmapping},
    {RAW_DEL_PORTMAPPING, "del portmapping", raw_del_portmapping},
    {RAW_QOS_OPERATION, "qos operation", raw_set_qos},
    {RAW_SET_ACL, "set acl", raw_set_acl},
    {RAW_SET_DMZ, "set dmz", raw_set_dmz},
    {RAW_SET_FORWARDING, "set forwarding", raw_set_forwarding},
    {RAW_SET_TRANSMIT_WAN, "set transmit wan", raw_set_transmit_wan},
    {RAW_SET_DDNS, "set ddns", raw_set_ddns},
    {RAW_SET_DDNS_DEFAULT, "set ddns default", raw_set_ddns_default},
    {RAW_DEL_VEIP_WAN, "del veip wan", raw_del_veip_wan},
    {RAW_DEL_ALL_VEIP_WAN, "del all veip wan", raw_del_all_veip_wan},
    {RAW_SET_LAN_ACS_ENABLE, "set lan_acs", raw_set_lan_acs},
    {RAW_SET_IPV6_INFO, "set ipv6 info", raw_set_ipv6_info},
};

int raw_get_all_wanservice(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    // Filled locally and copied to the reply only on result 0, so a partly filled list is not sent
    // after a failure. The reply's block must hold TR069_ALL_WANSERVICE_SIZE bytes.
    unsigned char data[TR069_ALL_WANSERVICE_SIZE];
    memset(data, 0, sizeof data);
    // The command-line sender, and any sender in edition 5, gets the list from the low layer.
    // Other senders get the same list that RAW_GET_ALL_WANSERVICE_MIB returns.
    int rc = sender_of(msg) == TR069_SENDER_CLI || U_ISP_NAME == kEdition5
                 ? deal_remote_get_all_wanservice_info_from_lowlayer(data)
                 : deal_remote_get_all_wanservice_info(data);
    if (rc == 0) memcpy(reply->block.blockData, data, sizeof data);
    return rc;
}
int raw_get_all_wanservice_mib(tr069_msgbuf *, tr069_msgbuf *reply) {
    unsigned char data[TR069_ALL_WANSERVICE_SIZE];
    memset(data, 0, sizeof data);
    int rc = deal_remote_get_all_wanservice_info(data);
    if (rc == 0) memcpy(reply->block.blockData, data, sizeof data);
    return rc;
}
int raw_get_wan_index(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    char name[TR069_WAN_NAME_SIZE];
    // The name in the block may lack its end, so a fixed number of bytes is copied and the last
    // one overwritten with zero before it is used as text.
    memcpy(name, msg->block.blockData, sizeof name);
    name[sizeof name - 1] = '\0';
    uint32_t index = 0;
    char out_name[TR069_WAN_NAME_SIZE];
    memset(out_name, 0, sizeof out_name);
    int rc = deal_remote_get_wan_index_by_wanname(name, &index, out_name);
    if (rc == 0) {
        out_name[sizeof out_name - 1] = '\0';
        // Reply layout: the index in bytes 0 to 3, then the full name field from byte 4. After a
        // failed lookup neither is written.
        memcpy(reply->block.blockData, &index, sizeof index);
        memcpy(reply->block.blockData + sizeof index, out_name, sizeof out_name);
    }
    return rc;
}
int raw_get_portmapping(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    MAS_PORT_MAPPING_INFO rule;
    memset(&rule, 0, sizeof rule);
    // The request's first word is the entry's index. The reply block holds the rule from byte 0,
    // without the index that precedes the rule in a set request.
    int rc = get_portmapping_one_entry(sender_of(msg), static_cast<int>(block_word(msg, 0)), &rule);
    if (rc == 0) {
        dump_portmapping_info(&rule);
        memcpy(reply->block.blockData, &rule, sizeof rule);
    }
    return rc;
}

// Class-10 queries by block type; the QoS answer goes back whatever its
// result.
const struct {
    uint32_t type;
    int (*handler)(tr069_msgbuf *, tr069_msgbuf *);
} kRawGets[] = {
    {RAW_GET_ALL_WANSERVICE, raw_get_all_wanservice},
    {RAW_GET_WAN_INDEX_BY_NAME, raw_get_wan_index},
    {RAW_GET_ALL_WANSERVICE_MIB, raw_get_all_wanservice_mib},
    {RAW_GET_PORTMAPPING, raw_get_portmapping},
};

}  // namespace

// Compares full names and answers 1 or 0; a null name counts as no match.
extern "C" int isVoiceIpVlanParam(const char *name) {
    if (name == nullptr) return 0;
    for (const char *param : kVoiceIpVlanParams)
        if (strcmp(name, param) == 0) return 1;
    return 0;
}

extern "C" void mapStandbyServerName(char *name) {
    if (name == nullptr) return;
    for (const auto &row : kStandbyServerNames)
        if (strcmp(name, row.from) == 0) {
            // Copies the new name with its end mark into the caller's buffer. The buffer must be
            // writable, and since the new name is shorter it fits wherever the old one did.
            memmove(name, row.to, strlen(row.to) + 1);
            return;
        }
}

// The session is woken only after ACL_changed succeeds; on failure SEM_INFORM stays untouched.
extern "C" int do_ACL_changed(void) {
    if (ACL_changed() != 0) {
        LOG(kModule, 1, "call ACL_changed() failed.\n");
        return -1;
    }
    LOG(kModule, 4, "call ACL_changed() success.\n");
    sem_post(&SEM_INFORM);
    return 0;
}

extern "C" int do_value_changed(char **names, int count) {
    if (names == nullptr) return -1;
    LOG("handler", 4, "try  lock  :  pthread_mutex_lock(&process_inform_mutex_lock)\n");
    // The mutex covers only the recording of the changes. It is released before SEM_INFORM is
    // posted, so a woken session does not have to wait for this thread.
    pthread_mutex_lock(&process_inform_mutex_lock);
    LOG("handler", 4, "ok   lock :   pthread_mutex_lock(&process_inform_mutex_lock)\n");
    int rc = val_changed(names, count);
    pthread_mutex_unlock(&process_inform_mutex_lock);
    LOG("handler", 4, "unlock :  pthread_mutex_unlock(&process_inform_mutex_lock)\n");
    if (rc == -1) {
        LOG(kModule, 1, "call val_changed() failed.\n");
        return -1;
    }
    // Of the results of val_changed, 2 wakes the session at once and -1 is a failure. Any other
    // value still returns 0 here, but no session is started for it.
    if (rc == 2)
        sem_post(&SEM_INFORM);
    else
        LOG(kModule, 4, "Notificaion is not 2, do nothing.\n");
    return 0;
}

extern "C" int __msg_read_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    tr069_msgbuf reply;
    if (build_reply(msg, &reply) != 0) {
        LOG(kModule, 0, "  can't  find receiver by sender  %d  \n", sender_of(msg));
        return -1;
    }
    int result = run_command(kReadCommands, msg, &reply, "   " CMD_UNKNOWN_TEXT);
    LOG(kModule, 4, "  After   __msg_read_process , rev =%d \n", result);
    // Refused and unknown commands are answered too, with their error code as the result, so the
    // sender need not wait for a timeout. A failed send is only logged and does not alter the
    // return value.
    reply.result = result;
    if (msgserver_send_reply(&reply) != 0) {
        printf("Msg send perror:\n: %s\n", strerror(errno));
        LOG(kModule, 0, "msg_read_process():msg snd\n");
    }
    return result;
}

extern "C" int __msg_write_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    tr069_msgbuf reply;
    if (build_reply(msg, &reply) != 0) {
        LOG(kModule, 0, "  can't  find receiver by sender %d  \n", sender_of(msg));
        return -1;
    }
    int result = run_command(kWriteCommands, msg, &reply, "  " CMD_UNKNOWN_TEXT);
    // Set after the handler has returned, so the handler's return value is what the sender sees,
    // even if the handler wrote this field.
    reply.result = result;
    if (msgserver_send_reply(&reply) != 0) LOG(kModule, 0, "send respone for msg_write_process failed\n");
    return result;
}

extern "C" int __msg_values_changed_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    if (!pair_count_ok(msg)) {
        LOG(kModule, 1, "values-changed notification with %d names dropped\n", msg->num);
        return -1;
    }
    terminate_pairs(msg);
    // Holds pointers into the message and no copies, so the message must stay unchanged until
    // do_value_changed returns. The count check above keeps num within the array.
    char *changed[TR069_MAX_PARAM_NUM];
    int count = 0;
    for (int i = 0; i < msg->num; ++i) {
        char *name = msg->params[i].paramName;
        // The server address has its own handling on top of the normal report: the name still goes
        // through the definition check and into the list.
        if (strcmp(name, kAcsUrl) == 0) do_ACL_changed();
        // One unknown name must not lose the report of the others.
        if (has_definition(name))
            changed[count++] = name;
        else
            LOG(kModule, 1, "param %s not exist \n", name);
    }
    return do_value_changed(changed, count);
}

extern "C" int __msg_changed_value_notify_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    if (!pair_count_ok(msg)) {
        LOG(kModule, 1, "changed-value notification with %d pairs dropped\n", msg->num);
        return -1;
    }
    terminate_pairs(msg);
    // Only the first pair's name is compared, and in full. On a match the other pairs are not
    // merged, and the function returns before setUADFlag is reset, so the flag stays for the next
    // merged message.
    for (const auto &row : kNotifyKeywords)
        if (strcmp(msg->params[0].paramName, row.keyword) == 0) {
            row.handler(msg);
            return 0;
        }

    int sender = sender_of(msg);
    char custom[kCustomSize];
    // The Wi-Fi key marking needs both this customer name and the web sender. It looks at the
    // names alone, so it also happens when the merge below finds the key unchanged.
    read_custom(custom, sizeof custom);
    if (strcmp(custom, "PH_TANSY") == 0 && sender == TR069_SENDER_WEB) {
        for (int i = 0; i < msg->num; ++i)
            for (const auto &row : kTansyWifiKeys)
                if (strstr(msg->params[i].paramName, row.key_names[0]) != nullptr ||
                    strstr(msg->params[i].paramName, row.key_names[1]) != nullptr) {
                    unsigned int set = 2;
                    int rc = setParamValue_u(row.set_key, &set);
                    if (rc != 0) LOG(kModule, 0, row.fail_text, rc);
                }
    }

    char *changed[TR069_MAX_PARAM_NUM];
    int count = 0;
    for (int i = 0; i < msg->num; ++i) {
        char *name = msg->params[i].paramName;
        const char *value = msg->params[i].paramValue;
        LOG(kModule, 4, "changed value of %s\n", name);
        // Testing only the last pair limits this to one save per message, however many LAN
        // settings it brings.
        if (sender == TR069_SENDER_WEB && i == msg->num - 1 && strstr(name, kLanHostConfig) != nullptr) {
            LOG(kModule, 0, " need save lan setting to falsh  \n");
            tr069mib_saved(save_cpe_mib_xml());
        }
        if (strcmp(name, kAcsUrl) == 0) do_ACL_changed();
        // While the flag is 1, registrar server names are left out of the merge. "continue" drops
        // just that pair; the rest of the message is processed as usual.
        if (setUADFlag == 1 && strstr(name, "SIP.RegistrarServer") != nullptr) {
            LOG(kModule, 0, "No need to set RegistrarServer value\n");
            continue;
        }
        if (isVoiceIpVlanParam(name)) continue;
        // Must come before the store is read: from here on the lookup, the write and the report
        // all use the mapped name.
        mapStandbyServerName(name);

        char stored[kStoredValueSize];
        memset(stored, 0, sizeof stored);
        // A parameter that cannot be read is skipped, so one bad name does not stop the other
        // pairs.
        if (getParamValue_s(name, stored) != 0) {
            LOG(kModule, 1, " get param=%s value error, type= %d\n", name, sender);
            continue;
        }
        // Unchanged values are neither written nor reported, which avoids needless Inform
        // sessions. The comparison is on text: with "1" stored, a received "1" is skipped but "01"
        // counts as a change.
        if (strcmp(stored, value) == 0) continue;
        if (setParamValue_s(name, value) != 0) {
            LOG(kModule, 1, "set param %s failed\n", name);
            continue;
        }
        // A name without definition stores nothing and cannot be reported.
        if (has_definition(name))
            changed[count++] = name;
        else
            LOG(kModule, 1, "param %s not exist \n", name);
    }
    // The flag covers one merged message only; the next one handles registrar names again unless
    // it is set anew.
    setUADFlag = 0;
    return do_value_changed(changed, count);
}

extern "C" int __msg_tr069_logger_set_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    tr069_msgbuf reply;
    if (build_reply(msg, &reply) != 0) {
        LOG(kModule, 0, "  can't find receiver by sender %d\n", sender_of(msg));
        return -1;
    }
    int result;
    if (!pair_count_ok(msg)) {
        LOG(kModule, 1, "logger settings with %d pairs refused\n", msg->num);
        result = MSG_NUM_ERROR;
    } else {
        terminate_pairs(msg);
        // Settings missing from the request reach set_logger as 0 or as an empty module list. With
        // only "-level" = "4" the call is set_logger(4, 0, 0, ""). If a name comes twice, the
        // later pair wins.
        int level = 0, mode = 0, size = 0;
        char modules[kLoggerModulesSize];
        memset(modules, 0, sizeof modules);
        for (int i = 0; i < msg->num; ++i) {
            const char *name = msg->params[i].paramName;
            const char *value = msg->params[i].paramValue;
            // The names are echoed in the reply in the same positions, including those not
            // recognised below; the values are not.
            strcpy_s(reply.params[i].paramName, name, TR069_PARAM_NAME_SIZE);
            if (strcmp(name, "-level") == 0)
                level = atoi32(value);
            else if (strcmp(name, "-mode") == 0)
                mode = atoi32(value);
            else if (strcmp(name, "-file_size") == 0)
                size = atoi32(value);
            else if (strcmp(name, "-module") == 0)
                strcpy_s(modules, value, sizeof modules);
        }
        result = set_logger(level, mode, size, modules);
        if (result == 0)
            LOG(kModule, 4, "call set_logger() success.\n");
        else
            LOG(kModule, 1, "call set_logger() failed.\n");
    }
    reply.result = result;
    if (msgserver_send_reply(&reply) != 0) LOG(kModule, 0, "  send respone for set logger failed\n");
    return result;
}

extern "C" int __msg_raw_block_notify_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    for (const auto &row : kRawNotifications)
        if (row.type == msg->block.blockType) return row.handler(msg->block.blockData);
    // An unknown block type is ignored and counts as success.
    return 0;
}

extern "C" int __msg_tr069_force_inform_process(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    tr069_msgbuf reply;
    if (build_reply(msg, &reply) != 0) {
        LOG(kModule, 0, "  can't  find receiver by sender  %d  \n", sender_of(msg));
        return -1;
    }
    LOG(kModule, 4, "Web trigger inform ,post SEM_INFORM.\n");
    hasManualInform = 1;

    tr069_ipaddr_t channel;
    memset(&channel, 0, sizeof channel);
    // -1 means that no obstacle was found and a session can be tried. It is not itself a status
    // that gets written.
    int status = -1;
    int waited = 0;
    // Without a usable management channel the request is answered at once instead of after a
    // useless wait: status 1 when the check fails, 5 when the channel's address is still 0.0.0.0.
    if (new_gmp_check_wan_ip_update(&channel) != 0)
        status = kStatusNoChannel;
    else if (strcmp(channel.tr069_ip, "0.0.0.0") == 0)
        status = kStatusNoAddress;
    if (status != -1) {
        write_inform_status(status);
    } else {
        // An outcome left over from an earlier session is not this one's.
        while (sem_trywait(&SEM_INFORM_STATUS) == 0) {
        }
        // The order matters: old outcomes are drained first, then the event is queued, and only
        // then is the session woken. Draining after the post could swallow the new outcome, and
        // queuing after it could let the session start without the event.
        add_event(event_code(EVENT_CONNECTION_REQUEST), "");
        sem_post(&SEM_INFORM);
        bool ended = false;
        // Polls once a second, checking before each sleep, so an outcome that is already there
        // costs no wait. If it is found on the fourth try (i = 3), waited is 3.
        for (int i = 0; i < kInformWaitTries; ++i) {
            if (sem_trywait(&SEM_INFORM_STATUS) == 0) {
                LOG(kModule, 3, "sem_trywait rev = %d break\n", 0);
                ended = true;
                break;
            }
            LOG(kModule, 4, "informTime = %d\n", i);
            sleep(1);
            ++waited;
        }
        if (hasManualInform == 1) {
            hasManualInform = 0;
            LOG(kModule, 4, "reset hasManualInform\n");
        }
        // Written only when no outcome came in time. Otherwise the status already in the file is
        // kept and read back below.
        if (!ended) write_inform_status(kStatusNoAnswer);
    }

    reply.result = read_inform_status();
    if (reply.result == kStatusInformAnswered) {
        // Only a request answered with status 10 carries the waiting time, as decimal text in
        // seconds, for example "3".
        snprintf(reply.mtext, sizeof reply.mtext, "%d", waited);
        LOG(kModule, 4, "temp_msg.mtext = %s\n", reply.mtext);
    }
    if (msgserver_send_reply(&reply) != 0)
        LOG(kModule, 0, "  send respone for  msg_write_process   failed  \n");
    return reply.result;
}

extern "C" int _msg_set_raw_block(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    tr069_msgbuf reply;
    if (build_reply(msg, &reply) != 0) {
        LOG(kModule, 0, "  can't  find receiver by sender %d  \n", sender_of(msg));
        return -1;
    }
    // Stays in place when no row matches, so an unknown block type is still answered, with this
    // code.
    int result = MSG_RAW_TYPE_UNKNOWN;
    for (const auto &row : kRawSets)
        if (row.type == msg->block.blockType) {
            LOG(kModule, 4, "enter: %s\n", row.name);
            result = row.handler(msg);
            LOG(kModule, 4, "out: %s, result %d\n", row.name, result);
            break;
        }
    reply.result = result;
    if (msgserver_send_reply(&reply) != 0) LOG(kModule, 0, "send respone for msg_write_process failed\n");
    return result;
}

extern "C" int _msg_get_raw_block(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    tr069_msgbuf reply;
    if (build_reply(msg, &reply) != 0) {
        LOG(kModule, 0, "can't find receiver by sender %d\n", sender_of(msg));
        return -1;
    }
    uint32_t type = msg->block.blockType;
    int result = MSG_RAW_TYPE_UNKNOWN;
    // Handled apart from the table because its answer carries the block type even when the result
    // is not 0; for the table's queries the type is set only on success and stays 0 otherwise.
    if (type == RAW_QOS_OPERATION) {
        LOG(kModule, 0, "block type is %d\n", static_cast<int>(type));
        result = process_qos_operation(msg->block.blockData, reply.block.blockData);
        reply.block.blockType = type;
    } else {
        for (const auto &row : kRawGets)
            if (row.type == type) {
                result = row.handler(msg, &reply);
                if (result == 0) reply.block.blockType = type;
                break;
            }
    }
    reply.result = result;
    if (msgserver_send_reply(&reply) != 0) LOG(kModule, 0, "send respone for msg_write_process failed\n");
    return result;
}

// The single entry for received messages. Apart from the cases that return 0 outright, the
// handler's result is passed on; replies were already sent by the handlers, so the caller must not
// answer again.
extern "C" int tr069MsgDispatch(tr069_msgbuf *msg) {
    if (msg == nullptr) return -1;
    switch (msg->msgclass) {
    case MSG_CLASS_READ:
        return __msg_read_process(msg);
    case MSG_CLASS_WRITE:
        return __msg_write_process(msg);
    case MSG_CLASS_VALUES_CHANGED:
        return __msg_values_changed_process(msg);
    case MSG_CLASS_ALARM:
        return __msg_notify_x_py_alarm(msg);
    case MSG_CLASS_CHANGED_VALUE_NOTIFY:
        return __msg_changed_value_notify_process(msg);
    case MSG_CLASS_LOGGER_SET:
        return __msg_tr069_logger_set_process(msg);
    case MSG_CLASS_RAW_BLOCK_NOTIFY:
        return __msg_raw_block_notify_process(msg);
    case MSG_CLASS_FORCE_INFORM:
        __msg_tr069_force_inform_process(msg);
        // The handler returns an Inform status such as 10, which is not an error code and has
        // already gone back in the reply, so the dispatch itself reports 0.
        return 0;
    case MSG_CLASS_SET_RAW_BLOCK:
        return _msg_set_raw_block(msg);
    case MSG_CLASS_GET_RAW_BLOCK:
        return _msg_get_raw_block(msg);
    case MSG_CLASS_FIRST_BOOT:
        do_tr069Enable_changed();
        return 0;
    default:
        // A message of an unknown class gets no reply, only this log entry; its sender is not
        // told.
        LOG(kModule, 1, "message of class %d from sender %d dropped\n", msg->msgclass,
            sender_of(msg));
        return -1;
    }
}
