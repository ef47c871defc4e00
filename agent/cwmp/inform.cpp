/*
 * Builds the Inform message of a CWMP session and processes the answer to it. build_inform
 * collects identity, events and parameter values into a local inform_info under
 * process_inform_mutex_lock, then releases the locks it took and writes the XML under xmlroot from
 * that copy. Values come from device functions, which are found either by fixed name or through
 * the definition in the parameter tree. Copied events and changed parameters are marked sent while
 * their list is locked, and process_inform_resp settles both lists through modify_list once the
 * response has been read.
 */
#include "cwmp/inform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "cwmp/event.h"
#include "cwmp/handler.h"
#include "cwmp/init.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/session_neighbours.h"
#include "cwmp/soapgen.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "device/boot_version_control.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/random_bytes.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "inform";
const int kEdition5 = 5;
const int kSubEdition911 = 911;
// Edition 5's result when take_events cannot allocate the event array; build_inform passes it to
// its caller unchanged.
const int kNoEventArray = 1001;

// Device functions may write up to 2047 characters; they get this much room
// and the fields take what fits.
const size_t kDeviceBuffer = 2048;
const size_t kWanPathSize = 100;
const size_t kMacPathSize = 200;
// The device function fills one block of 8 slots with 256 bytes each, 2048 in all, so slot 2
// starts at byte 512. Slots that start with NUL are passed over.
const int kPppSlots = 8;
const size_t kPppSlotSize = 256;
// Seven kFixedPaths plus the WAN and MAC paths. A path added to kFixedPaths needs this count,
// kWanIndex and kMacIndex raised too, or the WAN path is copied over the new entry.
const int kFixedEntries = 9;
const size_t kWanReportSize = 200;

const char *const kFixedPaths[] = {
    "InternetGatewayDevice.DeviceSummary",
    "InternetGatewayDevice.DeviceInfo.SpecVersion",
    "InternetGatewayDevice.DeviceInfo.HardwareVersion",
    "InternetGatewayDevice.DeviceInfo.SoftwareVersion",
    "InternetGatewayDevice.DeviceInfo.ProvisioningCode",
    "InternetGatewayDevice.ManagementServer.ConnectionRequestURL",
    "InternetGatewayDevice.ManagementServer.ParameterKey",
};
const int kFixedPathCount = sizeof kFixedPaths / sizeof kFixedPaths[0];
const int kWanIndex = 7;
const int kMacIndex = 8;

// Parameters some configuration sets add to every Inform. A suffix is put
// behind the instance path of the first Internet PPP connection; rows that
// need it are skipped when there is none.
struct extra_param {
    const char *isp_user;
    const char *path;
    bool on_internet_ppp;
};
const extra_param kExtraParams[] = {
    {"X_DW_YUNNAN", "InternetGatewayDevice.DeviceInfo.DeviceType", false},
    {"X_DW_YUNNAN", "InternetGatewayDevice.DeviceInfo.AccessType", false},
    {"X_PY_GUANGDONG", "InternetGatewayDevice.DeviceInfo.DeviceType", false},
    {"X_PY_GUANGDONG", "InternetGatewayDevice.WANDevice.1.WANCommonInterfaceConfig.WANAccessType",
     false},
    {"X_DW_NEIMENGGU", "InternetGatewayDevice.DeviceInfo.X_DW-NET_MonitorCollector.Enable", false},
    {"X_DW_NEIMENGGU", "X_DW-NET_IPMode", true},
    {"X_DW_NEIMENGGU", "ConnectionType", true},
    {"X_OSPREYA", "Stats.EthernetBytesSent", true},
    {"X_OSPREYA", "Stats.EthernetBytesReceived", true},
    {"X_OSPREYA", "Uptime", true},
};

// Events that do not go out together with "0 BOOTSTRAP" in some
// configuration sets.
struct bootstrap_drop {
    const char *isp_user;
    event_code_id dropped;
};
const bootstrap_drop kBootstrapDrops[] = {
    {"X_PY_LIAONING", EVENT_BOOT},
    {"X_ROMANIA", EVENT_VALUE_CHANGE},
};

