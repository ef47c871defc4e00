/*
 * Carries chosen settings across a factory reset. Beforehand, the store is saved and copied to a
 * reserve file, and the kind of reset is written to a second file. Afterwards,
 * restoreReservedKeyConfig loads the copy into a side tree, and RestoreKeyPathInit fills
 * restoreKeyPathList from tables chosen by reset kind and edition. For each path, an object is
 * swapped between the two trees, while a parameter has its value copied. The kind stays in
 * reserve_restore_type, which raiseBindEvent reads later, so the restore has to run first.
 */
#include "device/reserved_config.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cwmp/session_neighbours.h"
#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "platform/identity.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

// Filled from the front; the first empty row ends it unless the list is full.
char restoreKeyPathList[RESTORE_KEY_PATH_COUNT][RESTORE_KEY_PATH_SIZE];
// Stays -1 until RestoreKeyPathInit accepts a reset kind, and raiseBindEvent does nothing as long
// as it is -1.
int reserve_restore_type = -1;

namespace {

const char kMod[] = "config_restore";
const char kMibFile[] = "/qvconf/cpe_mib.xml";
const char kReservedFile[] = "/qvconf/reserve_cpe_mib.xml";
const char kResetTypeFile[] = "/qvconf/factory_reset_type";
const char kResetMarkFile[] = "/qvconf/rqds_factoryreset_mark";
// A serial number the line reports before it has been given one.
const char kUnsetLoid[] = "kestrowan";

// ---- which paths survive ----

enum key_condition {
    KEEP_ALWAYS,
    KEEP_WITH_VOICE,  // the board has voice and the edition uses it
    KEEP_WITH_WIFI,   // likewise for wireless
    KEEP_WITH_LIVE,   // the live store has the group's object
};

// Selects the code a group is compared with: U_ISP_NAME or U_ISP_MINOR_NAME.
enum edition_field { BY_EDITION, BY_SUB_EDITION };

// A group is kept or dropped as a whole: its paths enter the list only when one of its codes
// matches and its condition holds.
struct key_group {
    edition_field field;
    int codes[3];  // 0 ends the list
    key_condition condition;
    // Read only under KEEP_WITH_LIVE; the rows with other conditions leave it null.
    const char *live_object;
    const char *const *paths;  // null-terminated
};

#define MS "InternetGatewayDevice.ManagementServer."
const char *const kAcs[] = {MS "URL", MS "Username", MS "Password", MS "ConnectionRequestUsername",
                            MS "ConnectionRequestPassword", nullptr};
#undef MS
// Ends in a dot, so on its own it names an object and is restored with everything below it. With
// text after it, as in WCD "1.WANPPPConnection.1.Username", it names a single parameter.
#define WCD "InternetGatewayDevice.WANDevice.1.WANConnectionDevice."
// The # turns the argument into text, so LINE(2) "Enable" ends in "VoiceProfile.1.Line.2.Enable".
#define LINE(n) "InternetGatewayDevice.Services.VoiceService.1.VoiceProfile.1.Line." #n "."
const char *const kConnections[] = {WCD, nullptr};
const char *const kVoice[] = {"InternetGatewayDevice.Services.VoiceService.", nullptr};
const char *const kDwAccount[] = {"InternetGatewayDevice.DeviceInfo.X_DW-NET_TeleComAccount.", nullptr};
const char *const kDwUser[] = {"InternetGatewayDevice.X_DW-NET_UserInfo.", nullptr};
const char *const kPyAdmin[] = {"InternetGatewayDevice.X_PY_Function.Web.AdminName",
                                "InternetGatewayDevice.X_PY_Function.Web.AdminPassword", nullptr};
const char *const kPyUser[] = {"InternetGatewayDevice.X_PY_UserInfo.", nullptr};
const char *const kRbsvAccount[] = {"InternetGatewayDevice.DeviceInfo.X_RBSV_TeleComAccount.", WCD,
                                    nullptr};
const char *const kRbsvRest[] = {"InternetGatewayDevice.X_RBSV_UserInfo.",
                                 "InternetGatewayDevice.Services.X_RBSV_MWBAND.",
                                 "InternetGatewayDevice.Time.", nullptr};
// Instances 2 to 4 are kept; instance 1 is not listed and so takes its values from the reset.
const char *const kWlan[] = {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.2.",
                             "InternetGatewayDevice.LANDevice.1.WLANConfiguration.3.",
                             "InternetGatewayDevice.LANDevice.1.WLANConfiguration.4.", nullptr};
// Single values rather than the whole object: the other settings of the connection stay as the
// reset left them.
const char *const kPppLink[] = {WCD "1.WANPPPConnection.1.Username", WCD "1.WANPPPConnection.1.Password",
                                WCD "1.X_QV_WANGponLinkConfig.VLANIDMark",
                                WCD "1.X_QV_WANGponLinkConfig.VLANID", nullptr};
const char *const kIpLink[] = {WCD "2.WANIPConnection.1.ExternalIPAddress",
                               WCD "2.WANIPConnection.1.SubnetMask",
                               WCD "2.WANIPConnection.1.DefaultGateway",
                               WCD "2.X_QV_WANGponLinkConfig.VLANIDMark",
                               WCD "2.X_QV_WANGponLinkConfig.VLANID", nullptr};
const char *const kVoiceLines[] = {LINE(1) "SIP.AuthUserName", LINE(1) "SIP.AuthPassword",
                                   LINE(1) "SIP.URI",          LINE(1) "Enable",
                                   LINE(2) "SIP.AuthUserName", LINE(2) "SIP.AuthPassword",
                                   LINE(2) "SIP.URI",          LINE(2) "Enable",
                                   nullptr};
const char *const kFirstConnection[] = {WCD "1.", nullptr};

// Rows add up, so an edition gets the paths of each row that applies. Edition 916 with both
// connections live gets 4 + 5 + 8 = 17, the longest list here, and RESTORE_KEY_PATH_COUNT has to
// hold it. No object path may reach the list twice, because the second swap would put the reset's
// object back.
const key_group kLocalReset[] = {
    {BY_EDITION, {1, 3}, KEEP_ALWAYS, nullptr, kAcs},
    {BY_EDITION, {1, 3}, KEEP_ALWAYS, nullptr, kConnections},
    {BY_EDITION, {1}, KEEP_ALWAYS, nullptr, kDwAccount},
    {BY_EDITION, {1}, KEEP_WITH_VOICE, nullptr, kVoice},
    {BY_EDITION, {1}, KEEP_ALWAYS, nullptr, kDwUser},
    {BY_EDITION, {3}, KEEP_ALWAYS, nullptr, kPyAdmin},
    {BY_EDITION, {3}, KEEP_WITH_VOICE, nullptr, kVoice},
    {BY_EDITION, {3}, KEEP_ALWAYS, nullptr, kPyUser},
    {BY_EDITION, {2}, KEEP_ALWAYS, nullptr, kAcs},
    {BY_EDITION, {2}, KEEP_ALWAYS, nullptr, kRbsvAccount},
    {BY_EDITION, {2}, KEEP_WITH_VOICE, nullptr, kVoice},
    {BY_EDITION, {2}, KEEP_ALWAYS, nullptr, kRbsvRest},
    {BY_EDITION, {1, 2, 3}, KEEP_WITH_WIFI, nullptr, kWlan},
    {BY_EDITION, {916}, KEEP_WITH_LIVE, WCD "1.WANPPPConnection.1.", kPppLink},
    {BY_EDITION, {916}, KEEP_WITH_LIVE, WCD "2.WANIPConnection.1.", kIpLink},
    {BY_EDITION, {916}, KEEP_ALWAYS, nullptr, kVoiceLines},
};

// The two fields are tested separately, so edition 3 with sub-edition 101 would list kAcs twice.
// For parameters that is harmless, as the same values are just copied again.
const key_group kPlatformReset[] = {
    {BY_EDITION, {3}, KEEP_ALWAYS, nullptr, kAcs},
    {BY_EDITION, {3}, KEEP_ALWAYS, nullptr, kFirstConnection},
    {BY_SUB_EDITION, {101}, KEEP_ALWAYS, nullptr, kAcs},
    {BY_SUB_EDITION, {101}, KEEP_ALWAYS, nullptr, kDwAccount},
};
#undef WCD
#undef LINE

bool group_applies(const key_group &g) {
    const int code = g.field == BY_EDITION ? U_ISP_NAME : U_ISP_MINOR_NAME;
    bool listed = false;
    // Unused slots are filled with 0, so {1} is stored as 1, 0, 0. Without the test for 0, an
    // edition code of 0 would match that filling and take nearly every group.
    for (int c : g.codes)
        if (c != 0 && c == code) listed = true;
    if (!listed) return false;
    switch (g.condition) {
    case KEEP_WITH_VOICE:
        return isDeviceWithVoIP() == 1 && isDeviceNeedVoip() == 1;
    case KEEP_WITH_WIFI:
        return isDeviceWithWifi() == 1 && isDeviceNeedWifi() == 1;
    case KEEP_WITH_LIVE:
        // Asks the live tree at the moment the list is filled, so that tree has to be loaded
        // before RestoreKeyPathInit runs.
        return objNode_search(g.live_object) != nullptr;
    case KEEP_ALWAYS:
        break;
    }
    return true;
}

void fill_key_paths(const key_group *groups, size_t count) {
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!group_applies(groups[i])) continue;
        for (const char *const *p = groups[i].paths; *p != nullptr; ++p) {
            // A full list ends the filling without a message, and the paths still to come are not
            // restored.
            if (n == RESTORE_KEY_PATH_COUNT) return;
            strcpy_s(restoreKeyPathList[n++], *p, RESTORE_KEY_PATH_SIZE);
        }
    }
}

