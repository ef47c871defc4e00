// The resolver answers from the name table $AGENT_ROOT/sim/hosts: lines of a
// name followed by its addresses in the order to try ("acs.example 10.0.0.5
// 2001:db8::5"). A numeric host answers itself; any other name has no
// address. Nothing is ever asked of the machine's own resolver.
#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>

#include <sstream>
#include <string>
#include <vector>

#include "resolver.h"
#include "sim_common.h"
#include "sim_state.h"

namespace {

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool is_numeric(const char *host) {
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

std::vector<std::string> lookup(const char *host) {
    std::string table;
    if (sim::read_file(sim::state_path("hosts"), table)) {
        std::istringstream in(table);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> w = words(line.substr(0, line.find('#')));
            if (w.size() >= 2 && strcasecmp(w[0].c_str(), host) == 0)
                return std::vector<std::string>(w.begin() + 1, w.end());
        }
    }
    if (is_numeric(host)) return {host};
    return {};
}

}  // namespace

extern "C" struct addrinfo *gethostbyname_tr069voip_v4v6(const char *host, int mode,
                                                         const char *ifname) {
    gwsim::Call call("gethostbyname_tr069voip_v4v6");
    call.arg("host", host).arg("mode", static_cast<long>(mode)).arg("ifname", ifname);
    gwsim::Answer a = gwsim::pick("gethostbyname_tr069voip_v4v6");
    std::vector<std::string> addresses;
    if (a.given && a.result != 0)
        addresses.clear();
    else if (a.has_text)
        addresses = words(a.text);
    else if (host != nullptr)
        addresses = lookup(host);

    // One numeric look-up per address, chained: each entry is an ordinary
    // getaddrinfo entry, so freeaddrinfo releases the whole chain.
    struct addrinfo *head = nullptr, **tail = &head;
    std::string answered;
    for (const std::string &address : addresses) {
        struct addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        struct addrinfo *entry = nullptr;
        if (getaddrinfo(address.c_str(), nullptr, &hints, &entry) != 0 || entry == nullptr)
            continue;
        *tail = entry;
        while (*tail != nullptr) tail = &(*tail)->ai_next;
        answered += (answered.empty() ? "" : " ") + address;
    }
    call.done_text(head == nullptr ? "(none)" : answered);
    return head;
}
