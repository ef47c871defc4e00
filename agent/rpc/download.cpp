/*
 * Turns an ACS Download request into a queued task and later runs the transfer. While the session
 * is open, the request's children are copied into a zeroed download_args, a response with unknown
 * times is built, and the record is handed to the task list. After the session, trf_download picks
 * the FTP or the general client and stamps the clock around it. The file-type and file-name rules
 * are separate functions that the transfer code can call on its own.
 */
#include "rpc/download.h"

#include <stdlib.h>
#include <string.h>

#include "cwmp/soapgen.h"
#include "device/boot_version_control.h"
#include "rpc/cpe_task_list.h"
#include "rpc/ftp_download.h"
#include "rpc/http_download.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "download";
const char kUnknownTime[] = "0001-01-01T00:00:00Z";
const int kEdition916 = 916;

// One row ties an XML element name to a byte range in download_args. The size is the whole field
// and serves as the copy limit, so a new text argument needs a row here and no new code.
struct text_argument {
    const char *element;
    size_t offset;
    size_t size;
};

// Each text argument and the field it fills.
const text_argument kTextArguments[] = {
    {"CommandKey", offsetof(download_args, command_key), sizeof(download_args::command_key)},
    {"FileType", offsetof(download_args, file_type), sizeof(download_args::file_type)},
    {"URL", offsetof(download_args, url), sizeof(download_args::url)},
    {"Username", offsetof(download_args, username), sizeof(download_args::username)},
    {"UserName", offsetof(download_args, username), sizeof(download_args::username)},
    {"Password", offsetof(download_args, password), sizeof(download_args::password)},
    {"TargetFileName", offsetof(download_args, target_file_name),
     sizeof(download_args::target_file_name)},
    {"SuccessURL", offsetof(download_args, success_url), sizeof(download_args::success_url)},
    {"FailureURL", offsetof(download_args, failure_url), sizeof(download_args::failure_url)},
};

// FTP scheme, firmware file type and edition must all match; the file type is compared in full.
// Any other combination goes to dev_download_file.
bool is_ftp_firmware(const download_args *args) {
    return U_ISP_NAME == kEdition916 &&
           (strstr(args->url, "ftp://") != nullptr || strstr(args->url, "ftps://") != nullptr) &&
           strcmp(args->file_type, "1 Firmware Upgrade Image") == 0;
}

}  // namespace

// Elements missing from the request leave their fields untouched, so the caller must pass a zeroed
// record, as process_dl does with calloc.
extern "C" void get_dl_param(mxml_node_t *method, download_args *args) {
    for (mxml_node_t *c = mxmlGetFirstChild(method); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT) continue;
        const char *name = mxmlGetElement(c);
        const char *text = mxmlGetOpaque(c);
        if (strcmp(name, "FileSize") == 0 || strcmp(name, "DelaySeconds") == 0) {
            // atoi semantics: sign and leading digits, 0 without any.
            int32_t v = text != nullptr ? atoi32(text) : 0;
            // Only FileSize and DelaySeconds get here, so the first letter is enough to tell them
            // apart.
            if (name[0] == 'F')
                args->file_size = v;
            else
                args->delay_seconds = v;
            continue;
        }
        // Username and UserName fill the same field, so the later one with text wins. A name found
        // in no row is ignored.
        for (const text_argument &t : kTextArguments) {
            if (strcmp(name, t.element) != 0) continue;
            char *field = reinterpret_cast<char *>(args) + t.offset;
            // A later child without text leaves what an earlier one gave.
            if (text != nullptr) strcpy_s(field, text, t.size);
            break;
        }
    }
}

// Children are added in the order Status, StartTime, CompleteTime. Status 1 tells the ACS that the
// download has not finished yet. With times {0, 0} both time elements carry kUnknownTime; a
// nonzero entry goes through format_time instead. On -1 the children added so far stay under the
// response.
extern "C" int gen_dl_resp_args(mxml_node_t *response, const int32_t times[2]) {
    mxml_node_t *status = mxmlNewElement(response, "Status");
    if (status == nullptr || mxmlNewInteger(status, 1) == nullptr) return -1;
    const char *names[2] = {"StartTime", "CompleteTime"};
    for (int i = 0; i < 2; ++i) {
        char text[32];
        if (times[i] == 0) {
            strcpy_s(text, kUnknownTime, sizeof text);
        } else if (format_time(times[i], text) != 0) {
            return -1;
        }
        mxml_node_t *e = mxmlNewElement(response, names[i]);
        if (e == nullptr || mxmlNewOpaque(e, text) == nullptr) return -1;
    }
    return 0;
}

extern "C" int gen_dl_resp(const int32_t times[2]) {
    mxml_node_t *response = gen_soap_frame("DownloadResponse");
    if (response == nullptr) return -1;
    return gen_dl_resp_args(response, times);
}

extern "C" int process_dl(mxml_node_t *method) {
    auto *args = static_cast<download_args *>(calloc(1, sizeof(download_args)));
    if (args == nullptr) {
        LOG(kMod, 1, "Unable allocate memory for down\n");
        return -1;
    }
    get_dl_param(method, args);
    const int32_t times[2] = {0, 0};
    // The answer is built before the task is queued, so a response that cannot be built leaves no
    // download behind.
    int rc = gen_dl_resp(times);
    if (rc != 0) {
        LOG(kMod, 1, "call gen_dl_resp , return %d\n", rc);
        free(args);
        return -1;
    }
    // On 0 the record no longer belongs here: the list owns it, or has already freed it as a
    // duplicate. It must not be touched after that; only a failure leaves it to be freed below.
    if (add_task_list("trf_download", args) != 0) {
        free(args);
        return -1;
    }
    return 0;
}

extern "C" int judgeCfgFile(const char *file_type) {
    if (file_type == nullptr) {
        LOG(kMod, 0, "judgeCfgFile: no file type\n");
        return 0;
    }
    return strcmp(file_type, "3 Vendor Configuration File") == 0 ? 1 : 0;
}

// The URL's last path part comes first, then TargetFileName. A path ending in "/fw/image.bin"
// gives "image.bin"; one ending in "/fw/" has nothing after its slash and falls back. On -1, out
// is an empty string.
extern "C" int get_down_file_name(const download_args *args, char *out) {
    out[0] = '\0';
    // Past the scheme's length, so the "//" of "http://" is never the last "/".
    const size_t skip = strlen("http://");
    // strnlen keeps the pointer inside the text: a URL shorter than the skipped length is treated
    // as empty.
    const char *rest = strnlen(args->url, skip) == skip ? args->url + skip : "";
    const char *slash = strrchr(rest, '/');
    if (slash != nullptr && slash[1] != '\0')
        strcpy_s(out, slash + 1, DOWN_FILE_NAME_SIZE);
    else if (args->target_file_name[0] != '\0')
        strcpy_s(out, args->target_file_name, DOWN_FILE_NAME_SIZE);
    else
        return -1;
    LOG(kMod, 3, "The download file name is %s\n", out);
    return 0;
}

extern "C" int trf_download(download_args *args, int *start, int *complete) {
    *start = dev_get_cur_time();
    const int code = is_ftp_firmware(args) ? ftp_download_file(args) : dev_download_file(args);
    // Runs after either client and whatever the result, so a failed transfer releases the
    // addresses too. Both times are set on failure as well.
    release_file_server_addresses();
    *complete = dev_get_cur_time();
    return code;
}
