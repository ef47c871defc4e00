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

#ifdef __cplusplus
}
#endif
