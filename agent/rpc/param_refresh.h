// The platform refreshes that bring LAN hosts, Wi-Fi associations and GPON
// statistics into place before a listing reads them, and the paths that ask
// for each.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The gateway's data-model managers. Linked weakly: a platform without one
// simply has nothing to refresh.
int sync_landevice_hosts_info(void) __attribute__((weak));
int sync_wifi_associated_deviceinfo(void) __attribute__((weak));
int update_x_gponstats_para_to_mib(void) __attribute__((weak));

struct param_refresh_ops {
    void (*hosts)(void);
    void (*wifi)(void);
    void (*gpon)(void);
};
// The calls the listings make; tests replace them to watch them.
extern struct param_refresh_ops param_refresh_hooks;
extern const struct param_refresh_ops param_refresh_default_ops;

// 1 when a listing of path wants the LAN-host refresh.
int refresh_wants_hosts(const char *path);
// 1 when a listing of path wants the Wi-Fi association refresh.
int refresh_wants_wifi(const char *path);
// 1 when GetParameterValues of path wants the GPON statistics refresh in the
// running edition.
int refresh_wants_gpon(const char *path);

#ifdef __cplusplus
}
#endif
