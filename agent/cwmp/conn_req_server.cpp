/*
 * Runs a small Digest-protected HTTP responder whose listener thread multiplexes its listening
 * socket and the accepted, still silent connections through one poll loop. A connection that
 * becomes readable passes from serve_listener through hand_over to connection_thread, where
 * verify_conn_req reads, checks and answers it and record_outcome turns the result into status,
 * event and semaphore. The listener alone touches the waiting list, so that needs no lock; clients
 * is guarded by clients_lock and s_date by s_date_lock. A socket has one owner at a time, and
 * whoever holds it last closes it.
 */
#include "cwmp/conn_req_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "cwmp/auth.h"
#include "cwmp/conn_req_nonce.h"
#include "cwmp/event.h"
#include "cwmp/global_res.h"
#include "cwmp/httparser.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/session_sems.h"
#include "device/boot_version_control.h"
#include "runtime/agent_conf.h"
#include "runtime/detached_thread.h"
#include "runtime/edition_startup.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/monotonic_clock.h"
#include "runtime/utils.h"

extern "C" {
const char *s_realm = "DigAuth";
const char *s_algorithm = "MD5";
const char *s_qop = "auth";
const char *s_domain = "/";
const char *s_display_text = "Connection Request OK";

// Shared text buffer that refresh_date_locked rewrites in place; a pointer to it may be passed
// around freely, but its characters may be read only under s_date_lock.
char s_date[32];
pthread_mutex_t s_date_lock = PTHREAD_MUTEX_INITIALIZER;
}

