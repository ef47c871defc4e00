#include "cwmp/stun_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>

#include "cwmp/global_res.h"
#include "cwmp/session_sems.h"
#include "cwmp/stun_message.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/mib_operation.h"
#include "runtime/agent_conf.h"
#include "runtime/detached_thread.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/monotonic_clock.h"
#include "runtime/utils.h"

extern "C" {
stun_conf global_stun_conf;
pthread_mutex_t stun_conf_lock = PTHREAD_MUTEX_INITIALIZER;
}

namespace {

const char kMod[] = "stun";
const char kUdpAddrPath[] = "InternetGatewayDevice.ManagementServer.UDPConnectionRequestAddress";
const char kNatPath[] = "InternetGatewayDevice.ManagementServer.NATDetected";
const int kSendAttempts = 5;
const int kSendRetryWait = 3;
const int kBindRetryWait = 3;
const int kServerErrorWait = 5;

// Text settings: read through a 200-byte buffer, empty when the read fails.
struct text_setting {
    const char *path;
    size_t offset;
};
const text_setting kTextSettings[] = {
    {kUdpAddrPath, offsetof(stun_conf, conn_req_addr)},
    {"InternetGatewayDevice.ManagementServer.STUNServerAddress", offsetof(stun_conf, stun_server_addr)},
    {"InternetGatewayDevice.ManagementServer.STUNUsername", offsetof(stun_conf, stun_username)},
    {"InternetGatewayDevice.ManagementServer.STUNPassword", offsetof(stun_conf, stun_password)},
};

struct number_setting {
    const char *path;
    size_t offset;
    size_t width;  // 2 or 4 bytes
    uint32_t fallback;
};
const number_setting kNumberSettings[] = {
    {"InternetGatewayDevice.ManagementServer.UDPConnectionRequestAddressNotificationLimit",
     offsetof(stun_conf, notification_limit), 4, 10},
    {"InternetGatewayDevice.ManagementServer.STUNEnable", offsetof(stun_conf, stun_enable), 2, 0},
    {"InternetGatewayDevice.ManagementServer.STUNServerPort", offsetof(stun_conf, stun_server_port), 4, 3478},
    {"InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod",
     offsetof(stun_conf, max_keep_alive_period), 4, 60},
    {"InternetGatewayDevice.ManagementServer.STUNMinimumKeepAlivePeriod",
     offsetof(stun_conf, min_keep_alive_period), 4, 30},
    {kNatPath, offsetof(stun_conf, nat_detected), 2, 0},
};

// Control pipe of the running client; both ends -1 while none runs. Only
// restart_stun writes into it (under pipe_lock), only the ending client
// closes it (under pipe_lock, so a write never lands on a reused descriptor).
int mCtrlPipe[2] = {-1, -1};
pthread_mutex_t pipe_lock = PTHREAD_MUTEX_INITIALIZER;
// One restart at a time: its callers run on different threads.
pthread_mutex_t restart_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_pthread_stun;
int g_send_udpinform = 0;

int pipe_end(int i) { return __atomic_load_n(&mCtrlPipe[i], __ATOMIC_ACQUIRE); }
void set_pipe_end(int i, int fd) { __atomic_store_n(&mCtrlPipe[i], fd, __ATOMIC_RELEASE); }

void close_pipe() {
    pthread_mutex_lock(&pipe_lock);
    for (int i = 0; i < 2; ++i) {
        const int fd = pipe_end(i);
        if (fd >= 0) close(fd);
        set_pipe_end(i, -1);
    }
    pthread_mutex_unlock(&pipe_lock);
}

// Under restart_lock: asks the running client, if any, to end; -1 (logged)
// when the request could not be written.
int request_stop() {
    pthread_mutex_lock(&pipe_lock);
    const int wfd = pipe_end(1);
    int saved = 0;
    ssize_t written = 1;
    if (wfd >= 0) {
        const char stop = 0;
        written = write(wfd, &stop, 1);
        saved = errno;
    }
    pthread_mutex_unlock(&pipe_lock);
    if (written != 1) {
        LOG(kMod, 1, "Error writing to control pipe (%s)\n", strerror(saved));
        return -1;
    }
    return 0;
}

int default_pause(int seconds) {
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

// What one client run keeps.
struct stun_run {
    stun_conf conf;
    struct sockaddr_in server;
    uint32_t local_ip;  // host order
    uint16_t local_port;
    int sock = -1;
    int ctrl = -1;
    int retry = 0;
    bool outstanding = false;  // msg went out and its answer has not been taken yet
    stun_msg msg;
    stun_parsed_msg parsed;
    std::string held;          // log lines of the datagram being sorted
};

enum wait_result { WAIT_STOP, WAIT_TIMEOUT, WAIT_DATA };

// Waits until the socket (when sock >= 0) or the control pipe is readable, or
// ms have passed. A signal does not end the wait; a failed wait counts as a
// stop request. A readable socket is logged with the datagram it brings.
wait_result wait_readable(int sock, int ctrl, int64_t ms) {
    const int64_t deadline = monotonic_ms() + ms;
    for (;;) {
        struct pollfd fds[2] = {{ctrl, POLLIN, 0}, {sock, POLLIN, 0}};
        int64_t left = deadline - monotonic_ms();
        if (left < 0) left = 0;
        const int slice = left > 3600 * 1000 ? 3600 * 1000 : static_cast<int>(left);
        const int rc = poll(fds, sock >= 0 ? 2 : 1, slice);
        if (rc <= 0 || fds[0].revents != 0) LOG(kMod, 4, "cl: select ret = %d!\n", rc);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return WAIT_STOP;
        }
        if (rc == 0) {
            if (monotonic_ms() >= deadline) return WAIT_TIMEOUT;
            continue;
        }
        if (fds[0].revents != 0) return WAIT_STOP;
        return WAIT_DATA;
    }
}

// Stores and reports the mapped address; 1 when its text changed, 0 when not,
// -1 on failure.
int set_stun_value(const stun_address *mapped, uint16_t nat_detected) {
    stun_conf copy;
    get_stun_conf(&copy);
    struct in_addr a;
    a.s_addr = htonl(mapped->addr);
    char ip[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a, ip, sizeof ip) == nullptr) return -1;
    char text[STUN_TEXT_SIZE];
    snprintf(text, sizeof text, "%s:%d", ip, mapped->port);
    LOG(kMod, 4, "mapped address %s\n", text);

