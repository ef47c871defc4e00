// The pending-transfer file dl.conf: at most one record kept across a reboot,
// either a Download still to be carried out (flag 0) or the result of a
// transfer whose TransferComplete is still to be sent (flag 1). The file is
// the 32-bit flag followed by the record exactly as it lies in memory, so
// the two records below are a file format: their layout is fixed.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DL_CONF_FLAG_DOWNLOAD 0
#define DL_CONF_FLAG_TRANSFER_COMPLETE 1

// A Download request (1656 bytes). Texts are terminated within their fields.
typedef struct download_args {
    char command_key[33];
    char file_type[65];
    char url[257];
    char username[257];
    char password[257];
    int32_t file_size;
    char target_file_name[257];
    int32_t delay_seconds;
    char success_url[257];
    char failure_url[257];
} download_args;

typedef struct fault_struct {
    int32_t fault_code;      // 0 for success
    char fault_string[260];  // empty for success
} fault_struct;

// The result of one transfer (308 bytes).
typedef struct transfer_complete_args {
    char command_key[36];
    struct fault_struct fault_struct;
    int32_t start_time;     // seconds since the epoch
    int32_t complete_time;  // seconds since the epoch
} transfer_complete_args;

#ifdef __cplusplus
#define DL_CONF_STATIC_ASSERT static_assert
#else
#define DL_CONF_STATIC_ASSERT _Static_assert
#endif
DL_CONF_STATIC_ASSERT(sizeof(download_args) == 1656, "download_args is 1656 bytes");
DL_CONF_STATIC_ASSERT(offsetof(download_args, file_type) == 33, "file_type");
DL_CONF_STATIC_ASSERT(offsetof(download_args, url) == 98, "url");
DL_CONF_STATIC_ASSERT(offsetof(download_args, username) == 355, "username");
DL_CONF_STATIC_ASSERT(offsetof(download_args, password) == 612, "password");
DL_CONF_STATIC_ASSERT(offsetof(download_args, file_size) == 872, "file_size");
DL_CONF_STATIC_ASSERT(offsetof(download_args, target_file_name) == 876, "target_file_name");
DL_CONF_STATIC_ASSERT(offsetof(download_args, delay_seconds) == 1136, "delay_seconds");
DL_CONF_STATIC_ASSERT(offsetof(download_args, success_url) == 1140, "success_url");
DL_CONF_STATIC_ASSERT(offsetof(download_args, failure_url) == 1397, "failure_url");
DL_CONF_STATIC_ASSERT(sizeof(transfer_complete_args) == 308, "transfer_complete_args is 308 bytes");
DL_CONF_STATIC_ASSERT(offsetof(transfer_complete_args, fault_struct) == 36, "fault_struct");
DL_CONF_STATIC_ASSERT(offsetof(transfer_complete_args, fault_struct.fault_string) == 40,
                      "fault_string");
DL_CONF_STATIC_ASSERT(offsetof(transfer_complete_args, start_time) == 300, "start_time");
DL_CONF_STATIC_ASSERT(offsetof(transfer_complete_args, complete_time) == 304, "complete_time");
#undef DL_CONF_STATIC_ASSERT

// Replaces the file with flag 0 and a download_args, or flag 1 and a
// transfer_complete_args. 0, or -1 (the old file then stays as it was).
int write_dl_conf(const char *path, int flag, const void *record);
// Reads the record of the flag the file holds into record (1656 bytes for
// flag 0, 308 for flag 1) and empties the file. 0, or -1.
int read_dl_conf(const char *path, void *record);
// The flag of the file, -2 for an empty file, -1 on error.
int flag_dl_conf(const char *path);

#ifdef __cplusplus
}
#endif
