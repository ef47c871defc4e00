// Stand-ins for the download and upload clients until they are in place:
// every transfer fails (9010 "Download failure", 9011 "Upload failure"), so
// the tasks' failure paths and the TransferComplete reports run end to end.
// Weak, so the real clients replace them; this file then goes.
#include "rpc/cpe_task_list.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"

#define STANDIN __attribute__((weak))

extern "C" {
STANDIN int download_file_kind = 0;
STANDIN char *download_buffer = nullptr;
STANDIN int download_total = 0;
}

extern "C" STANDIN int trf_download(download_args *args, int *start, int *complete) {
    *start = dev_get_cur_time();
    LOG("task", 1, "no download client: %s not fetched\n", args->url);
    *complete = dev_get_cur_time();
    return 9010;
}

extern "C" STANDIN int trf_upload_file(upload_args *args, int *start, int *complete) {
    *start = dev_get_cur_time();
    LOG("task", 1, "no upload client: nothing sent to %s\n", args->url);
    *complete = dev_get_cur_time();
    return 9011;
}
