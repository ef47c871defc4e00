/*
 * Fetches one file over HTTP or HTTPS and passes it to the device library, reporting 0 or a fault
 * code. Control runs from the symbol and flash-size checks in dev_download_file through the URL
 * parsing to fetch, and ends in the library's parse function. Body bytes run from receive_answer
 * through start_body into the body_sink, which strips chunk framing and stores them through the
 * library's send function or in download_buffer. The download_ globals carry the result and are
 * reset at the start of a call, so two downloads cannot overlap. A 401 to the Basic attempt leads
 * to one more request, with a Digest answer, on a new connection.
 */
#include "rpc/http_download.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netdb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cwmp/comm.h"
#include "cwmp/global_res.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "device/boot_version_control.h"
#include "platform/board.h"
#include "rpc/cpe_task_list.h"
#include "rpc/download.h"
#include "runtime/cmd_runner.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" {
// What the library's parse function returned; zero means the file was not accepted.
int download_file_kind = 0;
// Set for a configuration file and null for other types. The next download clears the pointer
// without freeing it, so whoever takes the buffer has to release it before then.
char *download_buffer = nullptr;
// Body bytes stored so far, chunk framing not counted; it doubles as the write offset into
// download_buffer.
int download_total = 0;
}

namespace {

const char kMod[] = "download";
const int kEdition907 = 907;
const int kSendTimeout = 15;
const int kRecvTimeout = 15;
const int kFlashSlack = 256;  // a FileSize this much over the flash is still taken
// Longest bracketed host, both brackets included, which leaves 125 characters for the host itself.
const size_t kBracketHostMax = 127;

// The looked-up symbols are cast to these signatures. The cast is unchecked, so a mismatch with
// the library would show up only at run time.
typedef int (*flash_size_fn)(void);
typedef int (*parse_fn)(char *memory, int length, int kind);
typedef int (*buffer_init_fn)(int size, int flag);
typedef int (*send_buffer_fn)(char *data, int length);

// Finds needle in the first len bytes of hay (bodies may hold NULs).
const char *find_bytes(const char *hay, size_t len, const char *needle) {
    return static_cast<const char *>(memmem(hay, len, needle, strlen(needle)));
}

// The URL goes into the request line as it is: a blank, CR, LF or another
// control byte would split that line or add headers of the sender's choice.
bool url_is_one_token(const char *url) {
    // Read as unsigned so that bytes from 0x80 up compare above the blank and pass; as negative
    // signed chars they would be refused.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p != '\0'; ++p)
        if (*p <= ' ' || *p == 0x7f) return false;
    return true;
}

// Value of a header in the head [head, head+len), case-insensitive name;
// empty when absent.
std::string header_value(const char *head, size_t len, const char *name) {
    const std::string text(head, len);
    const size_t n = strlen(name);
    // The search begins at the first line feed, which skips the status line. For
    // "\nContent-Length: 42" with the feed at pos, the colon is at pos + 15 and the value starts
    // from pos + 16, past the blank.
    for (size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', pos + 1)) {
        // The name is matched first because a match proves that the text reaches pos + 1 + n;
        // compare would throw out_of_range for a start beyond the end.
        if (strncasecmp(text.c_str() + pos + 1, name, n) != 0 || text.compare(pos + 1 + n, 1, ":") != 0)
            continue;
        size_t v = pos + 2 + n;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        size_t end = text.find_first_of("\r\n", v);
        // The last header has no line end, because the caller cuts the head before the blank line;
        // its value then runs to the end of the text.
        return text.substr(v, end == std::string::npos ? std::string::npos : end - v);
    }
    return "";
}

// Where the body of one Download goes, with the framing the server chose.
// The Content-Length and chunked checks keep a cut-off or chunk-framed body
// from reaching the flash as if it were the file.
struct body_sink {
    bool in_memory = false;  // configuration file: download_buffer
    // Upper limit for the stored body, and in the memory case also the allocated size of
    // download_buffer.
    uint32_t size = 0;
    send_buffer_fn send = nullptr;
    // -1 means that the server sent no Content-Length, and finish then has no total to compare
    // with.
    int64_t content_length = -1;
    bool chunked = false;
    // Position within the chunk framing. It has to outlive a call of feed because a read can end
    // anywhere, even inside a size line.
    enum { SIZE_LINE, DATA, DATA_END, TRAILER, DONE } state = SIZE_LINE;
    // Data bytes of the current chunk that are still to come.
    uint64_t chunk_left = 0;
    // A size, separator or trailer line collected so far, possibly over several reads.
    std::string line;