// ---- files ----

bool file_exists(const char *abs) { return access(gw_path(abs).c_str(), F_OK) == 0; }

// The mode counts only when the file is created; an existing file is emptied and keeps its own. A
// short write is a failure, and so is an error reported by close.
int write_text(const char *abs, const char *text, mode_t mode) {
    const std::string path = gw_path(abs);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    const size_t len = strlen(text);
    int rc = write(fd, text, len) == static_cast<ssize_t>(len) ? 0 : -1;
    if (close(fd) != 0) rc = -1;
    return rc;
}

// The copy holds every secret of the store: it is written owner-only.
int copy_file(const char *from_abs, const char *to_abs) {
    const std::string from = gw_path(from_abs), to = gw_path(to_abs);
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return -1;
    }
    // The mode given to open does not touch a file that already exists, so an older copy with
    // wider rights is narrowed here before any data goes in.
    fchmod(out, 0600);
    int rc = 0;
    char buf[8192];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        // A write of fewer bytes than were read counts as an error; the rest is not retried.
        if (n < 0 || write(out, buf, static_cast<size_t>(n)) != n) {
            rc = -1;
            break;
        }
    }
    close(in);
    if (close(out) != 0) rc = -1;
    return rc;
}

// Finds the pointer that leads to the node, either the parent's firstChild or a sibling's next, so
// callers can relink without a special case for the first child. Null means the parent's list does
// not hold the node. The parent itself must not be null.
ObjNode **child_link(ObjNode *node) {
    ObjNode **link = &node->parent->firstChild;
    while (*link != nullptr && *link != node) link = &(*link)->next;
    return *link == node ? link : nullptr;
}

}  // namespace