// Nonzero means failure. The function is told no size, so the buffer must hold the longest output
// it can write.
typedef int (*dev_buffer_func_t)(void *buffer);

// These types keep their value as a string in value.text; for the others the device buffer holds a
// binary number.
bool is_text_type(char type) { return type == 's' || type == 'd' || type == 'B'; }

// Pointers and sizes are reset with the memory, so build_inform can release an info that
// process_inform_locked has already released on a failure path.
void release_info(inform_info *info) {
    free(info->event._ptr);
    info->event._ptr = nullptr;
    info->event._size = 0;
    free(info->para_list._ptr);
    info->para_list._ptr = nullptr;
    info->para_list._size = 0;
}

// The list is circular and event_list_head is only its anchor, so reaching the head again ends the
// walk. An empty list has the head as its own successor.
bool event_queued(const char *code) {
    bool found = false;
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next) {
        if (strcmp(n->event_code, code) == 0) {
            found = true;
            break;
        }
    }
    pthread_mutex_unlock(&event_list_lock);
    return found;
}

// The additions go into the changed-parameter list and so get the same counting, copying and
// duplicate check as real changes. This has to run before process_inform_locked counts that list.
void add_extra_params(void) {
    const char *user = get_ISP_USER();
    if (user == nullptr) return;
    char ppp[kWanReportSize] = "";
    bool have_ppp = false;
    bool looked = false;
    for (const extra_param &e : kExtraParams) {
        if (strcmp(user, e.isp_user) != 0) continue;
        if (!e.on_internet_ppp) {
            add_changed_param(e.path);
            continue;
        }
        // The PPP lookup runs at most once per call, and only when a matching row needs it.
        if (!looked) {
            have_ppp = get_first_Internet_ppp_wan_Instance_path(ppp, sizeof ppp) == 0;
            looked = true;
        }
        if (!have_ppp) continue;
        char path[kWanReportSize * 2];
        strcpy_s(path, ppp, sizeof path);
        // No separator is added, so the instance path has to end in a dot: a path ending in
        // "WANPPPConnection.1." gives "WANPPPConnection.1.Uptime".
        strcat_s(path, e.path, sizeof path);
        add_changed_param(path);
    }
}

// Copies the events, oldest first, and marks every node sent (the retry
// event too, so that the InformResponse removes it). 0, or -1 out of memory.
int take_events(inform_info *info) {
    pthread_mutex_lock(&event_list_lock);
    int count = 0;
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next)
        if (strcmp(n->event_code, event_code(EVENT_M_RETRY_CONNECT)) != 0) ++count;
    // With nothing to copy, one element is still allocated, because calloc may return null for
    // zero elements and that would look like running out of memory. _size is then 0.
    info->event._ptr = static_cast<inform_event *>(calloc(count > 0 ? count : 1, sizeof(inform_event)));
    if (info->event._ptr == nullptr) {
        pthread_mutex_unlock(&event_list_lock);
        LOG(kMod, 1, "Malloc memory for info.event._ptr failed!\n");
        return -1;
    }
    // The lock has been held since the count, so this pass meets the same nodes and i cannot run
    // past the array.
    int i = 0;
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next) {
        if (strcmp(n->event_code, event_code(EVENT_M_RETRY_CONNECT)) != 0) {
            inform_event &e = info->event._ptr[i++];
            strcpy_s(e.event_code, n->event_code, sizeof e.event_code);
            strcpy_s(e.cmd_key, n->cmd_key, sizeof e.cmd_key);
            LOG(kMod, 4, "will send event %s\n", e.event_code);
            device_logger(3, "Send event %s \n", e.event_code);
        }
        n->sent_flag = 1;
    }
    info->event._size = i;
    pthread_mutex_unlock(&event_list_lock);
    return 0;
}

bool same_as_entry(const char *path, const inform_param *entries, int count) {
    for (int i = 0; i < count; ++i)
        if (strcmp(path, entries[i].name) == 0) return true;
    return false;
}

