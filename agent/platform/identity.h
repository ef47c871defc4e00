// Identity of the gateway: PON serial number, software version, and the
// report of the serial number to the operator.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The logical serial number (LOID) is at most this size, terminator included.
#define ONU_LOGIC_SN_SIZE 512

// Opens the PON access that get_onu_logicSN reads. 0 on success.
int web_pon_init(void);
// The logical serial number into sn. 0 on success.
int get_onu_logicSN(char *sn);

// The software version text, or null when the platform has none. The text
// stays valid until the calling thread calls again.
const char *sysGetSoftVersion(void);

// Reports the serial number to the operator; the agent ignores the result.
int reportSN(void);

#ifdef __cplusplus
}
#endif