    const char *paths[2];
    int count = 0, result = 0;
    copy.conn_req_addr[sizeof copy.conn_req_addr - 1] = '\0';
    if (strcmp(text, copy.conn_req_addr) != 0) {
        LOG(kMod, 1, "Connection requst ip/port value changed!\n");
        paths[count++] = kUdpAddrPath;
        result = 1;
    }
    if (nat_detected != copy.nat_detected) {
        LOG(kMod, 4, "Nat detected value changed!\n");
        paths[count++] = kNatPath;
    }
    memset(&copy, 0, sizeof copy);
    if (count > 0) {
        pthread_mutex_lock(&stun_conf_lock);
        strcpy_s(global_stun_conf.conn_req_addr, text, sizeof global_stun_conf.conn_req_addr);
        global_stun_conf.nat_detected = nat_detected;
        pthread_mutex_unlock(&stun_conf_lock);
    } else if (g_send_udpinform == 0) {
        // The first answer of a run is reported even when nothing changed.
        g_send_udpinform = 1;
        LOG(kMod, 4, "no value change,but still inform!\n");
        paths[count++] = kUdpAddrPath;
        paths[count++] = kNatPath;
    } else {
        LOG(kMod, 4, "g_send_udpinform is %d!\n", g_send_udpinform);
        return 0;
    }
    const int rc = val_changed(paths, count);
    if (rc == -1) {
        LOG(kMod, 1, "call val_changed() failed.\n");
        return -1;
    }
    if (rc == 2) {
        LOG(kMod, 4, "call value change!\n");
        sem_post(&SEM_INFORM);
    }
    return result;
}

