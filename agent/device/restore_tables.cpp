/*
 * Supplies the data that drives the restore: the parameters of each object with their types and
 * defaults, the object and table an edition uses, and the order of the voice steps. The area
 * functions take a path and a table from here and hand both on. Lists carry no length and end in a
 * marker row that depends on the type: a null name, edition 0 or -1, or a null table. In C++ a
 * const array is private to its source file unless declared extern, so a new table used elsewhere
 * also needs a declaration in the header.
 */
#include "device/restore_tables.h"

#include "platform/rules.h"
#include "platform/wan_manager.h"

// The operator maintenance account's factory password is a build setting.
#ifndef RESTORE_ACCOUNT_DEFAULT_PASSWORD
#define RESTORE_ACCOUNT_DEFAULT_PASSWORD "580937"
#endif

// The default is text whatever the type letter. The letter belongs to the row and not to the name:
// Enable is u in restore_wan_conn, b in restore_fax and s in restore_line.
#define ROW(name, type, dflt) {name, type, dflt, 1}
// The tables are passed as bare pointers, so this row with its null name is the only mark of their
// end.
#define END {nullptr, 0, nullptr, 0}

#define IGD "InternetGatewayDevice."
#define VP IGD "Services.VoiceService.1.VoiceProfile.1."
#define PHY IGD "Services.VoiceService.1.PhyInterface."

