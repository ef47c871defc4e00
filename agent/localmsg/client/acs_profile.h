// Switching the ACS settings between the two profiles the library is
// provisioned with, and reading the pre-configuration path.
#pragma once
#include "tr069_msgClient.h"

#define ACS_PROFILE_COUNT 2
#define ACS_PROFILE_FIELDS 6
#define ACS_PROFILE_VALUE_SIZE 200

// Provisioned values may be changed per gateway in this file, one
// "<row>.<parameter>=<value>" per line (row 0 or 1, parameter as in
// InternetGatewayDevice.ManagementServer.). Lines not given keep the
// defaults the library ships.
#define ACS_PROFILE_SETTINGS "/qvconf/tr069_acs_profile.conf"

#ifdef __cplusplus
extern "C" {
#endif

// operation 0: *profile becomes 1 when the ACS URL is profile 1's, else 0;
// operation 1: writes the six settings of profile *profile (0 or 1).
TR069_CLIENT_API int modify_tr069_config_file(int caller_type, int operation, int *profile);
// buf: 512 bytes; receives at most 510 characters.
TR069_CLIENT_API int show_TR069_preconf_path(int caller_type, char *buf);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && defined(PALOMET_INTERNAL)
namespace palomet {
// Row row's value of field (0 to 5, in the order they are written) into out.
void acs_profile_value(int row, int field, char *out, size_t size);
}  // namespace palomet
#endif