extern "C" int saveReservedConfigFile(void) {
    // Brings the file up to date with memory first; otherwise the copy would miss changes not yet
    // saved.
    save_cpe_mib_xml();
    return copy_file(kMibFile, kReservedFile);
}

extern "C" int SaveFactoryResetType(int kind) {
    char text[16];
    snprintf(text, sizeof text, "%d\n", kind);
    int rc = write_text(kResetTypeFile, text, 0644);
    // Two sub-editions also get a mark file, and only for a platform reset.
    if (kind == FACTORY_RESET_PLATFORM && (U_ISP_MINOR_NAME == 303 || U_ISP_MINOR_NAME == 104))
        rc = write_text(kResetMarkFile, "\n", 0644);
    return rc;
}

// Reads just the first line. On failure kind keeps the value the caller gave it.
extern "C" int GetFactoryRestType(int *kind) {
    if (kind == nullptr) {
        LOG(kMod, 1, "Param is NULL\n");
        return -1;
    }
    FILE *fp = fopen(gw_path(kResetTypeFile).c_str(), "re");
    if (fp == nullptr) {
        LOG(kMod, 1, "Open/qvconf/factory_reset_type failed\n");
        return -1;
    }
    char line[200];
    if (fgets(line, sizeof line, fp) == nullptr) {
        LOG(kMod, 1, "get/qvconf/factory_reset_type failed\n");
        fclose(fp);
        return -1;
    }
    fclose(fp);
    *kind = atoi32(line);
    return 0;
}

// Follows the status convention, not a yes or no: 0 when the file is there, -1 when it is not.
extern "C" int isReservedConfigFileExist(void) { return file_exists(kReservedFile) ? 0 : -1; }

extern "C" void removeFactoryResetTypeFile(void) { unlink(gw_path(kResetTypeFile).c_str()); }

extern "C" void removeReservedConfigFile(void) { unlink(gw_path(kReservedFile).c_str()); }

