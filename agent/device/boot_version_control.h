// The edition bootstrap: the boot file /qvconf/cpepatch/boot_version_control
// names the operator edition, its sub-edition, the configuration set, the
// application case, the device type and the voice protocol. The values and
// the edition codes derived from them are fixed for the life of the process
// once agent_version_branch_control has run.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define BOOT_PARAM_NAME_SIZE 50
#define BOOT_PARAM_VALUE_SIZE 200
#define BOOT_PARAM_COUNT 6

typedef struct boot_param_pair {
    char name[BOOT_PARAM_NAME_SIZE];
    char value[BOOT_PARAM_VALUE_SIZE];
} boot_param_pair;

typedef struct edition_code {
    const char *name;
    int code;
} edition_code;

// The six boot-file values (boot_version_params); empty when the file lacks
// the key.
extern char ISP_NAME[BOOT_PARAM_VALUE_SIZE];
extern char ISP_MINOR_NAME[BOOT_PARAM_VALUE_SIZE];
extern char ISP_USER[BOOT_PARAM_VALUE_SIZE];
extern char APP_CASE[BOOT_PARAM_VALUE_SIZE];
extern char DEVICETYPE[BOOT_PARAM_VALUE_SIZE];
extern char ISP_VOIP_PROTOCOL[BOOT_PARAM_VALUE_SIZE];

// Edition codes: 0 before the bootstrap, 99 / 999 after an unknown name.
extern int U_ISP_NAME;
extern int U_ISP_MINOR_NAME;
extern char VERSION_DEVICE_NAME[200];
extern int sfu_to_hgu;

// The code of a name in the edition (minor 0) or sub-edition (minor 1)
// table, or -1.
int edition_code_of(const char *name, int minor);

// 0, or non-zero when the agent must not start.
int agent_version_branch_control(void);
int parse_boot_version_control(void);
// Splits one "key=value" line (changed in place) into pair. 0 or -1.
int getBootParaKeyValue(char *line, boot_param_pair *pair);
int init_params_U_ISP(void);
int initVersionDevName(void);
int isDeviceVersionDirExisted(void);
int sfu_hgu_init_configure(void);

const char *get_ISP_NAME(void);
const char *get_ISP_USER(void);
const char *getVersionDevName(void);
const char *get_DEVICETYPE(void);
int isVoipProtocolInBootFile(void);

#ifdef __cplusplus
}
#endif