// Paths an entry of the fixed part of the list already reports.
bool in_fixed_part(const char *path, const char *wan, const char *mac, const char *ppp) {
    // This test comes before the parameter array exists, so that duplicates get no room in it.
    // same_as_entry repeats the check later against the names actually stored.
    for (const char *f : kFixedPaths)
        if (strcmp(path, f) == 0) return true;
    if (strcmp(path, wan) == 0 || strcmp(path, mac) == 0) return true;
    for (int s = 0; s < kPppSlots; ++s) {
        const char *slot = ppp + s * kPppSlotSize;
        if (slot[0] != '\0' && strncmp(path, slot, kPppSlotSize - 1) == 0) return true;
    }
    return false;
}

// Entries that name no parameter of the definition cannot be written: they
// are left out of the list instead of failing the whole Inform.
void drop_undefined_entries(inform_info *info) {
    // Compacts in place and keeps the order. If only the MAC path is unknown, entry 8 has an empty
    // name and nine fixed entries become eight; _size follows, so the count written into the XML
    // matches.
    int kept = 0;
    for (int i = 0; i < info->para_list._size; ++i) {
        const inform_param &e = info->para_list._ptr[i];
        if (e.name[0] == '\0' || e.type == 0) continue;
        if (kept != i) info->para_list._ptr[kept] = e;
        ++kept;
    }
    info->para_list._size = kept;
}

