/*
 * Restores configuration area by area, either exchanging kept values with the device or writing
 * table defaults into the value store. dev_config_restore holds both tree locks for the whole run,
 * calls the area functions in a fixed order when tr069enable_flag is 1, then activates the rule
 * sets that match U_ISP_NAME. The generic part walks a ParamNode list, picks the nodes named in a
 * table and moves their values by path. The boot file must be parsed first, because the edition
 * and the application case decide which areas and rules run. Voice has a second entry,
 * handleVoipIssueAfterInitComplete, for a library that comes up later.
 */
#include "device/dev_config_restore.h"

#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include "cwmp/init.h"
#include "datamodel/generalConfig.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "device/restore_areas.h"
#include "platform/voice.h"
#include "runtime/edition_startup.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "config_restore";

bool edition_in(const int *editions, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (U_ISP_NAME == editions[k]) return true;
    return false;
}

template <size_t N>
bool edition_in(const int (&editions)[N]) {
    return edition_in(editions, N);
}

// Compared with U_ISP_NAME. The array length is deduced by the template above, so adding an
// edition here needs no other change.
const int kFirewallEditions[] = {895, 916};
const int kCatvEditions[] = {912, 922};

// Factory defaults cover the WAN area in every application case; kept values skip it in cases 3
// and 6. Case 6 is also the answer while omci_mode is still -1 (unless case 4 is configured), so
// the mode has to be set before the restore for the WAN values to go out.
bool wan_area_applies(int configType) {
    if (configType != RESTORE_KEPT_VALUES) return true;
    const int app_case = get_application_case();
    return app_case == 1 || app_case == 2 || app_case == 4 || app_case == 5;
}

// The voice library answers "NONE" until its service is up.
void wait_for_voice_service() {
    // One query per second, 30 at most, while dev_config_restore keeps both tree locks held. Only
    // the exact text "NONE" keeps the loop going; after the last poll the caller restores voice
    // all the same.
    for (int poll = 0; poll < RESTORE_VOICE_WAIT_POLLS; ++poll) {
        char protocol[TR104_PROTOCOL_SIZE] = "";
        int locate[4] = {0, 0, 0, 0};
        Tr104ProfileSignalingProtocol(TR104_OP_READ, protocol, locate);
        // Keeps strcmp and the log inside the buffer even if the library fills it to the last
        // byte.
        protocol[sizeof protocol - 1] = '\0';
        LOG(kMod, 4, "wait Voip start ok, protocolType =%s\n", protocol);
        if (strcmp(protocol, "NONE") != 0) return;
        LOG(kMod, 4, "wait Voip start ok\n");
        sleep(1);
    }
    LOG(kMod, 0, "timeout!Voip start failed\n");
}

void switch_private_voice_protocol_on() {
    int on = 1;
    Tr104PrivateProtocolEnable(TR104_OP_WRITE, &on);
}

void restore_voice_at_startup(int configType) {
    if (isDeviceWithVoIP() != 1 || isDeviceNeedVoip() != 1) return;
    // Otherwise the voice library's call-back restores the area once it is up.
    if (isVoipProtocolInBootFile() != 1 || voip_pre_start_flag != 0) return;
    wait_for_voice_service();
    LOG(kMod, 3, "Config restore voip param! configType = %d\n", configType);
    voip_config_restore(configType);
    switch_private_voice_protocol_on();
}

// The sfu_to_hgu veto comes first and beats the list. After it, except inverts the match: a list
// of 895 alone applies only to edition 895, or with except to every edition but 895. Zero entries
// are unused slots; without the test for 0 they would match U_ISP_NAME before the bootstrap has
// set it.
bool rule_applies(const restore_rule_activation &rule) {
    if (rule.not_after_sfu_to_hgu && sfu_to_hgu == 1) return false;
    bool listed = false;
    for (int edition : rule.editions)
        if (edition != 0 && edition == U_ISP_NAME) listed = true;
    return rule.except ? !listed : listed;
}

