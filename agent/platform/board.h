// Board support library: what the board is (hardware word, device type,
// customisation, ports, SSIDs), a few board controls, and the deciphering of
// the factory value store.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Texts the board writes into caller buffers never exceed these sizes
// (terminator included).
#define GW_CUSTOM_NAME_SIZE 30   // get_custom: at most 29 characters
#define GW_DEVICE_TYPE_SIZE 200  // qv_get_device_type: at most 199 characters

// Registers a program and its version with the board. build_date and
// build_time in the forms "Sep 14 2021" and "19:00:07". 0 on success.
int qv_bsp_version_export(const char *name, const char *version, const char *build_date,
                          const char *build_time, int flags, int reserved);

// The board's hardware configuration word.
int qv_bsp_get_hwcfg(void);

// The board's device type (its version-directory name). 0 on success; on a
// failure the buffer is left as it was.
int qv_get_device_type(char *type);

// The customisation name of this gateway. 0 on success; on a failure the
// buffer is left as it was.
int get_custom(char *name);

int qv_get_lan_port_num(void);  // number of LAN Ethernet ports
int qv_get_ssid_num(void);      // number of Wi-Fi SSIDs (0, 4 or 8)

int qv_set_wifi_led_down(void);
// Switches the board's watchdog control (1 before a firmware write).
int qvdrv_kdrv_watchdog_ctrl(int on);

// Deciphers the file source into the file target. 0 on success; target is
// then complete. Any other result leaves nothing usable in target.
int decrypt_file(const char *source, const char *target);

#ifdef __cplusplus
}
#endif
