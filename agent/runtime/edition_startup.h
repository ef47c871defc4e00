// The small start-up jobs of the agent: the switches and operator name read
// through the device library, the device identity written into the value
// store, voice set-up, the Wi-Fi count, the WAN leaf names, and the jobs that
// only some editions run.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define PPP_ACCOUNT_SIZE 200

// Management by the ACS enabled (1) or disabled (0); written once at start-up.
extern int tr069enable_flag;
extern char ISPName[512];
// Leaf names of WAN connection parameters, chosen once from the customisation.
extern char pri_name[128];
extern char vlanid_name[128];
extern char serviceList_name[128];
extern char ipmode_name[128];
extern char ipv6addressresource_name[128];
extern char linkconfig_name[128];
extern int voip_pre_start_flag;
extern int WIFI_SIGN;
extern int MAX_WIFI_NUM;

void init_wan_param_name(const char *custom_name);
int decryption_pre_config(void);
void sync_wan_config(void);
void update_wan_new_config(int wcd_index, unsigned int vlan_id, unsigned int priority);
int set_wan_param(const char *path, unsigned int value);
int initGlobeParam(void);
int confirmDeviceInfoInMib(void);
// user and password hold PPP_ACCOUNT_SIZE bytes each.
void wan_ppp_account_backup(char *user, char *password);
void wan_ppp_account_restore(const char *user, const char *password);
void wan_ppp_username_configure(void);
void web_user_password_configure(void);
void tr069_syn_wan_configure(void);
int voip_init(void);
int get_voip_protocol_from_tr069(void);
void init_wifi_configure(void);
int wifi_single_frequency(void);

#ifdef __cplusplus
}
#endif
