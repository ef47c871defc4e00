/*
 * Downloads a firmware image over FTP or FTPS straight into the device library's buffer.
 * ftp_download_file checks sizes and names, logs in on a control connection, opens a passive data
 * connection, has the buffer prepared and lets fetch move the data. Both connections, the server
 * address and unread reply bytes live in one static session, so transfers must not overlap.
 * Commands go out one at a time, each followed by reading one reply. Results are CWMP fault codes,
 * with the byte count and image kind left in globals for the download task.
 */
#include "rpc/ftp_download.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "cwmp/comm.h"
#include "cwmp/global_res.h"
#include "cwmp/remote_manage_status.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "platform/devlib.h"
#include "rpc/cpe_task_list.h"
#include "rpc/download.h"
#include "rpc/ftp_reply.h"
#include "rpc/http_download.h"
#include "runtime/logger.h"
#include "runtime/paramvalue_check.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "download";
const int kTimeout = 15;

// The module state: one transfer at a time.
struct ftp_session_state {
    file_conn control;
    file_conn data;
    int conn_mode = 0;  // 0 plain, 1 TLS, from the URL's scheme
    // Address as text, filled by get_ftp_ip_port. The control and data connections both use it.
    char server_ip[FTP_ADDR_SIZE] = "";
    char server_port[FTP_ADDR_SIZE] = "";
    // Control bytes received past the last reply: a fast server may send
    // the transfer-end reply in the same read as the 150.
    char pending[FTP_RECV_SIZE + 1] = "";
    // This count alone says how much of pending is valid; resetting it to 0 discards the bytes
    // without clearing them.
    int pending_len = 0;
};

ftp_session_state ftp_session;

// Leftover reply bytes are dropped with the connections, so they cannot be taken for replies of
// the next session.
void close_both(void) {
    file_server_close(&ftp_session.data);
    file_server_close(&ftp_session.control);
    ftp_session.pending_len = 0;
}

// A carriage return or a line feed alone is enough to count.
bool has_line_break(const char *text) { return strpbrk(text, "\r\n") != nullptr; }

// Builds "<verb> <arg>\r\n" within FTP_CMD_SIZE bytes. A line that would be
// cut, or an argument that would end the line early, is refused: either
// would send the server a different command.
bool build_command(char *out, const char *verb, const char *arg) {
    if (has_line_break(arg)) {
        LOG(kMod, 1, "ftp %s argument holds a line break\n", verb);
        return false;
    }
    int n = snprintf(out, FTP_CMD_SIZE, "%s %s\r\n", verb, arg);
    // snprintf returns the length the full line would have, so a result equal to FTP_CMD_SIZE
    // already means the terminator did not fit.
    if (n < 0 || n >= FTP_CMD_SIZE) {
        LOG(kMod, 1, "ftp %s command too long\n", verb);
        return false;
    }
    return true;
}

// One whole reply from the control connection into reply (FTP_RECV_SIZE + 1
// bytes): its length, 0 when the server closed before sending any, or the
// failed read's result.
int read_reply(char *reply) {
    ftp_session_state &s = ftp_session;
    for (;;) {
        int n = ftp_reply_length(s.pending, s.pending_len);
        // A reply that fills the whole buffer is taken as it is.
        if (n == 0 && s.pending_len == FTP_RECV_SIZE) n = s.pending_len;
        if (n > 0) {
            memcpy(reply, s.pending, static_cast<size_t>(n));
            reply[n] = '\0';
            s.pending_len -= n;
            memmove(s.pending, s.pending + n, static_cast<size_t>(s.pending_len));
            s.pending[s.pending_len] = '\0';
            return n;
        }
        char buf[FTP_RECV_SIZE + 1];
        int got = socket_receive(s.control.sock, s.control.ssl, buf, s.control.use_ssl);
        if (got <= 0) {
            if (got == 0 && s.pending_len > 0) {
                // The server closed in the middle of a reply: take what came.
                memcpy(reply, s.pending, static_cast<size_t>(s.pending_len) + 1);
                n = s.pending_len;
                s.pending_len = 0;
                return n;
            }
            reply[0] = '\0';
            return got;
        }
        // At least 1 here, since a full buffer was already returned above; each pass therefore
        // adds something and the loop cannot stall.
        int room = FTP_RECV_SIZE - s.pending_len;
        if (got > room) got = room;
        memcpy(s.pending + s.pending_len, buf, static_cast<size_t>(got));
        s.pending_len += got;
        s.pending[s.pending_len] = '\0';
    }
}

