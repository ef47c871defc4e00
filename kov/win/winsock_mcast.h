// The multicast socket: set-up on a card's address, close, and the sink
// that hands each packet to it.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "send_loop.h"

// Group address of the run, from multicast_ip_text.
extern in_addr multicast_group;

// Opens and prepares the socket on the local address text.
// Returns 0, 10 (a set-up step failed) or 16 (the card has no address).
int mcast_socket_open(SOCKET *out, const char *local_address);

// Shuts the socket down, closes it and ends its use of Winsock.
int mcast_socket_close(SOCKET s);

class winsock_sink : public kov_datagram_sink {
public:
    explicit winsock_sink(SOCKET s);
    long send(const uint8_t *data, size_t length) override;
    void close() override;

private:
    SOCKET socket_;
    sockaddr_in destination_;
};