// The caller must hold process_inform_mutex_lock and param_root_obj_lock and pass a zeroed info.
// On success both arrays belong to the caller, who frees them with release_info; on failure they
// are already gone.
int process_inform_locked(inform_info *info) {
    if (get_deviceid_struct(info) != 0) {
        LOG(kMod, 0, "Invoke get_deviceid_struct failed.\n");
        return -1;
    }
    info->MaxEnvelopes = 1;
    info->RetryCount = inform_retry;

    // Deleting has to come before take_events, which copies and marks whatever is still queued.
    // For X_ROMANIA with a bootstrap queued, the value change event is removed here and never
    // reaches the copy.
    if (event_queued(event_code(EVENT_BOOTSTRAP))) {
        const char *user = get_ISP_USER();
        for (const bootstrap_drop &d : kBootstrapDrops)
            if (user != nullptr && strcmp(user, d.isp_user) == 0) del_event(event_code(d.dropped));
    }
    // Writers of the list hold process_inform_mutex_lock, which the caller
    // holds; eventCallback lists paths and must not run under the list lock.
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next)
        eventCallback(n);

    if (take_events(info) != 0) return U_ISP_NAME == kEdition5 ? kNoEventArray : -1;

    char wan[kWanPathSize];
    memset(wan, 0, sizeof wan);
    {
        char buf[kDeviceBuffer];
        memset(buf, 0, sizeof buf);
        // Failing to get the WAN path ends the Inform, whereas a failed MAC or PPP lookup further
        // down only leaves those entries out.
        if (dev_dll_func(buf, wan_dev_func) != 0) {
            LOG(kMod, 1, "Invoke del_dll_func failed.\n");
            release_info(info);
            return -1;
        }
        strcpy_s(wan, buf, sizeof wan);
    }
    char mac[kMacPathSize];
    memset(mac, 0, sizeof mac);
    if (get_tr069channel_mac_path(mac) != 0) mac[0] = '\0';
    mac[sizeof mac - 1] = '\0';

    add_extra_params();

    char ppp[kPppSlots * kPppSlotSize];
    memset(ppp, 0, sizeof ppp);
    // A failed call may have written part of the block, so it is cleared again and no slot counts.
    if (dev_dll_func(ppp, "dev_get_wan_pppUsernames") != 0) memset(ppp, 0, sizeof ppp);
    int ppp_count = 0;
    for (int s = 0; s < kPppSlots; ++s) {
        char *slot = ppp + s * kPppSlotSize;
        slot[kPppSlotSize - 1] = '\0';
        if (slot[0] != '\0') ++ppp_count;
    }

    // This first pass only sizes the array; names are copied in a second pass, after the fixed
    // part has been laid out.
    pthread_mutex_lock(&changed_param_name_list_lock);
    int changed = 0;
    for (param_list_node *n = changed_param_name_list.next; n != &changed_param_name_list; n = n->next)
        if (!in_fixed_part(n->name, wan, mac, ppp)) ++changed;
    pthread_mutex_unlock(&changed_param_name_list_lock);

    // Two filled PPP slots and three further changed parameters give 9 + 2 + 3 = 14 entries.
    int capacity = kFixedEntries + ppp_count + changed;
    info->para_list._ptr = static_cast<inform_param *>(calloc(capacity, sizeof(inform_param)));
    if (info->para_list._ptr == nullptr) {
        LOG(kMod, 1, "Malloc memory for info.para_list._ptr failed!\n");
        release_info(info);
        return -1;
    }
    inform_param *list = info->para_list._ptr;
    for (int i = 0; i < kFixedPathCount; ++i) strcpy_s(list[i].name, kFixedPaths[i], sizeof list[i].name);
    strcpy_s(list[kWanIndex].name, wan, sizeof list[kWanIndex].name);
    strcpy_s(list[kMacIndex].name, mac, sizeof list[kMacIndex].name);
    int used = kFixedEntries;
    for (int s = 0; s < kPppSlots; ++s) {
        const char *slot = ppp + s * kPppSlotSize;
        if (slot[0] != '\0') strcpy_s(list[used++].name, slot, sizeof list[0].name);
    }
    info->para_list._size = used;
    for (int i = 0; i < used; ++i) {
        // An empty name keeps type 0 and is removed by drop_undefined_entries. A failed lookup is
        // logged and does not stop the Inform.
        if (list[i].name[0] == '\0') continue;
        if (get_para_val(i, info) != 0) LOG(kMod, 1, "Get_parameter's type and value failed! i=%d\n", i);
    }
    const int laid_out = used;

    if (changed > 0) {
        pthread_mutex_lock(&changed_param_name_list_lock);
        // The list lock was released after counting, so the list may have grown since. The
        // capacity bound keeps later additions from being written past the array, and they stay
        // unmarked.
        for (param_list_node *n = changed_param_name_list.next;
             n != &changed_param_name_list && used < capacity; n = n->next) {
            if (same_as_entry(n->name, list, laid_out)) continue;
            strcpy_s(list[used].name, n->name, sizeof list[used].name);
            n->sent_flag = 1;
            info->para_list._size = ++used;
            // get_para_val takes tree_lock while changed_param_name_list_lock is held. Code that
            // takes both must keep this order, or two threads can block each other.
            if (get_para_val(used - 1, info) != 0) LOG(kMod, 1, "Get_parameter's type and value failed!\n");
        }
        pthread_mutex_unlock(&changed_param_name_list_lock);
    }
    drop_undefined_entries(info);
    // Cleared on success only; the failure returns above leave the flag as it was.
    register_flag = 0;
    return 0;
}

// root_held says that the calling thread already owns param_root_obj_lock; it is then neither
// taken nor released here.
int process_inform_holding_root(inform_info *info, bool root_held) {
    if (!root_held) pthread_mutex_lock(&param_root_obj_lock);
    int rc = process_inform_locked(info);
    if (!root_held) pthread_mutex_unlock(&param_root_obj_lock);
    return rc;
}

