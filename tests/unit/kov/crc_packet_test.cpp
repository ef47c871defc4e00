// CRC-32 and the datagram layout.
#include <gtest/gtest.h>

#include <cstring>

#include "crc32.h"
#include "image_ini.h"
#include "kov_test_util.h"
#include "packet.h"
#include "sender_state.h"

namespace {

// 0xCBF43926 is the published check value of CRC-32 for these nine digits. No input gives 0, but a
// block of zeros does not, so padding counts in a sum.
TEST(Crc32, CheckValueAndEmpty)
{
    // The table has to be there before the first sum is calculated.
    crc32_init_table();
    EXPECT_EQ(0xCBF43926u, crc32_calc("123456789", 9));
    EXPECT_EQ(0u, crc32_calc("", 0));
    uint8_t zeros[1024] = {};
    EXPECT_EQ(0xEFB5AF2Eu, crc32_calc(zeros, sizeof zeros));
}

class PacketLayout : public ::testing::Test {
protected:
    void SetUp() override { reset_kov_state(); }
};

TEST_F(PacketLayout, HeaderFieldsAreLittleEndianAtTheirOffsets)
{
    packet_no = 0x01020304;
    image_length = 0x0A0B0C0D;
    image_crc = 0xDEADBEEF;
    // The ID fills its 22 bytes, which is why it is copied by length: strcpy would write a
    // terminator behind them.
    memcpy(image_ini_info.PACKAGE_ID, "PACKAGE-ID-OF-22-CHARS", 22);  // full: no terminator
    strcpy(image_ini_info.PRODUCT_ID, "PROD");
    uint8_t payload[3] = {7, 8, 9};
    build_packet(payload, PACKET_LAST, 3);

    const uint8_t *p = packet_buffer;
    // The type word 0x40000400 and the packet number 0x01020304, both with the lowest byte first.
    const uint8_t head[] = {0x00, 0x04, 0x00, 0x40, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(0, memcmp(p, head, sizeof head));
    EXPECT_EQ(0xDEADBEEFu, get_le32(p + PKT_IMAGE_CRC));
    EXPECT_EQ(0x0D, p[PKT_IMAGE_LENGTH]);
    EXPECT_EQ(0, memcmp(p + PKT_PACKAGE_ID, "PACKAGE-ID-OF-22-CHARS", 22));
    EXPECT_EQ(0, memcmp(p + PKT_PRODUCT_ID, "PROD\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
    // Three bytes were passed, but the packet always carries 1024: the rest is zero, and the
    // payload CRC covers the padding too.
    uint8_t work[1024] = {7, 8, 9};
    EXPECT_EQ(0, memcmp(p + PKT_PAYLOAD, work, 1024));
    EXPECT_EQ(crc32_calc(work, 1024), get_le32(p + PKT_PAYLOAD_CRC));
}

TEST_F(PacketLayout, TypeWordKeeps1024InLowBits)
{
    // Each word is the type bit plus 0x400, which is 1024, although the payload passed is a single
    // byte.
    const struct { uint32_t type; uint32_t word; } cases[] = {
        {PACKET_TABLE, 0x80000400u}, {PACKET_DATA, 0x20000400u}, {PACKET_LAST, 0x40000400u}};
    for (const auto &c : cases) {
        uint8_t one = 1;
        build_packet(&one, c.type, 1);
        EXPECT_EQ(c.word, get_le32(packet_buffer)) << c.type;
    }
}

// A slot takes 32 bytes: the name in 20, start at 20, end at 24, the cover byte at 28 and three
// zero bytes.
TEST_F(PacketLayout, PartitionSlotsFillInOrderAndLeaveTheRestZero)
{
    strcpy(partition_table[0].name, "boot");
    partition_table[0].start = 0;
    partition_table[0].end = 0x40000;
    partition_table[0].cover = 0;
    // Copies 19 characters with their terminator, which the next line overwrites; the name then
    // fills all 20 bytes.
    memcpy(partition_table[1].name, "twenty-character-nm", 20);
    partition_table[1].name[19] = 'X';
    partition_table[1].start = 0x40000;
    partition_table[1].end = 0x240000;
    partition_table[1].cover = 1;
    strcpy(partition_table[2].name, "cfg");
    partition_table[2].start = 0x240000;
    partition_table[2].end = 0x250000;
    partition_table[2].cover = 1;
    // Entries after an empty name are not part of the table.
    strcpy(partition_table[4].name, "ghost");

    uint8_t payload[1024] = {};
    fill_partition_payload(payload);

    EXPECT_EQ(0, memcmp(payload, "boot\0", 5));
    EXPECT_EQ(0u, get_le32(payload + 20));
    EXPECT_EQ(0x40000u, get_le32(payload + 24));
    // The cover byte is sent as cover plus one: 0 in the table becomes 1 and 1 becomes 2.
    EXPECT_EQ(1, payload[28]);
    EXPECT_EQ(0, memcmp(payload + 32, "twenty-character-nmX", 20));  // no terminator
    EXPECT_EQ(0x40000u, get_le32(payload + 32 + 20));
    EXPECT_EQ(0x240000u, get_le32(payload + 32 + 24));
    EXPECT_EQ(2, payload[32 + 28]);
    EXPECT_EQ(2, payload[64 + 28]);
    for (int i = 29; i < 32; ++i)
        EXPECT_EQ(0, payload[i]);
    // Three slots end at byte 96. Entry 3 has an empty name and ends the table, so "ghost" in
    // entry 4 must leave no trace.
    for (size_t i = 3 * 32; i < 1024; ++i)
        ASSERT_EQ(0, payload[i]) << i;
}

}  // namespace
