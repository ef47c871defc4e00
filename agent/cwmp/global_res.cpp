/*
 * Turns the ACS URL into what a connection needs (mode, host, port, path and a resolved address)
 * and offers helpers for sockets and address lists. dev_get_acs_ip_path strips the scheme, lets
 * U_ISP_NAME choose one of two parsers, and fills in the path only after host and port are parsed
 * and the host is resolved. Edition 907 leaves its result as a list in the shared pAcsAddrInfo,
 * which reorder_acsaddrinfo_list and displayAddrInfo work on; the other editions write one address
 * as text into the caller's buffer. Failed platform lookups also go to the status file and raise
 * an event.
 */
#include "cwmp/global_res.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <resolv.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "cwmp/remote_manage_status.h"
#include "device/boot_version_control.h"
#include "platform/resolver.h"
#include "platform/wan_manager.h"
#include "runtime/cmd_runner.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/utils.h"

char acs_ip[ACS_IP_LEN];
char http_port[HTTP_PORT_LEN];
char acs_path[ACS_PATH_LEN];
// parse_edition_907 replaces this at each lookup, with null when the lookup fails. A URL rejected
// before the lookup leaves the previous list in place.
struct addrinfo *pAcsAddrInfo = nullptr;
char acs_ip_buffer[ACS_IP_BUFFER_LEN];
int g_try_ipv6_first = 1;
// hg_connect writes this only when a connect fails, so after a success it can still hold an older
// error.
int conn_error = 0;
char old_tr069_ip[ACS_IP_LEN] = "0.0.0.0";

namespace {

const int EDITION_899 = 899;
const int EDITION_907 = 907;
const char PING_LOG[] = "/var/ping.log";

// Per thread: the session connects from the main thread, file transfers
// from the handler thread, each right after parsing its own URL.
thread_local char url_host[URL_MAX_LEN + 1];

// Copies [begin, begin + len) into out (size bytes), cut to fit.
void copy_span(char *out, size_t size, const char *begin, size_t len) {
    // A null output is allowed, which is how callers leave out the port or the host. Size 0 must
    // stop here because size - 1 would wrap to a huge number.
    if (out == nullptr || size == 0) return;
    // One byte is kept for the terminator: with size 6 and len 9, five characters are copied.
    if (len > size - 1) len = size - 1;
    memcpy(out, begin, len);
    out[len] = '\0';
}

void copy_text(char *out, size_t size, const char *text) {
    copy_span(out, size, text, strlen(text));
}

// Shared ending for failed lookups of the platform resolver, the ping fall-back and edition 907.
// Failures of std_resolve do not come through here.
void dns_failed(void) {
    write_hgstatus_inform(7, 1);
    AcsURLDnsParseFailedEventHandle();
}

// Gives -1 for a family other than IPv4 and IPv6, and when buf is too small; INET6_ADDRSTRLEN
// bytes hold either kind.
int address_text(const struct sockaddr *sa, char *buf, size_t size) {
    const void *addr;
    if (sa->sa_family == AF_INET)
        addr = &reinterpret_cast<const struct sockaddr_in *>(sa)->sin_addr;
    else if (sa->sa_family == AF_INET6)
        addr = &reinterpret_cast<const struct sockaddr_in6 *>(sa)->sin6_addr;
    else
        return -1;
    return inet_ntop(sa->sa_family, addr, buf, static_cast<socklen_t>(size)) ? 0 : -1;
}

// The standard resolver, IPv4 only. 0, -1, or the resolver's error code.
int std_resolve(const char *host, char *ip) {
    res_init();  // pick up a changed resolv.conf
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type; only the
    // first entry is used.
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *res = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &res);
    if (rc != 0) {
        LOG("comm", 1, " getaddrinfo is failed ret :  %s \n", gai_strerror(rc));
        if (res != nullptr) freeaddrinfo(res);
        // The resolver's own code travels up through dev_get_acs_ip_path, so callers have to test
        // for non-zero and not just for -1.
        return rc;
    }
    char text[INET_ADDRSTRLEN];
    const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(res->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) == nullptr) {
        LOG("comm", 1, "inet_ntop is failed NULL !.............\n");
        freeaddrinfo(res);
        return -1;
    }
    // The size is that of the caller's buffer, which must therefore hold ACS_IP_LEN bytes.
    copy_text(ip, ACS_IP_LEN, text);
    freeaddrinfo(res);
    return 0;
}

