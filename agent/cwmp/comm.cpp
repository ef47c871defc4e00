/*
 * Opens the management session's connection, plain or TLS, and runs one detached thread per
 * direction that moves buffers between the queues and the socket. start_comm takes SEM_CONNECTED,
 * resets the shared state, connects and starts the threads; whoever closes the connection posts
 * SEM_CONNECTED again, which lets the next session begin. TLS is tried in up to three rungs of
 * protocol versions, each on a new socket. Both threads share the socket, the TLS object and the
 * stop flag, and a mutex attached to the TLS object serialises their calls on it. File transfers
 * use the same connect path with the caller's own socket and TLS pointers.
 */
#include "cwmp/comm.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "cwmp/global_res.h"
#include "cwmp/qbuf.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/retry_interval.h"
#include "datamodel/TRF_param.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "platform/wan_manager.h"
#include "runtime/agent_conf.h"
#include "runtime/logger.h"
#include "runtime/monotonic_clock.h"
#include "runtime/utils.h"

// -1 means no socket; comm_close and comm_stop test for that before touching it.
int comm_sockfd = -1;
SSL *comm_ssl = nullptr;
SSL_CTX *comm_ssl_ctx = nullptr;
// 1 sends session traffic through comm_ssl, 0 straight through the socket.
int comm_use_ssl = 0;
// 1 demands TLS, 0 is plain HTTP, and -1 tries TLS first and then falls back to plain.
int conn_mode_flag = 0;
// When 1 together with mode -1, the plain fallback goes to port 80 instead of the parsed port.
int default_port_flag = 0;
pthread_t p_send;
pthread_t p_recv;
char old_acs_ip[48] = "0.0.0.0";
// Set by a rejected certificate or by a local setup failure in the first rung. ssl_auth then gives
// up after that rung instead of going down to older protocol versions.
int ssl_verify_failed = 0;
// Set to 1 by either thread, by comm_stop or by the signal handler; both thread loops end on it.
std::atomic<int> comm_stop_flag{0};

