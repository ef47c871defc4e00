// The two client calls that work on files only: a CA certificate for the
// agent's TLS connections and the configuration-version file the agent
// reads at start-up.
#pragma once
#include "tr069_msgClient.h"

#define CA_CERT_PATH "/qvconf/ssl"
#define CA_CERT_PATH_SIZE 32  // the whole path, so a name keeps 19 characters
#define CA_CERT_MAX_LEN (1024 * 1024)
#define CONFIG_VERSION_USER_SPACE "/qvconf/tr069_config_version"
#define TR069_PRE_CONFIG_SP_VERSION "/qvconf/tr069/qvconf/tr069_pre_config_sp_version"

#ifdef __cplusplus
extern "C" {
#endif

// Stores length bytes of data as CA_CERT_PATH/name; name may not hold "/".
TR069_CLIENT_API int web_ssl_certificate(char *data, char *name, int length);
// version 2602 or 2613: installs that version's file.
TR069_CLIENT_API int cp_tmp_tr069_config_version(int version);

#ifdef __cplusplus
}
#endif
