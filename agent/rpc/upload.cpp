/*
 * Answers a CWMP Upload request at once and carries it out later as an HTTP PUT. process_ul copies
 * the request into an upload_args block, builds the response and queues the block as a task; the
 * transfer starts in trf_upload_file, which hands the arguments to dev_upload. There the device
 * library fills a buffer with the file, exchange sends it, and a 401 with a Digest challenge leads
 * to one more exchange. Results of a transfer travel as CWMP fault codes, 0 for success.
 */
#include "rpc/upload.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cwmp/global_res.h"
#include "cwmp/comm.h"
#include "cwmp/soapgen.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "device/boot_version_control.h"
#include "rpc/http_download.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "upload";
const int kTimeout = 50;

// One accepted FileType. The named function must have the (buffer, size, length) signature that
// dev_upload_func casts it to.
struct upload_kind {
    const char *file_type;
    const char *function;  // the device function's name (library group)
    const char *content_type;
    const char *failure;
};

const upload_kind kUploadKinds[] = {
    {"1 Vendor Configuration File", get_upfig, "application/octet-stream",
     "Get device config file fail!\n"},
    {"2 Vendor Log File", get_uplog, "text/plain; charset=utf-8", "Get device syslog fail!\n"},
};

// Tells where the text of one element lands in upload_args; size keeps the copy within that field.
struct text_argument {
    const char *element;
    size_t offset;
    size_t size;
    bool required;  // without text the walk stops
};

// Both spellings of the user name share one field, so when a request carries both, the later
// element wins.
const text_argument kTextArguments[] = {
    {"CommandKey", offsetof(upload_args, command_key), sizeof(upload_args::command_key), false},
    {"FileType", offsetof(upload_args, file_type), sizeof(upload_args::file_type), true},
    {"URL", offsetof(upload_args, url), sizeof(upload_args::url), true},
    {"Username", offsetof(upload_args, username), sizeof(upload_args::username), false},
    {"UserName", offsetof(upload_args, username), sizeof(upload_args::username), false},
    {"Password", offsetof(upload_args, password), sizeof(upload_args::password), false},
};

// One request and one answer on a fresh connection. The answer (terminated)
// goes to answer; 0, or the fault code of a connect or send failure (9002),
// a time-out or read error (9011), a descriptor that is not ready (9002).
int exchange(const char *ip, const char *port, int mode, int default_port, const std::string &request,
             std::vector<char> *answer) {
    file_conn conn;
    if (file_server_connect(&conn, ip, port, mode, default_port,
                            "Upload socket  Bind TR069 interface  failed.\n") != 0)
        return 9002;
    int rc = 0;
    // The length goes along with the data because the body may hold zero bytes.
    if (sock_send(&conn.sock, &conn.ssl, request.data(), kTimeout, conn.use_ssl,
                  static_cast<int>(request.size())) != 0) {
        LOG(kMod, 1, "Send unsuccessfully!\n");
        rc = 9002;
    } else {
        // Wipes what an earlier exchange left in the same vector, so the first 401 cannot pass for
        // the answer to the Digest retry. The extra byte ends the text even when all 13660 bytes
        // arrive.
        answer->assign(UPLOAD_ANSWER_SIZE + 1, '\0');
        int n = sock_recv(&conn.sock, &conn.ssl, answer->data(), UPLOAD_ANSWER_SIZE, kTimeout,
                          conn.use_ssl);
        // An n of 0 is no error here: the answer stays empty, and dev_upload finds no known status
        // in it and returns 9011.
        if (n == -4) {
            LOG(kMod, 1, "Receive error (maybe timeout)!\n");
            rc = 9011;
        } else if (n == -3) {
            rc = 9002;
        } else if (n < 0) {
            LOG(kMod, 1, "Recv data from file server unsuccessfully!\n");
            rc = 9011;
        }
    }
    file_server_close(&conn);
    return rc;
}

// Needs a vector that exchange has filled: strstr reads up to the terminating zero, and an empty
// vector has none.
bool answer_has(const std::vector<char> &answer, const char *text) {
    return strstr(answer.data(), text) != nullptr;
}

// The answers of a PUT that stored the file: replaced, created, or taken.
bool put_stored(const std::vector<char> &answer) {
    for (const char *status : {"204 No Content", "200 OK", "201 Created"})
        if (answer_has(answer, status)) return true;
    return false;
}

}  // namespace

