// The agent's end of the two shared-memory segments: publishing its final
// application case for clients, and adopting the OMCI daemon's OMCI mode.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The agent's copy of client_shareMemory_attach, reporting to the log.
int shareMemory_attach(void **addr, const char *path, int id);
// Creates the published-state segment and stores the final application case
// in word 1; 0 or -1. Meaningful only after the edition bootstrap.
int publish_tr069agent_struct(void);
// Waits until the OMCI daemon has published a mode of 0 or 1, then hands it
// to set_omci_mode. Blocks for as long as that takes.
void block_for_get_basic_info(void);

#ifdef __cplusplus
}
#endif