bool same_endpoint(const struct sockaddr_in &a, const struct sockaddr_in &b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Whether the response read into run->parsed is the answer to the
// outstanding request: from the server, with its transaction ID, and
// acceptable as it stands.
bool accept_response(stun_run *run, const struct sockaddr_in &from) {
    const stun_parsed_msg &p = run->parsed;
    if (!same_endpoint(from, run->server)) {
        LOG(kMod, 1, "response not from the STUN server, dropped\n");
        return false;
    }
    if (!run->outstanding ||
        memcmp(p.header.transaction_id, run->msg.transaction_id, STUN_TRANSACTION_ID_SIZE) != 0) {
        LOG(kMod, 1, "id is fail!\n");
        return false;
    }
    if (p.header.type != STUN_BINDING_RESPONSE) return true;
    if (!p.has_mapped_addr) return false;
    if (p.has_msg_integrity) {
        if (check_hmac_from_server(p.buf, p.len) != 0) {
            LOG(kMod, 1, "check HMAC-SHA1 from binding response fail!\n");
            return false;
        }
        LOG(kMod, 4, "check HMAC-SHA1 from binding response success!\n");
    }
    return true;
}

// Acts on an accepted answer: -1 failed, 0 done, 1 ask again at once.
int handle_stun_response(stun_run *run) {
    const stun_parsed_msg &p = run->parsed;
    if (p.header.type == STUN_BINDING_RESPONSE) {
        run->msg.binding_change_flag = 0;
        if (p.mapped_addr.port == run->local_port && p.mapped_addr.addr == run->local_ip) {
            LOG(kMod, 4, "no mapping ip/port exist!\n");
            if (set_stun_value(&p.mapped_addr, 0) < 0) {
                LOG(kMod, 1, "set local ip/port to stun conf fail!\n");
                return -1;
            }
            LOG(kMod, 4, "set local ip/port to stun conf success!\n");
            return 0;
        }
        LOG(kMod, 4, "mapping exist!\n");
        const int rc = set_stun_value(&p.mapped_addr, 1);
        if (rc < 0) {
            LOG(kMod, 1, "set extern ip/port fail!\n");
            return -1;
        }
        if (rc == 1) {
            run->msg.binding_change_flag = 1;
            LOG(kMod, 4, "set extern ip/port success and ip/port have changed!\n");
            return 1;
        }
        LOG(kMod, 4, "set extern ip/port success!\n");
        return 0;
    }

    const int err_class = p.has_error_code ? p.error_code.err_class : 0;
    const int number = p.error_code.number;
    if (err_class == 4) {
        LOG(kMod, 4, "number: %d\n", number);
        if (number == 1 || number == 32) {
            run->msg.msg_integrity_flag = 1;
            return 1;
        }
        return number == 20 ? 1 : -1;
    }
    if (err_class == 5) stun_client_pause(kServerErrorWait);
    return 1;
}

// Datagrams refused during one wait: the first is logged in full, the rest
// only counted, so that a flood cannot fill the log; the count is logged
// once when the wait ends.
struct refusal_round {
    int refused = 0;
    ~refusal_round() {
        if (refused > 1) LOG(kMod, 1, "%d more refused datagrams not logged\n", refused - 1);
    }
};

enum datagram_kind { DATAGRAM_FAILED, DATAGRAM_REFUSED, DATAGRAM_CONN_REQ, DATAGRAM_ANSWER };

datagram_kind sort_datagram(stun_run *run) {
    LOG(kMod, 4, "cl: select ret = %d!\n", 1);  // the socket alone was readable
    struct sockaddr_in from;
    memset(&from, 0, sizeof from);
    socklen_t from_len = sizeof from;
    const ssize_t n = recvfrom(run->sock, run->parsed.buf, sizeof run->parsed.buf, 0,
                               reinterpret_cast<struct sockaddr *>(&from), &from_len);
    if (n < 0) {
        LOG(kMod, 1, "receive message error!\n");
        return DATAGRAM_FAILED;
    }
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    LOG(kMod, 4, "destination ip is :%s\n", ip);
    switch (parse_msg(run->parsed.buf, static_cast<int>(n), &run->parsed)) {
    case 1: LOG(kMod, 4, "Parse connection request success!\n"); return DATAGRAM_CONN_REQ;
    case 0: break;
    default: LOG(kMod, 1, "Parse msg error!\n"); return DATAGRAM_REFUSED;
    }
    if (!accept_response(run, from)) {
        LOG(kMod, 1, "Handle stun message fail!\n");
        return DATAGRAM_REFUSED;
    }
    return DATAGRAM_ANSWER;
}

// Receives one datagram and sorts it: a UDP connection request is carried
// out there and then; only the answer to the outstanding request is
// DATAGRAM_ANSWER. Nothing else leads to a send.
datagram_kind receive(stun_run *run, refusal_round *round) {
    run->held.clear();
    logger_hold(&run->held);
    const datagram_kind kind = sort_datagram(run);
    logger_hold(nullptr);
    if (kind != DATAGRAM_REFUSED || round->refused++ == 0) logger_write_held(run->held);
    return kind;
}

// Builds and sends a new Binding Request; false ends the run.
bool send_request(stun_run *run) {
    // A password whose length MESSAGE-INTEGRITY cannot take stays so until
    // it is changed, and every change restarts the client: end the run.
    if (encode_binding_request_message(&run->msg, &run->conf) != 0) {
        LOG(kMod, 1, "Build binding request failed, stun client stops until restarted\n");
        return false;
    }
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        LOG(kMod, 1, "send_time is %d!\n", attempt);
        const ssize_t n = sendto(run->sock, run->msg.buf, static_cast<size_t>(run->msg.buf_len),
                                 MSG_NOSIGNAL, reinterpret_cast<struct sockaddr *>(&run->server),
                                 sizeof run->server);
        if (n == run->msg.buf_len) {
            run->outstanding = true;
            return true;
        }
        LOG(kMod, 1, "send bing req msg error!, errno: %d\n", errno);
        stun_client_pause(kSendRetryWait);
    }
    LOG(kMod, 1, "send bing req msg error 5 times!\n");
    return false;
}