    int store(const char *data, size_t len) {
        // The head may end exactly where the first read ends; the send function is then not called
        // with zero bytes.
        if (len == 0) return 0;
        // The sum is made in 64 bits so it cannot wrap. With a size of 100 and 90 bytes stored, 10
        // more fit and 11 are refused before anything is written.
        if (static_cast<uint64_t>(download_total) + len > size) {
            LOG(kMod, 1, "Failed on over size image\n");
            return 9002;
        }
        if (in_memory) {
            memcpy(download_buffer + download_total, data, len);
        } else {
            int rc = send(const_cast<char *>(data), static_cast<int>(len));
            if (rc != 0) {
                LOG(kMod, 1, "send_to_buffer failed iRet = %d\n", rc);
                return 9002;
            }
        }
        // Advanced after the bytes are stored, so the total never counts a piece that failed.
        download_total += static_cast<int>(len);
        return 0;
    }

    // One received piece of body; a fault code or 0.
    int feed(const char *p, size_t n) {
        if (!chunked) return store(p, n);
        // For "5\r\nhello\r\n0\r\n\r\n" the states run SIZE_LINE, DATA for five bytes, DATA_END
        // for the line end after them, SIZE_LINE again, TRAILER on the zero and DONE on the empty
        // line. Bytes after DONE are dropped.
        while (n > 0 && state != DONE) {
            if (state == DATA) {
                // Takes the smaller of the chunk's remainder and the piece at hand. A chunk of
                // 1000 with 300 bytes received stores 300 and leaves 700 for later calls.
                size_t k = chunk_left < n ? static_cast<size_t>(chunk_left) : n;
                int rc = store(p, k);
                if (rc != 0) return rc;
                p += k;
                n -= k;
                chunk_left -= k;
                if (chunk_left == 0) state = DATA_END;
                continue;
            }
            char c = *p++;
            --n;
            if (c != '\n') {
                // Bounds the memory that a line without a line feed can take.
                if (line.size() >= 256) return bad_chunk();
                line += c;
                continue;
            }
            // The CR is optional, so a bare line feed also ends a line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (state == SIZE_LINE) {
                char *end = nullptr;
                unsigned long long v = strtoull(line.c_str(), &end, 16);
                // At least one hex digit is needed, and the number must end at the line's end, a
                // ";" or a blank. "1a;x=1" gives 26, while an empty line is refused.
                if (end == line.c_str() || (*end != '\0' && *end != ';' && *end != ' ')) return bad_chunk();
                chunk_left = v;
                state = v == 0 ? TRAILER : DATA;
            } else if (state == DATA_END) {
                // Text directly after the chunk's data means that the announced size and the data
                // disagree.
                if (!line.empty()) return bad_chunk();
                state = SIZE_LINE;
            } else if (line.empty()) {  // TRAILER
                // Trailer lines with content match no branch and are just cleared below; the empty
                // line ends the body.
                state = DONE;
            }
            line.clear();
        }
        return 0;
    }

    int bad_chunk() {
        LOG(kMod, 1, "Bad chunked body\n");
        return 9010;
    }

