/*
 * Prepares a UDP socket bound to one card's address and sends datagrams through it to the
 * multicast group. multicast_group must be set before mcast_socket_open and before a winsock_sink
 * is constructed, since both copy it. Each successful open holds one Winsock start-up, which
 * mcast_socket_close gives back, directly or through the sink's close.
 */
#include "winsock_mcast.h"

#include <cstring>

#include "netcard.h"
#include "packet.h"
#include "sender_state.h"

in_addr multicast_group;

namespace {

bool set_option(SOCKET s, int level, int name, const void *value, int length)
{
    return setsockopt(s, level, name, static_cast<const char *>(value), length) == 0;
}

}  // namespace

int mcast_socket_open(SOCKET *out, const char *local_address)
{
    if (check_local_address(local_address) != KOV_OK)
        return KOV_NO_CARD_ADDRESS;
    in_addr local;
    local.s_addr = inet_addr(local_address);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return KOV_SOCKET;
    // WSAStartup can succeed with a lower version than asked for, and that success still has to be
    // paired with a WSACleanup.
    if (wsa.wVersion != MAKEWORD(2, 2)) {
        WSACleanup();
        return KOV_SOCKET;
    }
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return KOV_SOCKET;
    }

    BOOL reuse = TRUE;
    sockaddr_in bind_to;
    memset(&bind_to, 0, sizeof bind_to);
    bind_to.sin_family = AF_INET;
    bind_to.sin_port = htons(KOV_PORT);
    bind_to.sin_addr = local;
    ip_mreq join;
    join.imr_multiaddr = multicast_group;
    join.imr_interface = local;
    // A time to live of 1 keeps the datagrams on the local network: no router forwards them.
    DWORD ttl = 1;
    DWORD loop = 0;

    // The chain stops at the first failing step. SO_REUSEADDR has to come before bind to have any
    // effect on it.
    bool ok = set_option(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) &&
              bind(s, reinterpret_cast<sockaddr *>(&bind_to), sizeof bind_to) == 0 &&
              set_option(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) &&
              set_option(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    if (ok) {
        set_option(s, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);  // best effort
        // Sends multicast out through the chosen card; otherwise the system's routing would pick
        // the interface.
        ok = set_option(s, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
    }
    if (!ok) {
        mcast_socket_close(s);
        return KOV_SOCKET;
    }
    *out = s;
    return KOV_OK;
}

int mcast_socket_close(SOCKET s)
{
    shutdown(s, SD_BOTH);
    closesocket(s);
    // Comes last, as the socket calls above need Winsock still started.
    WSACleanup();
    return KOV_OK;
}

winsock_sink::winsock_sink(SOCKET s) : socket_(s)
{
    memset(&destination_, 0, sizeof destination_);
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(KOV_PORT);
    destination_.sin_addr = multicast_group;
}

long winsock_sink::send(const uint8_t *data, size_t length)
{
    return sendto(socket_, reinterpret_cast<const char *>(data), static_cast<int>(length), 0,
                  reinterpret_cast<const sockaddr *>(&destination_), sizeof destination_);
}

void winsock_sink::close()
{
    if (socket_ != INVALID_SOCKET)
        mcast_socket_close(socket_);
    // Makes a second close do nothing, so that WSACleanup runs once for the one start-up.
    socket_ = INVALID_SOCKET;
}
