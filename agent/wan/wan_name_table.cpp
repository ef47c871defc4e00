/*
 * Keeps a fixed table that ties connection object paths to WAN names and answers lookups both ways
 * by walking it from the first slot. Beside it stand helpers that pick a WAN's connection kind and
 * create its objects, and the handlers of raw change notifications. A handler copies the block
 * into a packed struct and hands it to the mirroring or configuration code, with the name lookup
 * linking the two worlds. The two mirrored kinds drop changes sent by the agent itself and save
 * the store afterwards.
 */
#include "wan/wan_name_table.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "localmsg/msg_neighbours.h"
#include "rpc/object.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "wan/wan_manager_if.h"
#include "wan/wan_mirroring.h"

// A slot is in use while its instancePath is not empty. Freed slots are filled again by later
// inserts, so slot order does not tell which WAN came first.
wanName2InstancePath wanName2InstancePathTable[WAN_NAME_TABLE_SIZE];

namespace {

const char kMsgModule[] = "tr069_msg";
const char kDevModule[] = "tr069_devfun";
const size_t kServiceNameSize = 200;

// ServiceList texts by service type code; edition 3 words four of them its
// own way.
const struct {
    int code;
    const char *text;
    const char *edition3;  // null: the same text
} kServiceNames[] = {
    {0, "TR069", nullptr},
    {1, "INTERNET", nullptr},
    {2, "TR069,INTERNET", nullptr},
    {3, "MULTICAST", "IPTV"},
    {4, "VOIP", "VOICE"},
    {5, "VOIP,INTERNET", "VOICE,INTERNET"},
    {7, "RADIUS", nullptr},
    {8, "RADIUS,INTERNET", nullptr},
    {16, "TR069,VOIP", "TR069,VOICE"},
    {17, "TR069,VOIP,INTERNET", "TR069,VOICE,INTERNET"},
    {100, "OTHER", nullptr},
};

// Raw blocks of the class-7 notifications, as the senders lay them out.
struct __attribute__((packed)) wanservice_change_block {
    uint8_t ucModuleId;
    int8_t optFlag;
    uint8_t reserved[2];
    mas_wan_service_info old_service;
    mas_wan_service_info new_service;
};
// Four leading bytes and two records of 264 bytes make 532. The handler copies exactly this size
// from the raw block, so a changed record layout has to stop the build.
static_assert(sizeof(wanservice_change_block) == 532, "WAN-service change block");

struct __attribute__((packed)) wanmutivlan_change_block {
    uint8_t ucModuleId;
    int8_t optFlag;
    char wan_name[64];
    uint8_t vlan_block[60];
};
static_assert(sizeof(wanmutivlan_change_block) == 126, "multicast-VLAN change block");

// Carries no module id, so its handler cannot tell the agent's own changes from others.
struct __attribute__((packed)) ipv6enable_change_block {
    char wan_name[64];
    uint32_t enable;
};
static_assert(sizeof(ipv6enable_change_block) == 68, "IPv6 enable change block");

bool empty(const char *s) { return s == nullptr || s[0] == '\0'; }

// Matches the whole path, final dot included: a path ending in "WANIPConnection.1" does not find
// the entry ending in "WANIPConnection.1.".
wanName2InstancePath *find_by_path(const char *path) {
    for (auto &e : wanName2InstancePathTable)
        if (e.instancePath[0] != '\0' && strcmp(e.instancePath, path) == 0) return &e;
    return nullptr;
}

// First used entry whose name holds name_part and whose path holds path_part.
wanName2InstancePath *find_containing(const char *name_part, const char *path_part) {
    for (auto &e : wanName2InstancePathTable)
        if (e.instancePath[0] != '\0' && strstr(e.wanname, name_part) != nullptr &&
            strstr(e.instancePath, path_part) != nullptr)
            return &e;
    return nullptr;
}

void save_store_now() { tr069mib_saved(save_cpe_mib_xml()); }

// A notification's record, or null when it came all zero. The sender's name
// need not be terminated.
mas_wan_service_info *take_record(mas_wan_service_info &record) {
    if (wan_record_absent(&record, sizeof record)) return nullptr;
    record.aucName[sizeof record.aucName - 1] = '\0';
    return &record;
}

// The sender's text field, terminated within its own bytes.
template <size_t N>
std::string text_of(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte gives N characters and nothing behind
    // it is read.
    return std::string(field, strnlen(field, N));
}

// Makes sure connection device wcd has a connection object. With wcd 3 and object
// "WANIPConnection." the table is WAN_WCD_PATH followed by "3.WANIPConnection.". An existing
// instance is kept and just the counter beside the table is set; a negative count ends with 0 and
// adds nothing. fail_format must take one string, the table path.
int add_connection(int wcd, const char *object, const char *counter, const char *fail_format) {
    const std::string base = WAN_WCD_PATH + std::to_string(wcd) + ".";
    const std::string table = base + object;
    int list[MIB_MAX_INSTANCES];
    memset(list, 0, sizeof list);
    int count = mib_getinstances(table.c_str(), list);
    if (count < 0) return 0;
    if (count > 0) {
        // The mirrored connection is always instance 1.
        unsigned int one = 1;
        setParamValue_u((base + counter).c_str(), &one);
        return 0;
    }
    int number = 0;
    if (mid_addobj(table.c_str(), &number) != 0) {
        LOG(kDevModule, 0, fail_format, table.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" void initWanName2InstancePathTable(void) {
    memset(wanName2InstancePathTable, 0, sizeof wanName2InstancePathTable);
}

extern "C" int dumpWanName2InstancePathTable(void) {
    printf("begin dumpWanName2InstancePathTable   ....");
    for (const auto &e : wanName2InstancePathTable) {
        if (e.instancePath[0] == '\0') continue;
        printf("  path=%s\n", e.instancePath);
        if (e.wanname[0] != '\0') printf("       wanName=%s\n", e.wanname);
    }
    fflush(stdout);
    return 0;
}

// The path is the key: a known path gets the new name in place, an unknown one takes the first
// free slot. Names are not checked for duplicates, and a lookup by name returns the lowest slot
// holding it. The result is also -1 when all 20 slots are in use.
extern "C" int newWanName2InstancePathEntry(const char *path, const char *name) {
    if (empty(path) || empty(name)) return -1;
    wanName2InstancePath *e = find_by_path(path);
    if (e != nullptr) {
        strcpy_s(e->wanname, name, sizeof e->wanname);
        return 0;
    }
    for (auto &slot : wanName2InstancePathTable) {
        if (slot.instancePath[0] != '\0') continue;
        strcpy_s(slot.instancePath, path, sizeof slot.instancePath);
        strcpy_s(slot.wanname, name, sizeof slot.wanname);
        return 0;
    }
    return -1;
}

extern "C" char *queryWanNameByInstancePath(const char *path) {
    if (empty(path)) return nullptr;
    wanName2InstancePath *e = find_by_path(path);
    return e != nullptr ? e->wanname : nullptr;
}

extern "C" char *queryInstancePathByWanName(const char *name) {
    if (empty(name)) return nullptr;
    for (auto &e : wanName2InstancePathTable)
        if (e.instancePath[0] != '\0' && strcmp(e.wanname, name) == 0) return e.instancePath;
    return nullptr;
}

extern "C" char *get_first_Internet_route_wan_Instance_path(void) {
    wanName2InstancePath *e = find_containing("INTERNET_R", "");
    return e != nullptr ? e->instancePath : nullptr;
}

// path may point into the entry being cleared, as it does when deleteEntryByWanName calls, so it
// must not be read after the memset. An unknown path is logged and still answers 0.
extern "C" int deleteEntryByInstancePath(const char *path) {
    if (empty(path)) return -1;
    wanName2InstancePath *e = find_by_path(path);
    if (e == nullptr)
        LOG(kMsgModule, 4, " can't find  instance_path =%s in table  \n", path);
    else
        memset(e, 0, sizeof *e);
    return 0;
}

extern "C" int deleteEntryByWanName(const char *name) {
    if (name == nullptr) {
        LOG(kMsgModule, 4, "iput para error\n");
        return -1;
    }
    const char *path = queryInstancePathByWanName(name);
    if (path != nullptr) deleteEntryByInstancePath(path);
    return 0;
}

extern "C" int updateInstancePathToTable(const char *old_path, const char *new_path) {
    if (empty(old_path) || empty(new_path)) return 0;
    // A copy: old_path may point into the entry being rewritten.
    char old_copy[WAN_INSTANCE_PATH_SIZE];
    strcpy_s(old_copy, old_path, sizeof old_copy);
    // Runs through the whole table instead of stopping at the first match, so duplicates of the
    // old path move too.
    for (auto &e : wanName2InstancePathTable) {
        if (e.instancePath[0] == '\0' || strcmp(e.instancePath, old_copy) != 0) continue;
        LOG(kMsgModule, 3, "  update path old:%s new:%s  ....\n", old_copy, new_path);
        strcpy_s(e.instancePath, new_path, sizeof e.instancePath);
    }
    return 0;
}

// In edition 3 code 4 gives "VOICE", elsewhere "VOIP"; code 0 has no wording of its own and gives
// "TR069" in both. A code that is not listed, such as 6, leaves text untouched and returns -1.
extern "C" int getServiceNameByType(char *text, int code) {
    if (text == nullptr) return -1;
    for (const auto &s : kServiceNames) {
        if (s.code != code) continue;
        const char *name = U_ISP_NAME == 3 && s.edition3 != nullptr ? s.edition3 : s.text;
        strcpy_s(text, name, kServiceNameSize);
        return 0;
    }
    return -1;
}

extern "C" int get_first_Internet_ppp_wan_Instance_path(char *out, int size) {
    if (out == nullptr || size <= 0) return -1;
    wanName2InstancePath *e = find_containing("INTERNET", "PPPConnection");
    if (e == nullptr) return -1;
    strcpy_s(out, e->instancePath, static_cast<size_t>(size));
    return 0;
}

extern "C" int checkWanConnectType(int mode) {
    if (mode == 0 || mode == 1) return 1;
    if (mode == 2) return 2;
    return -1;
}

extern "C" int isWanIPorPPPConnnection(const mas_wan_service_info *service) {
    if (service != nullptr) {
        // Connect type 0 is settled first and counts as PPP whatever the address mode. Otherwise
        // mode 2 gives 2, modes 0 and 1 give 1, and a mode such as 3 is undecided.
        if (service->ucConnectType == 0) return 2;
        if (service->ucGetIpMode == 2) return 2;
        if (service->ucGetIpMode == 0 || service->ucGetIpMode == 1) return 1;
    }
    LOG(kDevModule, 0, "failed  : can't  not  sure  the  ip connection  or ppp connection\n");
    return -1;
}

extern "C" int addInstanceUnderWCD(int *number) {
    int rc = mid_addobj(WAN_WCD_PATH, number);
    if (rc != 0) {
        LOG(kDevModule, 0, "  add a instance under %s failed ,result =%d\n", WAN_WCD_PATH, rc);
        return -1;
    }
    return 0;
}

extern "C" int addInstanceUnderWANIPConnection(int wcd) {
    return add_connection(wcd, "WANIPConnection.", "WANIPConnectionNumberOfEntries",
                          "failed: add obj %s\n");
}

extern "C" int addInstanceUnderWANPPPConnection(int wcd) {
    return add_connection(wcd, "WANPPPConnection.", "WANPPPConnectionNumberOfEntries",
                          "failed: add obj %s \n");
}

extern "C" int deal_notify_wanservice_change(void *block) {
    if (block == nullptr) return -1;
    wanservice_change_block change;
    memcpy(&change, block, sizeof change);
    LOG(kMsgModule, 4, "ucModuleId = %d, optFlag = %d\n", change.ucModuleId, change.optFlag);
    // A change sent under the agent's own module id ends here, neither mirrored nor saved.
    if (change.ucModuleId == WAN_MODULE_AGENT) return 0;
    mas_wan_service_info *old_service = take_record(change.old_service);
    mas_wan_service_info *new_service = take_record(change.new_service);
    int rc = notifyWanServiceChangeApiForChina(change.ucModuleId, change.optFlag, old_service,
                                               new_service);
    // Saved whatever rc says, since a mirroring that failed part way may already have changed the
    // model.
    save_store_now();
    return rc;
}

extern "C" int deal_notify_wanmutivlan_change(void *block) {
    if (block == nullptr) return -1;
    wanmutivlan_change_block change;
    memcpy(&change, block, sizeof change);
    if (change.ucModuleId == WAN_MODULE_AGENT) return 0;
    // The name may fill its 64 bytes without a terminator, so it becomes a string before it is
    // passed on.
    const std::string name = text_of(change.wan_name);
    int rc = notifyWanMutiVlanChangeApiForChina(change.ucModuleId, change.optFlag, name.c_str(),
                                                change.vlan_block);
    save_store_now();
    return rc;
}

extern "C" int deal_notify_ipv6enable_change(void *block) {
    if (block == nullptr) {
        LOG(kMsgModule, 0, "input  pstIpv6EnableChange = NULL \n");
        return -1;
    }
    ipv6enable_change_block change;
    memcpy(&change, block, sizeof change);
    char name[50];
    strcpy_s(name, text_of(change.wan_name).c_str(), sizeof name);
    // Keeps its initial value for an unknown name, and the setting is still passed on. A found
    // path is copied, so the callee does not work on the table's own memory.
    char path[WAN_INSTANCE_PATH_SIZE] = "";
    const char *found = queryInstancePathByWanName(name);
    if (found == nullptr)
        LOG(kMsgModule, 0, "queryInstancePathByWanName :%s failed\n", name);
    else
        strcpy_s(path, found, sizeof path);
    return setIpv6Info2CfgFile(name, static_cast<int>(change.enable), path);
}