    // At the server's close: 0 when the body came whole.
    int finish() const {
        // Stopping in TRAILER also counts as cut off: the zero chunk alone is not enough, its
        // closing empty line must have come too.
        if (chunked && state != DONE) {
            LOG(kMod, 1, "Download incomplete: chunked body cut off after %d bytes\n", download_total);
            return 9010;
        }
        // Content-Length is ignored for a chunked body. With neither framing the close itself
        // marks the end, and whatever arrived counts as the whole.
        if (!chunked && content_length >= 0 && download_total < content_length) {
            LOG(kMod, 1, "Download incomplete: %d of %lld bytes\n", download_total,
                static_cast<long long>(content_length));
            return 9010;
        }
        return 0;
    }
};

// Tells receive_answer which request it is reading the answer to. A 401 gives 9010 in PLAIN,
// kNeedDigest in BASIC and 9012 in DIGEST.
enum auth_phase { PLAIN, BASIC, DIGEST };
// Negative, so it cannot be mistaken for 0 or one of the positive fault codes.
const int kNeedDigest = -401;  // BASIC phase: the server asked for Digest

// The state of one download, shared by the steps below. The sink needs no reset between the two
// attempts, because a 401 returns before anything is stored.
struct download_call {
    download_args *args;
    file_conn conn;
    parse_fn parse = nullptr;
    buffer_init_fn buffer_init = nullptr;
    body_sink sink;
    // A copy, since the receive buffer is gone once receive_answer returns.
    std::string first_answer;  // a 401 kept for the Digest retry
};

// First read of a 200 answer: the destination is prepared and the body's
// first bytes stored. A fault code or 0.
int start_body(download_call *d, const char *buf, size_t len) {
    uint32_t size = static_cast<uint32_t>(d->args->file_size);
    if (size == 0) {
        size = HTTP_DL_DEFAULT_SIZE;
        // Written back so that args holds the size actually used as the limit.
        d->args->file_size = static_cast<int32_t>(size);
    }
    d->sink.size = size;
    d->sink.in_memory = judgeCfgFile(d->args->file_type) == 1;
    if (d->sink.in_memory) {
        // The full limit is allocated at once, so store can copy without ever growing the buffer.
        download_buffer = static_cast<char *>(malloc(size));
        if (download_buffer == nullptr) {
            LOG(kMod, 1, "Unable allocate %u bytes for the configuration file\n", size);
            return 9002;
        }
    } else if (d->buffer_init(static_cast<int>(size), 1) != 0) {
        LOG(kMod, 1, "Device buffer init failed, required size is %u\n", size);
        return 9002;
    }
    // The end of the head has to lie within this first read, because later reads go to the sink as
    // body.
    const char *end = find_bytes(buf, len, "\r\n\r\n");
    // Both marks are four bytes long, which the + 4 below relies on.
    if (end == nullptr) end = find_bytes(buf, len, "\n\r\n\r");
    if (end == nullptr) {
        LOG(kMod, 1, "Can't find the begining of data.\n");
        return 9010;
    }
    const size_t head_len = static_cast<size_t>(end - buf);
    // A list such as "gzip, chunked" counts as chunked too. The searched string is a temporary
    // that lives until the end of this statement, so just the result of the test is kept.
    d->sink.chunked = strcasestr(header_value(buf, head_len, "Transfer-Encoding").c_str(), "chunked") != nullptr;
    const std::string cl = header_value(buf, head_len, "Content-Length");
    if (!cl.empty()) d->sink.content_length = strtoll(cl.c_str(), nullptr, 10);
    // The rest of the first read is already body: with 1000 bytes read and the mark at 200, 796
    // bytes are passed on.
    return d->sink.feed(end + 4, len - head_len - 4);
}

