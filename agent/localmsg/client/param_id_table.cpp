/*
 * Maps small integer ids to the full paths of voice parameters. The compact run table kRuns is
 * expanded by add_run, which builds each path and stores it through add_path in the row whose
 * index is the id. The expansion happens on the first getParamNameByID call and is_path_init keeps
 * later calls from repeating it. After that a lookup is a plain array access plus a check that the
 * row was really filled.
 */
#include "localmsg/client/param_id_table.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"

// Indexed directly by id. Only rows 0 to PARAM_ID_LAST can be filled, because add_path drops
// higher ids; the remaining rows stay zero.
param_name_path_t param_name_path[PARAM_ID_ROWS];
int is_path_init = 0;

namespace {

// These macros rely on the joining of adjacent string literals, so LINE1 "SIP." is one constant
// that starts with the VOICE and PROFILE text.
#define VOICE "InternetGatewayDevice.Services.VoiceService.1."
#define PROFILE VOICE "VoiceProfile.1."
#define LINE1 PROFILE "Line.1."
#define LINE2 PROFILE "Line.2."

// A name's position sets its id: the run starts at 0 and holds 20 names, ids 0 to 19. Inserting a
// name would shift all later ones in the list and push the last into id 20, where the SIP run
// begins.
const char *const kProfileNames[] = {
    "Enable", "MaxSessions", "DTMFMethodG711", "NumberOfLines", "Name", "DTMFMethod",
    "DigitMap", "X_QV_DigitMapMatchMode", "X_QV_TransfercodeEnable", "X_QV_SnowslideTimer",
    "X_QV_CIDHeadfield", "X_QV_ServerType", "X_QV_StartDigitTimer",
    "X_QV_InterDigitTimerShort", "X_QV_InterDigitTimerLong", "X_QV_HangingReminderToneTimer",
    "X_QV_BusyToneTimer", "X_QV_NoAnswerTimer", "FaxT38.Enable", "X_QV_FaxCtrlMode"};
// 31 names from id 20, so the last, X_QV_SessionTimerFlag, has id 50 and the next run can start at
// 51.
const char *const kSipNames[] = {
    "ProxyServer", "ProxyServerPort", "ProxyServerTransport", "X_QV_Standby-ProxyServer",
    "X_QV_Standby-ProxyServerPort", "X_QV_Standby-ProxyServerTransport", "RegistrarServer",
    "RegistrarServerPort", "RegistrarServerTransport", "X_QV_Standby-RegistrarServer",
    "X_QV_Standby-RegistrarServerPort", "X_QV_Standby-RegistrarServerTransport",
    "OutboundProxy", "OutboundProxyPort", "X_QV_Standby-OutboundProxy",
    "X_QV_Standby-OutboundProxyPort", "VLANIDMark", "X_QV_802-1pMark", "DSCPMark",
    "X_QV_HeartbeatSwitch", "X_QV_HeartbeatCycle", "X_QV_HeartbeatCount",
    "X_QV_SessionUpdateTimer", "UserAgentPort", "UserAgentDomain", "UserAgentTransport",
    "RegisterRetryInterval", "RegisterExpires", "RegistrationPeriod", "X_KB_SessionUpdateTimer",
    "X_QV_SessionTimerFlag"};
const char *const kLineSipNames[] = {"AuthUserName", "AuthPassword", "URI"};
const char *const kProcessingNames[] = {"TransmitGain",          "ReceiveGain",
                                        "EchoCancellationEnable", "EchoCancellationInUse",
                                        "EchoCancellationTail",  "X_KB_ComfortNoiseGeneration"};
// Used with five instances per line, so each line takes 3 * 5 = 15 ids: 69 to 83 for the first, 87
// to 101 for the second.
const char *const kCodecNames[] = {"Codec", "Priority", "PacketizationPeriod"};
const char *const kCallingNames[] = {"CallWaitingEnable", "CallerIDEnable"};
const char *const kThreeParty[] = {"X_QV_IMS.three-party-service"};
const char *const kExtendNames[] = {"HookFlashUpTime", "HookFlashDownTime", "ReversePolePulse"};
const char *const kRtpNames[] = {"TelephoneEventPayloadType", "Redundancy.PayloadType",
                                 "DSCPMark"};
const char *const kLineNoise[] = {"X_QV_H248.X_QV_ComfortNoiseGeneration"};
const char *const kH248Names[] = {
    "MediaGatewayControler", "MediaGatewayControlerPort", "Standby-MediaGatewayControler",
    "Standby-MediaGatewayControlerPort", "MediaGatewayPort", "DeviceID", "DeviceName",
    "DeviceIDType", "DSCPMark", "RTPPrefix", "EphemeralTermIDAddLen", "EphemeralTermIDUniform",
    "EphemeralTermIDStart", "PhysicalTermIDPrefix", "PhysicalTermIDAddLen",
    "PhysicalTermIDUniform", "PhysicalTermIDStart"};
const char *const kTermId[] = {"X_QV_H248.PhysicalTermID"};
const char *const kHeartbeatNames[] = {"HeartbeatMode", "HeartbeatCount", "HeartbeatCycle"};
const char *const kCallerIdNames[] = {"X_QV_CallIdMode", "X_QV_CalleridFormat"};
const char *const kEnable[] = {"Enable"};
const char *const kHotlineNames[] = {"X_QV_HotlineEnable", "X_QV_HotlineNumber",
                                     "X_QV_HotlineTimer"};
const char *const kSilence[] = {"SilenceSuppression"};
const char *const kOnHook[] = {"OnHookConfirmTime"};
const char *const kServerType[] = {"X_QV_VoiceServerType"};
const char *const kDirectoryNumber[] = {"DirectoryNumber"};

// Consecutive ids from first: prefix + names. With instances n, the names
// repeat for instance 1 to n as prefix + k + "." + name.
struct IdRun {
    uint32_t first;
    const char *prefix;
    const char *const *names;
    uint32_t count;
    // 0 means the names follow the prefix directly, with no instance number and no repetition.
    uint32_t instances;
};

// Expands to two initialisers, the names and count fields of IdRun. The argument must be a real
// array; for a pointer the sizeof division would give a wrong count.
#define NAMES(a) a, sizeof(a) / sizeof((a)[0])

// The id ranges must not overlap, since a later run would overwrite the rows of an earlier one.
// Gaps are allowed: ids 155 to 170 belong to no run, their rows stay empty and a lookup refuses
// them.
const IdRun kRuns[] = {
    {0, PROFILE, NAMES(kProfileNames), 0},
    {20, PROFILE "SIP.", NAMES(kSipNames), 0},
    {51, LINE1 "SIP.", NAMES(kLineSipNames), 0},
    {54, LINE1 "VoiceProcessing.", NAMES(kProcessingNames), 0},
    {60, LINE2 "SIP.", NAMES(kLineSipNames), 0},
    {63, LINE2 "VoiceProcessing.", NAMES(kProcessingNames), 0},
    {69, LINE1 "Codec.List.", NAMES(kCodecNames), 5},
    {84, LINE1 "CallingFeatures.", NAMES(kCallingNames), 0},
    {86, LINE1, NAMES(kThreeParty), 0},
    {87, LINE2 "Codec.List.", NAMES(kCodecNames), 5},
    {102, LINE2 "CallingFeatures.", NAMES(kCallingNames), 0},
    {104, LINE2, NAMES(kThreeParty), 0},
    {105, VOICE "PhyInterface.1.X_QV_Extend.", NAMES(kExtendNames), 0},
    {108, PROFILE "RTP.", NAMES(kRtpNames), 0},
    {111, LINE1, NAMES(kLineNoise), 0},
    {112, LINE2, NAMES(kLineNoise), 0},
    {113, PROFILE "X_QV_H248.", NAMES(kH248Names), 0},
    {130, LINE1, NAMES(kTermId), 0},
    {131, PROFILE "X_QV_H248.", NAMES(kHeartbeatNames), 0},
    {134, PROFILE, NAMES(kCallerIdNames), 0},
    {136, LINE1, NAMES(kEnable), 0},
    {137, LINE2, NAMES(kEnable), 0},
    {138, LINE2, NAMES(kTermId), 0},
    {139, LINE1 "CallingFeatures.", NAMES(kHotlineNames), 0},
    {142, LINE2 "CallingFeatures.", NAMES(kHotlineNames), 0},
    {145, LINE1 "Codec.List.", NAMES(kSilence), 5},
    {150, LINE2 "Codec.List.", NAMES(kSilence), 5},
    {171, VOICE "PhyInterface.1.X_QV_Extend.", NAMES(kOnHook), 0},
    {172, PROFILE "SIP.", NAMES(kServerType), 0},
    {173, LINE1, NAMES(kDirectoryNumber), 0},
    {174, LINE2, NAMES(kDirectoryNumber), 0},
};

void add_run(const IdRun &run) {
    char path[PARAM_ID_PATH_SIZE];
    if (run.instances == 0) {
        for (uint32_t i = 0; i < run.count; ++i) {
            snprintf(path, sizeof path, "%s%s", run.prefix, run.names[i]);
            add_path(run.first + i, path);
        }
        return;
    }
    for (uint32_t k = 1; k <= run.instances; ++k)
        for (uint32_t i = 0; i < run.count; ++i) {
            snprintf(path, sizeof path, "%s%u.%s", run.prefix, k, run.names[i]);
            // Ids advance through all names of one instance before the next. For the run at 69
            // with 3 names, k = 2 and i = 1 give 69 + 3 + 1 = 73, which is Codec.List.2.Priority
            // of the first line.
            add_path(run.first + (k - 1) * run.count + i, path);
        }
}

}  // namespace

