// Reading and writing voice parameters by id: each id becomes its path here
// and the usual name/value requests carry it. Also the configuration
// manager's factory-reset entry point, which shares the id range.
#pragma once
#include <stdint.h>

#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

// count 1 to 11; the agent's per-entry results come back in values.
TR069_CLIENT_API int generalSetParamValuesToTr069(int caller_type, uint32_t ids[], char *values[],
                                                  int count);
// count up to 11; values are 512-byte buffers.
TR069_CLIENT_API int generalGetParamValuesToTr069(int caller_type, uint32_t ids[], char *values[],
                                                  int count);
// flag 0 reads, 1 writes one id; value holds 512 bytes.
TR069_CLIENT_API int gerenal_tr069_operate(int flag, int caller_type, uint32_t id, char *value);
TR069_CLIENT_API int gerenal_tr069_operate_params(int flag, int caller_type, uint32_t ids[],
                                                  char *values[], int count);
// kind 0 local factory reset, 1 operator-platform reset, 2 reset of all;
// always 0.
TR069_CLIENT_API int tr069_module_factory_reset_by_cm(int kind);

#ifdef __cplusplus
}
#endif