// The old list is cleared in any case, but reserve_restore_type changes only for an accepted kind.
// An unknown kind therefore leaves an empty list and the earlier type.
extern "C" void RestoreKeyPathInit(int kind) {
    memset(restoreKeyPathList, 0, sizeof restoreKeyPathList);
    switch (kind) {
    case FACTORY_RESET_LOCAL:
        fill_key_paths(kLocalReset, sizeof kLocalReset / sizeof kLocalReset[0]);
        reserve_restore_type = kind;
        break;
    case FACTORY_RESET_PLATFORM:
        fill_key_paths(kPlatformReset, sizeof kPlatformReset / sizeof kPlatformReset[0]);
        reserve_restore_type = kind;
        break;
    case FACTORY_RESET_OTHER:
        // For sub-edition 303 this kind is handled like a platform reset. Other sub-editions keep
        // nothing, and the type is left unset so that no bind event follows from it.
        if (U_ISP_MINOR_NAME == 303) {
            fill_key_paths(kPlatformReset, sizeof kPlatformReset / sizeof kPlatformReset[0]);
            reserve_restore_type = kind;
        }
        break;
    default:
        LOG(kMod, 0, " factory reset type %d is wrong\n", kind);
        break;
    }
}

// Exchanges two nodes with everything below them, each taking the other's place among its
// siblings: A, B, C with B exchanged for K becomes A, K, C. The replaced node then belongs to the
// side tree and is freed with it. A root has no parent and cannot be exchanged.
extern "C" int ChangeObjNode(ObjNode *live, ObjNode *kept) {
    if (live == nullptr || kept == nullptr || live->parent == nullptr || kept->parent == nullptr)
        return -1;
    // Both links are found before anything is written, so a failure leaves both trees as they
    // were.
    ObjNode **live_link = child_link(live), **kept_link = child_link(kept);
    if (live_link == nullptr || kept_link == nullptr) return -1;
    *live_link = kept;
    *kept_link = live;
    // Saved first because the next two lines overwrite them.
    ObjNode *next = live->next, *parent = live->parent;
    live->next = kept->next;
    live->parent = kept->parent;
    kept->next = next;
    kept->parent = parent;
    return 0;
}

extern "C" int RemoveObjNode(ObjNode *node) {
    if (node == nullptr || node->parent == nullptr) return -1;
    ObjNode **link = child_link(node);
    if (link == nullptr) return -1;
    *link = node->next;
    // Cut off from its siblings and parent before it is freed, so that the freeing does not reach
    // nodes that stay in the live tree.
    node->next = nullptr;
    node->parent = nullptr;
    freeObjTree(node);
    return 0;
}

// A kept node without a long value must not leave the live one's in place:
// it would hide the kept text.
extern "C" int ChangeParamNode(ParamNode *live, const ParamNode *kept) {
    if (live == nullptr || kept == nullptr) return -1;
    memset(live->value, 0, sizeof live->value);
    strcpy_s(live->value, kept->value, sizeof live->value);
    if (kept->ex_value != nullptr) {
        // A buffer that is already there is used again; its size is taken to be MIB_EX_VALUE_SIZE,
        // like that of the one allocated here.
        if (live->ex_value == nullptr) {
            live->ex_value = static_cast<char *>(malloc(MIB_EX_VALUE_SIZE));
            if (live->ex_value == nullptr) return -1;
        }
        memset(live->ex_value, 0, MIB_EX_VALUE_SIZE);
        strcpy_s(live->ex_value, kept->ex_value, MIB_EX_VALUE_SIZE);
    } else {
        free(live->ex_value);
        live->ex_value = nullptr;
    }
    // The notification setting is carried over together with the value.
    live->noti = kept->noti;
    return 0;
}

// Unlinks the parameter from its object and frees it with its long value. If the object's list
// does not hold the node, nothing is freed and the result is -1.
extern "C" int freeParamNode(ParamNode *node) {
    if (node == nullptr || node->parent == nullptr) return -1;
    ParamNode **link = &node->parent->firstParam;
    while (*link != nullptr && *link != node) link = &(*link)->next;
    if (*link == nullptr) return -1;
    *link = node->next;
    free(node->ex_value);
    free(node);
    return 0;
}

// Makes the live object match the copy: present in both, the two are exchanged; absent from the
// copy, the live one is removed, since it did not exist when the copy was made. An object missing
// from the live tree is an error, even if the copy has it.
extern "C" int restoreReservedObjByPath(const char *path, ObjNode *side_root) {
    const size_t len = strlen(path);
    if (len == 0 || path[len - 1] != '.') {
        LOG(kMod, 1, "path %s is not a obj/instance \n", path);
        return -1;
    }
    ObjNode *kept = objNodeSpecifyTree_search(path, side_root);
    ObjNode *live = getObject(path);
    if (live == nullptr) {
        LOG(kMod, 1, "Ge ObjNode %s On RootNode failed\n", path);
        return -1;
    }
    if (kept != nullptr) {
        if (ChangeObjNode(live, kept) != 0) {
            LOG(kMod, 1, "ChangeObjNode %s On RootNode failed\n", path);
            return -1;
        }
    } else if (RemoveObjNode(live) != 0) {
        LOG(kMod, 1, "RemoveObjNode %s On RootNode failed\n", path);
        return -1;
    }
    return 0;
}

