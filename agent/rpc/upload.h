// The Upload method and the HTTP(S) upload client: the device library hands
// out its configuration or log file, which goes to the server of the URL in
// one PUT, repeated with Digest credentials when the server asks.
#pragma once
#include <mxml.h>
#include <stdint.h>

#include "cwmp/auth.h"
#include "rpc/cpe_task_list.h"

// The device library's file is read into this many bytes.
#define UPLOAD_FILE_SIZE 102400
// One read of the server's answer.
#define UPLOAD_ANSWER_SIZE 13660

#ifdef __cplusplus
extern "C" {
#endif

// Answers Status 1 and queues "trf_upload"; 0, or -1 (no answer).
int process_ul(mxml_node_t *method);
// Copies the arguments; -1 when FileType, URL or DelaySeconds has no text
// (the children after it are not read).
int get_ul_param(mxml_node_t *method, upload_args *args);
// The UploadResponse under xmlroot; times[0] start, times[1] complete. 0/-1.
int gen_ul_resp(const int32_t times[2]);
int gen_ul_resp_args(mxml_node_t *response, const int32_t times[2]);

// Runs one upload; the CWMP fault code, 0 on success, with the clock before
// and after.
int trf_upload_file(upload_args *args, int *start, int *complete);
int dev_upload(const char *file_type, const char *url, const char *username, const char *password);
// Calls the named device function with (buffer, UPLOAD_FILE_SIZE, length);
// its result, -1 when the library or the name is missing.
int dev_upload_func(char *buffer, const char *function, int *length);
// Fills realm, nonce, algorithm, qop and opaque from a challenge, then
// cnonce, nc and method "PUT". 0/-1.
int get_digest_val(const char *params, struct digest_auth_info *info);
// A new buffer with the base64 of text, or null when memory runs out.
char *base64en(const char *text);

#ifdef __cplusplus
}
#endif