enum client_step { STEP_SEND, STEP_AWAIT, STEP_KEEP_ALIVE, STEP_END };

// The next request after one that brought no usable answer. Requests the
// server answered with an error count as well, so that a server refusing
// every request is asked no faster than a silent one.
client_step ask_again(stun_run *run) {
    if (run->retry < run->conf.retry_times) {
        ++run->retry;
        return STEP_SEND;
    }
    LOG(kMod, 4, "wait to retry send message!\n");
    if (stun_client_pause(run->conf.time_wait) != 0) {
        LOG(kMod, 1, "wait to retry send message fail!\n");
        return STEP_END;
    }
    run->retry = 1;
    return STEP_SEND;
}

// Waits for the answer to the request just sent. Other datagrams do not
// shorten or lengthen the wait.
client_step await_response(stun_run *run) {
    refusal_round round;
    const int64_t deadline = monotonic_ms() + static_cast<int64_t>(run->conf.timeout) * 1000;
    for (;;) {
        switch (wait_readable(run->sock, run->ctrl, deadline - monotonic_ms())) {
        case WAIT_STOP: return STEP_END;
        case WAIT_TIMEOUT:
            LOG(kMod, 1, "No response from STUN Server!\n");
            return ask_again(run);
        case WAIT_DATA: break;
        }
        switch (receive(run, &round)) {
        case DATAGRAM_FAILED: return STEP_END;
        case DATAGRAM_ANSWER: break;
        default: continue;
        }
        run->outstanding = false;
        switch (handle_stun_response(run)) {
        case 0:
            LOG(kMod, 4, "handler stun response return 0!\n");
            run->retry = 0;
            return STEP_KEEP_ALIVE;
        case 1:
            LOG(kMod, 4, "handler stun response return 1, and need retransmit!\n");
            return ask_again(run);
        default: LOG(kMod, 1, "Handle stun message fail!\n"); return ask_again(run);
        }
    }
}

// Keeps the binding open: the next request goes out when the period is
// over. No request is outstanding meanwhile, so no datagram cuts it short.
client_step keep_alive(stun_run *run) {
    refusal_round round;
    // 64-bit: periods beyond 2147 s must not wrap.
    const int64_t deadline = monotonic_ms() + static_cast<int64_t>(run->conf.min_keep_alive_period) * 1000;
    for (;;) {
        switch (wait_readable(run->sock, run->ctrl, deadline - monotonic_ms())) {
        case WAIT_STOP: return STEP_END;
        case WAIT_TIMEOUT: LOG(kMod, 4, "Time out need send request for keep alive.\n"); return STEP_SEND;
        case WAIT_DATA: break;
        }
        if (receive(run, &round) == DATAGRAM_FAILED) return STEP_END;
    }
}

