// The device library (libsarnic.so): the call shapes of its functions and the
// functions the agent links directly. Most device functions are looked up by
// name on every call (their names come from param.xml), so only their shapes
// are declared here.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Parameter function. op 0 reads into value, 1 writes from it. value is a
// terminated text for the types s, d and B and a 32-bit int for b, i and u.
// locate holds the four instance numbers of the parameter's object, or is
// null. 0 ok; on a write 1 reboot needed, 2 run the diagnostic, 3 bootstrap,
// 13 restart STUN, -2 invalid value, anything else a failure.
typedef int (*dev_param_func_t)(int op, void *value, int *locate);

// Object function of a table. op 0 adds an instance and writes its number
// through instance, 1 deletes the instance *instance. max is the table's
// instance limit. 0 ok, 1 ok and a reboot is needed.
typedef int (*dev_obj_func_t)(int op, int *instance, int *locate, int max);

// Instance listing of a table: writes the existing instance numbers into
// numbers (count entries, all 0 on entry; 0 entries mean nothing). locate is
// the table's own instance numbers. 0 on success.
typedef int (*dev_instance_func_t)(int *numbers, int *locate, int count);

// Library-group functions (their names come from the library group of
// param.xml).
typedef int (*dev_void_func_t)(void);             // install, downsys, downkil, taskreb,
                                                  // factory_reset, diagnostic
typedef int (*dev_buffer_func_t)(void *buffer);   // wandev and other one-argument reads
typedef int (*dev_bufferinit_func_t)(int size, int flag);                           // downaloc
typedef int (*dev_sendbuffer_func_t)(char *data, int length);                       // downfill
typedef int (*dev_parseimage_func_t)(char *memory, int length, int kind);           // downpar
typedef int (*dev_writestream_func_t)(char *memory, int length, const char *name);  // taskwst
typedef int (*dev_writeweb_func_t)(char *memory, int length);                       // taskweb
typedef int (*dev_flashimage_func_t)(char *memory, int length);                     // taskfla
typedef int (*dev_upload_func_t)(char *buffer, int size, int *length);  // upfig, uplog
typedef int (*dev_syscmd_func_t)(const char *command);                  // trcmd

// Kinds handed to the downpar function and its answers.
enum {
    DEV_IMAGE_KIND_FIRMWARE = 0,
    DEV_IMAGE_KIND_WEB = 1,
    DEV_IMAGE_KIND_CONFIG = 2,
};
enum {
    DEV_IMAGE_INVALID = 0,
    DEV_IMAGE_FIRMWARE = 1,
    DEV_IMAGE_WEB = 2,
    DEV_IMAGE_CONFIG = 3,
};

// Parameter functions linked directly by the agent.
int dev_X_ZOL_AGENT_CfgSavePeriod(int op, void *value, int *locate);  // unsigned
int dev_X_ZOL_AGENT_Tr069Enable(int op, void *value, int *locate);    // text
int dev_X_ZOL_AGENT_ISPName(int op, void *value, int *locate);        // text
int dev_ProductClass(int op, void *value, int *locate);
int dev_SerialNumber(int op, void *value, int *locate);
int dev_SoftwareVersion_Wrapper(int op, void *value, int *locate);
int dev_HardwareVersion_Wrapper(int op, void *value, int *locate);
int dev_account_webuser_info_super_password(int op, void *value, int *locate);
int dev_vane_userinfo_username(int op, void *value, int *locate);
int dev_vane_userinfo_password(int op, void *value, int *locate);
int dev_Services_DW_IPTV_STBMAC(int op, void *value, int *locate);
int dev_X_UserInfo_UserName(int op, void *value, int *locate);
int dev_X_UserInfo_UserId(int op, void *value, int *locate);
// Registration: the attempt counter and limit and the result code are
// unsigned; the password is text.
int dev_X_UserInfo_Times(int op, void *value, int *locate);
int dev_X_UserInfo_Limit(int op, void *value, int *locate);
int dev_X_UserInfo_Result(int op, void *value, int *locate);
int dev_X_RBSV_UserInfo_Password(int op, void *value, int *locate);
int dev_DHCP_server_config_IPInterface_IPInterfaceIPAddress(int op, void *value, int *locate);

#ifdef __cplusplus
}
#endif
