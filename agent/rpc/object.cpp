// The instance functions the device library and the WAN and port-mapping
// code call, and what they share with AddObject and DeleteObject: the call of
// a table's object function and the checks of a table or an instance path.
#include "rpc/object.h"

#include <ctype.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "cwmp/init.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_instance.h"
#include "platform/devlib.h"
#include "rpc/cpe_task_list.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const size_t kMibPathMax = 199;  // the value store's path limit

// The entry named "0" is the pattern of a table, and its instances follow it in the list. Null is
// accepted so that the first child of an object without children can be passed directly.
bool is_template(const TRFObject *o) { return o != nullptr && strcmp(o->name, "0") == 0; }

bool ends_in_dot(const char *path) {
    const size_t n = strlen(path);
    return n > 0 && path[n - 1] == '.';
}

// The table path of an instance path: everything up to and including the
// dot before the last component. false when there is none.
bool table_path_of(const char *path, char *out, size_t size) {
    // "A.B.3." has its final dot at 5; the walk back stops at 4 and copies "A.B.". A path of one
    // component, such as "A.", has no table and gives false. The length is bounded by size, so a
    // path too long for out is refused, not cut.
    const size_t n = strnlen(path, size);
    if (n < 2 || n >= size) return false;
    size_t cut = n - 1;  // the final dot
    while (cut > 0 && path[cut - 1] != '.') cut--;
    if (cut == 0) return false;
    memcpy(out, path, cut);
    out[cut] = '\0';
    return true;
}

// Takes no lock itself. The final dot is required because it marks an object path, and the result
// is cast to TRFObject on that ground.
TRFObject *search_object(const char *path) {
    if (path == nullptr || !ends_in_dot(path)) return nullptr;
    return static_cast<TRFObject *>(param_search(path));
}

// The instances after the template; the caller holds the tree's read lock.
int count_instances(const TRFObject *table) {
    // Starts behind the template, so next_layer must not be null; callers test it with is_template
    // first.
    int n = 0;
    for (const TRFObject *s = table->next_layer->next; s != nullptr; s = s->next) n++;
    return n;
}

// The dev_reboot task a device result of 1 asks for; false when it cannot be
// queued.
bool queue_reboot() { return add_task_list("dev_reboot", nullptr) == 0; }

// Adds one instance to the value store and then to the parameter tree under the same number.
// take_lock is false for the entry point that leaves cpe_mib_tree_lock to its caller.
int add_readonly_obj(const char *path, int expected, int max, bool take_lock) {
    if (path == nullptr || path[0] == '\0') {
        LOG(kMod, 1, "objName is null!\n");
        return -1;
    }
    if (expected == 0 || max == 0) {
        LOG(kMod, 1, "curEntriesNum or iMaxEntriesNum equals 0!\n");
        return -1;
    }
    int added = 0;
    // The lock covers the value store alone; when taken here it is free again before the parameter
    // tree is changed.
    if (take_lock) pthread_mutex_lock(&cpe_mib_tree_lock);
    ObjNode *node = addObjectInstance(path, &added, max);
    if (take_lock) pthread_mutex_unlock(&cpe_mib_tree_lock);
    if (node == nullptr) {
        LOG(kMod, 1, "addObjectInstance failed! objName = %s\n", path);
        return -1;
    }
    // The store assigns the number itself, while the tree node is made under expected. With 3
    // expected and 4 assigned the two would disagree, so the call fails before the tree is
    // touched.
    if (added != expected) {
        LOG(kMod, 1,
            "iNewInstanceNo != curEntriesNum There is some error! curEntriesNum = %d "
            "iNewInstanceNo = %d\n",
            expected, added);
        return -1;
    }
    if (add_multi_obj(path, expected) != 0) {
        LOG(kMod, 1, "add_multi_obj failed! objName = %s curEntriesNum = %d\n", path, expected);
        return -1;
    }
    return 0;
}

