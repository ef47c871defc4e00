// What the board is: its hardware configuration word, the capabilities and
// product class that the word stands for, the application case, and a few
// process-wide flags. Plain globals, set once at start-up and read without
// locks afterwards.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define OMCI_MODE_STD 1
#define PON_TYPE_GPON 1
#define PON_TYPE_EPON 2

// One row of the hardware-word table.
typedef struct device_model {
    int word;
    const char *product_class;
    const char *version_dir;  // null: the board has no version directory
    int voip;
    int wifi;
    int lan_ports;
    int pots_ports;
    int pon_type;
} device_model;

extern int g_hardware_config;
// DeviceCapabilityProfile; the gateway's libraries read these by name.
extern int g_voip_flag;
extern int WifiFlag;
extern int lan_port_num;
extern int pots_port_num;
extern int PonType;
extern int need_voip_flag;
extern int g_multi_ssid_flag;
extern int need_tr069_flag;
extern int config_application_case;
extern int omci_mode;
extern int period_query_mark;
extern int agent_init_done;

// The table row of a word, or null for a word the table does not hold.
const device_model *find_device_model(int word);

void init_device_capability(void);
void get_hardware_config(void);
void checkDeviceFunction(void);
int get_ProductClass_new(char *out);  // out holds at least 16 bytes

int isDeviceWithVoIP(void);
int isDeviceWithWifi(void);
int getOnuPotsPortNum(void);
int isDeviceNeedVoip(void);
int isDeviceNeedWifi(void);
int isDeviceNeedTr069(void);
int getDevicePonType(void);
int deviceIsEponType(void);

int getVoipProtocolType(void);
int isVoipUse_SIP(void);
int isVoipUse_H248(void);

// Takes APP_CASE of the boot file; ends the process with -1 when it is not 1
// to 5.
void init_application_case(void);
int get_config_application_case(void);
int get_application_case(void);
int get_omci_mode(void);
int set_omci_mode(int mode);
void set_period_query_mark(int value);
int get_period_query_mark(void);
void set_agent_init_done(int value);
int get_agent_init_done(void);

void tr069_reboot(void);

#ifdef __cplusplus
}
#endif
