// Platform services that start-up and the device profile need beyond the
// other headers of this directory.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Restarts the board: on the gateway the system's reboot(2) with how
// (RB_AUTOBOOT); the simulated gateway only records the call. Returns only
// when the reboot did not happen, with a non-zero result.
int gw_reboot(int how);

#ifdef __cplusplus
}
#endif
