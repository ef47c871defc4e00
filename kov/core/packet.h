// The 1086-byte multicast datagram. Every integer is 32-bit little-endian
// and written byte by byte, whatever the host's order.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t KOV_PORT = 13456;
constexpr size_t KOV_PACKET_SIZE = 1086;
constexpr size_t KOV_PAYLOAD_SIZE = 1024;
constexpr size_t KOV_PACKAGE_ID_SIZE = 22;
constexpr size_t KOV_PRODUCT_ID_SIZE = 20;
constexpr size_t KOV_SLOT_SIZE = 32;

enum packet_type : uint32_t {
    PACKET_DATA = 1,
    PACKET_LAST = 2,
    PACKET_TABLE = 4,
};

// Offsets of the header fields.
enum packet_offset : size_t {
    PKT_TYPE_SIZE = 0,
    PKT_NUMBER = 4,
    PKT_PAYLOAD_CRC = 8,
    PKT_IMAGE_LENGTH = 12,
    PKT_IMAGE_CRC = 16,
    PKT_PACKAGE_ID = 20,
    PKT_PRODUCT_ID = 42,
    PKT_PAYLOAD = 62,
};

// The one packet buffer, filled by build_packet.
extern uint8_t packet_buffer[KOV_PACKET_SIZE];

void put_le32(uint8_t *at, uint32_t v);
uint32_t get_le32(const uint8_t *at);

// Fills packet_buffer from `count` payload bytes (the rest of the payload
// field is zero), the type and the shared state.
void build_packet(const uint8_t *payload, uint32_t type, size_t count);

// Writes the partition table into a zeroed 1024-byte payload: one 32-byte
// slot per entry, up to the first entry with an empty name or 32 entries.
void fill_partition_payload(uint8_t *payload);
