// Subscriber registration requests (class 1, command 14): by user name and
// user id, or by password. The agent's result, a local code, or -1.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

// Texts of at most 511 characters.
TR069_CLIENT_API int device_register(int caller_type, char *userName, char *userId);
// The password is cut to 511 characters.
TR069_CLIENT_API int device_password_register(int caller_type, char *password);

#ifdef __cplusplus
}
#endif
