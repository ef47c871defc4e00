// The FactoryReset method and the factory-reset flag file fr.conf, which
// tells the next start-up that the device was reset at the ACS's order.
#pragma once
#include <mxml.h>

#ifdef __cplusplus
extern "C" {
#endif

// Queues the "factory_reset" task and answers; 0, or -1 (no answer, the
// session ends). The method carries nothing that is read.
int process_factoryreset(mxml_node_t *method);
int gen_factoryreset_resp(void);

// fr.conf holds one little-endian int32. write: 0, or -1. read: the flag; 0
// for a missing file (created empty), -2 for an empty file, -1 when it cannot
// be created or its four bytes cannot be read.
int write_fr_conf(const char *path, int flag);
int read_fr_conf(const char *path);

#ifdef __cplusplus
}
#endif