int del_all_entries(const char *path, int max) {
    // Tested before the path, so a maximum of zero succeeds even with a null path.
    if (max == 0) {
        LOG(kMod, 3, "iMaxEntriesNum equals 0! There's no entris need to be deleted\n");
        return 0;
    }
    if (path == nullptr || path[0] == '\0') {
        LOG(kMod, 1, "objName is null!\n");
        return -1;
    }
    // The list below holds MIB_DEL_ALL_MAX numbers.
    if (max < 0 || max > MIB_DEL_ALL_MAX) {
        LOG(kMod, 1, "iMaxEntriesNum %d out of range\n", max);
        return -1;
    }
    char table[kMibPathMax + 1];
    // The copy also checks the length: a path that does not fit the value store's limit is
    // rejected here.
    if (strcpy_s(table, path, sizeof table) != 0 || !ends_in_dot(table)) {
        LOG(kMod, 1, "objName isn't validate!\n");
        return -1;
    }
    if (param_search(table) == nullptr) {
        LOG(kMod, 1, "obj doesn't exists! objPath = %s\n", table);
        return -1;
    }
    // The numbers are collected first and the deletions work from this list, so removing entries
    // cannot disturb the enumeration.
    int numbers[MIB_DEL_ALL_MAX];
    pthread_mutex_lock(&cpe_mib_tree_lock);
    const int count = get_obj_instances_under_parentObj_path(table, numbers, max);
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    if (count < 0) {
        LOG(kMod, 1, "get obj instances error :%s\n", table);
        return -1;
    }
    for (int i = 0; i < count; i++) {
        char entry[PARAM_PATH_SIZE];
        // Table "A.B." and number 2 give "A.B.2.", with the final dot that del_multi_obj insists
        // on.
        snprintf(entry, sizeof entry, "%s%d.", table, numbers[i]);
        // A failure in the parameter tree is logged and does not stop the loop; the entry still
        // leaves the value store, and the function returns 0.
        if (del_multi_obj(entry) != 0) LOG(kMod, 1, "del_multi_obj failed! entriesPath = %s\n", entry);
        pthread_mutex_lock(&cpe_mib_tree_lock);
        delObjectInstance(entry);
        pthread_mutex_unlock(&cpe_mib_tree_lock);
    }
    return 0;
}

}  // namespace

// Tells whether an instance may be added. The first failed test decides the result, and *table is
// set even when a later test fails, so the return value has to be checked before the table is
// used.
object_check check_add_table(const char *path, TRFObject **table) {
    *table = nullptr;
    if (path == nullptr || !ends_in_dot(path)) return OBJ_NOT_FOUND;
    // Held across the look-up and the count, so that the list of instances does not change while
    // it is walked.
    param_tree_rdlock();
    TRFObject *obj = static_cast<TRFObject *>(param_search(path));
    object_check rc = OBJ_OK;
    if (obj == nullptr)
        rc = OBJ_NOT_FOUND;
    else if (isdigit(static_cast<unsigned char>(obj->name[0])))
        rc = OBJ_WRONG_KIND;
    else if (obj->rw == 0)
        rc = OBJ_READ_ONLY;
    else if (!is_template(obj->next_layer))
        rc = OBJ_NOT_TABLE;
    else if (count_instances(obj) >= obj->max)
        rc = OBJ_FULL;
    param_tree_unlock();
    *table = obj;
    return rc;
}

// Whether an instance may be deleted depends on its table's rw, not on its own. The outputs are
// filled step by step, so a failure can leave some of them set. No lock is taken here.
object_check check_del_instance(const char *path, TRFObject **instance, int *number,
                                TRFObject **table) {
    *instance = nullptr;
    *table = nullptr;
    TRFObject *inst = search_object(path);
    if (inst == nullptr) return OBJ_NOT_FOUND;
    // Instances carry their number as name; a name starting with anything but a digit belongs to a
    // plain object or a table.
    if (!isdigit(static_cast<unsigned char>(inst->name[0]))) return OBJ_WRONG_KIND;
    *instance = inst;
    *number = atoi32(inst->name);
    char table_path[PARAM_PATH_SIZE];
    if (!table_path_of(path, table_path, sizeof table_path)) return OBJ_NOT_FOUND;
    TRFObject *t = static_cast<TRFObject *>(param_search(table_path));
    if (t == nullptr) return OBJ_NOT_FOUND;
    *table = t;
    return t->rw == 0 ? OBJ_READ_ONLY : OBJ_OK;
}

// Numbers start at 1 because "0" is the name of the template.
int add_instance_to_tree(int number, TRFObject *table) {
    if (number < 1) {
        LOG(kMod, 1, "instance number %d is not a valid instance\n", number);
        return -1;
    }
    return add_object_tree(number, table);
}