namespace {

const char *const kMod = "handler";
const int kIsp907 = 907;
const int kListenBacklog = 5;
const int kMaxAcceptFailures = 5;
const int kLowestListenFd = 5;  // 0 to 4 are left to the standard streams and their heirs

// The arguments are, in order, the date, the body length as an int and the body;
// format_plain_reply supplies them for this text and for kReply200, so both must keep the same
// conversions.
const char kReply400[] =
    "HTTP/1.1 400 Bad Request\r\nDate: %s\r\nServer: TR069 client TCP connection request "
    "Server\r\nContent-Length: %d\r\nConnection: close\r\nContent-Type: text/plain; "
    "charset=ISO-8859-1\r\n\r\n%s";
const char kReply200[] =
    "HTTP/1.1 200 OK\r\nDate: %s\r\nServer: TR069 client TCP connection request "
    "Server\r\nContent-Length: %d\r\nConnection: close\r\nContent-Type: text/plain; "
    "charset=ISO-8859-1\r\n\r\n%s";
// Takes six strings in the order date, realm, nonce, algorithm, domain, qop, which
// gen_conn_req_challenge must match. The reply has no body, hence the fixed length of 0.
const char kReply401[] =
    "HTTP/1.1 401 Authorization Required\r\nDate: %s\r\nServer: TR069 client TCP connection "
    "request Server\r\nWWW-Authenticate: Digest realm=\"%s\", nonce=\"%s\", algorithm=%s, "
    "domain=\"%s\", qop=\"%s\"\r\nVary: accept-language\r\nAccept-Ranges: bytes\r\n"
    "Content-Length: 0\r\nConnection: close\r\nContent-Type: text/html; "
    "charset=ISO-8859-1\r\n\r\n";

// Counts failed IPv4 accepts, interrupted ones excepted; with a limit of 5 the sixth ends the
// listener.
int accept_failures = 0;

// Connections being served; the listener accepts only below the cap.
pthread_mutex_t clients_lock = PTHREAD_MUTEX_INITIALIZER;
// Signalled under clients_lock each time a slot is freed; take_client_slot waits on it.
pthread_cond_t client_left = PTHREAD_COND_INITIALIZER;
int clients = 0;

const detached_texts kConnectionThreadTexts = {
    "pthread_attr_init failed .\n", "pthread_attr_setdetachstate Failed.\n",
    "pthread_create(connection) failed, show cause: ? %s.\n"};

// Splits milliseconds for nanosleep: 1500 becomes 1 s and 500000000 ns. A signal leaves the
// unslept rest in ts, so the loop resumes with that instead of starting the whole pause again.
void default_pause(unsigned ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One read that gives up at deadline (monotonic ms); a peer that sends
// nothing by then counts as a failed read (-1).
ssize_t read_before(int sock, char *buf, size_t size, int64_t deadline) {
    for (;;) {
        // The remaining time is worked out anew on each pass, so interruptions and false wake-ups
        // cannot stretch the wait beyond the deadline.
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) return -1;
        struct pollfd pfd;
        pfd.fd = sock;
        pfd.events = POLLIN;
        pfd.revents = 0;
        int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        ssize_t n = read(sock, buf, size);
        // Readiness from poll is no promise that read delivers, so an interrupted or empty-handed
        // read goes back to waiting. A return of 0 is the peer's end of stream and is passed on.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return n;
    }
}

// Caller holds s_date_lock.
void refresh_date_locked() {
    memset(s_date, 0, sizeof s_date);
    time_t now = time(nullptr);
    char text[32];
    memset(text, 0, sizeof text);
    if (ctime_r(&now, text) == nullptr) return;
    size_t len = strlen(text);
    // ctime_r ends its 25 characters with a newline, which inside a Date header would break the
    // header block.
    if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
    strcpy_s(s_date, text, sizeof s_date);
}

// Formats a reply with the Date of this moment as its first argument; the
// alarm code may stamp s_date meanwhile, hence the lock around both.
__attribute__((format(printf, 2, 3))) void format_reply(char *reply, const char *fmt, ...) {
    pthread_mutex_lock(&s_date_lock);
    // The caller passes s_date as a pointer, so vsnprintf further down reads the text refreshed
    // here, not the one present when the arguments were evaluated. The lock must therefore span
    // both steps.
    refresh_date_locked();
    va_list ap;
    va_start(ap, fmt);
    // Output is cut at CONN_REQ_BUF_SIZE whatever the caller's array holds, so reply must have at
    // least that many bytes.
    vsnprintf(reply, CONN_REQ_BUF_SIZE, fmt, ap);
    va_end(ap);
    pthread_mutex_unlock(&s_date_lock);
}

// The 400 and 200 replies carry the same body.
void format_plain_reply(char *reply, const char *fmt) {
    format_reply(reply, fmt, s_date, static_cast<int>(strlen(s_display_text)), s_display_text);
}

// One write call; a short write counts as a failure.
int send_reply(int sock, const char *reply) {
    size_t len = strlen(reply);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // by default end the whole process.
    ssize_t n = send(sock, reply, len, MSG_NOSIGNAL);
    if (n < 0 || static_cast<size_t>(n) < len) {
        LOG(kMod, 1, "Write error to socket %d.\n", sock);
        return -1;
    }
    return 0;
}

// Returns -1 whether or not the reply could be sent, so callers can return it directly as a
// rejection.
int reply_400(int sock) {
    char reply[CONN_REQ_BUF_SIZE];
    format_plain_reply(reply, kReply400);
    send_reply(sock, reply);
    return -1;
}

// Returns 1 once the challenge is out, which record_outcome counts as neither success nor failure;
// a challenge that cannot be sent becomes -1, a failed connection.
int reply_401(int sock) {
    LOG(kMod, 4, "No Auth info or Auth info error, send 401 package\n");
    char reply[CONN_REQ_BUF_SIZE];
    gen_conn_req_challenge(reply);
    return send_reply(sock, reply) == 0 ? 1 : -1;
}

int reply_200(int sock) {
    char reply[CONN_REQ_BUF_SIZE];
    format_plain_reply(reply, kReply200);
    return send_reply(sock, reply);
}

// The kept fields of a Digest answer.
struct digest_answer {
    char username[CONN_REQ_FIELD_SIZE];
    char realm[CONN_REQ_FIELD_SIZE];
    char qop[CONN_REQ_FIELD_SIZE];
    char algorithm[CONN_REQ_FIELD_SIZE];
    char uri[CONN_REQ_FIELD_SIZE];
    char nonce[CONN_REQ_FIELD_SIZE];
    char nc[CONN_REQ_FIELD_SIZE];
    char cnonce[CONN_REQ_FIELD_SIZE];
    char response[CONN_REQ_FIELD_SIZE];
};

// Maps a parameter name to its buffer inside a by offset, or null for a name that is not kept. The
// match is case-sensitive, and every buffer has CONN_REQ_FIELD_SIZE bytes, which parse_pairs
// relies on when it copies.
char *answer_field(digest_answer *a, const char *name) {
    static const struct {
        const char *name;
        size_t offset;
    } kFields[] = {
        {"username", offsetof(digest_answer, username)},
        {"realm", offsetof(digest_answer, realm)},
        {"qop", offsetof(digest_answer, qop)},
        {"algorithm", offsetof(digest_answer, algorithm)},
        {"uri", offsetof(digest_answer, uri)},
        {"nonce", offsetof(digest_answer, nonce)},
        {"nc", offsetof(digest_answer, nc)},
        {"cnonce", offsetof(digest_answer, cnonce)},
        {"response", offsetof(digest_answer, response)},
    };
    for (const auto &f : kFields)
        if (strcmp(f.name, name) == 0) return reinterpret_cast<char *>(a) + f.offset;
    return nullptr;
}

// Copies [begin, end) into a field; a text that does not fit refuses the line.
bool take_text(char *out, const char *begin, const char *end) {
    size_t len = static_cast<size_t>(end - begin);
    // One byte is reserved for the terminator: with a size of 100, 99 characters fit and 100 are
    // refused rather than cut.
    if (len >= CONN_REQ_FIELD_SIZE) return false;
    memcpy(out, begin, len);
    out[len] = '\0';
    return true;
}

// name=value pairs after "Digest"; false when the line is malformed.
bool parse_pairs(const char *p, digest_answer *a) {
    // Each pass takes one pair. For username="bob", nc=00000001 the first pass stores bob and
    // stops at the comma, the second stores 00000001 and stops at the terminator, and the third
    // returns true. A name given twice keeps its last value.
    for (;;) {
        while (is_blank(*p) || *p == ',') ++p;
        if (*p == '\0') return true;
        const char *eq = strchr(p, '=');
        if (eq == nullptr) return false;
        const char *name_end = eq;
        while (name_end > p && is_blank(name_end[-1])) --name_end;
        char name[CONN_REQ_FIELD_SIZE];
        char value[CONN_REQ_FIELD_SIZE];
        if (!take_text(name, p, name_end)) return false;
        p = eq + 1;
        while (is_blank(*p)) ++p;
        // A quoted value runs to the next quote, so it may contain commas, as in uri="/a,b";
        // backslash escapes are not interpreted. An unclosed quote refuses the line.
        if (*p == '"') {
            const char *close = strchr(p + 1, '"');
            if (close == nullptr) return false;
            if (!take_text(value, p + 1, close)) return false;
            p = close + 1;
            // Whatever stands between the closing quote and the next comma is skipped.
            const char *comma = strchr(p, ',');
            p = comma != nullptr ? comma : p + strlen(p);
        } else {
            const char *comma = strchr(p, ',');
            const char *end = comma != nullptr ? comma : p + strlen(p);
            // Blanks before the comma are trimmed, so "auth ," yields auth; the value may come out
            // empty.
            const char *value_end = end;
            while (value_end > p && is_blank(value_end[-1])) --value_end;
            if (!take_text(value, p, value_end)) return false;
            p = end;
        }
        char *field = answer_field(a, name);
        if (field != nullptr)
            strcpy_s(field, value, CONN_REQ_FIELD_SIZE);
        else
            LOG(kMod, 4, "unrecognized: %s=%s\n", name, value);
    }
}

// Compares without stopping at the first difference, so that the time taken
// tells nothing about the expected response.
bool same_secret_text(const char *a, const char *b) {
    size_t la = strlen(a), lb = strlen(b);
    // A difference in length is recorded in diff instead of returning early, so the loop still
    // runs over the common part.
    unsigned char diff = la == lb ? 0 : 1;
    for (size_t i = 0; i < la && i < lb; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Blocks the calling thread until fewer than CONN_REQ_MAX_CLIENTS connections are being served.
// The listener calls it, so while all 8 slots are taken it neither accepts nor expires waiting
// connections. Each call must be paired with one leave_client_slot.
void take_client_slot() {
    pthread_mutex_lock(&clients_lock);
    while (clients >= CONN_REQ_MAX_CLIENTS) pthread_cond_wait(&client_left, &clients_lock);
    ++clients;
    pthread_mutex_unlock(&clients_lock);
}

void leave_client_slot() {
    pthread_mutex_lock(&clients_lock);
    --clients;
    // One signal is enough, since one departure frees one slot, and the waiter tests the count
    // again after waking.
    pthread_cond_signal(&client_left);
    pthread_mutex_unlock(&clients_lock);
}

// Status, handlers and event of one connection's outcome (see str_process).
int record_outcome(int rc) {
    if (rc == 0) {
        write_hgstatus_conn_req(2);
        ReverseConnSucceedEventHandle();
        // The event is queued before the semaphore is posted, so that whoever wakes on SEM_INFORM
        // finds it there.
        add_event(event_code(EVENT_CONNECTION_REQUEST), "");
        sem_post(&SEM_INFORM);
        return 0;
    }
    if (rc == -1) {
        write_hgstatus_conn_req(1);
        ReverseConnFailedEventHandle();
        LOG(kMod, 1, "Invoke verify_conn_req() error.\n");
        return -1;
    }
    // Reached with 1, a challenge sent: the peer is expected to come back with an answer, so no
    // status is written and no event raised.
    return 0;
}

// Owns the socket, whose number travels inside the pointer argument, and the slot taken by
// hand_over. The socket is closed before the slot is given back, so the sockets in service stay
// within the cap.
void *connection_thread(void *arg) {
    int sock = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    str_process(sock);
    close(sock);
    leave_client_slot();
    return nullptr;
}

// A connection whose request has come is served in a thread of its own (or
// here when none starts), so that one that keeps sending holds up only itself.
void hand_over(int sock) {
    take_client_slot();
    if (START_DETACHED(kMod, 1, &kConnectionThreadTexts, connection_thread,
                       reinterpret_cast<void *>(static_cast<intptr_t>(sock)), nullptr) == DETACHED_STARTED)
        return;
    // No thread started, so the slot is still held and the socket still open; the direct call does
    // the work and releases both, at the price of holding up the listener meanwhile.
    connection_thread(reinterpret_cast<void *>(static_cast<intptr_t>(sock)));
}

// A connection that sent nothing in time, or was pushed out by a newer one:
// a failed read.
void give_up(int sock) {
    LOG(kMod, 1, "Read error from %d.\n", sock);
    record_outcome(-1);
    close(sock);
}

// An atomic acquire load, read afresh on each round of the listener, so a change of the flag takes
// effect without restarting the thread.
bool management_enabled() { return __atomic_load_n(&tr069enable_flag, __ATOMIC_ACQUIRE) != 0; }

// An accepted connection waiting for its request.
struct waiting_connection {
    int sock;
    int64_t accepted_ms;
};

// Accepts, waits for requests and hands them over, for ever; returns when
// the listener gives up. The IPv4 listener answers only on the management
// address and while management is enabled, and bears a few failed accepts.
void *serve_listener(int fd, bool ipv4) {
    std::vector<waiting_connection> waiting;  // oldest first
    std::vector<struct pollfd> fds;
    waiting.reserve(CONN_REQ_MAX_WAITING);
    fds.reserve(CONN_REQ_MAX_WAITING + 1);
    for (;;) {
        const bool accepting = !ipv4 || management_enabled();
        if (!accepting && waiting.empty()) {
            // Connections wait in the backlog meanwhile.
            conn_req_pause_ms(10000);
            continue;
        }
        int64_t now = monotonic_ms();
        // Stays -1, wait without limit, when no connection is waiting. Otherwise it becomes the
        // shortest time left: with a limit of 10000, a connection accepted at 5000 and a clock of
        // 12000 it is 3000; an overdue one makes it 0.
        int timeout = -1;
        fds.clear();
        for (const waiting_connection &w : waiting) {
            fds.push_back(pollfd{w.sock, POLLIN, 0});
            int64_t left = w.accepted_ms + conn_req_request_limit_ms - now;
            if (timeout < 0 || left < timeout) timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        // The waiting sockets come first, in the order of waiting, and the listening socket last.
        // The index i shared below and the use of fds.back() both depend on this layout.
        if (accepting) fds.push_back(pollfd{fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno != EINTR) conn_req_pause_ms(100);
            continue;
        }

        now = monotonic_ms();
        // Compacts the list in place: kept never passes i, so no unread entry is overwritten, and
        // the survivors stay in order of age.
        size_t kept = 0;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const waiting_connection &w = waiting[i];
            // Any result counts, hang-up and error included; the read in verify_conn_req then
            // finds out what happened. It is tested before the age, so a request that arrives just
            // at the limit is still served.
            if (fds[i].revents != 0)
                hand_over(w.sock);
            else if (now - w.accepted_ms >= conn_req_request_limit_ms)
                give_up(w.sock);
            else
                waiting[kept++] = w;
        }
        waiting.resize(kept);
        // accepting must be tested first: when it is false the last entry of fds is a waiting
        // connection, not the listener.
        if (!accepting || fds.back().revents == 0) continue;

        struct sockaddr_in peer;
        memset(&peer, 0, sizeof peer);
        socklen_t len = sizeof peer;
        int conn = ipv4 ? accept4(fd, reinterpret_cast<struct sockaddr *>(&peer), &len, SOCK_CLOEXEC)
                        : accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            if (errno == EINTR) continue;
            if (!ipv4) {
                LOG(kMod, 0, "accept error .no = %d.\n", errno);
                break;
            }
            LOG(kMod, 0, "accept CRS messege error.\n");
            if (++accept_failures > kMaxAcceptFailures) break;
            conn_req_pause_ms(5000);
            continue;
        }
        // Refused connections are closed without a reply or a recorded outcome. The keep-alive
        // values mean probes after 120 s of silence, 10 s apart, and a dead peer is dropped after
        // 3 unanswered ones, about 150 s in all.
        if (ipv4 && (VerfyConnserverAddr(conn, &peer) != 0 || setSoketfdKeepalive(conn, 120, 10, 3) != 0)) {
            close(conn);
            continue;
        }
        // Room is made before the push, so the list never exceeds CONN_REQ_MAX_WAITING. The front
        // is the oldest because new entries go to the back and compaction keeps the order.
        if (waiting.size() >= CONN_REQ_MAX_WAITING) {
            give_up(waiting.front().sock);
            waiting.erase(waiting.begin());
        }
        // The request limit starts here, at acceptance; time spent in the backlog does not count.
        waiting.push_back(waiting_connection{conn, monotonic_ms()});
    }
    for (const waiting_connection &w : waiting) close(w.sock);
    close(fd);
    return nullptr;
}

void *listen_ipv6(const agent_conf &conf) {
    char port[10];
    snprintf(port, sizeof port, "%u", static_cast<unsigned>(conf.conn_req_ser_port & 0xffffu));
    struct addrinfo *list = nullptr;
    int fd = hg_socket("::", port, &list, AI_PASSIVE);
    if (fd < 0) {
        LOG(kMod, 1, "Create listen socket fd error.\n");
        return nullptr;
    }
    // Retries every 3 s until the port can be bound. The address list is needed on each try, so it
    // is released only after the loop.
    while (bind(fd, list->ai_addr, list->ai_addrlen) != 0) {
        LOG(kMod, 1, "Bind listen socket error.\n");
        LOG(kMod, 1, "bind: %s\n", strerror(errno));
        conn_req_pause_ms(3000);
    }
    freeaddrinfo(list);
    if (listen(fd, kListenBacklog) != 0) {
        LOG(kMod, 1, "listening on socket error.\n");
        close(fd);
        return nullptr;
    }
    return serve_listener(fd, false);
}

// A listening IPv4 socket above the standard descriptors; -1 when the thread
// must end.
int open_ipv4_listener(uint16_t port) {
    int fd;
    for (;;) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= kLowestListenFd) break;
        // A low descriptor stays taken so that the next one is higher.
        if (fd < 0) LOG(kMod, 0, "Create CRS listen socket fd error.\n");
        LOG(kMod, 0, "Create CRS listen socket fd = %d.Retry!\n", fd);
        conn_req_pause_ms(100);
    }
    int on = 1;
    // Lets bind succeed while connections of an earlier listener on this port are still in
    // TIME_WAIT.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        LOG(kMod, 0, "Set socket opt error.\n");
        close(fd);
        return -1;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    while (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        LOG(kMod, 1, "Bind listen socket error.\n");
        conn_req_pause_ms(3000);
    }
    if (listen(fd, kListenBacklog) != 0) {
        LOG(kMod, 0, "listening on socket error.\n");
        close(fd);
        return -1;
    }
    return fd;
}