// Reads the answer to the request just sent until the server closes. A fault
// code, 0 when the body was stored whole, kNeedDigest for a 401 in the BASIC
// phase (the answer kept in first_answer).
int receive_answer(download_call *d, auth_phase phase) {
    // The extra byte is zero and is never read into, so the buffer can be logged as a string.
    std::vector<char> storage(HTTP_DL_RECV_SIZE + 1);
    char *buf = storage.data();
    bool first = true;
    for (;;) {
        int n = sock_recv(&d->conn.sock, &d->conn.ssl, buf, HTTP_DL_RECV_SIZE, kRecvTimeout,
                          d->conn.use_ssl);
        if (n == -4) {
            LOG(kMod, 1, "Receive error (maybe timeout).\r\n");
            return 9010;
        }
        if (n == -3) return 9002;
        if (n < 0) return phase == DIGEST ? 9002 : 9010;
        // The request asks for "Connection: close", so the server's close is the normal end of the
        // body.
        if (n == 0) break;
        const size_t len = static_cast<size_t>(n);
        // Only the first read is examined for a status and a head.
        if (!first) {
            int rc = d->sink.feed(buf, len);
            if (rc != 0) return rc;
            continue;
        }
        first = false;
        if (find_bytes(buf, len, "200 OK") == nullptr) {
            const bool unauthorized = find_bytes(buf, len, "401 Unauthorized") != nullptr;
            if (phase == PLAIN) {
                LOG(kMod, 1, "Download file unsuccessfully   %s\n.", buf);
                return 9010;
            }
            if (phase == BASIC) {
                if (unauthorized) {
                    // Kept whole, because fetch takes the challenge from it after this connection
                    // is closed.
                    d->first_answer.assign(buf, len);
                    return kNeedDigest;
                }
                LOG(kMod, 1, "BASIC auth: Download file unsuccessfully!\n.");
                return 9010;
            }
            if (unauthorized) {
                LOG(kMod, 1, "Digest authentication unsccessfully.\n");
                return 9012;
            }
            LOG(kMod, 1, "Digest auth Download file unsuccessfully.\n.");
            return 9010;
        }
        int rc = start_body(d, buf, len);
        if (rc != 0) return rc;
    }
    if (first) {
        // Closed without an answer: no "200 OK" either.
        if (phase == PLAIN) LOG(kMod, 1, "Download file unsuccessfully   %s\n.", "");
        if (phase == BASIC) LOG(kMod, 1, "BASIC auth: Download file unsuccessfully!\n.");
        if (phase == DIGEST) LOG(kMod, 1, "Digest auth Download file unsuccessfully.\n.");
        return 9010;
    }
    return d->sink.finish();
}

// The length is passed along with the data, and a failed send becomes 9002 in every phase.
int send_request(download_call *d, const std::string &request) {
    if (sock_send(&d->conn.sock, &d->conn.ssl, request.data(), kSendTimeout, d->conn.use_ssl,
                  static_cast<int>(request.size())) != 0) {
        LOG(kMod, 1, "Send unsuccessfully\r\n");
        return 9002;
    }
    return 0;
}

