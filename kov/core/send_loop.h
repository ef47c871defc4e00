// The sending run: rounds of the partition-table packet and the image in
// 1024-byte pieces, every packet followed by one pause, until send_flag is
// cleared or a send fails. The platform is reached through three small
// interfaces so that the loop runs the same against sockets and fakes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interval.h"

// High-resolution counter and a short sleep.
class kov_clock {
public:
    virtual ~kov_clock() = default;
    virtual uint64_t frequency() = 0;  // counts per second
    virtual uint64_t counter() = 0;
    virtual void sleep_1ms() = 0;
};

// Where the datagrams go (the multicast socket).
class kov_datagram_sink {
public:
    virtual ~kov_datagram_sink() = default;
    // Bytes handed to the network, or a negative value on error.
    virtual long send(const uint8_t *data, size_t length) = 0;
    virtual void close() = 0;
};

// The image file, opened so that nobody can write it while it is open.
class kov_image {
public:
    virtual ~kov_image() = default;
    virtual bool open(const char *path) = 0;
    virtual int64_t size() = 0;  // -1 when unknown
    // Reads up to `count` bytes at `offset`; bytes read or -1.
    virtual long read_at(uint64_t offset, uint8_t *buffer, size_t count) = 0;
    virtual void close() = 0;
};

// Length of the open image; -1 when the platform cannot tell.
int64_t get_file_size(kov_image &file);

// Reads the whole image once and stores its CRC-32 in image_crc.
// Returns 0, 3 (empty, too long for a 32-bit length or a short read) or 11.
int file_crc32(kov_image &file);

// Bytes read, or 1 (no buffer or count 0), or 3 (offset at or past the end).
long read_file_chunk(kov_image &file, uint64_t offset, uint8_t *buffer, size_t count);

// The pause after a packet. Under 100 ms it spins on the counter; from
// 100 ms on it sleeps 1 ms between polls. It ends early, at the next poll,
// once send_flag is no longer 1: Stop must not wait out a pause.
void wait_interval_ms(kov_clock &clock, uint32_t ms);

// One run over the image at image_path. Closes the sink in every case.
// Returns 0, 2, 3 or 12.
int mcast_send_image(kov_datagram_sink &sink, kov_image &image, kov_clock &clock);
