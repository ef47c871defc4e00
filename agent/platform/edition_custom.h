// Edition customisation of the platform: the operator presets that some
// editions fetch or apply at start-up, and the CATV set-up.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Each 0 on success.
int get_custom_acs_param(void);
int get_custom_ntp_param(void);
int get_custom_lan_param(void);
int set_custom_ntp_param(void);

int init_catv_enable(void);

#ifdef __cplusplus
}
#endif