// A host handed to ping must not be read as an option or carry anything
// but a name or an address.
bool ping_host_ok(const char *host) {
    if (host[0] == '\0' || host[0] == '-') return false;
    for (const char *p = host; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Plain ranges are used because isalnum depends on the locale. The colon lets IPv6 text
        // through, while a name with an underscore is refused.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// inet_pton accepts only a complete address, so trailing characters make this false. The buffer
// has the size of an IPv6 address, which also covers IPv4.
bool is_ip_text(const char *text) {
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, text, buf) == 1 || inet_pton(AF_INET6, text, buf) == 1;
}

bool write_ping_log(const std::string &file, const std::string &line) {
    FILE *f = fopen(file.c_str(), "w");
    if (f == nullptr) return false;
    fprintf(f, "%s\n", line.c_str());
    // Buffered text may reach the file only at fclose, so its result decides whether the write
    // worked.
    return fclose(f) == 0;
}

// The platform resolver found nothing: one ping of the host from the
// management WAN address, whose first output line names the address.
int ping_fallback(const char *host, char *ip) {
    std::string log = gw_path(PING_LOG);
    // Creating the file here gives it mode 0644 less the umask; the later fopen for writing then
    // only truncates it.
    if (access(log.c_str(), F_OK) != 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    char wan_ip[MAS_WAN_IP_SIZE] = "";
    int wan_rc = Tr069WanIpGet(wan_ip);
    LOG("comm", 4, "Tr069WanIpGet result = %d\n", wan_rc);

    if (!ping_host_ok(host)) {
        dns_failed();
        LOG("comm", 1, "gethostname unsuccessfully.\n");
        return -1;
    }
    const char *argv[] = {"ping", "-c", "1", "-I", wan_ip, host, nullptr};
    char out[512];
    // Only -1 ends the attempt here. A ping without a reply can still have printed the resolved
    // address on its first line.
    if (run_command_output(argv, out, sizeof out) == -1) {
        dns_failed();
        LOG("comm", 1, "gethostname unsuccessfully.\n");
        LOG("comm", 1, "call popen is fail\n");
        return -1;
    }
    // Cuts at the first line end. From "PING name (a.b.c.d) 56(84) bytes" the search below takes
    // the first pair of parentheses and yields a.b.c.d.
    std::string first(out, strcspn(out, "\r\n"));
    std::string address;
    size_t open_paren = first.find('(');
    if (open_paren != std::string::npos) {
        // The search starts behind the opening parenthesis, so the length computed below cannot go
        // negative.
        size_t close_paren = first.find(')', open_paren + 1);
        if (close_paren != std::string::npos)
            address = first.substr(open_paren + 1, close_paren - open_paren - 1);
    }
    // Written even when no address was found: the blank line takes the place of an older address,
    // and the check after reading it back turns it into a failure.
    write_ping_log(log, address);

    FILE *f = fopen(log.c_str(), "r");
    if (f == nullptr) {
        dns_failed();
        LOG("comm", 1, "gethostname unsuccessfully.\n");
        LOG("comm", 1, "call fpopen is fail\n");
        return -1;
    }
    char line[128] = "";
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
    fclose(f);
    line[strcspn(line, "\r\n")] = '\0';
    // The text between the parentheses could be anything, so it has to parse as an address before
    // it is handed out.
    if (line[0] == '\0' || !is_ip_text(line)) {
        dns_failed();
        LOG("comm", 1, "gethostname unsuccessfully.\n");
        return -1;
    }
    copy_text(ip, ACS_IP_LEN, line);
    return 0;
}

// The platform resolver on the management interface, then the ping
// fall-back.
int platform_resolve(const char *host, char *ip) {
    char ifname[16];
    // Only the interface name is wanted; the null and zero arguments make get_mgmt_address skip
    // the IP.
    get_mgmt_address(nullptr, 0, ifname, sizeof ifname);
    struct addrinfo *list = gethostbyname_tr069voip_v4v6(host, 1, ifname);
    if (list != nullptr) {
        char text[INET6_ADDRSTRLEN] = "";
        int rc = address_text(list->ai_addr, text, sizeof text);
        freeaddrinfo(list);
        // Only the first list entry is tried. If it cannot be turned into text, the ping fall-back
        // runs just as it does for an empty result.
        if (rc == 0) {
            copy_text(ip, ACS_IP_LEN, text);
            return 0;
        }
    }
    return ping_fallback(host, ip);
}

// Takes everything from the first slash, so text must come without its scheme: acs:8080/cwmp gives
// /cwmp, and a text without a slash gives "/".
void write_path(const char *work, char *path) {
    const char *slash = strchr(work, '/');
    char out[ACS_PATH_LEN];
    copy_text(out, sizeof out, slash != nullptr ? slash : "/");
    size_t n = strlen(out);
    // Drops one trailing carriage return, which would otherwise become part of the path.
    if (n > 0 && out[n - 1] == '\r') out[n - 1] = '\0';
    if (path != nullptr) copy_text(path, ACS_PATH_LEN, out);
}

// Splits at the first slash and the first colon, resolves the host and returns 0, -1 or a resolver
// code. From acs:8080/cwmp it takes host acs and port 8080; from acs/cwmp it takes host acs and
// the default port. The first colon ends the host, so IPv6 addresses cannot be written here.
int parse_other_editions(char *text, char *host_out, char *ip, char *port, int want_host,
                         const char *default_port, int *default_port_flag) {
    char host[URL_MAX_LEN + 1];
    char *slash = strchr(text, '/');
    char *colon = strchr(text, ':');
    auto use_default_port = [&]() {
        // Tells the caller that the port came from the scheme and not from the URL;
        // dev_get_acs_ip_path has set the flag to 0 beforehand.
        if (default_port_flag != nullptr) *default_port_flag = 1;
        copy_text(port, HTTP_PORT_LEN, default_port);
    };
    if (slash != nullptr) {
        if (colon != nullptr && colon < slash) {
            copy_span(host, sizeof host, text, static_cast<size_t>(colon - text));
            copy_span(port, HTTP_PORT_LEN, colon + 1, static_cast<size_t>(slash - colon - 1));
        } else if (colon != nullptr) {
            // Here the colon lies behind the slash, as in acs/a:b, and the URL is refused.
            LOG("comm", 1, "parse url failed.\n");
            return -1;
        } else {
            copy_span(host, sizeof host, text, static_cast<size_t>(slash - text));
            use_default_port();
        }
    } else if (colon != nullptr) {
        copy_span(host, sizeof host, text, static_cast<size_t>(colon - text));
        copy_text(port, HTTP_PORT_LEN, colon + 1);
    } else {
        copy_text(host, sizeof host, text);
        use_default_port();
    }
    if (want_host != 0) copy_text(host_out, URL_HOST_LEN, host);
    // Stored before the lookup, so last_url_host names the host even when resolving it fails.
    copy_text(url_host, sizeof url_host, host);

    // The slash also chooses the resolver: acs:8080/ goes to the platform resolver, while acs:8080
    // goes to the IPv4-only standard one. Edition 899 uses the standard one in both cases.
    if (slash != nullptr && U_ISP_NAME != EDITION_899) {
        if (platform_resolve(host, ip) != 0) return -1;
    } else {
        int rc = std_resolve(host, ip);
        if (rc != 0) return rc;
    }
    if (want_host != 0) LOG("comm", 4, "host = %s\n", host);
    return 0;
}

// The edition that accepts bracketed IPv6 addresses and keeps the whole
// list of resolved addresses.
int parse_edition_907(char *text, char *host_out, char *port, int want_host,
                      const char *default_port, int *default_port_flag) {
    char host[URL_MAX_LEN + 1];
    char *slash = strchr(text, '/');
    auto use_default_port = [&]() {
        if (default_port_flag != nullptr) *default_port_flag = 1;
        copy_text(port, HTTP_PORT_LEN, default_port);
    };
    // A bracket anywhere in the text selects the second branch, the only one in which the host may
    // contain colons.
    if (strchr(text, '[') == nullptr) {
        char *colon = strchr(text, ':');
        if (slash != nullptr && colon != nullptr) {
            // Refuses a colon that belongs to the path, as in acs/a:b, and an empty port, as in
            // acs:/a.
            if (colon > slash || slash == colon + 1) {
                write_hgstatus_inform(4, 0);
                LOG("comm", 1, "parse url failed.\n");
                return -1;
            }
            copy_span(host, sizeof host, text, static_cast<size_t>(colon - text));
            copy_span(port, HTTP_PORT_LEN, colon + 1, static_cast<size_t>(slash - colon - 1));
        } else if (slash != nullptr) {
            copy_span(host, sizeof host, text, static_cast<size_t>(slash - text));
            use_default_port();
        } else if (colon != nullptr) {
            copy_span(host, sizeof host, text, static_cast<size_t>(colon - text));
            copy_text(port, HTTP_PORT_LEN, colon + 1);
            *colon = '\0';  // the rest is the host: the path is "/"
        } else {
            copy_text(host, sizeof host, text);
            use_default_port();
        }
        if (want_host == 1) copy_text(host_out, URL_HOST_LEN, host);
        memset(acs_ip_buffer, 0, sizeof acs_ip_buffer);
        // 257 counts the terminator, so 256 characters fit, and the buffer must be at least that
        // large. Bracketed hosts leave it unchanged.
        copy_text(acs_ip_buffer, 257, host);
    } else {
        char *rb = strchr(text, ']');
        if (slash != nullptr) {
            if (rb == nullptr) {
                write_hgstatus_inform(7, 0);
                LOG("comm", 1, "The IPv6 URL is not correctly!\n");
                return -1;
            }
            // The copy still begins with the opening bracket; the memmove further down removes it.
            copy_span(host, sizeof host, text, static_cast<size_t>(rb - text));
            if (strchr(rb, ':') != nullptr) {
                // Skips the two characters "]:". For [X]:8080/p the length is 4.
                const char *start = rb + 2;
                // Signed on purpose: an empty port gives 0, and a slash before start, as when the
                // only colon is in the path, gives a negative value. Both are refused below, where
                // an unsigned length would become huge.
                long len = slash - start;
                if (len <= 0) {
                    write_hgstatus_inform(7, 0);
                    LOG("comm", 1, "parse url failed\n");
                    return -1;
                }
                copy_span(port, HTTP_PORT_LEN, start, static_cast<size_t>(len));
            } else {
                use_default_port();
            }
        } else {
            if (rb == nullptr) {
                write_hgstatus_inform(4, 0);
                LOG("comm", 1, "The IPv6 URL is not correctly!\n");
                return -1;
            }
            copy_span(host, sizeof host, text, static_cast<size_t>(rb - text));
            const char *colon = strchr(rb, ':');
            if (colon != nullptr)
                copy_text(port, HTTP_PORT_LEN, colon + 1);
            else
                use_default_port();
        }
        char *lb = strchr(host, '[');
        // The host was cut at the closing bracket, so none is found here when the brackets come in
        // the wrong order.
        if (lb == nullptr) {
            write_hgstatus_inform(slash != nullptr ? 7 : 4, 0);
            LOG("comm", 1, "The IPv6 URL is not correctly!\n");
            return -1;
        }
        // Source and target overlap, which rules out memcpy; the extra byte carries the terminator
        // along.
        memmove(host, lb + 1, strlen(lb + 1) + 1);
        if (want_host == 1) copy_text(host_out, URL_HOST_LEN, host);
    }
    copy_text(url_host, sizeof url_host, host);

    char ifname[16];
    get_mgmt_address(nullptr, 0, ifname, sizeof ifname);
    // The previous list belongs to whoever walked it; it releases it.
    pAcsAddrInfo = gethostbyname_tr069voip_v4v6(host, 1, ifname);
    if (pAcsAddrInfo == nullptr) {
        dns_failed();
        LOG("comm", 1, slash != nullptr ? "gethostname unsuccessfully.\n"
                                        : "gethostbyname unsuccessfully.\n");
        return -1;
    }
    return 0;
}

}  // namespace

// The pointer refers to the calling thread's own buffer, and the next parse on that thread
// overwrites it. The text is empty if the last URL was rejected before a host was found.
extern "C" const char *last_url_host(void) { return url_host; }

// Parses a copy, because the parser may write into the text, and leaves url untouched. With the
// http scheme and the rest acs:8080/cwmp it gives mode 0, port 8080 and path /cwmp. On failure the
// mode, host and port may already be filled in, while path is not.
extern "C" int dev_get_acs_ip_path(const char *url, char *host, char *ip, char *port, char *path,
                                   int *mode, int want_host, int *default_port_flag) {
    char work[URL_MAX_LEN + 1];
    copy_text(work, sizeof work, url != nullptr ? url : "");
    // Cleared first, so that a rejected URL does not leave the previous host behind.
    url_host[0] = '\0';
    if (default_port_flag != nullptr) *default_port_flag = 0;
    // Required in every edition, although edition 907 writes no address into it.
    if (ip == nullptr) return -1;
    if (work[0] == '\0') {
        write_hgstatus_inform(4, 1);
        noAcsURLEventHandle();
        LOG("comm", 1, "The ACS URL is empty\n");
        return -1;
    }

    // Only a leading scheme counts: "http://" further on in an https URL is
    // part of its path, not a reason to talk plain text to another host.
    char *text = work;
    int conn_mode = -1;
    if (strncasecmp(work, "http://", 7) == 0) {
        conn_mode = 0;
        text = work + 7;
    } else if (strncasecmp(work, "https://", 8) == 0) {
        conn_mode = 1;
        text = work + 8;
    }
    if (mode != nullptr) *mode = conn_mode;
    // Without a known scheme the mode is -1 and the default port is 443, as for https.
    const char *default_port = conn_mode == 0 ? "80" : "443";

    int rc;
    if (U_ISP_NAME == EDITION_907)
        rc = parse_edition_907(text, host, port, want_host, default_port, default_port_flag);
    else
        rc = parse_other_editions(text, host, ip, port, want_host, default_port, default_port_flag);
    if (rc != 0) return rc;

    write_path(text, path);
    if (U_ISP_NAME != EDITION_907) LOG("comm", 4, "ip = %s\n", ip);
    LOG("comm", 4, "port = %s, path = %s\n", port != nullptr ? port : "",
        path != nullptr ? path : "");
    return 0;
}

// Returns a new, unconnected socket for the first address whose family the system can open. On
// success the caller owns *list and has to release it; on -1 *list keeps its old value, unlike in
// hg_connect.
extern "C" int hg_socket(const char *node, const char *service, struct addrinfo **list,
                         int flags) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(node, service, &hints, &res) != 0) return -1;
    struct addrinfo *prev = nullptr;
    for (struct addrinfo *ai = res; ai != nullptr; prev = ai, ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        // Hand out the list from this entry on; the entries before it go now.
        if (prev != nullptr) {
            // The cut must come before the release, or freeaddrinfo would follow the link and free
            // the entry being handed out.
            prev->ai_next = nullptr;
            freeaddrinfo(res);
        }
        if (list != nullptr)
            *list = ai;
        else
            freeaddrinfo(ai);
        return fd;
    }
    freeaddrinfo(res);
    return -1;
}

