// Gateway root: every fixed absolute path of the gateway ("/qvconf/...",
// "/var/...", "/etc") is built through these helpers, which put the value of
// AGENT_ROOT in front. On a gateway AGENT_ROOT is unset and paths stay as they
// are; the simulated gateway and the tests point it at a private directory.
#pragma once
#include <stddef.h>

#define GW_ROOT_MAX 24

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

// The prefix ("" when unset). Read once, on first use.
const char *gw_root(void);
// 1 when AGENT_ROOT is longer than GW_ROOT_MAX characters.
int gw_root_too_long(void);
// Writes root + abs_path into out; 0, or -1 when it does not fit (out then
// holds an empty text).
int gw_path(char *out, size_t size, const char *abs_path);

#ifdef __cplusplus
}
std::string gw_path(const char *abs_path);
#endif
