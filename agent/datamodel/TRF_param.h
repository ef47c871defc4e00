// The definition tree: which objects and parameters exist (from param.xml),
// their types, access, notification settings and device functions, with the
// table instances the device library reports. Values are not kept here.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRF_OBJ_NAME_SIZE 65      // object names of at most 64 characters
#define TRF_PARAM_NAME_SIZE 60    // parameter names of at most 59 characters
#define TRF_DEV_FUNC_SIZE 150     // parameter device functions, at most 149
#define TRF_ACCESS_LIST_SIZE 66   // access lists, at most 65
#define TRF_OBJ_FUNC_SIZE 40      // object and listing functions, at most 39
#define DEV_FUNC_NAME_SIZE 50     // library-group names, at most 49
#define PARAM_PATH_SIZE 256       // paths param_search takes: at most 255

struct TRFParam;

// The device library receives these records: the field order is fixed.
typedef struct TRFObject {
    char name[TRF_OBJ_NAME_SIZE];  // own path component: a name, the template "0" or "%d"
    int32_t rw;                    // 0 fixed; a table otherwise; 2 instances listed at load
    int32_t hide;
    int32_t max;                   // instance limit of a table
    int32_t locate[4];             // instance numbers of the path, outermost first
    struct TRFParam *first_param;
    struct TRFObject *parent;
    struct TRFObject *next_layer;  // first child; a table's first child is its template
    struct TRFObject *next;        // next sibling
    char obj_dev_func[TRF_OBJ_FUNC_SIZE];
    char obj_instance_func[TRF_OBJ_FUNC_SIZE];
} TRFObject;

typedef struct TRFParam {
    char name[TRF_PARAM_NAME_SIZE];
    char type;                     // s, u, i, b, d or B
    int32_t rw;                    // 0 read-only, 1 write-only, else read-write
    int32_t noti;                  // 0 off, 1 passive, 2 active
    int32_t noti_rw;               // 1 the ACS may change noti
    char dev_func[TRF_DEV_FUNC_SIZE];
    char access_list[TRF_ACCESS_LIST_SIZE];
    int32_t key;
    struct TRFParam *next;
    struct TRFObject *owner;
} TRFParam;

#if defined(__cplusplus) && defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(sizeof(TRFObject) == 192, "TRFObject layout on the 32-bit gateway");
static_assert(sizeof(TRFParam) == 304, "TRFParam layout on the 32-bit gateway");
#endif

extern TRFObject param_root_obj;

// The library group of param.xml: each key's name attribute lands in its
// 50-byte global. dev_lib_path is declared in call_dev_func.h.
struct dev_func_name_entry {
    const char *key;
    char *name;
};
#define DEV_FUNC_NAME_COUNT 25
extern const struct dev_func_name_entry dev_func_name_table[DEV_FUNC_NAME_COUNT];

extern char first_install_func[DEV_FUNC_NAME_SIZE];
extern char manu_dev_func[DEV_FUNC_NAME_SIZE];
extern char oui_dev_func[DEV_FUNC_NAME_SIZE];
extern char class_dev_func[DEV_FUNC_NAME_SIZE];
extern char serial_dev_func[DEV_FUNC_NAME_SIZE];
extern char pk_dev_func[DEV_FUNC_NAME_SIZE];
extern char get_upfig[DEV_FUNC_NAME_SIZE];
extern char get_uplog[DEV_FUNC_NAME_SIZE];
extern char dev_sysflashsizeget_func[DEV_FUNC_NAME_SIZE];
extern char dev_killallapps_func[DEV_FUNC_NAME_SIZE];
extern char dev_parseimagedata_func[DEV_FUNC_NAME_SIZE];
extern char dev_bufferinit_func[DEV_FUNC_NAME_SIZE];
extern char dev_sendbuffer_func[DEV_FUNC_NAME_SIZE];
extern char dev_writestreamtoflash_func[DEV_FUNC_NAME_SIZE];
extern char dev_writestreamtoflash_web_func[DEV_FUNC_NAME_SIZE];
extern char dev_flashimage_func[DEV_FUNC_NAME_SIZE];
extern char dev_reboot_func[DEV_FUNC_NAME_SIZE];
extern char ca_cert_path[DEV_FUNC_NAME_SIZE];
extern char client_cert_path[DEV_FUNC_NAME_SIZE];
extern char client_key_path[DEV_FUNC_NAME_SIZE];
extern char wan_dev_func[DEV_FUNC_NAME_SIZE];
extern char dev_sys_cmd[DEV_FUNC_NAME_SIZE];
extern char dev_factoryreset_func[DEV_FUNC_NAME_SIZE];
extern char dev_diagnostic_func[DEV_FUNC_NAME_SIZE];

// Loads param_conf_path into param_root_obj, reads the library group, lists
// the instances of every enumerable table and copies the stored notification
// attributes into the tree. 0, or -1.
int init_object_tree(void);

// The TRFObject of a path ending in ".", the TRFParam of any other path, null
// when the path is malformed or names nothing; a null path gives the root.
// The walk itself holds the tree's read lock; a caller that keeps using the
// record while instances may be deleted holds param_tree_rdlock around both.
void *param_search(const char *path);

// The check before every save: builds a private tree from /qvconf/param.xml,
// lists the instances as the load does, and frees it. 0, or -1.
int check_cpe_mib_by_param(void);

// Lists and adds the instances of every enumerable table at and below obj
// (and its following siblings). 0, or -1 when any listing or addition failed.
int init_multi_obj(TRFObject *obj);
int dev_object_func(int *numbers, const char *name, int *locate, int count);
// Adds instance number under table as a copy of its template; an existing
// number is not an error. 0, or -1.
int add_object_tree(int number, TRFObject *table);
void del_object(TRFObject *table, TRFObject *instance);
// Drops the records of attri.conf whose path contains obj_path. 0, or -1.
int del_attri_conf(const char *obj_path);

// The tree's reader-writer lock: shared for lookups, exclusive while
// instances are added or deleted. Innermost; never held across a call out.
// Read holds may nest.
void param_tree_rdlock(void);
void param_tree_unlock(void);

#ifdef __cplusplus
}
#endif