// Steps after the URL is known: connect, ask, receive, retry with Digest.
int fetch(download_call *d, const char *host, const char *ip, const char *port, const char *path,
          int mode, int default_port) {
    download_args *a = d->args;
    const char *bind_failure = "Download socket  Bind TR069 interface  failed.\n";
    if (file_server_connect(&d->conn, ip, port, mode, default_port, bind_failure) != 0) return 9002;

    // Shared by all requests and left without its closing blank line, so that an Authorization
    // line can still be added.
    std::string head;
    head += "GET " + std::string(path) + " HTTP/1.1\r\n";
    head += "Host: " + std::string(host) + "\r\n";
    head += "Accept: */*\r\nUser-Agent: Mozilla/4.0\r\nPragma: no-cache\r\n";
    head += "Cache-Control: no-cache\r\nConnection: close\r\n";

    // Runs before the request goes out, so that the memory is freed before the image starts to
    // arrive. The Digest retry does not repeat it.
    if (strcmp(a->file_type, "1 Firmware Upgrade Image") == 0)
        prepare_for_firmware("/qvrom/check_sys_mem_agent.conf");

    // Both parts are needed: a user name with an empty password goes out without credentials.
    if (a->username[0] == '\0' || a->password[0] == '\0') {
        int rc = send_request(d, head + "\r\n");
        return rc != 0 ? rc : receive_answer(d, PLAIN);
    }

    const std::string joined = std::string(a->username) + ":" + a->password;
    // Base64 turns every started group of three bytes into four characters, plus one byte for the
    // terminator. The 9 bytes of "user:pass" need 4 * 3 + 1 = 13.
    std::string b64(4 * ((joined.size() + 2) / 3) + 1, '\0');
    base64_encode(&b64[0], joined.data(), static_cast<int>(joined.size()));
    // Drops the unused NUL bytes, which would otherwise be sent inside the header line.
    b64.resize(strlen(b64.c_str()));
    int rc = send_request(d, head + "Authorization: Basic " + b64 + "\r\n\r\n");
    if (rc != 0) return rc;
    rc = receive_answer(d, BASIC);
    // Success and final failures both leave here, so kNeedDigest itself never reaches the caller.
    if (rc != kNeedDigest) return rc;

    // The first request asked the server to close, so the retry cannot reuse that connection.
    file_server_close(&d->conn);
    if (file_server_connect(&d->conn, ip, port, mode, default_port, bind_failure) != 0) return 9002;
    char auth[DIGEST_AUTH_LINE_SIZE] = "";
    rc = get_auth_info(d->first_answer.c_str(), auth, a->url, a->username, a->password);
    // The server is still asking for Basic, whose credentials it has just refused, hence the
    // authentication fault.
    if (rc == -2) return 9012;
    if (rc != 0) return 9002;
    std::string request = head;
    // An empty line means a scheme other than Basic and Digest. The request then goes without
    // credentials, but its answer is judged as in the DIGEST phase.
    if (auth[0] != '\0') request += std::string(auth) + "\r\n";
    request += "\r\n";
    rc = send_request(d, request);
    return rc != 0 ? rc : receive_answer(d, DIGEST);
}

}  // namespace

extern "C" int get_file_ser_path(const char *url, char *uri) {
    if (url == nullptr || uri == nullptr) return -1;
    const char *rest = strstr(url, "http://");
    if (rest != nullptr) {
        rest += 7;
    } else if ((rest = strstr(url, "https://")) != nullptr) {
        rest += 8;
    } else {
        return -1;
    }
    const char *slash = strchr(rest, '/');
    // The size comes last in this strcpy_s. It is that of the uri field, so a caller's own buffer
    // must be at least as large.
    strcpy_s(uri, slash != nullptr ? slash : "/", sizeof(digest_auth_info::uri));
    return 0;
}

// For "WWW-Authenticate: Digest realm=x" the scheme is "Digest" and params points at " realm=x".
// That pointer leads into answer, which must stay alive while it is used.
extern "C" int find_auth_challenge(const char *answer, char *scheme, size_t size,
                                   const char **params) {
    const char *h = answer != nullptr ? strstr(answer, "WWW-Authenticate") : nullptr;
    if (h == nullptr) return -1;
    const char *blank = strchr(h, ' ');
    const char *eol = h + strcspn(h, "\r\n");
    scheme[0] = '\0';
    // The blank may belong to a later line, hence the comparison with eol. The result is an empty
    // scheme, not a failure.
    if (blank == nullptr || blank > eol) {
        *params = eol;
        return 0;
    }
    const char *word = blank + 1;
    while (*word == ' ') ++word;
    size_t n = strcspn(word, " \r\n");
    // Only the copy is cut. The parameters start after the full word, so the tail of a long scheme
    // name does not end up among them.
    if (n >= size) n = size - 1;
    memcpy(scheme, word, n);
    scheme[n] = '\0';
    *params = word + strcspn(word, " \r\n");
    return 0;
}