// Tries the addresses in turn on the one socket the caller supplies and still owns afterwards. A
// result of -1 has two meanings: with *list set, a non-blocking connect is in progress on that
// entry; with *list null, no address worked.
extern "C" int hg_connect(const char *node, const char *service, struct addrinfo **list,
                          int flags, int socktype, int *sock) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socktype;
    hints.ai_flags = flags;
    struct addrinfo *res = nullptr;
    if (list != nullptr) *list = nullptr;
    if (sock == nullptr || getaddrinfo(node, service, &hints, &res) != 0) return -1;
    struct addrinfo *ai = res;
    int rc = -1;
    while (ai != nullptr) {
        if (connect(*sock, ai->ai_addr, ai->ai_addrlen) == 0) {
            rc = 0;
            break;
        }
        // Saved at once, before another call can change errno.
        conn_error = errno;
        // A connect in progress stays with its entry: the caller waits on it.
        if (conn_error == EINPROGRESS) break;
        ai = ai->ai_next;
    }
    // Entries already tried are released; the caller owns the rest.
    if (ai != res) {
        // If each address failed, ai is null, p stops at the last entry and the whole list is
        // released. res cannot be null here, since getaddrinfo succeeded.
        struct addrinfo *p = res;
        while (p->ai_next != ai) p = p->ai_next;
        p->ai_next = nullptr;
        freeaddrinfo(res);
    }
    if (list != nullptr)
        *list = ai;
    else if (ai != nullptr)
        freeaddrinfo(ai);
    return rc;
}

