// Reading and writing one parameter by full path with its value as text,
// outside an ACS session. Results: 0, a code of param_result.h, 9006 (type
// letter unknown), 9007 (value does not fit the type), or the device
// function's (or value store's) own result.
#pragma once
#include "datamodel/param_result.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GENERAL_VALUE_SIZE 512  // values of at most 511 characters

// Sets the parameter through its device function.
int general_set_param_operate(const char *path, const char *value);
// Reads the parameter through its device function into out (512 bytes).
int general_get_param_operate(const char *path, char *out);
// Reads the copy kept in the value store into out (512 bytes).
int general_get_param_in_mib(const char *path, char *out);

#ifdef __cplusplus
}
#endif