namespace {

// This edition walks a list of resolved addresses and makes a socket for each one it tries; the
// others connect to the single address found by init_comm.
const int EDITION_907 = 907;
const int CONNECT_WAIT = 5;           // seconds per TCP connect
const int CONNECT_WAIT_TLSV1_V4 = 30;  // the TLSv1 rung's IPv4 connect
const int HANDSHAKE_WAIT = 30;        // seconds per TLS handshake
const int SEND_TIMEOUT = 30;
// Silence for this many seconds ends the session, since func_recv treats a time-out like a closed
// connection.
const int RECV_TIMEOUT = 60;
const int NO_IP_SLEEP = 3;

// Order of the TLS attempts. The first one differs from the others: it clears ssl_verify_failed
// and can report a connect time-out as such.
enum rung { RUNG_GENERAL = 1, RUNG_TLS12 = 2, RUNG_TLS10 = 3 };

// 1 from the creation of p_recv until p_send runs: a p_recv that ends then
// closes the connection itself.
std::atomic<int> recv_owns_cleanup{0};
// Holds func_recv back until it is settled whether a sending thread exists. Posted by func_send,
// or by start_thread when that thread could not be created.
sem_t sem_send_started;
// Tells func_send that the receiver no longer uses the connection, so it may be closed.
sem_t sem_recv_done;
bool module_sems_live = false;  // main thread and the closing thread only

// Local address of an IPv6 file-server socket while it is bound.
struct addrinfo *file_ser_res = nullptr;

pthread_mutex_t passphrase_lock = PTHREAD_MUTEX_INITIALIZER;
// Guarded by passphrase_lock and kept zero-terminated by set_ssl_key_passphrase.
char ssl_key_passphrase[256];

// ---- time ----

int remaining_ms(int64_t deadline) {
    // Clamped at 0 because poll takes a negative time as "wait for ever".
    int64_t left = deadline - monotonic_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits up to ms for events on fd: 0 ready, -4 time-out or interrupted
// wait, -3 the descriptor came back without the events.
int wait_fd(int fd, short events, int ms) {
    struct pollfd p;
    p.fd = fd;
    p.events = events;
    p.revents = 0;
    int n = poll(&p, 1, ms);
    if (n <= 0) return -4;
    // An error or hang-up counts as ready, so that the read or write that follows picks up the
    // actual result. An invalid descriptor sets neither and gives -3.
    short ready = static_cast<short>(events | POLLERR | POLLHUP);
    return (p.revents & ready) != 0 ? 0 : -3;
}

// ---- SIGPIPE ----

// A TLS write to a connection the peer has dropped raises SIGPIPE in the
// writing thread; inside this guard it is swallowed and the write's error
// result tells the caller instead.
class SigpipeGuard {
public:
    // Notes whether a SIGPIPE was already pending before blocking it, so that the destructor does
    // not swallow one that arose outside this guard.
    SigpipeGuard() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeGuard() {
        if (!was_pending_) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            struct timespec zero = {0, 0};
            // Drained before the old mask comes back, because a pending SIGPIPE would be delivered
            // as soon as it is unblocked. The zero time makes the call return at once when nothing
            // is pending.
            while (sigtimedwait(&set, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    sigset_t old_;
    bool was_pending_ = false;
};

// ---- TLS library and the per-connection I/O lock ----

pthread_once_t ssl_once = PTHREAD_ONCE_INIT;
bool ssl_lib_ok = false;
// Slot under which each TLS object carries its mutex; -1 until the library is initialised.
int io_lock_index = -1;
pthread_mutex_t fallback_io_lock = PTHREAD_MUTEX_INITIALIZER;

// OpenSSL calls this when an SSL object is freed, which ties the mutex's life to the object. The
// pointer is null when no lock was attached.
void io_lock_free(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *) {
    pthread_mutex_t *m = static_cast<pthread_mutex_t *>(ptr);
    if (m == nullptr) return;
    pthread_mutex_destroy(m);
    delete m;
}

// Runs once per process. If it fails, ssl_lib_ok stays false and later TLS attempts fail in setup
// without trying again.
void ssl_library_init_once(void) {
    uint64_t opts = OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_LOAD_SSL_STRINGS |
                    OPENSSL_INIT_LOAD_CRYPTO_STRINGS;
    if (OPENSSL_init_ssl(opts, nullptr) != 1) return;
    io_lock_index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, io_lock_free);
    ssl_lib_ok = io_lock_index >= 0;
}

bool ssl_library_init(void) {
    pthread_once(&ssl_once, ssl_library_init_once);
    return ssl_lib_ok;
}

// On success the TLS object owns the mutex and io_lock_free releases it; on failure it is released
// here and the caller still has to free the object.
bool attach_io_lock(SSL *ssl) {
    pthread_mutex_t *m = new pthread_mutex_t;
    pthread_mutex_init(m, nullptr);
    if (SSL_set_ex_data(ssl, io_lock_index, m) != 1) {
        pthread_mutex_destroy(m);
        delete m;
        return false;
    }
    return true;
}

// The send and receive threads share one TLS object; every SSL_read and
// SSL_write on it runs under this lock, which is never held while waiting
// for the socket.
pthread_mutex_t *io_lock(SSL *ssl) {
    // Objects without a mutex of their own share the fallback lock, so callers get a usable lock
    // in either case.
    void *m = io_lock_index >= 0 ? SSL_get_ex_data(ssl, io_lock_index) : nullptr;
    return m != nullptr ? static_cast<pthread_mutex_t *>(m) : &fallback_io_lock;
}

// ---- sockets ----

bool is_ipv6_text(const char *ip) { return strchr(ip, ':') != nullptr; }

bool is_ip_literal(const char *text) {
    // Sized for an IPv6 address, which also leaves room for the 4 bytes of an IPv4 one.
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, text, buf) == 1 || inet_pton(AF_INET6, text, buf) == 1;
}

int set_nonblocking(int fd, bool on) {
    // Reads the flags first so that the others on the descriptor are kept.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags);
}

int bind_ipv4(int fd, const char *ip) {
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // Port 0 lets the kernel choose the local port.
    sa.sin_port = 0;
    if (inet_pton(AF_INET, ip, &sa.sin_addr) != 1) {
        // inet_pton does not set errno for malformed text, and callers report errno after a failed
        // bind.
        errno = EINVAL;
        return -1;
    }
    return bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
}

// Waits for a non-blocking connect: 0 connected, -1 failed, -2 time-out.
int wait_connected(int fd, int wait_secs, bool http) {
    // A fixed end time, so that an interrupted wait goes on with what is left instead of starting
    // over.
    int64_t deadline = monotonic_ms() + static_cast<int64_t>(wait_secs) * 1000;
    for (;;) {
        struct pollfd p = {fd, POLLOUT, 0};
        int n = poll(&p, 1, remaining_ms(deadline));
        if (n > 0) break;
        if (n < 0 && errno == EINTR && remaining_ms(deadline) > 0) continue;
        LOG("comm", 1, "Connect Timeout\n");
        return -2;
    }
    // The socket also turns writable when the connect failed; SO_ERROR tells the two cases apart.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        // The http argument changes only the wording of the log, not the result.
        if (http)
            LOG("comm", 1, "error : %d\n", errno);
        else
            LOG("comm", 1, "error\n");
        return -1;
    }
    if (err != 0) {
        if (http)
            LOG("comm", 1, "error:%d\n", err);
        else
            LOG("comm", 1, "error :%d\n", err);
        return -1;
    }
    return 0;
}

// TCP connect of a non-blocking socket by the address family of ip:
// 0 connected, -1 failed, -2 time-out.
int tcp_connect(const char *ip, int port, int *sock, int wait_secs, bool http) {
    bool in_progress = false;
    if (is_ipv6_text(ip)) {
        char service[16];
        // The remainder has at most nine digits, which with a sign and the terminator fits in
        // service.
        snprintf(service, sizeof service, "%d", port % 1000000000);
        struct addrinfo *list = nullptr;
        int rc = hg_connect(ip, service, &list, AI_NUMERICHOST, SOCK_STREAM, sock);
        // The socket is non-blocking, so EINPROGRESS is the normal answer and not a failure.
        if (rc != 0 && conn_error != EINPROGRESS) {
            if (http) LOG("comm", 1, "hg_connect error code is %d\n", conn_error);
            LOG("comm", 1, "Network is unreachable.\n");
            if (list != nullptr) freeaddrinfo(list);
            return -1;
        }
        in_progress = rc != 0;
        if (list != nullptr) freeaddrinfo(list);
    } else {
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, ip, &sa.sin_addr) != 1) {
            LOG("comm", 1, "Network is unreachable.\n");
            return -1;
        }
        if (connect(*sock, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0) {
            if (errno != EINPROGRESS) {
                LOG("comm", 1, "Network is unreachable.\n");
                return -1;
            }
            in_progress = true;
        }
    }
    // A connect that completed at once needs no wait.
    return in_progress ? wait_connected(*sock, wait_secs, http) : 0;
}

// A fresh socket for the next rung. bound: to the management address (IPv4)
// or to the local address of the first rung's socket (IPv6); a failed bind
// leaves the socket in *sock and answers -2. -1 when no socket is made.
int fresh_socket(bool v6, bool bound, const struct sockaddr_in6 *v6_local, int *sock) {
    *sock = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*sock < 0) {
        LOG("comm", 1, "socket() failure.\n");
        return -1;
    }
    if (!bound) return 0;
    int rc;
    if (v6) {
        rc = bind(*sock, reinterpret_cast<const struct sockaddr *>(v6_local), sizeof *v6_local);
    } else {
        char ip[ACS_IP_LEN];
        // Asked for again at each rung, so a changed management address is picked up here.
        get_mgmt_address(ip, sizeof ip, nullptr, 0);
        rc = bind_ipv4(*sock, ip);
    }
    return rc == 0 ? 0 : -2;
}

// Frees the object before its context and clears both pointers, so a second call does nothing. No
// close alert is sent to the peer.
void free_attempt(SSL **ssl, SSL_CTX **ctx) {
    if (*ssl != nullptr) {
        SSL_free(*ssl);
        *ssl = nullptr;
    }
    if (*ctx != nullptr) {
        SSL_CTX_free(*ctx);
        *ctx = nullptr;
    }
}

// A null or empty path counts as a missing file.
bool file_exists(const char *path) { return path != nullptr && path[0] != '\0' && access(path, F_OK) == 0; }