// Fields whose parameter is absent keep their old content, so the caller clears info first. When a
// name occurs twice, the last value stays.
extern "C" int parse_digest_challenge(const char *params, digest_auth_info *info) {
    // Ties a parameter name to its destination and size; reading a further parameter takes one
    // more row.
    struct kept {
        const char *name;
        char *field;
        size_t size;
    } const fields[] = {
        {"realm", info->realm, sizeof info->realm},
        {"nonce", info->nonce, sizeof info->nonce},
        {"algorithm", info->algorithm, sizeof info->algorithm},
        {"qop", info->qop, sizeof info->qop},
        {"opaque", info->opaque, sizeof info->opaque},
    };
    const char *p = params;
    auto at_end = [&p]() { return *p == '\0' || *p == '\r' || *p == '\n'; };
    auto skip_blanks = [&p]() {
        while (*p == ' ' || *p == '\t') ++p;
    };
    for (;;) {
        skip_blanks();
        // Skips empty list elements, such as the middle one in "a=1, , b=2".
        while (*p == ',') {
            ++p;
            skip_blanks();
        }
        if (at_end()) return 0;
        const char *name = p;
        while (!at_end() && *p != '=' && *p != ',' && *p != ' ' && *p != '\t') ++p;
        std::string key(name, static_cast<size_t>(p - name));
        skip_blanks();
        // Blanks around "=" are accepted, but a name followed by a comma or the line's end fails
        // the whole challenge.
        if (*p != '=') return -1;
        ++p;
        skip_blanks();
        std::string value;
        // Inside quotes commas and blanks belong to the value, so realm="a, b" stays one
        // parameter.
        if (*p == '"') {
            const char *close = ++p;
            while (*close != '\0' && *close != '"' && *close != '\r' && *close != '\n') ++close;
            if (*close != '"') return -1;
            value.assign(p, static_cast<size_t>(close - p));
            p = close + 1;
        } else {
            // An unquoted value runs to the comma without its trailing blanks: "MD5 ," gives
            // "MD5".
            const char *start = p;
            while (!at_end() && *p != ',') ++p;
            const char *end = p;
            while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
            value.assign(start, static_cast<size_t>(end - start));
        }
        // Names compare without regard to case. An unknown name matches no row, but its value had
        // to be read to find the next pair.
        for (const kept &f : fields)
            if (strcasecmp(key.c_str(), f.name) == 0) strcpy_s(f.field, value.c_str(), f.size);
        skip_blanks();
        if (*p == ',') ++p;
    }
}

extern "C" int get_digest_param_value(const char *params, digest_auth_info *info, const char *url,
                                      const char *username, const char *password) {
    // Must come before the parsing, which writes just the parameters that the challenge holds.
    memset(info, 0, sizeof *info);
    if (parse_digest_challenge(params, info) != 0) return -1;
    if (password == nullptr || password[0] == '\0') {
        LOG(kMod, 1, "Password is empty\n");
        return -1;
    }
    if (gen_digest_cnonce(info->cnonce) != 0) return -1;
    strcpy_s(info->username, username != nullptr ? username : "", sizeof info->username);
    strcpy_s(info->password, password, sizeof info->password);
    // The count of requests made with this nonce; a challenge is answered by one request, so it
    // stays at one.
    strcpy_s(info->nc, "00000001", sizeof info->nc);
    strcpy_s(info->method, "GET", sizeof info->method);
    if (get_file_ser_path(url, info->uri) != 0) {
        LOG(kMod, 1, "Can't get URI in url in download method.\n");
        return -1;
    }
    return 0;
}

extern "C" int get_auth_info(const char *answer, char *header, const char *url,
                             const char *username, const char *password) {
    // Emptied first, so that the returns without a line leave a valid empty string.
    header[0] = '\0';
    char scheme[32];
    const char *params = nullptr;
    if (find_auth_challenge(answer, scheme, sizeof scheme, &params) != 0) {
        LOG(kMod, 1, "No WWW-Authenticate in the answer\n");
        return -1;
    }
    if (strcmp(scheme, "Basic") == 0) {
        LOG(kMod, 1, "Basic authentication unsuccessfully\n");
        return -2;
    }
    if (strcmp(scheme, "Digest") != 0) return 0;
    digest_auth_info info;
    int rc = get_digest_param_value(params, &info, url, username, password);
    if (rc == 0) rc = get_digest_auth_info(&info, header);
    memset(info.password, 0, sizeof info.password);
    return rc == 0 ? 0 : -1;
}