void *listen_ipv4(const agent_conf &conf) {
    int fd = open_ipv4_listener(static_cast<uint16_t>(conf.conn_req_ser_port & 0xffffu));
    if (fd < 0) return nullptr;
    return serve_listener(fd, true);
}

}  // namespace

extern "C" {

void (*conn_req_pause_ms)(unsigned ms) = default_pause;
uint32_t conn_req_request_limit_ms = 10000;

void update_conn_req_date(void) {
    pthread_mutex_lock(&s_date_lock);
    refresh_date_locked();
    pthread_mutex_unlock(&s_date_lock);
}

void gen_conn_req_challenge(char *reply) {
    char nonce[CONN_REQ_NONCE_LEN + 1];
    // An empty nonce matches no answer, so nothing authenticates.
    if (gen_conn_req_nonce(nonce) != 0) LOG(kMod, 0, "no random source for the nonce\n");
    // Goes out even when the nonce is empty, so the peer still gets a well-formed 401.
    format_reply(reply, kReply401, s_date, s_realm, nonce, s_algorithm, s_domain, s_qop);
}

// Needs a blank after both method and path: "GET / HTTP/1.1" passes, while "GET /" ends inside the
// path and is refused. The text after the path is not examined, and the method must be GET in
// capitals.
int parse_first_line(const char *line) {
    const char *p = line;
    while (is_blank(*p)) ++p;
    const char *method = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (*p == '\0') return -1;
    size_t method_len = static_cast<size_t>(p - method);
    if (method_len >= 10) return -1;
    while (is_blank(*p)) ++p;
    const char *path = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (*p == '\0') return -1;
    if (static_cast<size_t>(p - path) >= CONN_REQ_BUF_SIZE) {
        LOG(kMod, 1, "path len is more than %d\n", CONN_REQ_BUF_SIZE);
        return -1;
    }
    if (method_len != 3 || strncmp(method, "GET", 3) != 0) {
        LOG(kMod, 1, "NOT GET request.\n");
        return -1;
    }
    return 0;
}

int parse_authorization_line(const char *value, char *reply) {
    (void)reply;  // the caller formats every reply
    const char *p = value;
    while (is_blank(*p)) ++p;
    if (strncmp(p, "Digest", 6) != 0) {
        LOG(kMod, 1, "Not a digest authorization.\n");
        return -1;
    }
    p += 6;
    if (strchr(p, '=') == nullptr) return -1;
    digest_answer a;
    // Parameters missing from the line stay empty strings, so an answer without a realm, algorithm
    // or qop fails the comparisons below.
    memset(&a, 0, sizeof a);
    if (!parse_pairs(p, &a)) return -1;

    agent_conf conf;
    memset(&conf, 0, sizeof conf);
    if (get_agent_conf(&conf) != 0) return -1;
    char username[256], password[256];
    strcpy_s(username, conf.conn_req_ser_username, sizeof username);
    strcpy_s(password, conf.conn_req_ser_password, sizeof password);
    memset(&conf, 0, sizeof conf);

    char ha1[33], expected[33];
    // The hash uses the peer's own username and realm; both are compared with the expected ones
    // further down, so a response that is consistent for another user does not pass.
    calc_digest_ha1(a.algorithm, a.username, a.realm, password, a.nonce, a.cnonce, ha1);
    calc_digest_response(ha1, a.nonce, a.nc, a.cnonce, a.qop, "GET", a.uri, nullptr, expected);
    memset(password, 0, sizeof password);
    memset(ha1, 0, sizeof ha1);

    bool ok = strcmp(a.realm, s_realm) == 0 && strcmp(a.algorithm, s_algorithm) == 0 &&
              strcmp(a.qop, s_qop) == 0 && strcmp(a.username, username) == 0;
    // The comparison stands left of && so that it runs even when ok is already false; swapped, the
    // time taken would show whether the username was right.
    ok = same_secret_text(a.response, expected) && ok;
    // Only an answer that checks spends its nonce, so a wrong guess by anyone
    // else cannot cancel a challenge.
    if (!ok || take_conn_req_nonce(a.nonce, a.nc) != 0) {
        LOG(kMod, 4, "Digest authenticate failed\n");
        return 1;
    }
    LOG(kMod, 4, "Digest authenticate success, send 200 OK package.\n");
    return 0;
}

int verify_conn_req(int sock) {
    // A fresh limit for the reading stage, separate from the time already spent waiting; the first
    // read and the draining below share it.
    const int64_t deadline = monotonic_ms() + conn_req_request_limit_ms;
    char request[CONN_REQ_BUF_SIZE];
    ssize_t n = read_before(sock, request, sizeof request, deadline);
    if (n <= 0) {
        LOG(kMod, 1, "Read error from %d.\n", sock);
        return -1;
    }
    if (n == static_cast<ssize_t>(sizeof request)) {
        // Only the first buffer is judged; what follows of the same burst goes.
        char drop[CONN_REQ_BUF_SIZE];
        // Full buffers are thrown away until a short read, an error or the deadline. Closing a
        // socket with unread data can make TCP reset the connection and lose the reply.
        while (read_before(sock, drop, sizeof drop, deadline) == static_cast<ssize_t>(sizeof drop)) {
        }
    }
    // A full read of 2048 bytes gives up its last byte to the terminator, at index 2047; a shorter
    // one is terminated right after its data.
    request[n < static_cast<ssize_t>(sizeof request) ? n : static_cast<ssize_t>(sizeof request) - 1] =
        '\0';

    char line[CONN_REQ_LINE_SIZE];
    if (get_line(line, sizeof line, request) == 0) return reply_400(sock);
    // The search covers the whole request line, so a path such as /echo is refused as well.
    if (strstr(line, "echo") != nullptr) {
        LOG(kMod, 1, "Receive an echo header line, drop it\n");
        return reply_400(sock);
    }
    if (parse_first_line(line) != 0) return reply_400(sock);
    const char *p = strchr(request, '\n');
    if (p == nullptr) return reply_400(sock);
    ++p;
    for (;;) {
        // A result of 0 is taken as the end of the headers: no Authorization line was found, so
        // the peer is challenged.
        if (get_line(line, sizeof line, p) == 0) return reply_401(sock);
        // Header names are matched without regard to case; 14 is the length of "Authorization:",
        // so line + 14 is the value. The first such header decides and later ones are not read.
        if (strncasecmp(line, "Authorization:", 14) == 0) {
            char reply[CONN_REQ_BUF_SIZE];
            int rc = parse_authorization_line(line + 14, reply);
            // A malformed answer ends the connection without any reply, unlike a wrong one, which
            // earns a new challenge.
            if (rc == -1) return -1;
            if (rc == 1) return reply_401(sock);
            return reply_200(sock) == 0 ? 0 : -1;
        }
        const char *nl = strchr(p, '\n');
        // The text ended without a line that closes the headers, so the request is incomplete and
        // gets no reply.
        if (nl == nullptr) return -1;
        p = nl + 1;
    }
}

int str_process(int sock) { return record_outcome(verify_conn_req(sock)); }

int setSoketfdKeepalive(int sock, int idle, int interval, int count) {
    if (sock < 0) {
        LOG(kMod, 0, "Sock is wrong.\n");
        return -1;
    }
    int on = 1;
    int rev = setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (rev != 0) {
        LOG(kMod, 0, "Sock keepalive set SO_KEEPALIVE failed.\n");
        return -1;
    }
    rev = setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    if (rev != 0) {
        LOG(kMod, 0, "Sock keepalive set TCP_KEEPIDLE failed rev =%d.\n", rev);
        return -1;
    }
    rev = setsockopt(sock, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    if (rev != 0) {
        LOG(kMod, 0, "Sock keepalive set TCP_KEEPIDLE failed rev=%d.\n", rev);
        return -1;
    }
    rev = setsockopt(sock, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    if (rev != 0) {
        LOG(kMod, 0, "Sock keepalive set TCP_KEEPIDLE failed rev=%d.\n", rev);
        return -1;
    }
    return 0;
}

int VerfyConnserverAddr(int sock, const struct sockaddr_in *peer) {
    if (peer == nullptr) return -1;
    struct sockaddr_in local;
    socklen_t len = sizeof local;
    memset(&local, 0, sizeof local);
    // The listener is bound to every address, so the accepted socket's local address is what tells
    // which one the peer connected to.
    if (getsockname(sock, reinterpret_cast<struct sockaddr *>(&local), &len) != 0 ||
        local.sin_family != AF_INET)
        return -1;
    tr069_ipaddr_t mgmt;
    tr069_ipaddr_get(&mgmt);
    mgmt.tr069_ip[sizeof mgmt.tr069_ip - 1] = '\0';
    struct in_addr mgmt_addr;
    // An empty or malformed management address refuses every connection. Both sides of the
    // comparisons below are in network byte order, so they need no conversion.
    if (inet_pton(AF_INET, mgmt.tr069_ip, &mgmt_addr) != 1) return -1;
    if (local.sin_addr.s_addr != mgmt_addr.s_addr) return -1;
    // Equal addresses mean that the connection comes from this device itself.
    if (peer->sin_addr.s_addr == local.sin_addr.s_addr) return -1;
    return 0;
}

void *conn_req_ser(void *) {
    agent_conf conf;
    memset(&conf, 0, sizeof conf);
    if (get_agent_conf(&conf) != 0) return nullptr;
    // The listener runs inside this call, so conf has to outlive it and is wiped only once the
    // listener has ended. One ISP value selects the IPv6 listener, any other the IPv4 one.
    void *r = U_ISP_NAME == kIsp907 ? listen_ipv6(conf) : listen_ipv4(conf);
    memset(&conf, 0, sizeof conf);
    return r;
}

int init_CRS(void) {
    static const detached_texts texts = {"pthread_attr_init failed .\n", "pthread_attr_setdetachstate Failed.\n",
                                         "pthread_create(p_CRS) failed, show cause: ? %s.\n"};
    // Success means only that the thread started; a port that cannot be bound shows up later, in
    // the thread's own log lines.
    if (START_DETACHED(kMod, 1, &texts, conn_req_ser, nullptr, nullptr) != 0) return -1;
    LOG(kMod, 4, "Init CRS successful\n");
    return 0;
}

}  // extern "C"
