// The voice library (TR-104 voice service).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Operations of the read/write calls below.
#define TR104_OP_READ 0
#define TR104_OP_WRITE 1
// Signalling protocol texts ("SIP", "H.248", "NONE" while the voice service
// is not up) fit this size, terminator included.
#define TR104_PROTOCOL_SIZE 512

// Registers a function that the voice library calls from a thread of its own
// once its initialisation is complete. 0 on success.
int RegisterRefreshVoiceCfgFunc(void (*refresh)(void));

// Initialises the voice configuration. 0 on success.
int Tr104VoiceCfgInit(int mode);

// The protocol that the voice start-up script sets: 1 or more when it set
// one, 0 or less when it did not (-1 when the script could not be read).
int Tr104GetProtocolTypeFromScript(void);

// Reads (op 0) the signalling protocol of a voice profile into protocol, or
// writes it (op 1) from protocol. locate: the four instance numbers of the
// profile (zeros for the first). 0 on success.
int Tr104ProfileSignalingProtocol(int op, char *protocol, int *locate);

// Reads (op 0) or writes (op 1) the switch of the private voice protocol.
int Tr104PrivateProtocolEnable(int op, int *value);

// Applies the voice configuration at start-up (some editions only).
int voip_Configuration(void);

#ifdef __cplusplus
}
#endif