// Steps 2 to 4: where the Binding Requests go; false ends the run.
bool find_server(stun_run *run) {
    agent_conf ac;
    get_agent_conf(&ac);
    char ip[ACS_IP_LEN] = "", port[HTTP_PORT_LEN] = "", path[ACS_PATH_LEN] = "";
    int mode = 0, default_port = 0;
    const int rc = dev_get_acs_ip_path(ac.url, nullptr, ip, port, path, &mode, 0, &default_port);
    if (run->conf.stun_username[0] == '\0')
        strcpy_s(run->conf.stun_username, ac.username, sizeof run->conf.stun_username);
    memset(&ac, 0, sizeof ac);
    if (rc != 0) {
        LOG(kMod, 1, "Get file server ip and name unsuccessfully\n");
        return false;
    }
    const uint32_t server_port =
        run->conf.stun_server_port != 0 ? run->conf.stun_server_port : strtoul32(port, nullptr, 10);

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(ip, nullptr, &hints, &res) != 0 || res == nullptr) {
        LOG(kMod, 1, "get host error\n");
        return false;
    }
    memcpy(&run->server, res->ai_addr, sizeof run->server);
    freeaddrinfo(res);
    run->server.sin_port = htons(static_cast<uint16_t>(server_port));
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &run->server.sin_addr, text, sizeof text);
    LOG(kMod, 1, "stun server IPAddress:%s\n", text);
    LOG(kMod, 4, "stun_server_port is %d!\n", static_cast<int>(server_port));
    return true;
}

// Step 5: binds to the management address, retrying every 3 s until it
// works or a stop is requested; false ends the run.
bool bind_socket(stun_run *run) {
    tr069_ipaddr_t mgmt;
    tr069_ipaddr_get(&mgmt);
    mgmt.tr069_ip[sizeof mgmt.tr069_ip - 1] = '\0';
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(run->conf.default_source_port));
    const bool usable = inet_pton(AF_INET, mgmt.tr069_ip, &local.sin_addr) == 1;
    run->local_ip = ntohl(local.sin_addr.s_addr);
    run->local_port = static_cast<uint16_t>(run->conf.default_source_port);
    for (;;) {
        if (usable && bind(run->sock, reinterpret_cast<struct sockaddr *>(&local), sizeof local) == 0) {
            LOG(kMod, 4, "Bind STUN socket success!\n");
            return true;
        }
        LOG(kMod, 1, "Bind STUN socket error! errno: %d\n", usable ? errno : EADDRNOTAVAIL);
        if (wait_readable(-1, run->ctrl, kBindRetryWait * 1000) == WAIT_STOP) return false;
    }
}