// Returns 0 when xmlroot has received an Inform or, outside edition 5, a 9002 fault frame in its
// place, so 0 alone does not prove that an Inform was built. Edition 5 builds no fault and returns
// the failure code itself.
int build_inform(bool root_held) {
    inform_info info;
    memset(&info, 0, sizeof info);
    pthread_mutex_lock(&process_inform_mutex_lock);
    int rc = process_inform_holding_root(&info, root_held);
    pthread_mutex_unlock(&process_inform_mutex_lock);

    if (U_ISP_NAME == kEdition5) {
        if (rc == kNoEventArray) {
            LOG(kMod, 1, "NO_MORE_EVENT now!\n");
            release_info(&info);
            return rc;
        }
        if (rc == -1) {
            LOG(kMod, 1, "FAIL == res\n");
            release_info(&info);
            return rc;
        }
    } else if (rc != 0) {
        release_info(&info);
        return gen_soap_fault_frame(xmlroot, "Inform", 9002) != nullptr ? 0 : -1;
    }
    // info is local and complete by now, so the XML is built without keeping other threads waiting
    // for process_inform_mutex_lock.
    rc = gen_inform_method(&info, xmlroot);
    release_info(&info);
    if (rc != 0) {
        LOG(kMod, 1, "Generate inform method failed\n");
        return -1;
    }
    return 0;
}

// Empty or null text gives an element without content, which counts as success; a null result
// means a node could not be created. A node already attached stays under parent on failure and is
// freed with the tree.
mxml_node_t *text_element(mxml_node_t *parent, const char *name, const char *text) {
    mxml_node_t *e = mxmlNewElement(parent, name);
    if (e == nullptr) return nullptr;
    if (text != nullptr && text[0] != '\0' && mxmlNewOpaque(e, text) == nullptr) return nullptr;
    return e;
}

mxml_node_t *int_element(mxml_node_t *parent, const char *name, int value) {
    mxml_node_t *e = mxmlNewElement(parent, name);
    if (e == nullptr || mxmlNewInteger(e, value) == nullptr) return nullptr;
    return e;
}

// format must contain exactly one %d, which takes the count: nine parameters give
// cwmp:ParameterValueStruct[9]. Sub-edition 911 gets the arrayType attribute without xsi:type.
void set_array_type(mxml_node_t *e, const char *format, int count) {
    char text[64];
    snprintf(text, sizeof text, format, count);
    if (U_ISP_MINOR_NAME != kSubEdition911) mxmlElementSetAttr(e, "xsi:type", "SOAP-ENC:Array");
    mxmlElementSetAttr(e, "SOAP-ENC:arrayType", text);
}

// A whole number in low..2147483647 from the kernel's random source.
int random_id(int low) {
    uint32_t r = 0;
    if (random_bytes(&r, sizeof r) != 0) {
        // Without the random source, clock nanoseconds and the process id are mixed in so that ids
        // still vary between calls and processes.
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        r ^= static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(getpid()) << 16;
    }
    // low must not be negative. With low 2 the span is 2147483646, the remainder is 0..2147483645
    // and the result 2..2147483647. Unsigned arithmetic is needed because low 0 gives a span of
    // 2147483648, one more than an int holds.
    uint32_t span = 2147483647u - static_cast<uint32_t>(low) + 1u;
    return low + static_cast<int>(r % span);
}

}  // namespace

extern "C" int gen_cwmp_id(int low) { return random_id(low); }

// Lookup, call and close all happen under devfunc_lock2, so calls made through here run one at a
// time. buffer is untouched when the symbol is not found, but may be partly written when the
// function itself fails.
extern "C" int dev_dll_func(void *buffer, const char *name) {
    pthread_mutex_lock(&devfunc_lock2);
    devlib_symbol sym(name);
    if (!sym.found()) {
        LOG(kMod, 1, "%s\n", sym.error.c_str());
        sym.close();
        pthread_mutex_unlock(&devfunc_lock2);
        return -1;
    }
    // The record covers just the call: it is set before the function starts and cleared as soon as
    // it returns, whatever the result.
    dev_func_record_save(name, 0, nullptr, nullptr);
    int rc = reinterpret_cast<dev_buffer_func_t>(sym.fn)(buffer);
    dev_func_record_clear();
    sym.close();
    pthread_mutex_unlock(&devfunc_lock2);
    if (rc != 0) {
        LOG(kMod, 1, "Call dll device func failed.\n");
        return -1;
    }
    return 0;
}

