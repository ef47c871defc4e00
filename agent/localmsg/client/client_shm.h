// The two 212-byte shared-memory segments of the local interface: the OMCI
// daemon's OMCI mode (word 0 of segment 20130914) and the agent's published
// state, whose word 1 is the final application case (segment 20131015).
// Both keyed with ftok on "/etc".
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OMCI_MODE_SHM_ID 20130914
#define TR069_PUBLISH_SHM_ID 20131015
#define TR069_SHM_SIZE 212
#define TR069_PUBLISH_COPY_SIZE 208

// Creates (or attaches the existing) segment of ftok(path, id) and clears
// length bytes; 0 and the address, or -1.
TR069_CLIENT_API int shareMemoryInit(void **addr, const char *path, int id, int length);
// Attaches an existing segment, never creates one; 0 or -1.
TR069_CLIENT_API int client_shareMemory_attach(void **addr, const char *path, int id);
// Publishes the OMCI mode (0, 1 or 2); the segment stays attached.
TR069_CLIENT_API int notify_omci_mode_when_boot(int omci_mode);
// Copies the first 208 bytes of the agent's published state into dest.
TR069_CLIENT_API int get_tr069agent_publish_struct(void *dest);
TR069_CLIENT_API int getTR069_final_appcase(int *appcase);

#ifdef __cplusplus
}
#endif