// Moves everything from the first IPv4 entry onwards to the front and leaves the order inside both
// parts alone. 6a 6b 4a 4b becomes 4a 4b 6a 6b, but 6a 4a 6b becomes 4a 6b 6a: this is a rotation,
// not a sort.
extern "C" void reorder_acsaddrinfo_list(void) {
    displayAddrInfo(__func__, __LINE__);
    struct addrinfo *prev = nullptr, *v4 = pAcsAddrInfo;
    while (v4 != nullptr && v4->ai_family != AF_INET) {
        prev = v4;
        v4 = v4->ai_next;
    }
    // A null v4 means there is no IPv4 entry or no list; a null prev means that IPv4 already
    // leads. In both cases there is nothing to move.
    if (v4 == nullptr || prev == nullptr) {
        LOG("comm", 4, "all is IPv4 or IPv6, nothing done.\n");
        return;
    }
    LOG("comm", 4, "reorder IPv4 and IPv6, IPv4 first.\n");
    struct addrinfo *tail = v4;
    while (tail->ai_next != nullptr) tail = tail->ai_next;
    // The front part has to be cut off before it is joined to the tail; otherwise the list would
    // form a ring and a walk over it would never end.
    prev->ai_next = nullptr;
    tail->ai_next = pAcsAddrInfo;
    pAcsAddrInfo = v4;
}