// All four fields are required, and the first failing function ends the loop with -1. Each answer
// goes through a kDeviceBuffer-sized buffer because the function is not told how large the field
// is.
extern "C" int get_deviceid_struct(inform_info *info) {
    struct field {
        const char *func;
        char *out;
        size_t size;
        const char *failure;
    };
    const field fields[] = {
        {manu_dev_func, info->Manufacturer, sizeof info->Manufacturer, "Invoke dev_func failed. %s\n"},
        {oui_dev_func, info->OUI, sizeof info->OUI, "Invoke dev_func failed.%s\n"},
        {class_dev_func, info->ProductClass, sizeof info->ProductClass, "Invoke dev_func failed.%s\n"},
        {serial_dev_func, info->SerialNumber, sizeof info->SerialNumber, "Invoke dev_func failed.%s\n"},
    };
    for (const field &f : fields) {
        char buf[kDeviceBuffer];
        memset(buf, 0, sizeof buf);
        int locate[4] = {0, 0, 0, 0};
        if (call_dev_func_typed(f.func, 0, buf, locate, 's') != 0) {
            LOG(kMod, 0, f.failure, f.func);
            return -1;
        }
        buf[sizeof buf - 1] = '\0';
        strcpy_s(f.out, buf, f.size);
    }
    return 0;
}

// index must lie inside the allocated list, and the entry's name must be set already. tree_lock is
// held to the end, but the tree's read lock covers only the search: type, function name and locate
// numbers are copied out, and def must not be used after the unlock.
extern "C" int get_para_val(int index, inform_info *info) {
    inform_param &entry = info->para_list._ptr[index];
    pthread_mutex_lock(&tree_lock);
    char func[TRF_DEV_FUNC_SIZE] = "";
    int locate[4] = {0, 0, 0, 0};
    char type = 0;
    size_t len = strlen(entry.name);
    // An object path names no parameter.
    if (len > 0 && entry.name[len - 1] != '.') {
        param_tree_rdlock();
        const TRFParam *def = static_cast<const TRFParam *>(param_search(entry.name));
        if (def != nullptr) {
            type = def->type;
            strcpy_s(func, def->dev_func, sizeof func);
            // A definition without an owner leaves all four locate numbers at 0.
            if (def->owner != nullptr) memcpy(locate, def->owner->locate, sizeof locate);
        }
        param_tree_unlock();
    }
    if (type == 0) {
        LOG(kMod, 1, "Do not find match parameter\n");
        pthread_mutex_unlock(&tree_lock);
        return -1;
    }
    // The type is stored before the device call, so an entry whose call fails still counts as
    // defined. It stays in the list with the zeroed value from calloc: empty text or 0.
    entry.type = type;
    char buf[kDeviceBuffer];
    memset(buf, 0, sizeof buf);
    int rc = call_dev_func_typed(func, 0, buf, locate, type);
    // Only -1 counts as failure here; any other result goes on to the copy.
    if (rc == -1) {
        LOG(kMod, 1, "Get parameter value from dev_func failed.  dev_func=%s\n", func);
        pthread_mutex_unlock(&tree_lock);
        return -1;
    }
    if (is_text_type(type)) {
        buf[sizeof buf - 1] = '\0';
        strcpy_s(entry.value.text, buf, sizeof entry.value.text);
    } else {
        // For these types the device function leaves the number itself in the buffer and not its
        // digits, so the bytes are copied as they are.
        memcpy(&entry.value.value, buf, sizeof entry.value.value);
    }
    pthread_mutex_unlock(&tree_lock);
    return 0;
}

// Takes param_root_obj_lock but not process_inform_mutex_lock, which the caller must hold. After
// success the caller also has to free the two arrays in info.
extern "C" int process_inform(inform_info *info) { return process_inform_holding_root(info, false); }

extern "C" int init_inform(void) { return build_inform(false); }

// For a thread that already holds param_root_obj_lock, where locking it once more could block the
// thread on itself.
extern "C" int init_inform_in_dispatch(void) { return build_inform(true); }