extern "C" void add_path(uint32_t id, const char *path) {
    if (id > PARAM_ID_LAST) return;
    palomet::copy_out(param_name_path[id].path, PARAM_ID_PATH_SIZE, path);
    // Marks the row as filled; getParamNameByID compares this with the id it was asked for.
    param_name_path[id].ulId = id;
}

extern "C" void init_param_name_path(void) {
    if (is_path_init == 1) return;
    memset(param_name_path, 0, sizeof param_name_path);
    for (const IdRun &run : kRuns) add_run(run);
    // The end row gets its id but no path, so looking up 175 fails on the empty path and not on
    // the id.
    add_path(PARAM_ID_LAST, nullptr);
    // Set only after every row is in place, so that a set flag stands for a complete table.
    is_path_init = 1;
}

extern "C" int getParamNameByID(uint32_t id, char *buf, int size) {
    if (buf == nullptr || id > PARAM_ID_LAST) return MSG_PARAM_INVALID;
    init_param_name_path();
    const param_name_path_t &row = param_name_path[id];
    // Both tests are needed. A row never filled has ulId 0, which exposes id 160, for example, but
    // would match id 0; the end row has a matching id and is caught by its empty path.
    if (row.ulId != id || row.path[0] == '\0') {
        printf("getParamNameByID: no parameter for id %u\n", id);
        return MSG_PARAM_INVALID;
    }
    // Must come before the cast below, which would turn a negative size into a huge one.
    if (size <= 0) return MSG_PARAM_INVALID;
    palomet::copy_out(buf, static_cast<size_t>(size), row.path);
    return 0;
}
