// Services by which the gateway's other managers keep parts of the data model
// current: the configuration hook, the TR-098 port table and a few
// edition-specific switches.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A MAC text "aa:bb:cc:dd:ee:ff" and its terminator.
#define TR098_MAC_TEXT_SIZE 18

// Registers the configuration manager's hook that refreshes the data model.
int register_config_hook(void);

// Initialises the TR-098 port table. 0 on success.
int tr098_port_init(void);

// Reads (op 0) the MAC address of the port that locate (four instance numbers)
// names into mac. 0 on success.
int tr098_show_port_macaddress(int op, char *mac, int *locate);

// Tells the platform that the final application case is 4 (called with 1).
int tr098_guangxi_version(int on);

#ifdef __cplusplus
}
#endif