// The callers here pass op 0 to add and 1 to delete. The device function's own result comes back
// unchanged, and 1 means that it succeeded but needs a reboot.
extern "C" int call_obj_func(const char *name, int op, int *number, int *locate, int max) {
    // Held from the loading to the closing of the library, so object functions called through here
    // run one at a time.
    pthread_mutex_lock(&devfunc_lock3);
    devlib_symbol sym(name);
    int rc = -1;
    if (!sym.opened()) {
        LOG(kMod, 1, "dlopen dll failed\n");
    } else if (!sym.found()) {
        LOG(kMod, 1, "ERROR : %s\n", sym.error.c_str());
    } else {
        rc = reinterpret_cast<dev_obj_func_t>(sym.fn)(op, number, locate, max);
    }
    // A failed close turns even a successful call into -1.
    if (sym.close() != 0) {
        LOG(kMod, 1, "Close handle failed\n");
        rc = -1;
    }
    pthread_mutex_unlock(&devfunc_lock3);
    return rc;
}

// The device is asked first and the tree changed last, so a refusal by the device leaves the tree
// as it was.
extern "C" int mid_addobj(const char *path, int *number) {
    if (number == nullptr) return -1;
    *number = 0;
    if (path == nullptr || !ends_in_dot(path)) {
        LOG(kMod, 4, "MID-A ObjectName is not a partial name\n");
        return -1;
    }
    TRFObject *table = nullptr;
    switch (check_add_table(path, &table)) {
    case OBJ_OK:
        break;
    case OBJ_WRONG_KIND:
        LOG(kMod, 1, "MID-A Object path is invalid!\n");
        return -1;
    case OBJ_NOT_TABLE:
        LOG(kMod, 1, "MID-A in param.xml the %s the next layer obj name is not \"0\"!\n", path);
        return -1;
    case OBJ_FULL:
        LOG(kMod, 1, "MID-A device exist multi object num is equal to or more than max isntance!\n");
        return -1;
    // A missing or read-only table fails without a log line of its own.
    default:
        return -1;
    }
    // The device function reports the number of the new instance through number, and the tree node
    // is then made under it.
    const int rc = call_obj_func(table->obj_dev_func, 0, number, table->locate, table->max);
    // 1 is a success that needs a reboot; the tree is updated only if that task could be queued.
    if (rc == 1) {
        if (!queue_reboot()) {
            LOG(kMod, 1, "MID-A add task list error\n");
            return -1;
        }
    } else if (rc != 0) {
        LOG(kMod, 1, "MID-A add object to device fail!\n");
        return -1;
    }
    return add_instance_to_tree(*number, table) == 0 ? 0 : -1;
}

extern "C" int mid_delobj(const char *path, int *number) {
    if (number == nullptr) return -1;
    *number = 0;
    TRFObject *inst = nullptr;
    TRFObject *table = nullptr;
    const object_check ck = check_del_instance(path, &inst, number, &table);
    if (ck == OBJ_WRONG_KIND) LOG(kMod, 1, "MID-D delete object path is invalid!\n");
    if (ck != OBJ_OK) return -1;
    // Passes the locate of the instance, where adding passes that of the table. number already
    // holds the instance's number from the check.
    const int rc = call_obj_func(table->obj_dev_func, 1, number, inst->locate, table->max);
    if (rc == 1) {
        if (!queue_reboot()) {
            LOG(kMod, 1, "MID-D add task list error\n");
            return -1;
        }
    } else if (rc != 0) {
        LOG(kMod, 1, "MID-D Delete object to device fail\n");
        return -1;
    }
    // The tree node goes only after the device has agreed to the deletion.
    del_object(table, inst);
    return 0;
}

// Like mid_delobj with the same checks, but the device function is not called: only the parameter
// tree changes.
extern "C" int just_del_wcd_dataObj_accessObj(const char *path, int *number) {
    if (number == nullptr) return -1;
    *number = 0;
    TRFObject *inst = nullptr;
    TRFObject *table = nullptr;
    const object_check ck = check_del_instance(path, &inst, number, &table);
    if (ck == OBJ_WRONG_KIND) LOG(kMod, 1, "MID-D delete object path is invalid!\n");
    if (ck != OBJ_OK) return -1;
    del_object(table, inst);
    return 0;
}