// Matches the children by name and passes over unknown ones. A field whose element is absent keeps
// what the caller put there, which is zeros in the case of process_ul.
extern "C" int get_ul_param(mxml_node_t *method, upload_args *args) {
    for (mxml_node_t *c = mxmlGetFirstChild(method); c != nullptr; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT) continue;
        const char *name = mxmlGetElement(c);
        const char *text = mxmlGetOpaque(c);
        if (strcmp(name, "DelaySeconds") == 0) {
            if (text == nullptr) {
                LOG(kMod, 1, "element child is NULL, fail!\n");
                return -1;
            }
            args->delay_seconds = atoi32(text);
            continue;
        }
        for (const text_argument &t : kTextArguments) {
            if (strcmp(name, t.element) != 0) continue;
            if (text == nullptr && t.required) {
                LOG(kMod, 1, "element child is NULL, fail!\n");
                return -1;
            }
            strcpy_s(reinterpret_cast<char *>(args) + t.offset, text != nullptr ? text : "", t.size);
            break;
        }
    }
    return 0;
}

// On a failure the children already added stay under response; nothing is removed here.
extern "C" int gen_ul_resp_args(mxml_node_t *response, const int32_t times[2]) {
    mxml_node_t *status = mxmlNewElement(response, "Status");
    if (status == nullptr || mxmlNewInteger(status, 1) == nullptr) return -1;
    const char *names[2] = {"StartTime", "CompleteTime"};
    for (int i = 0; i < 2; ++i) {
        char text[20];
        if (format_time(times[i], text) != 0) return -1;
        mxml_node_t *e = mxmlNewElement(response, names[i]);
        if (e == nullptr || mxmlNewOpaque(e, text) == nullptr) return -1;
    }
    return 0;
}

extern "C" int gen_ul_resp(const int32_t times[2]) {
    mxml_node_t *response = gen_soap_frame("UploadResponse");
    if (response == nullptr) return -1;
    return gen_ul_resp_args(response, times);
}

// Ownership of args moves to the task list once add_task_list succeeds; until then the failing
// paths free it here. The response is built first, so a task is queued only when there is an
// answer to send.
extern "C" int process_ul(mxml_node_t *method) {
    auto *args = static_cast<upload_args *>(calloc(1, sizeof(upload_args)));
    if (args == nullptr) {
        LOG(kMod, 1, "Unable allocate memory for upload\n");
        // Answering with fault 9002 counts as success; -1 is left for the case where even the
        // fault cannot be built.
        return xmlroot != nullptr && gen_soap_fault_frame(xmlroot, "Upload", 9002) != nullptr ? 0 : -1;
    }
    // The walk's result does not change the answer: the task reports.
    get_ul_param(method, args);
    int32_t times[2];
    times[0] = dev_get_cur_time();
    times[1] = dev_get_cur_time();
    if (gen_ul_resp(times) != 0) {
        LOG(kMod, 1, "Generate upload response failure\n");
        free(args);
        return -1;
    }
    if (add_task_list("trf_upload", args) != 0) {
        free(args);
        return -1;
    }
    return 0;
}

// Each started group of three bytes gives four characters, plus one byte for the terminator: the 7
// bytes of "bob:abc" need 4 * 3 + 1 = 13. The caller frees the result.
extern "C" char *base64en(const char *text) {
    const size_t len = strlen(text);
    char *out = static_cast<char *>(malloc(4 * ((len + 2) / 3) + 1));
    if (out == nullptr) {
        LOG(kMod, 1, "Unable allocate memory for base64!\n");
        return nullptr;
    }
    base64_encode(out, text, static_cast<int>(len));
    return out;
}

extern "C" int dev_upload_func(char *buffer, const char *function, int *length) {
    typedef int (*upload_fn)(char *buffer, int size, int *length);
    devlib_symbol sym(function);
    if (!sym.found()) {
        LOG(kMod, 0, "%s\n", sym.error.c_str());
        return -1;
    }
    return reinterpret_cast<upload_fn>(sym.fn)(buffer, UPLOAD_FILE_SIZE, length);
}

// The count stays at 1 because each challenge gets a fresh cnonce. The method is part of the
// Digest hash, so it has to match the verb that dev_upload sends.
extern "C" int get_digest_val(const char *params, digest_auth_info *info) {
    if (parse_digest_challenge(params, info) != 0) return -1;
    if (gen_digest_cnonce(info->cnonce) != 0) return -1;
    strcpy_s(info->nc, "00000001", sizeof info->nc);
    strcpy_s(info->method, "PUT", sizeof info->method);
    return 0;
}