void reapply_rule_sets() {
    for (const restore_rule_activation *rule = restore_rule_activations; rule->name != nullptr; ++rule)
        if (rule_applies(*rule)) rule->activate();
}

bool is_true_word(const char *v) {
    return strcmp(v, "true") == 0 || strcmp(v, "1") == 0 || strcmp(v, "enable") == 0;
}
bool is_false_word(const char *v) {
    return strcmp(v, "false") == 0 || strcmp(v, "0") == 0 || strcmp(v, "disable") == 0;
}

// A parameter without a path is skipped silently and a failed transfer is only logged, so one bad
// parameter does not stop the rest of the list.
void push_or_read(ParamNode *p, int operation) {
    char path[MIB_PATH_SIZE];
    if (getParamPath(p, path) != 0) return;
    int res = operation == RESTORE_PUSH_TO_DEVICE ? general_set_param_operate(path, p->value)
                                                  : general_get_param_operate(path, p->value);
    if (res != 0) LOG(kMod, 0, "config restore operation %d failed, res=%d, path=%s\n", operation, res, path);
}

// The table decides both the text and the type letter; the node supplies only its name and path.
// Rows not marked for reset are turned away by the checker before anything is written.
void write_default(ParamNode *p, const config_restore_entry *table) {
    char value[RESTORE_DEFAULT_SIZE];
    char type = 0;
    if (factoryreset_config_checker(p->name, table, value, &type) != 0) return;
    char path[MIB_PATH_SIZE];
    if (getParamPath(p, path) != 0) return;
    int res = datamodel_general_set(path, value, type);
    if (res != 0) LOG(kMod, 0, "factory reset config %s failed, res=%d\n", path, res);
}

}  // namespace

extern "C" int is_param_in_restore_table(const char *name, const config_restore_entry *table) {
    if (name == nullptr || name[0] == '\0' || table == nullptr) return -1;
    for (const config_restore_entry *row = table; row->name != nullptr; ++row)
        if (strcmp(row->name, name) == 0) return 0;
    return -1;
}

extern "C" int factoryreset_config_checker(const char *name, const config_restore_entry *table,
                                           char *value, char *type) {
    if (name == nullptr || table == nullptr || value == nullptr || type == nullptr) return -1;
    // Only the first row of a name counts: if its reset_flag is not 1, a later row with the same
    // name is not consulted.
    const config_restore_entry *row = table;
    while (row->name != nullptr && strcmp(row->name, name) != 0) ++row;
    if (row->name == nullptr || row->reset_flag != 1) return -1;
    if (row->default_value == nullptr) {
        LOG(kMod, 3, " factory reset default config param is NULL \n");
        return -1;
    }
    // The longest default that fits is 511 characters, leaving one byte for the terminator.
    if (strlen(row->default_value) >= RESTORE_DEFAULT_SIZE) {
        LOG(kMod, 3, " not  enough  space to save  factory reset  params  =%s \t\t\t\t\t\tvalue \n", name);
        return -1;
    }
    // Here strcpy_s takes the source second and the size last, unlike the C11 order. value and
    // type are written only once all checks have passed, so they stay untouched on -1.
    strcpy_s(value, row->default_value, RESTORE_DEFAULT_SIZE);
    *type = row->type;
    return 0;
}

extern "C" int datamodel_general_set(const char *path, const char *value, char type) {
    if (path == nullptr || value == nullptr) return -1;
    switch (type) {
    // The words are matched case-sensitively, so "true" is stored as 1 while "True" gives 9007.
    // Booleans share the unsigned setter with type 'u'.
    case 'b': {
        unsigned int v;
        if (is_true_word(value))
            v = 1;
        else if (is_false_word(value))
            v = 0;
        else
            return 9007;
        return setParamValue_u(path, &v);
    }
    case 'i': {
        if (is_number_str(1, value) != 0) return 9007;
        int v = atoi32(value);
        return setParamValue_i(path, &v);
    }
    case 's':
        return setParamValue_s(path, value);
    case 'u': {
        if (is_number_str(0, value) != 0) return 9007;
        unsigned int v = static_cast<unsigned int>(atoi32(value));
        return setParamValue_u(path, &v);
    }
    default:
        LOG(kMod, 0, " %s not such data type %c\n", path, type);
        return -1;
    }
}

