// The areas the configuration restore walks. Each takes configType (0 push
// kept values into the device, 1 factory-reset defaults) and applies its
// tables to the objects its edition uses.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int wan_config_restore(int configType);
int wan_init(void);
int wcd_init(int wcd);
int wan_factory_reset(void);
int wcd_factory_reset(int wcd);
int wcd_fr_dev_obj_wanconndev(int wcd);

int alg_iptv_config_restore(int configType);
int sip_config_restore(int configType);
int h248_config_restore(int configType);
int time_config_restore(int configType);
int lan_config_restore(int configType);
int userinfo_config_restore(int configType);
int ping_config_restore(int configType);
int firewall_config_restore(int configType);
int catv_config_restore(int configType);

#ifdef __cplusplus
}
#endif