// Removes an instance from the parameter tree alone. Unlike mid_delobj it does not test rw, so it
// works on read-only tables too, as del_all_entries needs.
extern "C" int del_multi_obj(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        LOG(kMod, 1, "objname is NULL\n");
        return -1;
    }
    if (!ends_in_dot(path)) {
        LOG(kMod, 1, "object name path is not correct\n");
        return -1;
    }
    TRFObject *inst = search_object(path);
    if (inst == nullptr) {
        LOG(kMod, 1, "search object %s failed\n", path);
        return -1;
    }
    // Zero from is_number_str is the accepted case: the name is a number.
    if (is_number_str(0, inst->name) != 0) {
        LOG(kMod, 1, "object is not a instance of multi object\n");
        return -1;
    }
    // Starts empty so that the message below has a valid string when no table path could be
    // formed.
    char table_path[PARAM_PATH_SIZE] = "";
    TRFObject *table = table_path_of(path, table_path, sizeof table_path)
                           ? static_cast<TRFObject *>(param_search(table_path))
                           : nullptr;
    if (table == nullptr) {
        LOG(kMod, 1, "Search object %s failed\n", table_path);
        return -1;
    }
    del_object(table, inst);
    return 0;
}

// Tests neither rw nor the table's maximum, which lets add_readonly_obj use it for tables that
// AddObject would refuse.
extern "C" int add_multi_obj(const char *path, int number) {
    TRFObject *table = search_object(path);
    if (table == nullptr) {
        LOG(kMod, 1, "search object %s failed\n", path != nullptr ? path : "");
        return -1;
    }
    if (add_instance_to_tree(number, table) == -1) {
        LOG(kMod, 1, "Add obj to parameter tree failed.\n");
        return -1;
    }
    return 0;
}

extern "C" int mib_del_all_entries(const char *path, int max) { return del_all_entries(path, max); }

extern "C" int mib_delAllEntries(const char *path, int max) { return del_all_entries(path, max); }

// Takes cpe_mib_tree_lock itself, so the caller must not hold it.
extern "C" int mib_add_readonly_obj(const char *path, int expected, int max) {
    return add_readonly_obj(path, expected, max, true);
}

// Takes no lock: the caller has to hold cpe_mib_tree_lock around the call.
extern "C" int mib_addReadOnlyObj(const char *path, int expected, int max) {
    return add_readonly_obj(path, expected, max, false);
}

// Deletes an instance from the value store and the parameter tree without calling the device
// function, and reports in left how many instances remain under table_path.
extern "C" int portmapping_del_mib(const char *table_path, const char *inst_path, int *number,
                                   int *left) {
    if (table_path == nullptr || inst_path == nullptr || number == nullptr || left == nullptr)
        return -1;
    *number = 0;
    char path[OBJECT_NAME_SIZE];
    if (strcpy_s(path, inst_path, sizeof path) != 0) return -1;
    TRFObject *inst = nullptr;
    TRFObject *table = nullptr;
    const object_check ck = check_del_instance(path, &inst, number, &table);
    if (ck == OBJ_WRONG_KIND) LOG(kMod, 1, "MID-D delete object path is invalid!\n");
    if (ck != OBJ_OK) return -1;

    // Deletion and count share one locked section, so no other change can slip in between and
    // falsify left.
    pthread_mutex_lock(&cpe_mib_tree_lock);
    delObjectInstance(path);
    *left = get_obj_instances_number_under_parentObj_path(table_path);
    if (*left == -1) {
        pthread_mutex_unlock(&cpe_mib_tree_lock);
        LOG(kMod, 1, "del obj instances error :%s.\n", table_path);
        return -1;
    }
    pthread_mutex_unlock(&cpe_mib_tree_lock);
    // Done after the unlock, and only when the count succeeded.
    del_object(table, inst);
    return 0;
}

// 0 means a table without instances, while -1 means a null path, an unknown object or one that is
// not a table.
extern "C" int check_trobj_instance_num(const char *obj_path) {
    if (obj_path == nullptr) return -1;
    param_tree_rdlock();
    const TRFObject *obj = search_object(obj_path);
    int count = -1;
    if (obj != nullptr) {
        // Also guards count_instances, which needs an existing first entry.
        if (is_template(obj->next_layer))
            count = count_instances(obj);
        else
            LOG(kMod, 0, "in param.xml the %s the next layer obj name is not \"0\"!\n", obj_path);
    }
    param_tree_unlock();
    return count;
}