// The type letter selects both the xsi:type attribute and the way the value is written. Empty text
// adds no content and still succeeds, while a letter without a case returns -1, which ends
// gen_para_list and with it the whole Inform.
extern "C" int gen_anytype(mxml_node_t *value, const inform_param *entry) {
    switch (entry->type) {
        case 's':
            mxmlElementSetAttr(value, "xsi:type", "xsd:string");
            if (entry->value.text[0] != '\0' && mxmlNewOpaque(value, entry->value.text) == nullptr)
                return -1;
            return 0;
        case 'd':
            mxmlElementSetAttr(value, "xsi:type", "xsd:dateTime");
            if (entry->value.text[0] != '\0' && mxmlNewOpaque(value, entry->value.text) == nullptr)
                return -1;
            return 0;
        case 'b':
            mxmlElementSetAttr(value, "xsi:type", "xsd:boolean");
            return mxmlNewInteger(value, entry->value.value) != nullptr ? 0 : -1;
        case 'i':
            mxmlElementSetAttr(value, "xsi:type", "xsd:int");
            return mxmlNewInteger(value, entry->value.value) != nullptr ? 0 : -1;
        case 'u':
            mxmlElementSetAttr(value, "xsi:type", "xsd:unsignedInt");
            // mxmlNewInteger takes an int and would write a value with all 32 bits set as -1; %u
            // writes 4294967295. A fresh Value element has no child, so the whitespace argument is
            // 0 and no blank precedes the number.
            return mxmlNewTextf(value, mxmlGetLastChild(value) != nullptr, "%u",
                                static_cast<unsigned>(entry->value.value)) != nullptr
                       ? 0
                       : -1;
        default:
            LOG(kMod, 1, "Unknown parameter type %c of %s\n", entry->type != 0 ? entry->type : '?',
                entry->name);
            return -1;
    }
}

extern "C" int gen_para_list(inform_info *info, mxml_node_t *method) {
    mxml_node_t *list = mxmlNewElement(method, "ParameterList");
    if (list == nullptr) return -1;
    // The count goes out ahead of the entries, so _size must be final by now;
    // process_inform_locked settles it with drop_undefined_entries.
    set_array_type(list, "cwmp:ParameterValueStruct[%d]", info->para_list._size);
    for (int i = 0; i < info->para_list._size; ++i) {
        const inform_param &e = info->para_list._ptr[i];
        mxml_node_t *pvs = mxmlNewElement(list, "ParameterValueStruct");
        if (pvs == nullptr || text_element(pvs, "Name", e.name) == nullptr) return -1;
        mxml_node_t *value = mxmlNewElement(pvs, "Value");
        if (value == nullptr || gen_anytype(value, &e) != 0) return -1;
    }
    return 0;
}

// The elements are added in the order CWMP defines for the Inform arguments, so the blocks must
// not be rearranged. On failure the elements already added stay under method.
extern "C" int gen_inform_argument(inform_info *info, mxml_node_t *method) {
    mxml_node_t *id = mxmlNewElement(method, "DeviceId");
    if (id == nullptr || text_element(id, "Manufacturer", info->Manufacturer) == nullptr ||
        text_element(id, "OUI", info->OUI) == nullptr ||
        text_element(id, "ProductClass", info->ProductClass) == nullptr ||
        text_element(id, "SerialNumber", info->SerialNumber) == nullptr) {
        LOG(kMod, 1, "generate deviceid failed\n");
        return -1;
    }

    mxml_node_t *event = mxmlNewElement(method, "Event");
    bool ok = event != nullptr;
    if (ok) set_array_type(event, "cwmp:EventStruct[%d]", info->event._size);
    for (int i = 0; ok && i < info->event._size; ++i) {
        mxml_node_t *es = mxmlNewElement(event, "EventStruct");
        ok = es != nullptr && text_element(es, "EventCode", info->event._ptr[i].event_code) != nullptr &&
             text_element(es, "CommandKey", info->event._ptr[i].cmd_key) != nullptr;
    }
    if (!ok) {
        LOG(kMod, 1, "generate event failed\n");
        return -1;
    }

    if (int_element(method, "MaxEnvelopes", info->MaxEnvelopes) == nullptr) {
        LOG(kMod, 1, "generate agent max envelope failed\n");
        return -1;
    }
    char now[20];
    if (format_time(static_cast<int64_t>(time(nullptr)), now) != 0 ||
        text_element(method, "CurrentTime", now) == nullptr) {
        LOG(kMod, 1, "generate current time failed\n");
        return -1;
    }
    if (int_element(method, "RetryCount", info->RetryCount) == nullptr) {
        LOG(kMod, 1, "generate retry count failed\n");
        return -1;
    }
    if (gen_para_list(info, method) != 0) {
        LOG(kMod, 1, "generate parameter list failed\n");
        return -1;
    }
    return 0;
}