extern "C" {

// WAN

const config_restore_entry restore_wan_conn[] = {
    ROW("Enable", 'u', "0"),
    ROW("MACAddress", 's', "00:11:22:33:44:55"),
    END,
};

// wan_init applies this once, after the loop over the WAN devices. On a factory reset the
// instances are deleted instead, and wan_config_restore uses neither WAN table.
const config_restore_entry restore_wan_default[] = {
    ROW("Enable", 'u', "0"),
    ROW("WANName", 'u', "0"),
    END,
};

// ALG and IPTV

const config_restore_entry restore_alg[] = {
    ROW("H323Enable", 'u', "0"),  ROW("SIPEnable", 'u', "0"), ROW("RTSPEnable", 'u', "0"),
    ROW("L2TPEnable", 'u', "0"),  ROW("IPSECEnable", 'u', "0"), ROW("FTPEnable", 'u', "0"),
    ROW("PPTPEnable", 'u', "0"),  END,
};

// Edition 5 has no row in restore_alg_objects, so it gets restore_alg on the fallback object first
// and then this row on the same object.
const config_restore_entry restore_alg_sip[] = {
    ROW("SIPALGEnable", 'u', "0"),
    END,
};

const config_restore_entry restore_iptv[] = {
    ROW("ProxyEnable", 'u', "0"),
    ROW("SnoopingEnable", 'u', "0"),
    END,
};

// Voice, SIP

const config_restore_entry restore_sip[] = {
    ROW("ProxyServer", 's', ""),
    ROW("ProxyServerPort", 'u', "5060"),
    ROW("RegistrarServer", 's', ""),
    ROW("RegistrarServerPort", 'u', "5060"),
    ROW("X_QV_Standby-ProxyServer", 's', ""),
    ROW("X_QV_Standby-ProxyServerPort", 'u', "5060"),
    ROW("X_QV_Standby-RegistrarServer", 's', ""),
    ROW("X_QV_Standby-RegistrarServerPort", 'u', "5060"),
    ROW("OutboundProxy", 's', ""),
    ROW("OutboundProxyPort", 'u', "5060"),
    ROW("X_QV_Standby-OutboundProxy", 's', ""),
    ROW("X_QV_Standby-OutboundProxyPort", 'u', "5060"),
    ROW("UserAgentPort", 'u', "5060"),
    ROW("RegistrationPeriod", 'u', "3600"),
    ROW("RegisterRetryInterval", 'u', "30"),
    ROW("X_QV_HeartbeatSwitch", 'u', "5060"),
    ROW("X_QV_HeartbeatCount", 'u', "5060"),
    ROW("X_QV_HeartbeatCycle", 'u', "5060"),
    ROW("X_QV_SessionTimerFlag", 'u', "1"),
    ROW("X_KB_SessionUpdateTimer", 'u', "1200"),
    END,
};

const config_restore_entry restore_sip_916[] = {
    ROW("X_QV_VoiceServerType", 'u', ""),
    END,
};

const config_restore_entry restore_fax[] = {
    ROW("Enable", 'b', "0"),
    END,
};

// Both voice lists use this table, so a change reaches SIP and H.248 lines alike. The two jitter
// defaults form a range, 20 to 200, and the minimum has to stay below the maximum.
const config_restore_entry restore_line[] = {
    ROW("Enable", 's', "Enabled"),
    ROW("X_QV_JitterBufferMode", 's', ""),
    ROW("X_QV_MinJitterBufferValue", 'u', "20"),
    ROW("X_QV_MaxJitterBufferValue", 'u', "200"),
    END,
};

// Only the SIP list pairs this with restore_line; the H.248 list has a null there, so edition 916
// gets no DirectoryNumber from that walk.
const config_restore_entry restore_line_916[] = {
    ROW("DirectoryNumber", 's', ""),
    END,
};

const config_restore_entry restore_ims[] = {
    ROW("three-party-service", 'b', ""),
    END,
};

const config_restore_entry restore_extend[] = {
    ROW("HookFlashUpTime", 'u', ""),
    ROW("HookFlashDownTime", 'u', ""),
    ROW("ReversePolePulse", 'b', ""),
    END,
};

const config_restore_entry restore_callfeat[] = {
    ROW("CallWaitingEnable", 's', ""),
    ROW("CallerIDEnable", 's', ""),
    ROW("X_QV_HotlineEnable", 'b', "1"),
    END,
};

// Applied to the voice profile object itself, as restore_h248_profile is too. The two tables
// repeat names such as X_QV_BusyToneTimer, 40 in both, so a shared default has to be changed in
// both places. DigitMapEnable is only here and X_QV_FaxCtrlMode only there.
const config_restore_entry restore_sip_profile[] = {
    ROW("DTMFMethod", 's', ""),
    ROW("DigitMap", 's', "[XABCDEF]."),
    ROW("DigitMapEnable", 'b', ""),
    ROW("X_QV_ServerType", 'u', "1"),
    ROW("X_QV_StartDigitTimer", 'i', "20"),
    ROW("X_QV_InterDigitTimerShort", 'i', "20"),
    ROW("X_QV_InterDigitTimerLong", 'i', "20"),
    ROW("X_QV_HangingReminderToneTimer", 'i', "60"),
    ROW("X_QV_BusyToneTimer", 'i', "40"),
    ROW("X_QV_NoAnswerTimer", 'i', "60"),
    ROW("X_QV_DigitMapMatchMode", 's', "[XABCDEF]."),
    ROW("X_QV_TransfercodeEnable", 'b', "0"),
    ROW("X_QV_SnowslideTimer", 'u', "30"),
    ROW("X_QV_CIDHeadfield", 'b', "1"),
    ROW("X_QV_CallIdMode", 's', "DTMF"),
    END,
};

const config_restore_entry restore_sip_profile_916[] = {
    ROW("X_QV_CalleridFormat", 'i', "1"),
    END,
};

// These are the account values of each line. sip_config_restore returns before its steps on a
// factory reset, so that walk uses this table for kept values only.
const config_restore_entry restore_line_sip[] = {
    ROW("AuthUserName", 's', ""),
    ROW("AuthPassword", 's', ""),
    ROW("URI", 's', ""),
    END,
};

const config_restore_entry restore_codec[] = {
    ROW("Codec", 's', "1"),
    ROW("Priority", 'u', "1"),
    ROW("SilenceSuppression", 'b', "1"),
    ROW("PacketizationPeriod", 'u', "20"),
    END,
};

const config_restore_entry restore_processing[] = {
    ROW("TransmitGain", 'i', "0"),
    ROW("ReceiveGain", 'i', "0"),
    ROW("EchoCancellationEnable", 'b', "1"),
    END,
};

const config_restore_entry restore_redundancy[] = {
    ROW("PayloadType", 'u', "97"),
    END,
};

const config_restore_entry restore_rtp[] = {
    ROW("DSCPMark", 'u', "0"),
    ROW("TelephoneEventPayloadType", 'u', "97"),
    END,
};

const config_restore_entry restore_transfer[] = {
    ROW("CallTransferEnable", 'b', ""),
    END,
};

// Voice, H.248

const config_restore_entry restore_h248_profile[] = {
    ROW("DTMFMethod", 's', "InBand"),
    ROW("DigitMap", 's', "[XABCDEF]."),
    ROW("X_QV_ServerType", 'u', "1"),
    ROW("X_QV_StartDigitTimer", 'i', "20"),
    ROW("X_QV_InterDigitTimerShort", 'i', "20"),
    ROW("X_QV_InterDigitTimerLong", 'i', "20"),
    ROW("X_QV_HangingReminderToneTimer", 'i', "60"),
    ROW("X_QV_BusyToneTimer", 'i', "40"),
    ROW("X_QV_NoAnswerTimer", 'i', "60"),
    ROW("X_QV_DigitMapMatchMode", 's', "[XABCDEF]."),
    ROW("X_QV_TransfercodeEnable", 'b', "0"),
    ROW("X_QV_SnowslideTimer", 'u', "30"),
    ROW("X_QV_CIDHeadfield", 'b', "1"),
    ROW("X_QV_CallIdMode", 'b', "1"),
    ROW("X_QV_FaxCtrlMode", 'b', "1"),
    END,
};

const config_restore_entry restore_g711fax[] = {
    ROW("Enable", 'b', "0"),
    ROW("ControlType", 's', "2"),
    END,
};

// Has the same rows as restore_codec at present, but a change here affects H.248 alone.
const config_restore_entry restore_codec_h248[] = {
    ROW("Codec", 's', "1"),
    ROW("Priority", 'u', "1"),
    ROW("SilenceSuppression", 'b', "1"),
    ROW("PacketizationPeriod", 'u', "20"),
    END,
};

const config_restore_entry restore_h248[] = {
    ROW("MediaGatewayControler", 's', ""),
    ROW("MediaGatewayControlerPort", 'u', "2944"),
    ROW("Standby-MediaGatewayControler", 's', ""),
    ROW("Standby-MediaGatewayControlerPort", 'u', "2944"),
    ROW("MediaGatewayPort", 'u', "2944"),
    ROW("DeviceID", 's', ""),
    ROW("DeviceIDType", 'u', "1"),
    ROW("RTPPrefix", 's', "1"),
    ROW("EphemeralTermIDStart", 'u', "1"),
    ROW("EphemeralTermIDAddLen", 'u', "1"),
    ROW("EphemeralTermIDUniform", 'u', "1"),
    ROW("PhysicalTermIDPrefix", 'u', "1"),
    ROW("PhysicalTermIDAddLen", 'u', "1"),
    ROW("PhysicalTermIDStart", 'u', "1"),
    ROW("PhysicalTermIDUniform", 'u', "1"),
    ROW("HeartbeatMode", 'u', "1"),
    ROW("HeartbeatCycle", 'i', "30"),
    ROW("HeartbeatCount", 'i', "3"),
    END,
};

// Runs as a VOICE_SAME_LINE step, so each line gets this right after its restore_line rows.
const config_restore_entry restore_line_h248[] = {
    ROW("PhysicalTermID", 's', ""),
    END,
};

// Time

const config_restore_entry restore_time[] = {
    ROW("NTPServer1", 's', "1.1.1.1"),
    ROW("NTPServer2", 's', "2.2.2.2"),
    ROW("X_NTPInterval", 'u', "86400"),
    ROW("LocalTimeZone", 's', "2.2.2.2"),
    ROW("LocalTimeZoneName", 's', "2.2.2.2"),
    ROW("X_QV_NTPServerType", 's', " "),
    ROW("Enable", 'b', "0"),
    END,
};

// Goes on the same Time object as restore_time, after it, on editions 912 and 922 only. No other
// table has rows of type d.
const config_restore_entry restore_daylight[] = {
    ROW("DaylightSavingsUsed", 'b', "1"),
    ROW("DaylightSavingsStart", 'd', ""),
    ROW("DaylightSavingsEnd", 'd', ""),
    END,
};

// LAN

const config_restore_entry restore_lan_dhcp[] = {
    ROW("DHCPLeaseTime", 'i', "86400"),
    ROW("DHCPServerEnable", 'b', "1 "),
    ROW("MinAddress", 's', "192.168.1.2"),
    ROW("MaxAddress", 's', "192.168.1.254"),
    ROW("SubnetMask", 's', "255.255.255.0"),
    ROW("DNSServers", 's', "192.168.1.1"),
    ROW("LANDHCPToCPU", 's', "192.168.1.1"),
    ROW("WLANDHCPToCPU", 's', "192.168.1.1"),
    ROW("LANDHCPv6ToCPU", 's', "192.168.1.1"),
    ROW("WLANDHCPv6ToCPU", 's', "192.168.1.1"),
    ROW("LANDHCPRAToCPU", 's', "192.168.1.1"),
    ROW("WLANDHCPRAToCPU", 's', "192.168.1.1"),
    ROW("IPRouters", 's', "192.168.1.1"),
    END,
};

// Names here are relative to IPInterface.1, one level below the object that restore_lan_dhcp uses,
// and are applied after it.
const config_restore_entry restore_lan_ipif[] = {
    ROW("Enable", 'u', "          86400"),
    ROW("IPInterfaceIPAddress", 's', "192.168.139.1"),
    ROW("IPInterfaceSubnetMask", 's', "255.255.255.0"),
    ROW("IPInterfaceAddressingType", 's', "Static"),
    END,
};

// User information

const config_restore_entry restore_user[] = {
    ROW("UserName", 's', ""), ROW("UserId", 's', ""), ROW("Status", 'u', "99"),
    ROW("Limit", 'u', "10"),  ROW("Times", 'u', "0"),  ROW("Result", 'u', "99"),
    END,
};

// Used on edition 1 only. A build that defines the password macro has to give a quoted string
// literal, because it becomes the default text of the row.
const config_restore_entry restore_account[] = {
    ROW("Enable", 'u', "1"),
    ROW("Password", 's', RESTORE_ACCOUNT_DEFAULT_PASSWORD),
    END,
};

// Ping

const config_restore_entry restore_ping[] = {
    ROW("Enable", 'b', "0"),
    END,
};

// Applied after restore_ping has dealt with the parent object's Enable, and only on a factory
// reset.
const config_restore_entry restore_ping_config[] = {
    ROW("DiagnosticsState", 's', "Down"),
    ROW("Interface", 's', ""),
    ROW("Host", 's', ""),
    ROW("NumberOfRepetitions", 'u', "1"),
    ROW("Timeout", 'u', "100"),
    ROW("DataBlockSize", 'u', "54"),
    ROW("DSCP", 'u', "0"),
    ROW("Interval", 'u', "1"),
    ROW("Stop", 'b', "0"),
    END,
};

// Firewall and CATV

const config_restore_entry restore_fw_916[] = {
    ROW("forwarding_eligibility", 'u', "1"),
    END,
};

// Editions 916 and 895 use the same Firewall object with different parameters, so each gets just
// its own table.
const config_restore_entry restore_fw_895[] = {
    ROW("Level", 'i', "1"),
    END,
};

// catv_config_restore applies this without looking at the edition.
const config_restore_entry restore_catv[] = {
    ROW("Enable", 'u', "1"),
    ROW("RfOffset", 'i', "1"),
    END,
};

// Gives each table one name, however many step or edition lists use it. Names follow the array:
// restore_sip_profile_916 is SIP-PROFILE-916. A new table needs its own row above the null one,
// which ends the catalogue.
const restore_table_info restore_table_catalogue[] = {
    {"WAN-CONN", restore_wan_conn},
    {"WAN-DEFAULT", restore_wan_default},
    {"ALG", restore_alg},
    {"ALG-SIP", restore_alg_sip},
    {"IPTV", restore_iptv},
    {"SIP", restore_sip},
    {"SIP-916", restore_sip_916},
    {"FAX", restore_fax},
    {"LINE", restore_line},
    {"LINE-916", restore_line_916},
    {"IMS", restore_ims},
    {"EXTEND", restore_extend},
    {"CALLFEAT", restore_callfeat},
    {"SIP-PROFILE", restore_sip_profile},
    {"SIP-PROFILE-916", restore_sip_profile_916},
    {"LINE-SIP", restore_line_sip},
    {"CODEC", restore_codec},
    {"PROCESSING", restore_processing},
    {"REDUNDANCY", restore_redundancy},
    {"RTP", restore_rtp},
    {"TRANSFER", restore_transfer},
    {"H248-PROFILE", restore_h248_profile},
    {"G711FAX", restore_g711fax},
    {"CODEC-H248", restore_codec_h248},
    {"H248", restore_h248},
    {"LINE-H248", restore_line_h248},
    {"TIME", restore_time},
    {"DAYLIGHT", restore_daylight},
    {"LAN-DHCP", restore_lan_dhcp},
    {"LAN-IPIF", restore_lan_ipif},
    {"USER", restore_user},
    {"ACCOUNT", restore_account},
    {"PING", restore_ping},
    {"PING-CONFIG", restore_ping_config},
    {"FW-916", restore_fw_916},
    {"FW-895", restore_fw_895},
    {"CATV", restore_catv},
    {nullptr, nullptr},
};

// Objects by edition

const edition_object restore_alg_objects[] = {
    {1, IGD "DeviceInfo.X_DW-NET_ALGAbility."},
    {2, IGD "DeviceInfo.X_RBSV_ALGAbility."},
    {3, IGD "X_PY_Function.ALG."},
    {-1, IGD "DeviceInfo.X_QV_ALGAbility."},
};

// Edition 4 has an object of its own here but falls back to the last row for ALG. The -1 row must
// stay last, since the search stops there and takes its path.
const edition_object restore_iptv_objects[] = {
    {1, IGD "Services.X_DW-NET_IPTV."},
    {2, IGD "Services.X_RBSV_IPTV."},
    {3, IGD "X_PY_Function.IGMP."},
    {4, IGD "Services.X_UVY_IPTV."},
    {-1, IGD "Services.X_QV_IPTV."},
};

// Here 0 ends the list and no row is a fallback, unlike the object lists: an edition other than 5
// gets nothing.
const edition_restore restore_alg_sip_by_edition[] = {
    {5, restore_alg_sip, IGD "DeviceInfo.X_QV_ALGAbility."},
    {0, nullptr, nullptr},
};

const edition_restore restore_daylight_by_edition[] = {
    {912, restore_daylight, IGD "Time."},
    {922, restore_daylight, IGD "Time."},
    {0, nullptr, nullptr},
};

// Edition 1 appears twice and both rows are applied in list order, first the user information and
// then the maintenance account.
const edition_restore restore_userinfo_by_edition[] = {
    {3, restore_user, IGD "X_PY_UserInfo"},
    {1, restore_user, IGD "X_DW-NET_UserInfo."},
    {1, restore_account, IGD "DeviceInfo.X_DW-NET_TeleComAccount."},
    {2, restore_user, IGD "X_RBSV_UserInfo."},
    {0, nullptr, nullptr},
};

const edition_restore restore_firewall_by_edition[] = {
    {916, restore_fw_916, IGD "Firewall."},
    {895, restore_fw_895, IGD "Firewall."},
    {0, nullptr, nullptr},
};

// Voice restore order

const voice_restore_step restore_sip_steps[] = {
    {VOICE_ONCE, VP "SIP.", nullptr, restore_sip, restore_sip_916},
    {VOICE_ONCE, VP "FaxT38.", nullptr, restore_fax, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".", restore_line, restore_line_916},
    {VOICE_PER_LINE, VP "Line.", ".X_QV_IMS.", restore_ims, nullptr},
    {VOICE_PER_LINE, PHY, ".X_QV_Extend.", restore_extend, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".CallingFeatures.", restore_callfeat, nullptr},
    {VOICE_ONCE, VP, nullptr, restore_sip_profile, restore_sip_profile_916},
    {VOICE_PER_LINE, VP "Line.", ".SIP.", restore_line_sip, nullptr},
    {VOICE_PER_CODEC, VP "Line.", ".Codec.List.", restore_codec, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".VoiceProcessing.", restore_processing, nullptr},
    {VOICE_ONCE, VP "RTP.Redundancy", nullptr, restore_redundancy, nullptr},
    {VOICE_ONCE, VP "RTP.", nullptr, restore_rtp, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".CallingFeatures.", restore_transfer, nullptr},
    {VOICE_ONCE, nullptr, nullptr, nullptr, nullptr},
};

// The last two steps before the null row share one loop over the lines. A VOICE_SAME_LINE step
// joins the per-line step above it only while it follows directly. With a VOICE_ONCE step placed
// between them, restore_line_h248 would start a loop of its own and run after restore_line had
// covered all lines.
const voice_restore_step restore_h248_steps[] = {
    {VOICE_ONCE, VP, nullptr, restore_h248_profile, nullptr},
    {VOICE_ONCE, VP "X_DW-NET_G711FAX.", nullptr, restore_g711fax, nullptr},
    {VOICE_PER_LINE, PHY, ".X_QV_Extend.", restore_extend, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".CallingFeatures.", restore_callfeat, nullptr},
    {VOICE_PER_CODEC, VP "Line.", ".Codec.List.", restore_codec_h248, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".X_DW-NET_IMS.", restore_ims, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".VoiceProcessing.", restore_processing, nullptr},
    {VOICE_ONCE, VP "RTP.Redundancy", nullptr, restore_redundancy, nullptr},
    {VOICE_ONCE, VP "X_QV_H248.", nullptr, restore_h248, nullptr},
    {VOICE_ONCE, VP "RTP.", nullptr, restore_rtp, nullptr},
    {VOICE_ONCE, VP "FaxT38.", nullptr, restore_fax, nullptr},
    {VOICE_PER_LINE, VP "Line.", ".", restore_line, nullptr},
    {VOICE_SAME_LINE, VP "Line.", ".X_QV_H248.", restore_line_h248, nullptr},
    {VOICE_ONCE, nullptr, nullptr, nullptr, nullptr},
};

// Rule sets re-applied after the restore

const restore_rule_activation restore_rule_activations[] = {
    {"active_acl_rule", active_acl_rule, {6, 905, 916}, 1, 1},
    {"active_forwarding_rule", active_forwarding_rule, {898}, 0, 0},
    {"active_ddns_rule", active_ddns_rule, {915}, 0, 0},
    {"sync_all_dmz_to_tr069", sync_all_dmz_to_tr069, {19, 902, 903, 921}, 0, 0},
    {nullptr, nullptr, {0}, 0, 0},
};

}  // extern "C"
