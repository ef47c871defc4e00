// Rule services (firewall) and the web server's message client.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Size of the password text web_get_single_userinfo writes (terminator
// included).
#define WEB_PASSWORD_SIZE 200

// Opens the firewall for the connection-request port. 0 on success.
int gl3_firewall_set_tr069_rule(int port);

// Connects to the web server's message service. 0 on success.
int web_client_Init(void);
// The password of the web user user of the given kind (2: administrator)
// into password. 0 on success.
int web_get_single_userinfo(int kind, const char *user, char *password);

// Settings that local processes pass through the agent: each takes the
// block as its sender laid it out. 0 when applied.
int msg_set_acl(void *block);
int msg_set_dmz(void *block);
int msg_set_forwarding(void *block);
int msg_set_transmit_wan(void *block);
int msg_set_ddns(void *block);
int msg_set_ddns_default(void);
int msg_del_veip_wan(void *block);
int msg_del_all_veip_wan(void);
int set_ipv6_info(void *block);
int process_qos_operation(void *block, void *answer);
// Factory reset of every module of the gateway. 0 on success.
int deal_notify_local_factory_reset_all(void);
// Factory reset of the gateway's configuration, ordered locally.
int factory_reset(void);
// Moves the DMZ rules off the connection-request port (decimal text). 0 on
// success.
int dmz_change_port_by_tr069(const char *port);
// Pushes the multicast VLAN text of LAN port port (1 to 4) to the device;
// op 1 and 2 are the two steps of one push. 0 on success.
int lan_ethernetconfig_multicastvlan(int op, int port, const char *vlan);

// Re-apply a rule set from the gateway's own configuration (after a restore).
int active_acl_rule(void);
int active_forwarding_rule(void);
int active_ddns_rule(void);
int sync_all_dmz_to_tr069(void);

#ifdef __cplusplus
}
#endif
