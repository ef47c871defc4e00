// The HTTP(S) download client: one GET for the file of a Download, Basic
// credentials and one Digest retry, the body handed piece by piece to the
// device library (or kept in memory for a configuration file). Also the
// file-server connection and Digest challenge reading the upload client
// shares.
#pragma once
#include <stddef.h>

#include <openssl/ssl.h>

#include "cwmp/auth.h"
#include "runtime/dl_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

// One read of the file transfers, terminator not included.
#define HTTP_DL_RECV_SIZE 20480
// Size taken for a download whose FileSize is 0 (45 MiB).
#define HTTP_DL_DEFAULT_SIZE 47185920

// Fetches the file of one Download; the CWMP fault code, 0 on success.
// Leaves download_total, download_buffer and download_file_kind.
int dev_download_file(download_args *args);

// The Digest URI: the text from the first "/" after "http://" (or failing
// that "https://"), "/" when there is none; out holds 200 bytes. 0, or -1
// when neither scheme occurs.
int get_file_ser_path(const char *url, char *uri);

// Builds the Authorization line answering a 401 into header (room for
// DIGEST_AUTH_LINE_SIZE bytes). 0 with the line; -2 a Basic challenge; -1
// a failure (no challenge, bad parameters). A scheme other than Basic and
// Digest gives 0 with an empty line: the request goes again without one.
int get_auth_info(const char *answer, char *header, const char *url, const char *username,
                  const char *password);

// Fills a digest_auth_info from the challenge's parameter list (up to the
// end of its line) for a GET of url. 0/-1.
int get_digest_param_value(const char *params, struct digest_auth_info *info, const char *url,
                           const char *username, const char *password);

// Reads realm, nonce, algorithm, qop and opaque of a challenge's parameter
// list into info (cut to their fields); other names are skipped. 0, or -1 for a pair
// without "=" or a quoted value without its closing quote.
int parse_digest_challenge(const char *params, struct digest_auth_info *info);

// Finds "WWW-Authenticate" in a 401 answer: the scheme word into scheme
// (size bytes) and a pointer to the rest of that line. 0, or -1 when there is
// no such header.
int find_auth_challenge(const char *answer, char *scheme, size_t size, const char **params);

#ifdef __cplusplus
}

// One connection to a file server (plain or TLS).
struct file_conn {
    int sock = -1;
    SSL *ssl = nullptr;
    SSL_CTX *ctx = nullptr;
    int use_ssl = 0;
};

// Parses a file server's URL (host name included) as the transfers do;
// edition 907 brackets a host holding ":" for the Host line. A URL holding a
// blank or a control byte is refused before any name look-up. host, ip, port
// and path hold URL_HOST_LEN, ACS_IP_LEN, HTTP_PORT_LEN and ACS_PATH_LEN
// bytes. 0/-1.
int file_server_url(const char *url, char *host, char *ip, char *port, char *path, int *mode,
                    int *default_port);
// An IPv4 TCP socket bound to the management address (any port), or -1.
int mgmt_bound_socket(void);
// Watchdog control, memory check and cache drop before an image arrives;
// check_conf is the checkSys configuration the calling client names.
void prepare_for_firmware(const char *check_conf);
// Connects to a file server as the transfers do: edition 907 over the
// addresses of the last resolution, else an IPv4 socket bound to the
// management address and connect_auth with the TLS files. bind_failure is
// the caller's log line for a failed bind. 0, or -1 with nothing left open.
int file_server_connect(file_conn *c, const char *ip, const char *port, int mode,
                        int default_port, const char *bind_failure);
// Ends TLS and closes the socket; safe to call twice.
void file_server_close(file_conn *c);
// Releases the address list of the last resolution, when one is held.
void release_file_server_addresses(void);
#endif