// The server's certificate must name the host of the URL this thread parsed
// (or the address connected to when it parsed none); names also go out as
// SNI.
bool set_peer_check(SSL *ssl, const char *ip) {
    const char *host = last_url_host();
    if (host == nullptr || host[0] == '\0') host = ip;
    // Rejects names where the wildcard is only part of a label, such as f*.example.com.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is matched against the certificate's address entries, and no SNI is sent because
    // SNI carries host names only.
    if (is_ip_literal(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
    if (SSL_set1_host(ssl, host) != 1) return false;
    return SSL_set_tlsext_host_name(ssl, host) == 1;
}

// Non-blocking handshake within HANDSHAKE_WAIT seconds.
int bounded_handshake(SSL *ssl, int fd) {
    // One limit for the whole handshake, however many round trips it takes.
    int64_t deadline = monotonic_ms() + static_cast<int64_t>(HANDSHAKE_WAIT) * 1000;
    for (;;) {
        // SSL_get_error also looks at this thread's error queue, so a stale entry could make a
        // mere "want read" look like a failure.
        ERR_clear_error();
        int n;
        {
            SigpipeGuard guard;
            n = SSL_connect(ssl);
        }
        if (n == 1) return 0;
        int err = SSL_get_error(ssl, n);
        short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0) {
            unsigned long e = ERR_peek_error();
            if (e != 0) {
                char text[256];
                ERR_error_string_n(e, text, sizeof text);
                LOG("comm", 4, "%s\n", text);
            }
            return -1;
        }
        int left = remaining_ms(deadline);
        int w = left > 0 ? wait_fd(fd, events, left) : -4;
        // -4 with time left means the wait was interrupted; the loop then simply calls SSL_connect
        // again.
        if (w == -4 && remaining_ms(deadline) == 0) {
            LOG("comm", 1, "SSL handshake timeout\n");
            return -1;
        }
    }
}

// One TLS attempt of the ladder.
int tls_attempt(int r, const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                const char *ca_path, const char *cert_path, const char *key_path) {
    // Returns 0 once the handshake is done, -2 for a connect time-out in the first rung and -1 for
    // the rest. On failure ssl and ctx may hold half-built objects, which the caller releases with
    // free_attempt; the socket stays open as well.
    bool first = r == RUNG_GENERAL;
    // Cleared only here, so a rejection in a later rung stays visible after the ladder ends.
    if (first) ssl_verify_failed = 0;
    *ssl = nullptr;
    *ctx = nullptr;
    // A setup fault in the first rung is flagged like a rejected certificate, which stops the
    // ladder.
    auto setup_failed = [&]() {
        if (first) ssl_verify_failed = 1;
        return -1;
    };
    LOG("comm", 4, "set SSL port %d and ip %s.\n", port, ip);
    if (set_nonblocking(*sock, true) != 0) {
        LOG("comm", 1, "ioctl error.\n");
        return -1;
    }
    // IPv4 in the TLS 1.0 rung waits up to 30 seconds; the other combinations wait 5.
    int wait = (r == RUNG_TLS10 && !is_ipv6_text(ip)) ? CONNECT_WAIT_TLSV1_V4 : CONNECT_WAIT;
    int rc = tcp_connect(ip, port, sock, wait, false);
    if (rc == -2) return first ? -2 : -1;
    if (rc != 0) return -1;
    // The socket stays non-blocking: the handshake is bounded and TLS I/O
    // must never block while holding the connection's lock.

    if (!ssl_library_init()) {
        LOG("comm", 1, "SSL lib init failure.\n");
        return setup_failed();
    }
    *ctx = SSL_CTX_new(TLS_client_method());
    if (*ctx == nullptr) {
        LOG("comm", 1, "create SSL context failure.\n");
        return setup_failed();
    }
    if (r == RUNG_GENERAL) {
        SSL_CTX_set_min_proto_version(*ctx, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(*ctx, TLS1_3_VERSION);
    } else if (r == RUNG_TLS12) {
        SSL_CTX_set_min_proto_version(*ctx, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(*ctx, TLS1_2_VERSION);
    } else {
        // Old servers only speak TLS 1.0 with ciphers and keys that the
        // library's default level refuses.
        SSL_CTX_set_security_level(*ctx, 0);
        SSL_CTX_set_min_proto_version(*ctx, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(*ctx, TLS1_VERSION);
    }
    // A peer that closes without close_notify reads as a close, as it always
    // did.
    SSL_CTX_set_options(*ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Lets a repeated SSL_write pass the data at another address; without it OpenSSL refuses such
    // a retry.
    SSL_CTX_set_mode(*ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    // Verification is on whether or not a CA file exists; without one the library's default
    // certificate locations are used.
    SSL_CTX_set_verify(*ctx, SSL_VERIFY_PEER, verify_cb);
    SSL_CTX_set_verify_depth(*ctx, 10);
    if (file_exists(ca_path)) {
        LOG("comm", 4, "set verify mode to SSL_VERIFY_PEER mode.\n");
        LOG("comm", 4, "cert %s exist\n", ca_path);
        if (SSL_CTX_load_verify_locations(*ctx, ca_path, nullptr) != 1) {
            LOG("comm", 1, "loding CA root file failure.\n");
            return setup_failed();
        }
        LOG("comm", 4, "loding CA root file ok.\n");
    } else {
        LOG("comm", 4, "cert %s not exist\n", ca_path != nullptr ? ca_path : "");
        SSL_CTX_set_default_verify_paths(*ctx);
    }

    // Works on a copy so that the lock is not held while key files are read. The copy is on the
    // stack, so the context's pointer to it has to be cleared before this function returns.
    char passphrase[sizeof ssl_key_passphrase];
    pthread_mutex_lock(&passphrase_lock);
    memcpy(passphrase, ssl_key_passphrase, sizeof passphrase);
    pthread_mutex_unlock(&passphrase_lock);
    bool have_key = file_exists(key_path);
    if (have_key) {
        SSL_CTX_set_default_passwd_cb(*ctx, ssl_passphrase_cb);
        SSL_CTX_set_default_passwd_cb_userdata(*ctx, passphrase);
    }
    // Trouble with the client certificate or key is logged but does not end the attempt; the
    // handshake goes on, and a server that insists on a client certificate can refuse it.
    if (file_exists(cert_path)) {
        if (SSL_CTX_use_certificate_file(*ctx, cert_path, SSL_FILETYPE_PEM) != 1)
            LOG("comm", 1, "loding client cert file failure.\n");
    } else {
        LOG("comm", 4, "cert %s not exist\n", cert_path != nullptr ? cert_path : "");
    }
    if (have_key) {
        if (SSL_CTX_use_PrivateKey_file(*ctx, key_path, SSL_FILETYPE_PEM) != 1)
            LOG("comm", 1, "loding client key file failure.\n");
        if (SSL_CTX_check_private_key(*ctx) != 1)
            LOG("comm", 1, "check private key and cert file failure.\n");
    } else {
        LOG("comm", 4, "cert %s not exist\n", key_path != nullptr ? key_path : "");
    }
    // The pass phrase was only needed while the key loaded.
    SSL_CTX_set_default_passwd_cb_userdata(*ctx, nullptr);
    OPENSSL_cleanse(passphrase, sizeof passphrase);
    // Errors left over from the optional files above must not be taken for handshake errors.
    ERR_clear_error();

    *ssl = SSL_new(*ctx);
    // Evaluated left to right: the lock and the host check are in place before the handshake
    // starts.
    if (*ssl == nullptr || !attach_io_lock(*ssl) || !set_peer_check(*ssl, ip)) {
        LOG("comm", 1, "create SSL object failure.\n");
        return setup_failed();
    }
    if (SSL_set_fd(*ssl, *sock) != 1) {
        LOG("comm", 1, "bind SSL socket failure.\n");
        return setup_failed();
    }
    // Not a setup failure: the next rung may still succeed, unless verify_cb has set the flag
    // during the handshake.
    if (bounded_handshake(*ssl, *sock) != 0) {
        LOG("comm", 1, "SSL socket connect failure.\n");
        return -1;
    }
    LOG("comm", 3, "SSL socket connect ok.\n");
    return 0;
}

void log_create_failure(const char *thread, int rc) {
    // rc is what pthread_create returned; that call does not report through errno.
    const char *cause = rc == EAGAIN ? "too much thread numbers" : rc == EINVAL ? "thread id illegality"
                                                                                 : "unknown";
    LOG("comm", 1, "pthread_create(%s) failure, show cause: ? %s.\n", thread, cause);
}

void sem_wait_retry(sem_t *s) {
    // Signals such as the SIGABRT handled here can interrupt the wait, and returning early would
    // break the order the semaphores enforce.
    while (sem_wait(s) != 0 && errno == EINTR) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TLS and plain connection

extern "C" int verify_cb(int preverify_ok, X509_STORE_CTX *store) {
    // Only logs and flags: the library's verdict is returned unchanged, so a 0 ends the handshake.
    if (preverify_ok) return preverify_ok;
    LOG("comm", 1, "in verify callback\n");
    ssl_verify_failed = 1;
    int depth = X509_STORE_CTX_get_error_depth(store);
    int err = X509_STORE_CTX_get_error(store);
    X509 *cert = X509_STORE_CTX_get_current_cert(store);
    LOG("comm", 1, "Error with certificate at depth: %i\n", depth);
    // Some verification errors have no current certificate to describe.
    if (cert != nullptr) {
        char name[256];
        X509_NAME_oneline(X509_get_issuer_name(cert), name, sizeof name);
        LOG("comm", 1, " issuer = %s\n", name);
        X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof name);
        LOG("comm", 1, " subject = %s\n", name);
    }
    LOG("comm", 1, " err %i:%s\n", err, X509_verify_cert_error_string(err));
    return preverify_ok;
}

// Returns the length without a terminator, as OpenSSL expects. A pass phrase longer than the
// buffer is refused instead of cut, since a shortened one could not open the key.
extern "C" int ssl_passphrase_cb(char *buf, int size, int, void *userdata) {
    const char *pass = static_cast<const char *>(userdata);
    if (pass == nullptr || buf == nullptr) return -1;
    size_t len = strlen(pass);
    if (size < 0 || len > static_cast<size_t>(size)) return -1;
    memcpy(buf, pass, len);
    return static_cast<int>(len);
}

// Accepts up to 255 characters; a longer text or null leaves the stored one as it was.
extern "C" int set_ssl_key_passphrase(const char *passphrase) {
    if (passphrase == nullptr || strlen(passphrase) >= sizeof ssl_key_passphrase) return -1;
    pthread_mutex_lock(&passphrase_lock);
    // Wiping first also supplies the terminator, because the copy below leaves it out.
    OPENSSL_cleanse(ssl_key_passphrase, sizeof ssl_key_passphrase);
    memcpy(ssl_key_passphrase, passphrase, strlen(passphrase));
    pthread_mutex_unlock(&passphrase_lock);
    return 0;
}

// First rung: offers TLS 1.2 and TLS 1.3.
extern "C" int init_socket_ssl_mode(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                                    const char *ca_path, const char *cert_path,
                                    const char *key_path) {
    return tls_attempt(RUNG_GENERAL, ip, port, sock, ssl, ctx, ca_path, cert_path, key_path);
}

// Second rung: despite the name, it offers TLS 1.2 and nothing else.
extern "C" int init_socket_sslv3_mode(const char *ip, int port, int *sock, SSL **ssl,
                                      SSL_CTX **ctx, const char *ca_path, const char *cert_path,
                                      const char *key_path) {
    return tls_attempt(RUNG_TLS12, ip, port, sock, ssl, ctx, ca_path, cert_path, key_path);
}

// Last rung: TLS 1.0 only, at security level 0.
extern "C" int init_socket_tlsv1_mode(const char *ip, int port, int *sock, SSL **ssl,
                                      SSL_CTX **ctx, const char *ca_path, const char *cert_path,
                                      const char *key_path) {
    return tls_attempt(RUNG_TLS10, ip, port, sock, ssl, ctx, ca_path, cert_path, key_path);
}

// Non-blocking during the connect, so that the wait can be limited to CONNECT_WAIT seconds.
extern "C" int init_socket_http_mode(const char *ip, int port, int *sock) {
    LOG("comm", 4, "set HTTP port and ip.\n");
    if (set_nonblocking(*sock, true) != 0) {
        LOG("comm", 1, "ioctl error.\n");
        return -1;
    }
    if (tcp_connect(ip, port, sock, CONNECT_WAIT, true) != 0) return -1;
    // Back to blocking for plain traffic: sock_send calls send once and takes a short count as
    // failure, which a non-blocking socket would produce as soon as its buffer filled up.
    if (set_nonblocking(*sock, false) != 0) {
        LOG("comm", 1, "ioctl error\n");
        return -1;
    }
    return 0;
}

extern "C" int ssl_auth(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                        const char *ca_path, const char *cert_path, const char *key_path,
                        int *use_ssl) {
    // Runs the rungs in order until one succeeds. A rung after the first needs a new socket, so
    // *sock can change and the caller has to go on with the new descriptor, on failure too.
    bool v6 = is_ipv6_text(ip);
    // Later IPv6 rungs leave from the address the caller bound the first
    // socket to.
    struct sockaddr_in6 v6_local;
    memset(&v6_local, 0, sizeof v6_local);
    v6_local.sin6_family = AF_INET6;
    if (v6) {
        struct sockaddr_storage ss;
        socklen_t len = sizeof ss;
        // Has to be read before the first socket is closed. If it fails, the zeroed address stays
        // and later sockets bind to any local address.
        if (getsockname(*sock, reinterpret_cast<struct sockaddr *>(&ss), &len) == 0 &&
            ss.ss_family == AF_INET6)
            memcpy(&v6_local, &ss, sizeof v6_local);
        // A new port is chosen per rung, as the previous one may still be in use.
        v6_local.sin6_port = 0;
    }

    // Ends the ladder: an unconnected, unbound socket is left for the plain
    // connect of a URL without scheme.
    auto give_up = [&](const char *why) {
        // The TLS object refers to the socket, so it is released before the descriptor is closed.
        free_attempt(ssl, ctx);
        close(*sock);
        if (why != nullptr) LOG("comm", 1, "%s\n", why);
        int rc = fresh_socket(v6, false, &v6_local, sock);
        *use_ssl = 0;
        (void)rc;
        return -1;
    };

    int rc = init_socket_ssl_mode(ip, port, sock, ssl, ctx, ca_path, cert_path, key_path);
    if (rc == 0) {
        *use_ssl = 1;
        LOG("comm", 3, "init SSL ok.\n");
        return 0;
    }
    // No TCP connection came about in time, and the later rungs would dial the same address and
    // port.
    if (rc == -2) return give_up("TCP connect in ssl port failed");
    // A rejected certificate must not lead to another try with an older protocol.
    if (ssl_verify_failed == 1) return give_up("init SSL failure.");

    LOG("comm", 3, "init ssl first failed, start to connect with SSLv3\n");
    free_attempt(ssl, ctx);
    close(*sock);
    rc = fresh_socket(v6, true, &v6_local, sock);
    if (rc == -1) return -1;
    // The unbound socket is still open in *sock and is left to the caller.
    if (rc == -2) {
        LOG("comm", 1, "sslv3 mode  Bind TR069 interface sockfd failed.\n");
        return -1;
    }
    if (init_socket_sslv3_mode(ip, port, sock, ssl, ctx, ca_path, cert_path, key_path) == 0) {
        *use_ssl = 1;
        LOG("comm", 3, "init SSL ok.\n");
        return 0;
    }

    LOG("comm", 3, "init ssl second failed\n");
    LOG("comm", 3, "start to connect with TLSv1\n");
    free_attempt(ssl, ctx);
    close(*sock);
    rc = fresh_socket(v6, true, &v6_local, sock);
    if (rc == -1) return -1;
    if (rc == -2) {
        LOG("comm", 1, "tlsv1 mode  Bind TR069 interface sockfd failed.\n");
        return -1;
    }
    if (init_socket_tlsv1_mode(ip, port, sock, ssl, ctx, ca_path, cert_path, key_path) == 0) {
        *use_ssl = 1;
        LOG("comm", 3, "init SSL ok.\n");
        return 0;
    }
    return give_up("init SSL failure.");
}

extern "C" int connect_auth(const char *ip, int port, int *sock, SSL **ssl, SSL_CTX **ctx,
                            const char *ca_path, const char *cert_path, const char *key_path,
                            int *mode, int *use_ssl, int *default_port) {
    // A mode outside 1, 0 and -1 is refused before the socket is touched.
    if (mode == nullptr || (*mode != 0 && *mode != 1 && *mode != -1)) {
        LOG("comm", 1, "conn flag error.\n");
        return -1;
    }
    if (*mode == 1 || *mode == -1) {
        if (ssl_auth(ip, port, sock, ssl, ctx, ca_path, cert_path, key_path, use_ssl) != 0) {
            LOG("comm", 1, "ssl connect failure.\n");
            // With mode -1 a failed TLS attempt is not final; control goes on to the plain connect
            // on the socket that ssl_auth left.
            if (*mode == 1) return -1;
        }
    } else {
        *use_ssl = 0;
    }
    if (*use_ssl != 0 && *use_ssl != 1) {
        LOG("comm", 1, "conn mode error.\n");
        return -1;
    }
    if (*use_ssl == 1) return 0;
    // The default "443" of a URL without scheme was meant for TLS.
    int plain_port = (*mode == -1 && default_port != nullptr && *default_port == 1) ? 80 : port;
    // With mode -1, a default 443 becomes 80 here, while an explicit port such as 7547 is dialled
    // again as it is.
    if (init_socket_http_mode(ip, plain_port, sock) != 0) {
        LOG("comm", 1, "init HTTP failure.\n");
        return -1;
    }
    LOG("comm", 3, "init HTTP ok.\n");
    return 0;
}

// Both pointers are cleared after freeing, so a repeated call does nothing.
extern "C" void ssl_close(SSL **ssl, SSL_CTX **ctx) {
    if (ssl != nullptr && *ssl != nullptr) {
        pthread_mutex_t *m = io_lock(*ssl);
        pthread_mutex_lock(m);
        // Marks the peer's close as already received, so that SSL_shutdown sends its own alert and
        // does not expect an answer.
        SSL_set_shutdown(*ssl, SSL_RECEIVED_SHUTDOWN);
        {
            SigpipeGuard guard;
            SSL_shutdown(*ssl);
        }
        ERR_clear_error();
        // Unlocked before SSL_free, because freeing the object also destroys this mutex.
        pthread_mutex_unlock(m);
        SSL_free(*ssl);
        *ssl = nullptr;
    }
    if (ctx != nullptr && *ctx != nullptr) {
        SSL_CTX_free(*ctx);
        *ctx = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Socket I/O

extern "C" int sock_send(int *sock, SSL **ssl, const char *data, int timeout, int use_ssl,
                         int len) {
    // Returns 0 when the whole text went out, -4 on time-out, -3 for an unusable descriptor and -1
    // otherwise. A len of 0 means "up to the terminator".
    if (sock == nullptr || data == nullptr) return -1;
    if (len == 0) len = static_cast<int>(strlen(data));
    int64_t deadline = monotonic_ms() + static_cast<int64_t>(timeout) * 1000;
    int w = wait_fd(*sock, POLLOUT, timeout * 1000);
    if (w == -4) {
        LOG("comm", 1, "send timeout\n");
        return -4;
    }
    if (w == -3) {
        LOG("comm", 1, "FD_ISSET error\n");
        return -3;
    }
    if (use_ssl != 1) {
        // MSG_NOSIGNAL does for plain sockets what SigpipeGuard does for TLS: a dropped peer shows
        // up as an error result.
        ssize_t n = send(*sock, data, static_cast<size_t>(len), MSG_NOSIGNAL);
        // A partial send counts as failure, and so does the -1 of an error, since both are below
        // len.
        return n < len ? -1 : 0;
    }
    if (ssl == nullptr || *ssl == nullptr) return -1;
    pthread_mutex_t *m = io_lock(*ssl);
    for (;;) {
        // Taken per attempt and released before waiting, so the receiving thread can use the
        // connection in between. SSL_get_error stays inside, because another call on the same
        // object would change its answer.
        pthread_mutex_lock(m);
        ERR_clear_error();
        int n;
        {
            SigpipeGuard guard;
            n = SSL_write(*ssl, data, len);
        }
        int err = SSL_get_error(*ssl, n);
        pthread_mutex_unlock(m);
        if (n > 0) return n < len ? -1 : 0;
        // Want read / want write: the connection is not ready yet.
        short events = err == SSL_ERROR_WANT_WRITE ? POLLOUT : err == SSL_ERROR_WANT_READ ? POLLIN : 0;
        if (events == 0) return -1;
        // The first wait and all retries share one time limit.
        int left = remaining_ms(deadline);
        w = left > 0 ? wait_fd(*sock, events, left) : -4;
        if (w == -4 && remaining_ms(deadline) == 0) {
            LOG("comm", 1, "send timeout\n");
            return -4;
        }
        if (w == -3) {
            LOG("comm", 1, "FD_ISSET error\n");
            return -3;
        }
    }
}

extern "C" int sock_recv(int *sock, SSL **ssl, char *buf, int size, int timeout, int use_ssl) {
    // buf needs size + 1 bytes, as a full read puts the terminator at buf[size]. Returns the byte
    // count, 0 for a closed connection, -4 on time-out, -3 for an unusable descriptor and -1
    // otherwise.
    if (sock == nullptr || buf == nullptr || size < 0) return -1;
    buf[0] = '\0';
    int64_t deadline = monotonic_ms() + static_cast<int64_t>(timeout) * 1000;
    bool pending = false;
    pthread_mutex_t *m = nullptr;
    if (use_ssl == 1) {
        if (ssl == nullptr || *ssl == nullptr) return -1;
        m = io_lock(*ssl);
        pthread_mutex_lock(m);
        // Bytes already decrypted no longer make the socket readable. If a 4000-byte record is
        // read with size 1000, 3000 bytes remain inside the TLS object, and polling first could
        // time out with data at hand.
        pending = SSL_pending(*ssl) > 0;
        pthread_mutex_unlock(m);
    }
    if (!pending) {
        int w = wait_fd(*sock, POLLIN, timeout * 1000);
        if (w == -4) {
            LOG("comm", 1, "recv timeout\n");
            return -4;
        }
        if (w == -3) {
            LOG("comm", 1, "FD_ISSET error\n");
            return -3;
        }
    }
    if (use_ssl != 1) {
        ssize_t n = recv(*sock, buf, static_cast<size_t>(size), 0);
        if (n < 0) return -1;
        buf[n] = '\0';
        return static_cast<int>(n);
    }
    for (;;) {
        pthread_mutex_lock(m);
        ERR_clear_error();
        int n;
        {
            SigpipeGuard guard;
            n = SSL_read(*ssl, buf, size);
        }
        int err = SSL_get_error(*ssl, n);
        pthread_mutex_unlock(m);
        if (n > 0) {
            buf[n] = '\0';
            return n;
        }
        // Leaves an empty text on the ways out that deliver no data.
        buf[0] = '\0';
        // The peer closed the TLS stream in an orderly way.
        if (err == SSL_ERROR_ZERO_RETURN) return 0;
        // A record that carried no data (a TLS 1.3 ticket, a partial record)
        // is "not ready yet", not an error.
        short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0) return -1;
        // Waiting happens without the lock, so the sender is not held up by a quiet peer.
        int left = remaining_ms(deadline);
        int w = left > 0 ? wait_fd(*sock, events, left) : -4;
        if (w == -4 && remaining_ms(deadline) == 0) {
            LOG("comm", 1, "recv timeout\n");
            return -4;
        }
        if (w == -3) {
            LOG("comm", 1, "FD_ISSET error\n");
            return -3;
        }
    }
}

// ---------------------------------------------------------------------------
// Session connection and threads

extern "C" void recv_abort_signal(int) { comm_stop_flag.store(1); }

// Takes over SIGABRT so that the signal ends the session through comm_stop_flag.
extern "C" int set_abort_signal_cb(void) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    if (sigemptyset(&sa.sa_mask) != 0) {
        LOG("comm", 1, "sigemptyset() failure.\n");
        return -1;
    }
    sa.sa_handler = recv_abort_signal;
    // Without SA_RESTART a blocked wait can return with EINTR, which is what lets func_send look
    // at the stop flag again.
    sa.sa_flags = 0;
    if (sigaction(SIGABRT, &sa, nullptr) != 0) {
        LOG("comm", 1, "sigaction() failure.\n");
        return -1;
    }
    return 0;
}

// For use between sessions only: it clears the socket number without closing it and recreates
// semaphores that running threads would be waiting on.
extern "C" void comm_state_reset(void) {
    comm_sockfd = -1;
    comm_use_ssl = 0;
    conn_mode_flag = 0;
    comm_stop_flag.store(0);
    recv_owns_cleanup.store(0);
    // Destroyed only if they exist; making them anew also drops posts left from the last session.
    if (module_sems_live) {
        sem_destroy(&sem_send_started);
        sem_destroy(&sem_recv_done);
    }
    sem_init(&sem_recv_done, 0, 0);
    sem_init(&sem_send_started, 0, 0);
    module_sems_live = true;
}

// Posts left over from the last session are dropped.
extern "C" void reset_session_semaphores(void) {
    sem_destroy(&SEM_SEND);
    sem_init(&SEM_SEND, 0, 0);
    sem_destroy(&SEM_RECV);
    sem_init(&SEM_RECV, 0, 0);
    sem_destroy(&SEM_HANDLER_ABORT);
    sem_init(&SEM_HANDLER_ABORT, 0, 0);
}

// Can be called again after it has finished, since the descriptor, the TLS pointers and the
// semaphore flag are reset as they are released.
extern "C" void comm_close(void) {
    // TLS first, because its close alert still has to go out through the socket.
    if (comm_use_ssl == 1) ssl_close(&comm_ssl, &comm_ssl_ctx);
    if (comm_sockfd >= 0) {
        close(comm_sockfd);
        comm_sockfd = -1;
    }
    if (module_sems_live) {
        sem_destroy(&sem_send_started);
        sem_destroy(&sem_recv_done);
        module_sems_live = false;
    }
}

extern "C" void comm_stop(void) {
    comm_stop_flag.store(1);
    // Shutting down wakes a thread that is polling the socket. The descriptor stays open until
    // comm_close, so its number cannot be reused while the threads still refer to it.
    if (comm_sockfd >= 0) shutdown(comm_sockfd, SHUT_RDWR);
}

// Prepares a session in order: clean state, empty queues, target from the configured URL, then a
// bound socket. On failure a socket already made stays in comm_sockfd for start_comm to close.
extern "C" int init_comm(void) {
    comm_state_reset();
    reset_session_semaphores();
    if (buf_queue_reset() != 0) return -1;

    agent_conf conf;
    get_agent_conf(&conf);
    // The parser needs a terminated text, whatever the configuration held.
    conf.url[sizeof conf.url - 1] = '\0';
    memset(http_port, 0, sizeof http_port);
    if (dev_get_acs_ip_path(conf.url, nullptr, acs_ip, http_port, acs_path, &conn_mode_flag, 0,
                            &default_port_flag) != 0) {
        LOG("comm", 1, "dev_get_acs_ip_path() failure.\n");
        return -1;
    }
    // comm_sockfd stays -1 here; init_socket makes one later for each address tried.
    if (U_ISP_NAME == EDITION_907) return 0;

    comm_sockfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (comm_sockfd < 0) {
        LOG("comm", 1, "socket() failure.\n");
        return -1;
    }
    char ip[ACS_IP_LEN];
    char ifname[16];
    get_mgmt_address(ip, sizeof ip, ifname, sizeof ifname);
    if (strcmp(ip, "0.0.0.0") == 0 || strlen(ip) <= 5 || strlen(ifname) <= 1) {
        noCpeIPEventHandle();
        LOG("comm", 1, "000000000000 No Tr069 IP, sleep and retry comm !!!!!!.\n");
        sleep(NO_IP_SLEEP);
        return -1;
    }
    // A failed bind is logged but does not stop the session; the connection then leaves from an
    // address the kernel picks. The address is recorded only when the bind worked.
    bool bound = bind_ipv4(comm_sockfd, ip) == 0;
    if (bound) strcpy_s(old_tr069_ip, ip, sizeof old_tr069_ip);
    usleep(100 * 1000);
    if (!bound) LOG("comm", 1, "000000000000  Bind TR069 interface sockfd failed.\n");
    strcpy_s(old_acs_ip, acs_ip, sizeof old_acs_ip);
    return 0;
}

// Makes a socket bound to the management address of the same family as ip and hands it over in
// comm_sockfd. On failure comm_sockfd is left alone and the new socket, if any, is closed.
extern "C" int init_socket(const char *ip) {
    if (ip == nullptr || ip[0] == '\0') {
        LOG("comm", 1, "acsIpAddr is invalid(NULL or empty string) .\n");
        return -1;
    }
    bool v6 = is_ipv6_text(ip);
    // The IPv6 source address belongs to this connection alone: the
    // management address record keeps the IPv4 address.
    char local[MAS_WAN_IPV6_SIZE] = "";
    if (v6) {
        char ifname[MAS_WAN_IPV6_SIZE] = "";
        int rc = get_tr069wan_ipv6address(ifname, local);
        // The lookup's own code is passed on, so a failure here need not be -1.
        if (rc != 0) return rc;
        local[sizeof local - 1] = '\0';
    } else {
        get_mgmt_address(local, ACS_IP_LEN, nullptr, 0);
    }
    bool ok = v6 ? strcmp(local, "0:0:0:0:0:0:0:0") != 0
                 : (strcmp(local, "0.0.0.0") != 0 && strlen(local) >= 6);
    if (!ok) {
        LOG("comm", 1, "000000000000 No Tr069 IP, sleep and retry comm !!!!!!.\n");
        // The pause keeps the retries from spinning while the interface has no address.
        sleep(NO_IP_SLEEP);
        return -1;
    }
    struct addrinfo *res = nullptr;
    int fd = v6 ? hg_socket(local, nullptr, &res, AI_NUMERICHOST)
                : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG("comm", 1, "socket() failure.\n");
        return -1;
    }
    int rc;
    if (v6) {
        rc = bind(fd, res->ai_addr, res->ai_addrlen);
        freeaddrinfo(res);
    } else {
        rc = bind_ipv4(fd, local);
    }
    if (rc != 0) {
        // Saved first, because logging may change errno.
        int e = errno;
        LOG("comm", 1, "Bind TR069 interface sockfd failed.ErrNo:%d, ErrStr:%s.\n", e, strerror(e));
        close(fd);
        return -1;
    }
    comm_sockfd = fd;
    return 0;
}

extern "C" void *func_recv(void *) {
    // Until this returns, recv_owns_cleanup may still change.
    sem_wait_retry(&sem_send_started);
    // Decided once, before anything that lets the next session start.
    bool owns_cleanup = recv_owns_cleanup.load() == 1;
    while (comm_stop_flag.load() != 1) {
        qbuf *b = buf_queue_get(&empty_qbuf_head);
        // The free buffers are in use elsewhere; try again in a second until one is returned or
        // the session stops.
        if (b == nullptr) {
            LOG("comm", 1, "get qbuf from empty_qbuf_head failure.\n");
            sleep(1);
            continue;
        }
        memset(b->data, 0, QBUF_SIZE - 1);
        // One byte less than the buffer, which leaves data[QBUF_SIZE - 1] for the terminator.
        int n = sock_recv(&comm_sockfd, &comm_ssl, b->data, QBUF_SIZE - 1, RECV_TIMEOUT, comm_use_ssl);
        // A closed connection has nothing more to give: reading on would
        // queue an empty buffer per read until none is left.
        if (n <= 0) comm_stop_flag.store(1);
        // Queued after a failed read too: sock_recv has then left an empty text, which reaches the
        // reader of the queue.
        buf_queue_put(&recv_qbuf_head, b);
        sem_post(&SEM_RECV);
    }
    // One post more than there are buffers, so a waiter wakes up and finds the queue empty.
    sem_post(&SEM_RECV);
    // No sending thread exists in this case, so the connection is closed here. Otherwise the post
    // must come last, because func_send may destroy that semaphore soon after it.
    if (owns_cleanup) {
        comm_close();
        sem_post(&SEM_CONNECTED);
    } else {
        sem_post(&sem_recv_done);
    }
    return nullptr;
}

extern "C" void *func_send(void *) {
    // Stored before the post, so the receiver reads 0 when it wakes and leaves the closing to this
    // thread.
    recv_owns_cleanup.store(0);
    sem_post(&sem_send_started);
    while (comm_stop_flag.load() != 1) {
        if (sem_wait(&SEM_SEND) != 0) continue;  // interrupted: look at the flag again
        qbuf *b = buf_queue_get(&send_qbuf_head);
        if (b == nullptr) {
            comm_stop_flag.store(1);  // the handler's stop signal
            break;
        }
        // An empty text is a request to stop and is not sent.
        if (b->data[0] == '\0') {
            comm_stop_flag.store(1);
        } else if (sock_send(&comm_sockfd, &comm_ssl, b->data, SEND_TIMEOUT, comm_use_ssl, 0) != 0) {
            LOG("comm", 1, "send data error.\n");
            comm_stop_flag.store(1);
        }
        // Given back after a failure as well, since a buffer dropped here would be lost to the
        // receiver.
        buf_queue_put(&empty_qbuf_head, b);
    }
    // Closing waits for the receiver and then for SEM_HANDLER_ABORT, as both sides may be busy
    // with the session until then. SEM_CONNECTED comes after comm_close because a new session
    // resets the same globals.
    sem_wait_retry(&sem_recv_done);
    sem_wait_retry(&SEM_HANDLER_ABORT);
    comm_close();
    sem_post(&SEM_CONNECTED);
    LOG("comm", 3, "comm stop.\n");
    return nullptr;
}

extern "C" int start_thread(void) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        LOG("comm", 1, "pthread_attr_init failure.\n");
        return -1;
    }
    // The threads are not joined; their end is signalled through the semaphores alone.
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        LOG("comm", 1, "pthread_attr_setdetachstate failure.\n");
        pthread_attr_destroy(&attr);
        return -1;
    }
    int rc = pthread_create(&p_recv, &attr, func_recv, nullptr);
    if (rc != 0) {
        log_create_failure("p_recv", rc);
        pthread_attr_destroy(&attr);
        return -1;
    }
    // Set while func_recv is still held at sem_send_started and before func_send can clear it, so
    // neither thread can see a wrong value.
    recv_owns_cleanup.store(1);
    rc = pthread_create(&p_send, &attr, func_send, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        log_create_failure("p_send", rc);
        // The flag goes first: the released receiver then skips its loop, finds that it owns the
        // cleanup, closes the connection and posts SEM_CONNECTED.
        comm_stop_flag.store(1);
        sem_post(&sem_send_started);
        return -1;
    }
    LOG("comm", 3, "pthread_create(p_send) ok. comm start.\n");
    return 0;
}

extern "C" int start_comm(void) {
    // Blocks until the previous session has closed. From here on, exactly one party must post it
    // again: a thread at its end, or the failure path below.
    sem_wait_retry(&SEM_CONNECTED);
    int res = init_comm();
    if (U_ISP_NAME == EDITION_907) {
        if (res == 0) {
            int port = strtol32(http_port, nullptr, 10);
            if (!g_try_ipv6_first) reorder_acsaddrinfo_list();
            displayAddrInfo(__func__, __LINE__);
            res = -1;
            // The first address that connects is used; a failed lookup, socket or connect moves on
            // to the next one. An empty list leaves res at -1.
            for (struct addrinfo *ai = pAcsAddrInfo; ai != nullptr; ai = ai->ai_next) {
                memset(acs_ip, 0, sizeof acs_ip);
                if (getAcsIPFromAddrInfo(ai, acs_ip, sizeof acs_ip) != 0) {
                    res = -1;
                    continue;
                }
                res = init_socket(acs_ip);
                if (res != 0) continue;
                res = connect_auth(acs_ip, port, &comm_sockfd, &comm_ssl, &comm_ssl_ctx, ca_cert_path,
                                   client_cert_path, client_key_path, &conn_mode_flag,
                                   &comm_use_ssl, &default_port_flag);
                if (res != 0) {
                    commFailedEventHandle();
                    // The socket is closed before the next address, whose init_socket overwrites
                    // comm_sockfd.
                    close(comm_sockfd);
                    comm_sockfd = -1;
                    continue;
                }
                set_period_query_mark(0);
                // Past this point a failure is local rather than a matter of the address, so the
                // loop ends whatever the result.
                res = set_abort_signal_cb();
                if (res == 0) res = start_thread();
                break;
            }
        }
        // Detached from the global before it is freed, so that no pointer to released memory stays
        // behind.
        struct addrinfo *list = pAcsAddrInfo;
        pAcsAddrInfo = nullptr;
        if (list != nullptr) freeaddrinfo(list);
    } else if (res == 0) {
        // init_comm has already made the socket, so there is one address and one attempt.
        res = connect_auth(acs_ip, strtol32(http_port, nullptr, 10), &comm_sockfd, &comm_ssl,
                           &comm_ssl_ctx, ca_cert_path, client_cert_path, client_key_path,
                           &conn_mode_flag, &comm_use_ssl, &default_port_flag);
        if (res != 0) {
            commFailedEventHandle();
        } else {
            set_period_query_mark(0);
            res = set_abort_signal_cb();
            if (res == 0) res = start_thread();
        }
    }
    if (res == 0) return 0;
    post_retry();
    // If start_thread got as far as creating the receiver but not the sender, the receiver closes
    // and posts; doing it here as well would release SEM_CONNECTED twice.
    if (recv_owns_cleanup.load() != 1) {
        comm_close();
        sem_post(&SEM_CONNECTED);
    }
    return res;
}

// ---------------------------------------------------------------------------
// File transfers of edition 907

extern "C" int start_file_connect(const char *port, int *sock, SSL **ssl, SSL_CTX **ctx, int *mode,
                                  int *use_ssl, int *default_port) {
    // Like the address loop in start_comm, but the results go to the caller's pointers and the
    // address list is left in place.
    if (!g_try_ipv6_first) reorder_acsaddrinfo_list();
    displayAddrInfo(__func__, __LINE__);
    int res = -1;
    int port_number = strtol32(port != nullptr ? port : "", nullptr, 10);
    for (struct addrinfo *ai = pAcsAddrInfo; ai != nullptr; ai = ai->ai_next) {
        char target[ACS_IP_LEN] = "";
        if (getAcsIPFromAddrInfo(ai, target, sizeof target) != 0) {
            res = -1;
            continue;
        }
        LOG("comm", 4, "ai_family : %d,target_ip : %s\n", ai->ai_family, target);
        bool v6 = ai->ai_family == AF_INET6;
        char local[MAS_WAN_IPV6_SIZE] = "";
        if (v6) {
            char ifname[MAS_WAN_IPV6_SIZE] = "";
            int rc = get_tr069wan_ipv6address(ifname, local);
            if (rc != 0) {
                LOG("comm", 1, "get_tr069wan_ipv6address if failed ;result : %d\n", rc);
                // A missing local IPv6 address ends the whole search, while the other failures in
                // this loop go on to the next address.
                return rc;
            }
            local[sizeof local - 1] = '\0';
            if (target[0] == '\0' || strcmp(target, "0.0.0.0") == 0 ||
                strcmp(target, "0:0:0:0:0:0:0:0") == 0) {
                LOG("comm", 1, "target_ip is invalid(empty string or zero) .\n");
                res = -1;
                continue;
            }
        } else {
            get_mgmt_address(local, ACS_IP_LEN, nullptr, 0);
        }
        int fd = v6 ? hg_socket(local, nullptr, &file_ser_res, AI_NUMERICHOST)
                    : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            LOG("comm", 1, "Create Socket Unsuccessfully\n");
            res = -1;
            continue;
        }
        int rc;
        if (v6) {
            rc = bind(fd, file_ser_res->ai_addr, file_ser_res->ai_addrlen);
            freeaddrinfo(file_ser_res);
            // Cleared with the free, so the global is set only while the bind is under way.
            file_ser_res = nullptr;
        } else {
            rc = bind_ipv4(fd, local);
        }
        if (rc != 0) {
            int e = errno;
            LOG("comm", 1, "Bind TR069 interface sockfd failed, ErrNo:%d, ErrStr:%s.\n", e, strerror(e));
            close(fd);
            res = -1;
            continue;
        }
        // Passes the address of fd because the TLS rungs may replace the socket; the value
        // afterwards is the one to keep or close.
        res = connect_auth(target, port_number, &fd, ssl, ctx, ca_cert_path, client_cert_path,
                           client_key_path, mode, use_ssl, default_port);
        LOG("comm", 4, "Download flag is %d, conn_mode is %d res = %d\n", *mode, *use_ssl, res);
        if (res == 0) {
            *sock = fd;
            // The caller now owns the socket and any TLS objects. *sock is written only on
            // success.
            break;
        }
        int e = errno;
        LOG("comm", 1, "connect_auth ErrNo:%d, ErrStr:%s.\n", e, strerror(e));
        // fd is -1 if the ladder could not make a replacement socket.
        if (fd >= 0) close(fd);
    }
    LOG("comm", 4, "start_file_connect Leave res = %d .\n", res);
    return res;
}
