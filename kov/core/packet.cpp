/*
 * Lays out one packet in packet_buffer, with its numbers in little-endian order. The packet
 * number, image length, image CRC and ids come from shared state and image_ini_info, so these have
 * to be set before build_packet runs. fill_partition_payload prepares a payload that lists the
 * partitions.
 */
#include "packet.h"

#include <cstring>

#include "crc32.h"
#include "image_ini.h"
#include "sender_state.h"

uint8_t packet_buffer[KOV_PACKET_SIZE];

void put_le32(uint8_t *at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_le32(const uint8_t *at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void build_packet(const uint8_t *payload, uint32_t type, size_t count)
{
    uint8_t work[KOV_PAYLOAD_SIZE];
    // Cleared before the payload is copied, so payload must not point into packet_buffer.
    memset(packet_buffer, 0, sizeof packet_buffer);
    memset(work, 0, sizeof work);
    if (count > KOV_PAYLOAD_SIZE)
        count = KOV_PAYLOAD_SIZE;
    if (payload && count)
        memcpy(work, payload, count);

    // The low 29 bits say 1024 even in a shorter last packet.
    put_le32(packet_buffer + PKT_TYPE_SIZE, type << 29 | static_cast<uint32_t>(KOV_PAYLOAD_SIZE));
    put_le32(packet_buffer + PKT_NUMBER, packet_no.load());
    // Covers all of work, including the zeros that pad a short payload.
    put_le32(packet_buffer + PKT_PAYLOAD_CRC, crc32_calc(work, sizeof work));
    put_le32(packet_buffer + PKT_IMAGE_LENGTH, image_length.load());
    put_le32(packet_buffer + PKT_IMAGE_CRC, image_crc.load());
    memcpy(packet_buffer + PKT_PACKAGE_ID, image_ini_info.PACKAGE_ID, KOV_PACKAGE_ID_SIZE);
    memcpy(packet_buffer + PKT_PRODUCT_ID, image_ini_info.PRODUCT_ID, KOV_PRODUCT_ID_SIZE);
    memcpy(packet_buffer + PKT_PAYLOAD, work, sizeof work);
}

void fill_partition_payload(uint8_t *payload)
{
    // The list ends at the first empty name. Slots after it stay as the caller had them, and
    // payload needs room for KOV_PARTITION_MAX slots.
    for (int i = 0; i < KOV_PARTITION_MAX && partition_table[i].name[0] != '\0'; ++i) {
        const partition_entry &e = partition_table[i];
        uint8_t *slot = payload + static_cast<size_t>(i) * KOV_SLOT_SIZE;
        memset(slot, 0, KOV_SLOT_SIZE);
        // strncpy semantics: zero-padded, no terminator at 20 characters.
        size_t n = strnlen(e.name, KOV_PARTITION_NAME);
        memcpy(slot, e.name, n);
        put_le32(slot + 20, e.start);
        put_le32(slot + 24, e.end);
        // A cover flag of 1 gives 2 and any other gives 1, so a filled slot never has 0 here.
        slot[28] = e.cover == 1 ? 2 : 1;
    }
}
