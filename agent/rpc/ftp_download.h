// The FTP(S) download client: a firmware image fetched in passive mode over
// plain FTP, or over implicit FTPS (TLS on both connections from the first
// byte), handed piece by piece to the device library's download buffer.
// One transfer at a time: the connections live in this module's state.
#pragma once
#include <openssl/ssl.h>

#include "runtime/dl_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

// One read on either connection, terminator not included.
#define FTP_RECV_SIZE 20480
// Command lines are built in this many bytes.
#define FTP_CMD_SIZE 128
// Server address and port texts (at most 127 characters each).
#define FTP_ADDR_SIZE 128
// Size taken for a download whose FileSize is 0 (45 MiB).
#define FTP_DEFAULT_SIZE 47185920

// Fetches the image of one Download; the CWMP fault code, 0 on success.
// Leaves download_total and download_file_kind.
int ftp_download_file(download_args *args);

// Splits an "ftp://" (TLS 0) or "ftps://" (TLS 1) URL into the server's
// resolved IPv4 address text and port text (default "21"), each
// FTP_ADDR_SIZE bytes. 0, or -1 (a failed look-up is recorded as the
// session engine records one for the ACS).
int get_ftp_ip_port(const char *url, char *address, char *port, int *tls);

// Connects, logs in and asks for passive mode; the data port the server
// announced, or -1 with nothing left open.
int create_ftp_control_connection(download_args *args);
// Connects the data connection to the control server's address and port.
// 0, or -1 with nothing of it left open.
int create_ftp_data_connection(int port);

// Sends a command line and reads one reply into reply (FTP_RECV_SIZE + 1
// bytes). The reply code; -1 when the line cannot be sent or no reply read;
// 0 when the server closed the connection.
int send_ftp_command(const char *command, char *reply);

// One send of a text with a 15 s time-out; 0/-1.
int socket_send(int sock, SSL *ssl, const char *text, int use_ssl);
// One read of at most FTP_RECV_SIZE bytes into buffer (FTP_RECV_SIZE + 1
// bytes, terminated) with a 15 s time-out: the sock_recv result.
int socket_receive(int sock, SSL *ssl, char *buffer, int use_ssl);

// Sends QUIT on the control connection, ends TLS and closes both
// connections. Exported for the device library; 0.
int ftp_disconnect(void);

#ifdef __cplusplus
}
#endif
