// The Download method: its arguments (download_args, kept in dl.conf across
// a reboot), the immediate DownloadResponse, the file-type rules every
// download follows, and the choice of transfer client.
#pragma once
#include <mxml.h>
#include <stdint.h>

#include "runtime/dl_conf.h"

#define DOWN_FILE_NAME_SIZE 257

#ifdef __cplusplus
extern "C" {
#endif

// Answers Status 1 and queues "trf_download"; 0, or -1 (no answer).
int process_dl(mxml_node_t *method);
// Copies the method's arguments into args (cut to their fields).
void get_dl_param(mxml_node_t *method, download_args *args);
// The DownloadResponse under xmlroot; times[0] start, times[1] complete (0
// is written as the unknown time). 0/-1.
int gen_dl_resp(const int32_t times[2]);
int gen_dl_resp_args(mxml_node_t *response, const int32_t times[2]);
// 1 for a vendor configuration file (kept in agent memory), else 0.
int judgeCfgFile(const char *file_type);
// The file name of a download into out (DOWN_FILE_NAME_SIZE bytes); 0/-1.
int get_down_file_name(const download_args *args, char *out);
// Runs one download; the CWMP fault code, 0 on success, with the clock
// before and after.
int trf_download(download_args *args, int *start, int *complete);

#ifdef __cplusplus
}
#endif
