// Puts the boot file of this gateway in place before the edition bootstrap
// reads it: the read-only image holds one boot file per device type and
// customisation; the one that matches this board is installed in /qvrom/qvconf
// and /qvconf/cpepatch when the installed copy differs from it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// No meaningful result; failures are only logged.
int init_configure(void);

#ifdef __cplusplus
}
#endif