// The caller owns the returned descriptor. The port stays zero from the memset, which lets the
// kernel choose one.
int mgmt_bound_socket(void) {
    // Close-on-exec keeps the connection out of programs the agent starts.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    char local[ACS_IP_LEN];
    get_mgmt_address(local, sizeof local, nullptr, 0);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // inet_pton accepts nothing but a complete IPv4 address, so an empty or malformed one fails
    // here and the socket is never left unbound.
    if (inet_pton(AF_INET, local, &sa.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Nothing is reported back: the download goes on even when a step here fails.
void prepare_for_firmware(const char *check_conf) {
    qvdrv_kdrv_watchdog_ctrl(1);
    const std::string conf = gw_path(check_conf);
    const char *const check[] = {"checkSys", "-c", conf.c_str(), nullptr};
    run_command(check);
    const std::string drop = gw_path("/proc/sys/vm/drop_caches");
    int fd = open(drop.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        // On Linux, writing 3 drops the page cache along with the cached directory entries and
        // inodes.
        if (write(fd, "3\n", 2) != 2) LOG(kMod, 1, "drop caches failed\n");
        close(fd);
    }
    sleep(1);
}

int file_server_url(const char *url, char *host, char *ip, char *port, char *path, int *mode,
                    int *default_port) {
    if (!url_is_one_token(url)) {
        LOG(kMod, 1, "URL holds a blank or a control character, refused\n");
        return -1;
    }
    if (dev_get_acs_ip_path(url, host, ip, port, path, mode, 1, default_port) != 0) return -1;
    if (U_ISP_NAME == kEdition907 && strchr(host, ':') != nullptr) {
        char bracketed[kBracketHostMax + 1];
        // The precision of 125 plus two brackets and the terminator fills the 128 bytes exactly;
        // "a:b" becomes "[a:b]".
        snprintf(bracketed, sizeof bracketed, "[%.*s]", static_cast<int>(kBracketHostMax - 2), host);
        strcpy_s(host, bracketed, URL_HOST_LEN);
    }
    return 0;
}

// Expects a connection that is fresh or closed, since the descriptor is overwritten. mode and
// default_port are local copies, so what the connect calls write there does not change the
// caller's values for a retry.
int file_server_connect(file_conn *c, const char *ip, const char *port, int mode,
                        int default_port, const char *bind_failure) {
    int rc;
    if (U_ISP_NAME == kEdition907) {
        rc = start_file_connect(port, &c->sock, &c->ssl, &c->ctx, &mode, &c->use_ssl, &default_port);
    } else {
        c->sock = mgmt_bound_socket();
        if (c->sock < 0) {
            LOG(kMod, 1, "%s", bind_failure);
            return -1;
        }
        rc = connect_auth(ip, strtol32(port, nullptr, 10), &c->sock, &c->ssl, &c->ctx, ca_cert_path,
                          client_cert_path, client_key_path, &mode, &c->use_ssl, &default_port);
    }
    if (rc != 0) {
        LOG(kMod, 1, "Download connect auth Unsuccessfully\r\n");
        // Also clears up after a connect that failed halfway through TLS, so the caller has
        // nothing left to close.
        file_server_close(c);
        return -1;
    }
    return 0;
}

void file_server_close(file_conn *c) {
    // TLS ends before the socket is closed, because a closing TLS session may still write to it.
    if (c->ssl != nullptr || c->ctx != nullptr) ssl_close(&c->ssl, &c->ctx);
    c->ssl = nullptr;
    c->ctx = nullptr;
    // Zero is a valid descriptor; -1 is the mark for none, and setting it makes a second call do
    // nothing.
    if (c->sock >= 0) close(c->sock);
    c->sock = -1;
    c->use_ssl = 0;
}

void release_file_server_addresses(void) {
    if (pAcsAddrInfo != nullptr) {
        freeaddrinfo(pAcsAddrInfo);
        // Cleared so that a second call does not free the list again.
        pAcsAddrInfo = nullptr;
    }
}

extern "C" int dev_download_file(download_args *args) {
    download_total = 0;
    download_buffer = nullptr;
    download_file_kind = 0;
    // The symbols are resolved before any network traffic, so a library lacking one fails early.
    // The objects stay in scope until the return because d holds their raw function pointers.
    devlib_symbol flash_size(dev_sysflashsizeget_func);
    devlib_symbol kill_apps(dev_killallapps_func);
    devlib_symbol parse(dev_parseimagedata_func);
    devlib_symbol buffer_init(dev_bufferinit_func);
    devlib_symbol send_buffer(dev_sendbuffer_func);
    for (const devlib_symbol *s : {&flash_size, &kill_apps, &parse, &buffer_init, &send_buffer}) {
        if (!s->found()) {
            LOG(kMod, 0, "%s\n", s->error.c_str());
            return 9002;
        }
    }

    const int flash = reinterpret_cast<flash_size_fn>(flash_size.fn)();
    LOG(kMod, 3, "Device flash size is : %d\n", flash);
    const int64_t limit = static_cast<int64_t>(flash) + kFlashSlack;
    // The unsigned reading turns a negative size into a huge one, which is refused. A flash of
    // 1000 gives a limit of 1256: 1256 passes, 1257 is over by 1. Zero passes and gets its default
    // in start_body.
    if (static_cast<int64_t>(static_cast<uint32_t>(args->file_size)) > limit) {
        const int64_t over = static_cast<int64_t>(static_cast<uint32_t>(args->file_size)) - limit;
        LOG(kMod, 1, "File Size is over by %d\n", static_cast<int>(over));
        return 9001;
    }

    char host[URL_HOST_LEN] = "";
    char ip[ACS_IP_LEN] = "";
    char port[HTTP_PORT_LEN] = "";
    char path[ACS_PATH_LEN] = "";
    int mode = 0, default_port = 0;
    if (file_server_url(args->url, host, ip, port, path, &mode, &default_port) != 0) {
        LOG(kMod, 1, "Get file server ip and name unsuccessfully\n");
        return 9002;
    }
    char name[DOWN_FILE_NAME_SIZE];
    if (get_down_file_name(args, name) != 0) {
        LOG(kMod, 1, "Cant get file name!\n");
        return 9002;
    }

    download_call d;
    d.args = args;
    d.parse = reinterpret_cast<parse_fn>(parse.fn);
    d.buffer_init = reinterpret_cast<buffer_init_fn>(buffer_init.fn);
    d.sink.send = reinterpret_cast<send_buffer_fn>(send_buffer.fn);
    int rc = fetch(&d, host, ip, port, path, mode, default_port);
    // Reached on success and failure alike; after a failed connect it finds nothing to close.
    file_server_close(&d.conn);
    if (rc != 0) return rc;
    LOG(kMod, 3, "Download size is : %d\n", download_total);

    static const struct {
        const char *file_type;
        int kind;
    } kParseKinds[] = {
        {"1 Firmware Upgrade Image", 0},
        {"2 Web Content", 1},
        {"3 Vendor Configuration File", 2},
    };
    // Zero is a valid kind, so -1 marks a type that is not in the table.
    int kind = -1;
    for (const auto &k : kParseKinds)
        if (strcmp(args->file_type, k.file_type) == 0) kind = k.kind;
    if (kind < 0) {
        LOG(kMod, 1, "The invalid file type : %s\n", args->file_type);
        return 9003;
    }
    // For anything but a configuration file download_buffer is null here, as the bytes went to the
    // library piece by piece.
    download_file_kind = d.parse(download_buffer, download_total, kind);
    if (download_file_kind != 0) return 0;
    LOG(kMod, 1, "Invalid file\n");
    return 9010;
}
