// 32-bit number parsing, the card list and the address checks.
#include <gtest/gtest.h>

#include "kov_test_util.h"
#include "netcard.h"
#include "num32.h"
#include "sender_state.h"

namespace {

TEST(Num32, UnsignedSaturatesLikeA32BitStrtoul)
{
    // A negative number within 32 bits wraps, so "-1" becomes 4294967295. "-4294967296" is already
    // too large before the sign is applied and saturates instead of wrapping to 0. Parsing stops
    // at the first character that does not fit: "0xg" yields its leading 0, and "10-20" yields
    // 0x10.
    const struct { const char *text; int base; uint32_t value; } cases[] = {
        {"3735928559", 10, 3735928559u},
        {"4294967295", 10, 4294967295u},
        {"4294967296", 10, 4294967295u},
        {"99999999999999999999", 10, 4294967295u},
        {"  \t42abc", 10, 42u},
        {"+7", 10, 7u},
        {"-1", 10, 4294967295u},
        {"-4294967296", 10, 4294967295u},
        {"abc", 10, 0u},
        {"", 10, 0u},
        {"0x40000", 16, 0x40000u},
        {"0X1f", 16, 0x1fu},
        {"ffffffff", 16, 0xffffffffu},
        {"100000000", 16, 0xffffffffu},
        {"0xg", 16, 0u},
        {"10-20", 16, 0x10u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, parse_u32(c.text, c.base)) << c.text;
    EXPECT_EQ(0u, parse_u32(nullptr, 10));
}

TEST(Num32, SignedSaturatesLikeA32BitStrtol)
{
    const struct { const char *text; int32_t value; } cases[] = {
        {"2049", 2049},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-12", -12},
        {" 20ms", 20},
        {"x", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, parse_s32(c.text)) << c.text;
}

TEST(Netcards, LinesAndPickedAddress)
{
    reset_kov_state();
    std::vector<adapter_entry> cards;
    cards.push_back({"Realtek PCIe GbE Family Controller", "192.0.2.1"});
    // Too long on both sides: the name is cut to 45 characters and the address to 37, which with
    // "...IP:" makes a line of 88.
    cards.push_back({std::string(60, 'D'), std::string(40, '9')});
    for (int i = 0; i < 10; ++i)
        cards.push_back({"extra " + std::to_string(i), "10.0.0." + std::to_string(i)});
    netcard_list_fill(cards);
    EXPECT_STREQ("Realtek PCIe GbE Family Controller...IP:192.0.2.1", netcard_list[0]);
    EXPECT_EQ(std::string(45, 'D') + "...IP:" + std::string(37, '9'), netcard_list[1]);
    // Twelve cards go in and ten are listed. Two fixed cards come first, so index 9 is "extra 7",
    // and the last two extras are dropped.
    EXPECT_STREQ("extra 7...IP:10.0.0.7", netcard_list[9]);

    netcard_pick(cards, 0);
    EXPECT_STREQ("192.0.2.1", local_ip_text);
    // Index 10 exists in the vector but is beyond the list. A refused index leaves the address
    // picked earlier in place rather than clearing it.
    netcard_pick(cards, 10);  // only the first ten are looked at
    EXPECT_STREQ("192.0.2.1", local_ip_text);
    netcard_pick(cards, -1);
    EXPECT_STREQ("192.0.2.1", local_ip_text);
    netcard_pick(cards, 11);
    EXPECT_STREQ("192.0.2.1", local_ip_text);

    netcard_list_fill({});
    EXPECT_STREQ("", netcard_list[0]);
}

TEST(Addresses, LocalAndMulticastChecks)
{
    EXPECT_EQ(16, check_local_address("0.0.0.0"));
    EXPECT_EQ(16, check_local_address(""));
    EXPECT_EQ(16, check_local_address(nullptr));
    EXPECT_EQ(0, check_local_address("192.0.2.1"));

    // Only the first octet is judged, and 224 to 239 pass with both ends included.
    EXPECT_EQ(4, check_multicast_ip(223));
    EXPECT_EQ(0, check_multicast_ip(224));
    EXPECT_EQ(0, check_multicast_ip(239));
    EXPECT_EQ(4, check_multicast_ip(240));
    EXPECT_EQ(4, check_multicast_ip(192));

    format_multicast_ip(239, 255, 255, 250);
    EXPECT_STREQ("239.255.255.250", multicast_ip_text);
    // Each octet is reduced to its low eight bits: 480 becomes 224 and 512 becomes 0.
    format_multicast_ip(224 + 256, 0, 512, 119);
    EXPECT_STREQ("224.0.0.119", multicast_ip_text);
}

}  // namespace