void run_client(stun_run *run) {
    g_send_udpinform = 0;
    get_stun_conf(&run->conf);
    run->conf.stun_username[sizeof run->conf.stun_username - 1] = '\0';
    run->conf.stun_password[sizeof run->conf.stun_password - 1] = '\0';
    LOG(kMod, 1,
        "retry_times = %d, timeout = %d, time_wait = %d, keep_alive_time = %d, default_source_port = %d\n",
        run->conf.retry_times, run->conf.timeout, run->conf.time_wait,
        static_cast<int>(run->conf.min_keep_alive_period), run->conf.default_source_port);
    LOG(kMod, 1, "stun_conf.stun_enable is %d\n", run->conf.stun_enable);
    if (run->conf.stun_enable != 1) {
        LOG(kMod, 1, "STUN is disabled\n");
        return;
    }
    if (!find_server(run)) return;

    run->sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (run->sock < 0) {
        LOG(kMod, 1, "Set socket error!\n");
        return;
    }
    const int one = 1;
    if (setsockopt(run->sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        LOG(kMod, 1, "set port reuse fail!\n");
    if (!bind_socket(run)) return;

    run->msg.conn_req_binding_flag = 1;
    run->msg.username_flag = 1;
    run->msg.binding_change_flag = 0;
    run->msg.msg_integrity_flag = 0;
    run->retry = 0;

    client_step step = STEP_SEND;
    while (step != STEP_END) {
        switch (step) {
        case STEP_SEND: step = send_request(run) ? STEP_AWAIT : STEP_END; break;
        case STEP_AWAIT: step = await_response(run); break;
        case STEP_KEEP_ALIVE: step = keep_alive(run); break;
        case STEP_END: break;
        }
    }
}

void *stun_client(void *) {
    stun_run *run = new (std::nothrow) stun_run();
    if (run != nullptr) {
        run->ctrl = pipe_end(0);
        run_client(run);
        if (run->sock >= 0) {
            close(run->sock);
            LOG(kMod, 1, "stun thread exit.\n");
        }
        memset(&run->conf, 0, sizeof run->conf);
        delete run;
    }
    close_pipe();
    return nullptr;
}

}  // namespace

extern "C" {
int (*stun_client_pause)(int seconds) = default_pause;
}

extern "C" int init_stun_conf(void) {
    memset(&global_stun_conf, 0, sizeof global_stun_conf);
    char *base = reinterpret_cast<char *>(&global_stun_conf);
    for (const text_setting &s : kTextSettings) {
        char value[200] = "";
        if (getParamValue_s_n(s.path, value, sizeof value) != 0) value[0] = '\0';
        strcpy_s(base + s.offset, value, STUN_TEXT_SIZE);
        memset(value, 0, sizeof value);
    }
    for (const number_setting &s : kNumberSettings) {
        unsigned int value = s.fallback;
        if (getParamValue_u(s.path, &value) != 0) value = s.fallback;
        if (s.width == 2) {
            const uint16_t v16 = static_cast<uint16_t>(value);
            memcpy(base + s.offset, &v16, sizeof v16);
        } else {
            const uint32_t v32 = value;
            memcpy(base + s.offset, &v32, sizeof v32);
        }
    }
    global_stun_conf.retry_times = 5;
    global_stun_conf.timeout = 5;
    global_stun_conf.time_wait = 30;
    global_stun_conf.default_source_port = STUN_DEFAULT_SOURCE_PORT;
    return 0;
}

extern "C" int get_stun_conf(stun_conf *out) {
    pthread_mutex_lock(&stun_conf_lock);
    memcpy(out, &global_stun_conf, sizeof *out);
    pthread_mutex_unlock(&stun_conf_lock);
    return 0;
}

extern "C" int set_stun_conf(const stun_conf *in) {
    pthread_mutex_lock(&stun_conf_lock);
    memcpy(&global_stun_conf, in, sizeof global_stun_conf);
    pthread_mutex_unlock(&stun_conf_lock);
    return 0;
}

extern "C" int init_stun(void) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        LOG(kMod, 1, "pipe failed (%s)\n", strerror(errno));
        return -1;
    }
    set_pipe_end(0, fds[0]);
    set_pipe_end(1, fds[1]);

    static const detached_texts texts = {"pthread_attr_init failed .\n", "pthread_attr_setdetachstate Failed.\n",
                                         "pthread_create(g_pthread_stun) failed, show cause: ? %s.\n"};
    if (START_DETACHED(kMod, 1, &texts, stun_client, nullptr, &g_pthread_stun) != 0) {
        close_pipe();  // so that a later restart does not wait for a client that never ran
        return -1;
    }
    LOG(kMod, 4, "Init stun client successful\n");
    return 0;
}

extern "C" int restart_stun(void) {
    pthread_mutex_lock(&restart_lock);
    LOG(kMod, 1, "calling func : restart_stun\n");
    if (request_stop() != 0) {
        pthread_mutex_unlock(&restart_lock);
        return -1;
    }
    while (pipe_end(0) != -1) {
        LOG(kMod, 1, "mCtrlPipe[0]:(%d)\n", pipe_end(0));
        sleep(1);
    }
    const int rc = init_stun();
    if (rc != 0)
        LOG(kMod, 1, "restart init_stun() failed\n");
    else
        LOG(kMod, 4, "restart init_stun() success\n");
    pthread_mutex_unlock(&restart_lock);
    return rc == 0 ? 0 : -1;
}

extern "C" int stop_stun(int limit_ms) {
    pthread_mutex_lock(&restart_lock);
    int rc = request_stop();
    const int64_t deadline = monotonic_ms() + limit_ms;
    while (rc == 0 && pipe_end(0) != -1) {
        if (monotonic_ms() >= deadline) {
            LOG(kMod, 1, "stun client did not end within %d ms\n", limit_ms);
            rc = -1;
            break;
        }
        struct timespec slice = {0, 10 * 1000 * 1000};
        nanosleep(&slice, nullptr);
    }
    pthread_mutex_unlock(&restart_lock);
    return rc;
}