// Every Inform gets a new random header id of at least 2. get_maxenvelopes clears the id and
// have_soap_head again when it reads the response.
extern "C" int gen_inform_method(inform_info *info, mxml_node_t *root) {
    have_soap_head = 1;
    snprintf(header_id_val, sizeof header_id_val, "%d", random_id(2));
    // The frame builders write under xmlroot.
    mxml_node_t *saved = xmlroot;
    // root is put in place only while the frame is built, and the previous xmlroot comes back on
    // failure as well.
    xmlroot = root;
    mxml_node_t *method = gen_soap_frame("Inform");
    int rc = -1;
    if (method == nullptr)
        LOG(kMod, 1, "Generate soap frame fail.\n");
    else
        rc = gen_inform_argument(info, method);
    xmlroot = saved;
    return rc;
}

// A missing element or a null response is no error and gives 1. Only an element without text
// returns -1, and ACS_MAX_ENVELOPES is then left at 0.
extern "C" int get_maxenvelopes(mxml_node_t *response) {
    ACS_MAX_ENVELOPES = 0;
    have_soap_head = 0;
    header_id_val[0] = '\0';
    // The walk goes down through first children and looks at no siblings, so the element is found
    // only on that path.
    for (mxml_node_t *n = response != nullptr ? mxmlGetFirstChild(response) : nullptr; n != nullptr;
         n = mxmlGetFirstChild(n)) {
        // The substring match also accepts a name with a namespace prefix, such as
        // cwmp:MaxEnvelopes.
        if (mxmlGetType(n) != MXML_ELEMENT || strstr(mxmlGetElement(n), "MaxEnvelopes") == nullptr)
            continue;
        const char *text = mxmlGetOpaque(n);
        if (text == nullptr) {
            LOG(kMod, 1, "No maxenvelopes in informresponse.\n");
            return -1;
        }
        int32_t value = atoi32(text);
        // A text of 5 gives 5; 0 or a negative number gives 0 here and is raised to 1 below.
        ACS_MAX_ENVELOPES = value > 0 ? static_cast<unsigned>(value) : 0;
        break;
    }
    if (ACS_MAX_ENVELOPES == 0) ACS_MAX_ENVELOPES = 1;
    return 0;
}

extern "C" void modify_list(void) {
    modify_event_list();
    flush_changed_param_list();
}

// The retry count and both lists change only after the response was read successfully. On -1 they
// stay as they were, so the marked events are still queued.
extern "C" int process_inform_resp(mxml_node_t *response) {
    if (get_maxenvelopes(response) != 0) {
        LOG(kMod, 1, "process inform response failed\n");
        return -1;
    }
    LOG(kMod, 4, " ACS_MAX_ENVELOPES : %d\n", static_cast<int>(ACS_MAX_ENVELOPES));
    inform_resp_flag = 1;
    inform_retry = 0;
    modify_list();
    return 0;
}

// process_inform_resp does not call this, so the caller has to run it as a step of its own.
extern "C" void inform_response_accepted(void) {
    informSucceedEventHandle();
    write_hgstatus_inform(10, 1);
    inform_exchange_ended();
}