// Settles the file type and fetches the file before any connection is made. The first PUT carries
// Basic credentials if there is a user name; after a 401 at most one more follows, with Digest.
extern "C" int dev_upload(const char *file_type, const char *url, const char *username,
                          const char *password) {
    const upload_kind *kind = nullptr;
    for (const upload_kind &k : kUploadKinds)
        if (strcmp(file_type, k.file_type) == 0) kind = &k;
    if (kind == nullptr) {
        LOG(kMod, 1, "FileType is unvalid\n");
        return 9003;
    }
    // One byte more than the device may fill keeps a full buffer terminated.
    std::vector<char> file(UPLOAD_FILE_SIZE + 1, '\0');
    int length = 0;
    if (dev_upload_func(file.data(), kind->function, &length) != 0 || length < 0 ||
        length > UPLOAD_FILE_SIZE) {
        LOG(kMod, 1, "%s", kind->failure);
        return 9002;
    }
    // A function that fills the buffer but leaves length at 0 is taken to have written text; the
    // zeroed spare byte makes sure that strlen stops.
    if (length == 0) length = static_cast<int>(strlen(file.data()));

    char host[URL_HOST_LEN] = "";
    char ip[ACS_IP_LEN] = "";
    char port[HTTP_PORT_LEN] = "";
    char path[ACS_PATH_LEN] = "";
    int mode = 0, default_port = 0;
    if (file_server_url(url, host, ip, port, path, &mode, &default_port) != 0) return 9002;
    const std::string body(file.data(), static_cast<size_t>(length));
    // The Digest retry repeats this PUT with other credentials: a WebDAV
    // server answers anything else under the path with an error.
    const std::string head = std::string("PUT ") + path + " HTTP/1.1\r\nHost: " + host +
                             "\r\nUser-Agent: Mozilla/5.0\r\nConnection:keep-alive\r\nContent-Type:" +
                             kind->content_type + "\r\nContent-Length:" + std::to_string(length) +
                             "\r\n";
    // head stops before the blank line that ends the headers, so each attempt can add its own
    // Authorization line. Content-Length counts the body alone and holds for both.
    std::string put = head;
    if (username[0] != '\0') {
        const std::string joined = std::string(username) + ":" + password;
        char *b64 = base64en(joined.c_str());
        if (b64 == nullptr) return 9002;
        put += std::string("Authorization: Basic ") + b64 + "\r\n";
        free(b64);
    }
    put += "\r\n" + body;

    std::vector<char> answer;
    int rc = exchange(ip, port, mode, default_port, put, &answer);
    if (rc != 0) return rc;
    if (!answer_has(answer, "401 Unauthorized")) {
        if (put_stored(answer)) return 0;
        LOG(kMod, 1, "Upload file unsuccessfully\n.");
        return 9011;
    }

    char scheme[32];
    const char *params = nullptr;
    if (find_auth_challenge(answer.data(), scheme, sizeof scheme, &params) != 0) return 9002;
    if (strcmp(scheme, "Digest") != 0) {
        LOG(kMod, 1, "auth failed\n");
        return 9012;
    }
    digest_auth_info info;
    memset(&info, 0, sizeof info);
    if (get_digest_val(params, &info) != 0) return 9002;
    strcpy_s(info.username, username, sizeof info.username);
    strcpy_s(info.password, password, sizeof info.password);
    // The Digest hash covers the URI too, so this has to be the path in the request line of head.
    strcpy_s(info.uri, path, sizeof info.uri);
    char auth[DIGEST_AUTH_LINE_SIZE];
    const int built = get_digest_auth_info(&info, auth);
    explicit_bzero(info.password, sizeof info.password);
    if (built != 0) return 9002;

    // Starts again from head because put may already carry the Basic line.
    rc = exchange(ip, port, mode, default_port, head + auth + "\r\n\r\n" + body, &answer);
    explicit_bzero(auth, sizeof auth);
    if (rc != 0) return rc;
    if (put_stored(answer)) return 0;
    // A second 401 means the credentials were rejected and gives 9012; other answers count as a
    // failed upload, 9011.
    if (answer_has(answer, "401 Unauthorized")) {
        LOG(kMod, 1, "Digest authentication unsccessfully!\n");
        return 9012;
    }
    return 9011;
}

// Both clock readings are stored whatever dev_upload returns, so a failed transfer has its times
// too.
extern "C" int trf_upload_file(upload_args *args, int *start, int *complete) {
    *start = dev_get_cur_time();
    int code = dev_upload(args->file_type, args->url, args->username, args->password);
    *complete = dev_get_cur_time();
    release_file_server_addresses();
    return code;
}