extern "C" int getAcsIPFromAddrInfo(const struct addrinfo *entry, char *buf, size_t size) {
    if (entry == nullptr) {
        LOG("comm", 1, " getAcsIPFromAddrInfo return:curAddrInfo is NULL, ret = %d\n", -1);
        return -1;
    }
    if (buf == nullptr || entry->ai_addr == nullptr) return -1;
    return address_text(entry->ai_addr, buf, size);
}

extern "C" void displayAddrInfo(const char *func, int line) {
    LOG("comm", 4, " displayAddrInfo Enter:func = %s linenum = %d \n", func, line);
    for (const struct addrinfo *ai = pAcsAddrInfo; ai != nullptr; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = "";
        if (address_text(ai->ai_addr, text, sizeof text) != 0) continue;
        LOG("comm", 4, "addrResult %s(%d): host   %s is added.\n", func, line, text);
    }
}

// Works on a local copy of the address record; a null pointer or size 0 skips that output.
extern "C" void get_mgmt_address(char *ip, size_t ip_size, char *ifname, size_t ifname_size) {
    tr069_ipaddr_t addr;
    tr069_ipaddr_get(&addr);
    // strnlen stops at the field's size, so a field without a terminator is not read past its end;
    // copy_span then cuts and terminates the result.
    if (ip != nullptr && ip_size > 0) copy_span(ip, ip_size, addr.tr069_ip, strnlen(addr.tr069_ip, sizeof addr.tr069_ip));
    if (ifname != nullptr && ifname_size > 0)
        copy_span(ifname, ifname_size, addr.ifname, strnlen(addr.ifname, sizeof addr.ifname));
}