// Reads a reply and requires its code; logs a wrong one under what.
bool expect_reply(int want, const char *what) {
    char reply[FTP_RECV_SIZE + 1];
    int n = read_reply(reply);
    int code = n > 0 ? ftp_reply_code(reply) : n;
    if (code == want) return true;
    LOG(kMod, 1, "FTP %s failed, response code:%d\r\n", what, code);
    return false;
}

// Sends a built command and requires its reply code.
bool command_step(const char *verb, const char *arg, int want) {
    char line[FTP_CMD_SIZE];
    if (arg != nullptr) {
        if (!build_command(line, verb, arg)) return false;
    } else {
        snprintf(line, sizeof line, "%s\r\n", verb);
    }
    char reply[FTP_RECV_SIZE + 1];
    int code = send_ftp_command(line, reply);
    explicit_bzero(line, sizeof line);  // may hold the password
    if (code == want) return true;
    if (strcmp(verb, "PASS") == 0)
        LOG(kMod, 1, "FTP login Failed,response code:%d\r\n", code);
    else
        LOG(kMod, 1, "FTP %s failed, response code:%d\r\n", verb, code);
    return false;
}

// The caller must have put a bound socket in c->sock. On failure c is closed here, so callers
// clean up only what else they opened. connect_auth gets the address of a local copy of the mode,
// so the session's value stays as the URL set it for the second connection.
int connect_server(file_conn *c, int port) {
    int mode = ftp_session.conn_mode;
    int rc = connect_auth(ftp_session.server_ip, port, &c->sock, &c->ssl, &c->ctx, ca_cert_path,
                          client_cert_path, client_key_path, &mode, &c->use_ssl, nullptr);
    if (rc != 0) file_server_close(c);
    return rc;
}

