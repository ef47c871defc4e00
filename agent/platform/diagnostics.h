// TR-143 diagnostics of the platform.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Set up the UDP echo service's data and its switch at start-up; a negative
// result is a failure.
int tr143UDPEchoDataInit(void);
int tr143UDPEchoEnableInit(void);

#ifdef __cplusplus
}
#endif
