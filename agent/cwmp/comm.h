// The ACS connection: the connect step of every session (plain TCP or TLS
// from the management address, with the TLS method ladder), the session's
// send and receive threads, and the socket I/O that file transfers share.
#pragma once
#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>

#include <openssl/ssl.h>

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

// Session semaphores (created by the core initialisation): at most one ACS
// connection; the send thread's doorbell; the handler's doorbell; the end of
// the handler's post-session work.
extern sem_t SEM_CONNECTED;
extern sem_t SEM_SEND;
extern sem_t SEM_RECV;
extern sem_t SEM_HANDLER_ABORT;

// Transport state of the one ACS connection.
extern int comm_sockfd;
extern SSL *comm_ssl;
extern SSL_CTX *comm_ssl_ctx;
extern int comm_use_ssl;
extern int conn_mode_flag;     // 0 "http://", 1 "https://", -1 no scheme
extern int default_port_flag;  // 1 when the ACS URL has no port
extern pthread_t p_send;
extern pthread_t p_recv;
extern char old_acs_ip[48];

// Set by verify_cb on a failed certificate check (and by a failed TLS set-up
// of the first rung); ends the ladder.
extern int ssl_verify_failed;

// The session's connect step, main thread only. 0 when the connection is up
// and both threads run; otherwise the retry is queued and the slot is free.
int start_comm(void);
int init_comm(void);
int init_socket(const char *ip);
int start_thread(void);
void *func_recv(void *arg);
void *func_send(void *arg);
int set_abort_signal_cb(void);
// SIGABRT and SIGPIPE: only sets the stop flag.
void recv_abort_signal(int signo);
void comm_state_reset(void);
void comm_close(void);
void reset_session_semaphores(void);

// Ends the session's I/O: sets the stop flag and shuts the socket down, so
// that neither thread stays in a wait. The session handler calls it in place
// of signalling the threads, then posts SEM_SEND and SEM_HANDLER_ABORT; the
// send thread then closes the connection and frees the slot.
void comm_stop(void);

// Turns a created socket into a working connection by the connection mode:
// plain (0), TLS only (1), TLS then plain (-1; port 80 when the URL had no
// port). *sock may be replaced; on -1 the caller closes what it holds.
int connect_auth(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                 const char *ca_path, const char *cert_path, const char *key_path, int *mode,
                 int *use_ssl, int *default_port);
int ssl_auth(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx, const char *ca_path,
             const char *cert_path, const char *key_path, int *use_ssl);
// One rung each: 0 connected, -1 failed; the first rung -2 for a TCP connect
// time-out.
int init_socket_ssl_mode(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                         const char *ca_path, const char *cert_path, const char *key_path);
int init_socket_sslv3_mode(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                           const char *ca_path, const char *cert_path, const char *key_path);
int init_socket_tlsv1_mode(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                           const char *ca_path, const char *cert_path, const char *key_path);
int init_socket_http_mode(const char *ip, int port, int *sock);
int verify_cb(int preverify_ok, X509_STORE_CTX *store);
int ssl_passphrase_cb(char *buf, int size, int rwflag, void *userdata);
void ssl_close(SSL **ssl, SSL_CTX **ctx);

// The client key's pass phrase (a setting; never logged). 0, or -1 when it
// does not fit.
int set_ssl_key_passphrase(const char *passphrase);

// One send of len bytes (0: the text's length) after waiting up to timeout
// seconds: 0 all sent, -1 error or short write, -3 not writable, -4 time-out.
int sock_send(int *sock, SSL **ssl, const char *data, int timeout, int use_ssl, int len);
// One receive of at most size bytes into buf (size + 1 bytes, terminated):
// the count (0: the peer closed), -1 error, -3 not readable, -4 time-out.
int sock_recv(int *sock, SSL **ssl, char *buf, int size, int timeout, int use_ssl);

// Edition 907 file transfers: walks pAcsAddrInfo and connects to the first
// address that answers. 0; -1; or the platform's IPv6 address query result.
int start_file_connect(const char *port, int *sock, SSL **ssl, SSL_CTX **ctx, int *mode,
                       int *use_ssl, int *default_port);

#ifdef __cplusplus
}

// 1 asks the send and receive threads to leave their loops.
extern std::atomic<int> comm_stop_flag;
#endif
