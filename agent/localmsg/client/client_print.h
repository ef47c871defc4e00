// Diagnostics of the client module go to the caller's standard output, never
// to the agent's log: this code also runs inside other processes. The format
// carries the function name and line itself, since the texts vary in spacing.
#pragma once
#include <stdio.h>

#define CLIENT_FUN_PRINT(fmt, ...) printf(fmt, __func__, __LINE__, ##__VA_ARGS__)