// The TLS check names the host of the URL this thread last parsed; this
// client parses its own URLs, so that host is forgotten and the server's
// certificate is checked against the address connected to.
void forget_url_host(void) {
    dev_get_acs_ip_path(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

// Step 11: ABOR and QUIT with their codes only logged, then both closed.
int abort_transfer(void) {
    char reply[FTP_RECV_SIZE + 1];
    LOG(kMod, 3, "ABOR response code:%d\n", send_ftp_command("ABOR\r\n", reply));
    LOG(kMod, 3, "QUIT response code:%d\n", send_ftp_command("QUIT\r\n", reply));
    close_both();
    return 9010;
}

// The device functions the transfer calls, each looked up by name.
struct ftp_devlib {
    devlib_symbol flash_size{dev_sysflashsizeget_func};
    devlib_symbol buffer_init{dev_bufferinit_func};
    devlib_symbol send_buffer{dev_sendbuffer_func};
    devlib_symbol parse{dev_parseimagedata_func};

    // Must return false before any of the fn pointers is called. Only the first function not found
    // is logged.
    bool missing() const {
        for (const devlib_symbol *s : {&flash_size, &buffer_init, &send_buffer, &parse}) {
            if (!s->found()) {
                LOG(kMod, 0, "%s\n", s->error.c_str());
                return true;
            }
        }
        return false;
    }
};

// Steps 8 to 10: RETR, the data loop and the transfer end.
int fetch(const ftp_devlib &lib, const char *file_name, int64_t size) {
    auto send_buffer = reinterpret_cast<dev_sendbuffer_func_t>(lib.send_buffer.fn);
    auto parse = reinterpret_cast<dev_parseimage_func_t>(lib.parse.fn);
    ftp_session_state &s = ftp_session;

    char line[FTP_CMD_SIZE];
    char reply[FTP_RECV_SIZE + 1];
    // Only 150 lets the data loop start; every other code, a closed connection or a name that
    // build_command refuses ends the transfer.
    if (!build_command(line, "RETR", file_name) || send_ftp_command(line, reply) != 150) {
        LOG(kMod, 1, "Send RETR %s command Error\r\n", file_name);
        return abort_transfer();
    }

    char buf[FTP_RECV_SIZE + 1];
    // The server marks the end of the file by closing the data connection, read as 0. With size
    // 1000 and 900 bytes already taken, a block of 200 makes 1100 and aborts before it reaches the
    // device; a block of 100 still fits. The sum is 64-bit so that it cannot wrap.
    for (;;) {
        int n = socket_receive(s.data.sock, s.data.ssl, buf, s.data.use_ssl);
        if (n < 0) return abort_transfer();
        if (n == 0) break;
        // The device buffer was made for size bytes: more would overrun it.
        if (static_cast<int64_t>(download_total) + n > size) {
            LOG(kMod, 1, "Failed on over size image\n");
            return abort_transfer();
        }
        int rc = send_buffer(buf, n);
        if (rc != 0) {
            LOG(kMod, 1, "send_to_buffer failed iRet = %d\n", rc);
            return abort_transfer();
        }
        download_total += n;
    }

    sleep(2);
    // The transfer-end reply may already sit in pending if it arrived together with the 150, in
    // which case the socket is not read.
    int n = read_reply(reply);
    char code[32];
    if (n <= 0 || ftp_reply_word(reply, code, sizeof code) != 0) {
        LOG(kMod, 1, "did not found the blank character\n");
        return abort_transfer();
    }
    // Another code is only logged; the parse result below decides whether the file is accepted.
    if (strcmp(code, "226") != 0) LOG(kMod, 1, " not receive the transfer complete response = %d\n", n);
    LOG(kMod, 3, "Download size is : %d\n", download_total);
    // Called with no data of its own, because the image already went to the device through
    // send_buffer. Kind 0 means invalid and becomes 9010, after the session has been closed.
    download_file_kind = parse(nullptr, 0, DEV_IMAGE_KIND_FIRMWARE);
    ftp_disconnect();
    if (download_file_kind == 0) {
        LOG(kMod, 1, "Invalid file\n");
        return 9010;
    }
    return 0;
}

}  // namespace

extern "C" int socket_send(int sock, SSL *ssl, const char *text, int use_ssl) {
    return sock_send(&sock, &ssl, text, kTimeout, use_ssl, 0) == 0 ? 0 : -1;
}

// The buffer must hold FTP_RECV_SIZE bytes; callers here give one more. The result is passed
// through after logging: callers take 0 as closed by the server and a negative value as failure.
extern "C" int socket_receive(int sock, SSL *ssl, char *buffer, int use_ssl) {
    int n = sock_recv(&sock, &ssl, buffer, FTP_RECV_SIZE, kTimeout, use_ssl);
    if (n == -4)
        LOG(kMod, 1, "ftp receive timeout\n");
    else if (n < 0)
        LOG(kMod, 1, "ftp receive failed : %d\n", n);
    return n;
}

// The command must already end with its line break. The result is the reply's code, 0 when the
// server closed without replying, or -1 on failure; as neither 0 nor -1 is an FTP code, callers
// need just one comparison with the code they expect.
extern "C" int send_ftp_command(const char *command, char *reply) {
    file_conn &c = ftp_session.control;
    if (command == nullptr || reply == nullptr || c.sock < 0) return -1;
    if (socket_send(c.sock, c.ssl, command, c.use_ssl) != 0) return -1;
    int n = read_reply(reply);
    if (n < 0) return -1;
    if (n == 0) return 0;
    return ftp_reply_code(reply);
}

// Splits the URL into host and port, then resolves the host. After the scheme, "host:2121/fw.bin"
// has a host part of 9 characters with the colon at 4, so the host takes 4 and the port 9 - 4 - 1
// = 4. Without a colon the port is 21. The outputs may be partly filled when -1 is returned.
extern "C" int get_ftp_ip_port(const char *url, char *address, char *port, int *tls) {
    if (url == nullptr || address == nullptr || port == nullptr || tls == nullptr) return -1;
    char rest[258];
    const char *p = strstr(url, "ftp://");
    if (p != nullptr) {
        strcpy_s(rest, p + 6, sizeof rest);
        *tls = 0;
    } else if ((p = strstr(url, "ftps://")) != nullptr) {
        strcpy_s(rest, p + 7, 257);
        *tls = 1;
    } else {
        return -1;
    }

    // Only a colon before the path separates a port.
    size_t host_len = strcspn(rest, "/");
    const char *colon = static_cast<const char *>(memchr(rest, ':', host_len));
    char host[FTP_ADDR_SIZE];
    if (colon != nullptr) {
        size_t hn = static_cast<size_t>(colon - rest);
        size_t pn = host_len - hn - 1;
        if (hn >= sizeof host || pn >= FTP_ADDR_SIZE) return -1;
        memcpy(host, rest, hn);
        host[hn] = '\0';
        memcpy(port, colon + 1, pn);
        port[pn] = '\0';
    } else {
        if (host_len >= sizeof host) return -1;
        memcpy(host, rest, host_len);
        host[host_len] = '\0';
        strcpy_s(port, "21", FTP_ADDR_SIZE);
    }
    // The port must be a number from 1 to 65535; this also bounds the later cast to int.
    if (valid_param_uint_str(port) != 1 || strtoul32(port, nullptr, 10) == 0 ||
        strtoul32(port, nullptr, 10) > 65535) {
        LOG(kMod, 1, "ftp port %s is not valid\n", port);
        return -1;
    }

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    // An empty host skips the lookup and takes the same path as a name that does not resolve.
    int rc = host[0] != '\0' ? getaddrinfo(host, nullptr, &hints, &res) : EAI_NONAME;
    if (rc != 0 || res == nullptr) {
        if (res != nullptr) freeaddrinfo(res);
        LOG(kMod, 1, "ftp server %s cannot be resolved\n", host);
        write_hgstatus_inform(7, 1);
        AcsURLDnsParseFailedEventHandle();
        return -1;
    }
    // The IPv4 hint makes this cast valid. Only the first result is used, and its text is copied
    // out before the list is freed.
    const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(res->ai_addr);
    const char *ok = inet_ntop(AF_INET, &sin->sin_addr, address, FTP_ADDR_SIZE);
    freeaddrinfo(res);
    return ok != nullptr ? 0 : -1;
}

// Returns the data port, or -1 with the control connection closed. The order is fixed by the
// protocol: greeting, user, password, binary type, then PASV. The chain stops at the first
// unexpected code and leaves port at -1, so one cleanup serves every failed step.
extern "C" int create_ftp_control_connection(download_args *args) {
    ftp_session_state &s = ftp_session;
    // Bytes left from an earlier session would otherwise be read as this server's greeting.
    s.pending_len = 0;
    s.control.sock = mgmt_bound_socket();
    if (s.control.sock < 0) {
        LOG(kMod, 1, "ftp control socket Bind TR069 interface failed.\n");
        return -1;
    }
    if (connect_server(&s.control, static_cast<int>(strtoul32(s.server_port, nullptr, 10))) != 0) {
        LOG(kMod, 1, "Download connect auth Unsuccessfully\r\n");
        return -1;
    }

    char reply[FTP_RECV_SIZE + 1];
    int port = -1;
    if (expect_reply(220, "greeting") && command_step("USER", args->username, 331) &&
        command_step("PASS", args->password, 230) && command_step("TYPE I", nullptr, 200) &&
        command_step("PWD", nullptr, 257)) {
        int code = send_ftp_command("PASV\r\n", reply);
        if (code == 227) {
            // Only the port is taken from the reply; the data connection goes to the address
            // already used for control.
            port = ftp_pasv_port(reply);
            if (port < 0) LOG(kMod, 1, "FTP PASV reply names no port\n");
        } else {
            LOG(kMod, 1, "FTP PASV failed, response code:%d\r\n", code);
        }
    }
    if (port < 0) {
        file_server_close(&s.control);
        s.pending_len = 0;
        return -1;
    }
    LOG(kMod, 3, "ftp data port %d\n", port);
    return port;
}

// On failure the data connection is already closed or was never opened, while the control
// connection stays open for the caller to close.
extern "C" int create_ftp_data_connection(int port) {
    file_conn &c = ftp_session.data;
    c.sock = mgmt_bound_socket();
    if (c.sock < 0) {
        LOG(kMod, 1, "ftp data socket Bind TR069 interface failed.\n");
        return -1;
    }
    if (connect_server(&c, port) != 0) {
        LOG(kMod, 1, "Download connect auth Unsuccessfully\r\n");
        return -1;
    }
    return 0;
}

extern "C" int ftp_disconnect(void) {
    file_conn &c = ftp_session.control;
    // The reply to QUIT is not awaited, since the connection is closed right after.
    if (c.sock >= 0) socket_send(c.sock, c.ssl, "QUIT\r\n", c.use_ssl);
    close_both();
    return 0;
}

// Checks that need no network come first: device functions, declared size, URL form and file name.
// Returns 0, 9001 for a declared size over the limit, 9002 for a failed preparation or connection,
// and 9010 from the transfer itself.
extern "C" int ftp_download_file(download_args *args) {
    // Cleared before the first return, so a refused download does not show the previous one's
    // count.
    download_total = 0;
    if (args == nullptr) return 9002;
    ftp_devlib lib;
    if (lib.missing()) return 9002;

    int flash = reinterpret_cast<dev_void_func_t>(lib.flash_size.fn)();
    LOG(kMod, 3, "Device flash size is : %d\n", flash);
    // The limit is 256 bytes above the reported flash size, computed in 64 bits so it cannot
    // overflow. FileSize is compared as unsigned: -1 becomes 4294967295 and is refused as too
    // large.
    int64_t limit = static_cast<int64_t>(flash) + 256;
    uint32_t file_size = static_cast<uint32_t>(args->file_size);
    if (static_cast<int64_t>(file_size) > limit) {
        LOG(kMod, 1, "File Size is over by %d\n", static_cast<int>(file_size - limit));
        return 9001;
    }

    ftp_session_state &s = ftp_session;
    int tls = 0;
    if (get_ftp_ip_port(args->url, s.server_ip, s.server_port, &tls) != 0) {
        LOG(kMod, 1, "Get file server ip and name unsuccessfully\n");
        return 9002;
    }
    s.conn_mode = tls;
    char file_name[DOWN_FILE_NAME_SIZE] = "";
    // build_command would refuse a line break too, but only after the login and the buffer
    // preparation.
    if (get_down_file_name(args, file_name) != 0 || has_line_break(file_name)) {
        LOG(kMod, 1, "Cant get file name!\n");
        return 9002;
    }
    forget_url_host();

    prepare_for_firmware("/qv/extend/check_sys_mem_agent.conf");

    int port = create_ftp_control_connection(args);
    if (port < 0) {
        LOG(kMod, 1, "create ftp control connection unsuccessfully\n");
        return 9002;
    }
    if (create_ftp_data_connection(port) != 0) {
        // Only the control connection needs closing, because connect_server closes the data
        // connection when it fails.
        file_server_close(&s.control);
        s.pending_len = 0;
        return 9002;
    }

    int64_t size = file_size != 0 ? file_size : FTP_DEFAULT_SIZE;
    // Stored back into the record, so the caller sees the size the buffer was prepared for instead
    // of 0.
    if (file_size == 0) args->file_size = FTP_DEFAULT_SIZE;
    // Must succeed before RETR is sent, because fetch passes each block to the device as it
    // arrives.
    int rc = reinterpret_cast<dev_bufferinit_func_t>(lib.buffer_init.fn)(static_cast<int>(size), 1);
    if (rc != 0) {
        LOG(kMod, 1, "Unable to prepare a download buffer of %d bytes\n", static_cast<int>(size));
        close_both();
        return 9002;
    }
    return fetch(lib, file_name, size);
}
