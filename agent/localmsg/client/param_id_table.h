// Small integer ids for the voice parameters, so that the voice process can
// name a parameter without its path. The agent never sees an id: the client
// turns it into a path before anything is sent.
#pragma once
#include <stdint.h>

#include "tr069_msgClient.h"

#define PARAM_ID_ROWS 512
#define PARAM_ID_LAST 175  // the end row; ids above it have no row
#define PARAM_ID_PATH_SIZE 200

#ifdef __cplusplus
extern "C" {
#endif

typedef struct param_name_path_t {
    uint32_t ulId;  // 0 in a row never filled
    char path[PARAM_ID_PATH_SIZE];
} param_name_path_t;

#ifdef PALOMET_INTERNAL
// Filled once per process, on the first lookup.
extern param_name_path_t param_name_path[PARAM_ID_ROWS];
extern int is_path_init;

// Ids above the end row are ignored; a null path leaves the row empty.
void add_path(uint32_t id, const char *path);
void init_param_name_path(void);
#endif

// 0 with the path in buf (cut to size - 1 characters), or MSG_PARAM_INVALID
// for an id without a path or a null buffer.
TR069_CLIENT_API int getParamNameByID(uint32_t id, char *buf, int size);

#ifdef __cplusplus
}
#endif
