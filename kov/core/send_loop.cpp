/*
 * Runs a send from opening the image to closing it. The whole file is read once for its CRC and
 * length, which are stored in the shared state before the first packet, and then rounds go out
 * until send_flag is no longer 1. A round is a table packet numbered 0 and then the image pieces
 * numbered from 1. packet_no is set before each build_packet call, because that call fills the
 * header from the shared state. Payload and packet buffers are single static objects, so only one
 * run may be active at a time.
 */
#include "send_loop.h"

#include <cstring>
#include <memory>
#include <new>

#include "crc32.h"
#include "packet.h"
#include "sender_state.h"

int64_t get_file_size(kov_image &file)
{
    return file.size();
}

int file_crc32(kov_image &file)
{
    int64_t length = get_file_size(file);
    // image_length and the packet field are 32-bit; a length a 32-bit
    // signed long cannot hold is no image we can describe.
    if (length <= 0 || length > INT32_MAX)
        return KOV_INTERNAL;
    std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    if (!whole)
        return KOV_NO_MEMORY;
    // A short read is refused, since a CRC over fewer bytes would not match the announced length.
    long got = file.read_at(0, whole.get(), static_cast<size_t>(length));
    if (got != length)
        return KOV_INTERNAL;
    image_crc = crc32_calc(whole.get(), static_cast<size_t>(length));
    return KOV_OK;
}

long read_file_chunk(kov_image &file, uint64_t offset, uint8_t *buffer, size_t count)
{
    if (buffer == nullptr || count == 0)
        return KOV_BAD_ARG;
    int64_t length = get_file_size(file);
    if (length < 0 || offset >= static_cast<uint64_t>(length))
        return KOV_INTERNAL;
    return file.read_at(offset, buffer, count);
}

void wait_interval_ms(kov_clock &clock, uint32_t ms)
{
    if (ms == 0)
        return;
    uint64_t frequency = clock.frequency();
    if (frequency == 0)
        return;
    uint64_t start = clock.counter();
    for (;;) {
        if (ms >= 100)
            clock.sleep_1ms();
        // Multiplying before dividing keeps the fraction of a second: at 10,000,000 counts per
        // second, 200,000 counts give 20 ms, while dividing first would give 0.
        uint64_t elapsed = (clock.counter() - start) * 1000 / frequency;
        if (elapsed >= ms || send_flag != 1)
            return;
    }
}

namespace {

uint8_t payload[KOV_PAYLOAD_SIZE];

// Ends the run early: everything it opened is closed.
int fail_run(kov_datagram_sink &sink, kov_image &image, int code)
{
    sink.close();
    image.close();
    send_flag = 0;
    return code;
}

bool send_packet(kov_datagram_sink &sink)
{
    // A partly sent datagram counts as a failure too.
    return sink.send(packet_buffer, KOV_PACKET_SIZE) == static_cast<long>(KOV_PACKET_SIZE);
}

}  // namespace

int mcast_send_image(kov_datagram_sink &sink, kov_image &image, kov_clock &clock)
{
    if (!image.open(image_path)) {
        sink.close();
        return KOV_CANNOT_OPEN;
    }
    send_flag = 1;
    int64_t length = get_file_size(image);
    image_length = static_cast<uint32_t>(length < 0 ? 0 : length);
    // Any failure here, a lack of memory included, is reported as KOV_INTERNAL.
    if (file_crc32(image) != KOV_OK)
        return fail_run(sink, image, KOV_INTERNAL);

    round_count = 0;
    const uint32_t pause = interval_ms(interval_text);

    while (send_flag == 1) {
        memset(payload, 0, sizeof payload);
        packet_no = 0;
        fill_partition_payload(payload);
        build_packet(payload, PACKET_TABLE, KOV_PAYLOAD_SIZE);
        if (!send_packet(sink))
            return fail_run(sink, image, KOV_SEND);

        bool stopped_mid_round = false;
        for (;;) {
            // After the table packet and after each full data packet.
            packet_no = packet_no + 1;
            wait_interval_ms(clock, pause);
            if (send_flag != 1) {
                stopped_mid_round = true;
                break;
            }
            // Packet 1 starts at offset 0, packet 2 at 1024, packet 3 at 2048.
            uint32_t offset = (packet_no - 1) * static_cast<uint32_t>(KOV_PAYLOAD_SIZE);
            uint32_t remaining = image_length - offset;
            // Cleared before every read: a short read must not leave the
            // previous piece's bytes behind a valid payload CRC.
            memset(payload, 0, sizeof payload);
            // The comparison is strict, so a round always ends with a PACKET_LAST that carries 1
            // to 1024 bytes. An image of 2500 bytes goes out as 1024, 1024 and 452; one of 2048
            // bytes as a data packet and a full last packet.
            if (remaining > KOV_PAYLOAD_SIZE) {
                read_file_chunk(image, offset, payload, KOV_PAYLOAD_SIZE);
                build_packet(payload, PACKET_DATA, KOV_PAYLOAD_SIZE);
                if (!send_packet(sink))
                    return fail_run(sink, image, KOV_SEND);
                continue;
            }
            read_file_chunk(image, offset, payload, remaining);
            build_packet(payload, PACKET_LAST, remaining);
            if (!send_packet(sink))
                return fail_run(sink, image, KOV_SEND);
            // Counted only once the last packet has been sent, so a round that is stopped midway
            // is not included.
            round_count = round_count + 1;
            wait_interval_ms(clock, pause);
            break;
        }
        if (stopped_mid_round) {
            wait_interval_ms(clock, pause);
            break;
        }
    }
    sink.close();
    image.close();
    return KOV_OK;
}