// Same rule as for objects, but an existing parameter gets the kept text copied in, so the node
// from the copy stays in the side tree.
extern "C" int restoreReservedParamByPath(const char *path, ObjNode *side_root) {
    ParamNode *kept = paramNodeSpecifyTree_search(path, side_root);
    ParamNode *live = paramNode_get(path);
    if (live == nullptr) return -1;
    if (kept != nullptr) {
        if (ChangeParamNode(live, kept) != 0) {
            LOG(kMod, 1, "ChangeParamNode %s On RootNode failed\n", path);
            return -1;
        }
    } else if (freeParamNode(live) != 0) {
        LOG(kMod, 1, "RemoveParamNode %s On RootNode failed\n", path);
        return -1;
    }
    return 0;
}

// The trailing dot decides between object and parameter; an empty path goes to the parameter
// branch.
extern "C" int restoreReservedKeyPath(const char *path, ObjNode *side_root) {
    const size_t len = strlen(path);
    if (len > 0 && path[len - 1] == '.') return restoreReservedObjByPath(path, side_root);
    return restoreReservedParamByPath(path, side_root);
}

// A path that fails is logged and the next one is tried, so the 0 does not mean that each path was
// restored.
extern "C" int restoreReservedKeyConfigPaths(ObjNode *side_root) {
    for (int i = 0; i < RESTORE_KEY_PATH_COUNT && restoreKeyPathList[i][0] != '\0'; ++i) {
        if (restoreReservedKeyPath(restoreKeyPathList[i], side_root) != 0)
            LOG(kMod, 0, " factory reset path %s failed \n", restoreKeyPathList[i]);
    }
    return 0;
}

// The failures that return -1 come before the first change to the live tree, and they leave both
// files in place.
extern "C" int restoreReservedKeyConfig(void) {
    if (isReservedConfigFileExist() != 0) {
        LOG(kMod, 0, "Reserver_cpe_mib.xml is not exist");
        return -1;
    }
    ObjNode *side = static_cast<ObjNode *>(calloc(1, sizeof(ObjNode)));
    if (side == nullptr) {
        LOG(kMod, 1, "malloc obj node failed\n");
        return -1;
    }
    if (load_cpe_xml_reserved_mib(side) != 0) {
        freeObjTree(side);
        LOG(kMod, 1, "load reserve obj tree failed \n");
        return -1;
    }
    int kind = 0;
    if (GetFactoryRestType(&kind) != 0) {
        LOG(kMod, 1, "Get factory reset type failed \n");
        freeObjTree(side);
        return -1;
    }
    // Has to come before the next call, which works through the list filled here.
    RestoreKeyPathInit(kind);
    restoreReservedKeyConfigPaths(side);
    // With both files gone, the next start finds no copy and does not restore again.
    removeFactoryResetTypeFile();
    removeReservedConfigFile();
    // Freed last: the side tree supplies the kept values during the restore, and by now it also
    // holds the live objects that were swapped out. The kept objects have moved to the live tree
    // and are not touched.
    freeObjTree(side);
    return 0;
}

extern "C" void raiseBindEvent(void) {
    if (reserve_restore_type == -1) return;
    web_pon_init();
    char loid[ONU_LOGIC_SN_SIZE];
    memset(loid, 0, sizeof loid);
    int rc = get_onu_logicSN(loid);
    // Terminates the text even if the call filled the whole buffer, so the comparison below stays
    // inside it.
    loid[sizeof loid - 1] = '\0';
    // A failed read, an empty number or the unset default each mean there is no number to bind
    // with, and no event is raised.
    if (rc != 0 || loid[0] == '\0' || strcmp(loid, kUnsetLoid) == 0) {
        LOG(kMod, 4, "OUI-SN auth result :%d, logicsn:%s\n", rc, loid);
        return;
    }
    LOG(kMod, 4, "LOID auth\n");
    if (U_ISP_NAME == 2) raiseXRBSVBindEvent();
    // The two tests are independent, so both events can be raised in one call. This one also needs
    // a platform reset: sub-edition 303 after FACTORY_RESET_OTHER does not raise it.
    if (U_ISP_MINOR_NAME == 303 && reserve_restore_type == FACTORY_RESET_PLATFORM) raiseXPYBindEvent();
}