// Walks the siblings linked by next and does not descend into child objects. operation matters
// only for kept values; a configType other than the two known ones leaves every node alone and
// still returns 0.
extern "C" int config_params_operation(ParamNode *first, int operation, const config_restore_entry *table,
                                       int configType) {
    if (table == nullptr) return -1;
    for (ParamNode *p = first; p != nullptr; p = p->next) {
        if (configType == RESTORE_KEPT_VALUES) {
            if (is_param_in_restore_table(p->name, table) == 0) push_or_read(p, operation);
        } else if (configType == RESTORE_FACTORY_DEFAULTS) {
            write_default(p, table);
        }
    }
    return 0;
}

// Bad arguments, an unknown object and an object without parameters all return 0, so a caller
// cannot tell them from a completed walk.
extern "C" int config_objOnly_operation(const char *path, int operation, const config_restore_entry *table,
                                        int configType) {
    if (path == nullptr || path[0] == '\0' || operation < 0 || operation > 1 || table == nullptr) return 0;
    ObjNode *obj = objNode_search(path);
    if (obj == nullptr) {
        LOG(kMod, 0, " can't find  obj =%s  in objtree \n", path);
        return 0;
    }
    if (obj->firstParam == nullptr) {
        LOG(kMod, 4, " can't find any param under obj =%s \n", path);
        return 0;
    }
    return config_params_operation(obj->firstParam, operation, table, configType);
}

// Each test asks the voice library anew. When it reports neither SIP nor H.248, or the read fails,
// nothing is restored and the result is still 0.
extern "C" int voip_config_restore(int configType) {
    if (isVoipUse_SIP())
        sip_config_restore(configType);
    else if (isVoipUse_H248())
        h248_config_restore(configType);
    return 0;
}

extern "C" int dev_config_restore(int configType) {
    // param_root_obj_lock is taken before tree_lock and released after it; code that needs both
    // must keep this order or it can deadlock with the restore.
    pthread_mutex_lock(&param_root_obj_lock);
    pthread_mutex_lock(&tree_lock);
    if (tr069enable_flag == 1) {
        LOG(kMod, 4, "Begin to restore config params! configType = %d \n", configType);
        if (wan_area_applies(configType)) wan_config_restore(configType);
        alg_iptv_config_restore(configType);
        restore_voice_at_startup(configType);
        time_config_restore(configType);
        lan_config_restore(configType);
        userinfo_config_restore(configType);
        ping_config_restore(configType);
        if (edition_in(kFirewallEditions)) firewall_config_restore(configType);
        if (edition_in(kCatvEditions)) catv_config_restore(configType);
    }
    // Outside the tr069enable_flag test, so the rule sets are activated even when no area was
    // restored, and for either configType.
    reapply_rule_sets();
    pthread_mutex_unlock(&tree_lock);
    pthread_mutex_unlock(&param_root_obj_lock);
    return 0;
}

// Always restores kept values, never defaults. The lock covers the restore alone; the private
// protocol is switched on after its release, in the same order as at start-up.
extern "C" void handleVoipIssueAfterInitComplete(void) {
    LOG(kMod, 0, "After Voip init complete \n");
    pthread_mutex_lock(&msgserver_tr069_mutex_lock);
    int res = voip_config_restore(RESTORE_KEPT_VALUES);
    pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
    switch_private_voice_protocol_on();
    LOG(kMod, 0, "After Voip init complete , config restore voip param res=%d\n", res);
}
