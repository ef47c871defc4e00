/*
 * Feeds the value checks with good, bad and boundary input and compares exact return codes. The
 * valid_param checks answer 1 for a valid value, 0 for an invalid one and -1 when the input itself
 * cannot be judged, such as a null pointer or a record of the wrong type; URLCheck uses 0 and -1
 * instead. Some take bare text, others a param_check_info that joins a value type, a check kind
 * and a pointer to the value. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/paramvalue_check.h"

namespace {

// The exact code is compared, not just true or false, since 0 and -1 mean different things to a
// caller.
struct TextCase {
    const char *text;
    int rc;
};

// Leading zeros are allowed, so a limit on length cannot stand in for a limit on value: the
// 14-digit text is valid. 18446744073709551616 is 2 to the 64th and would wrap to 0 in a 64-bit
// sum, so the range has to be checked while digits are added.
TEST(ValueCheck, UnsignedText) {
    const TextCase cases[] = {
        {"0", 1},           {"4294967295", 1}, {"4294967296", 0}, {"00004294967295", 1},
        {"18446744073709551616", 0}, {"", 0}, {"+1", 0}, {"-1", 0}, {" 1", 0}, {"1 ", 0},
        {"12a", 0},
    };
    for (const TextCase &c : cases) EXPECT_EQ(valid_param_uint_str(c.text), c.rc) << c.text;
    EXPECT_EQ(valid_param_uint_str(nullptr), -1);
}

// The range is uneven: -2147483648 is valid but 2147483648 is not, so the sign must be known
// before the limit is applied. A minus needs at least one digit after it, and a plus is refused.
TEST(ValueCheck, SignedText) {
    const TextCase cases[] = {
        {"-2147483648", 1}, {"2147483647", 1}, {"2147483648", 0}, {"-2147483649", 0},
        {"-", 0},           {"", 0},           {"+5", 0},         {"-0", 1},
        {"--1", 0},         {"007", 1},
    };
    for (const TextCase &c : cases) EXPECT_EQ(valid_param_int_str(c.text), c.rc) << c.text;
    EXPECT_EQ(valid_param_int_str(nullptr), -1);
}

// A tab is ASCII but not printable, which is where the two checks part. The bytes c3 and a9 are
// above 0x7f and fail both; 0x7f itself is a control character, so the printable range ends at
// 0x7e.
TEST(ValueCheck, AsciiAndPrintable) {
    EXPECT_EQ(valid_param_ascii_str(""), 1);
    EXPECT_EQ(valid_param_ascii_str("tab\there"), 1);
    EXPECT_EQ(valid_param_ascii_str("caf\xc3\xa9"), 0);
    EXPECT_EQ(valid_param_ascii_str(nullptr), -1);

    EXPECT_EQ(valid_param_printable_str(""), 1);
    EXPECT_EQ(valid_param_printable_str("InternetGatewayDevice.DeviceInfo."), 1);
    EXPECT_EQ(valid_param_printable_str("tab\there"), 0);
    EXPECT_EQ(valid_param_printable_str("caf\xc3\xa9"), 0);
    EXPECT_EQ(valid_param_printable_str("del\x7f"), 0);
    EXPECT_EQ(valid_param_printable_str(nullptr), -1);
}

// The record's type picks the address family. A good address of the other family gives 0, while a
// type that is no address type gives -1 whatever the text is.
TEST(ValueCheck, IpAddresses) {
    struct {
        uint32_t type;
        const char *text;
        int rc;
    } cases[] = {
        {PARAM_VALUE_IPV4, "192.0.2.1", 1}, {PARAM_VALUE_IPV4, "256.0.0.1", 0},
        {PARAM_VALUE_IPV4, "1.2.3", 0},     {PARAM_VALUE_IPV4, "::1", 0},
        {PARAM_VALUE_IPV6, "2001:db8::1", 1}, {PARAM_VALUE_IPV6, "192.0.2.1", 0},
        {PARAM_VALUE_STRING, "192.0.2.1", -1},
    };
    for (const auto &c : cases) {
        // The cast is needed because the record holds a non-const pointer. It points at a string
        // literal, so a check must not write through it.
        param_check_info info{c.type, 0, const_cast<char *>(c.text)};
        EXPECT_EQ(valid_param_ip_str(&info), c.rc) << c.text;
    }
    param_check_info none{PARAM_VALUE_IPV4, 0, nullptr};
    EXPECT_EQ(valid_param_ip_str(&none), -1);
}

// The scheme is matched without regard to case, and a space makes the URL bad. The last two rows
// sit on either side of the length limit: 7 characters of scheme plus 248 or 249.
TEST(ValueCheck, Urls) {
    const struct {
        std::string text;
        int rc;
    } cases[] = {
        {"http://acs.example.net/acs", 0},
        {"HTTPS://ACS.EXAMPLE.NET", 0},
        {"ftp://acs.example.net", -1},
        {"http://acs.example.net /x", -1},
        {"acs.example.net", -1},
        {"http://" + std::string(248, 'a'), 0},   // 255 characters
        {"http://" + std::string(249, 'a'), -1},  // 256 characters
    };
    for (const auto &c : cases) EXPECT_EQ(URLCheck(c.text.c_str()), c.rc) << c.text;
    EXPECT_EQ(URLCheck(nullptr), -1);

    param_check_info url{PARAM_VALUE_URL, 0, const_cast<char *>("http://a/")};
    EXPECT_EQ(valid_param_url(&url), 1);
    // An empty URL is an invalid value in a proper record, hence 0 and not -1.
    param_check_info empty{PARAM_VALUE_URL, 0, const_cast<char *>("")};
    EXPECT_EQ(valid_param_url(&empty), 0);
}

TEST(ValueCheck, AddressConversionsAreInverse) {
    const char *addresses[] = {"0.0.0.0", "192.0.2.1", "255.255.255.255", "10.0.0.1"};
    for (const char *a : addresses) {
        uint32_t v = 0;
        ASSERT_EQ(inet_ptol(a, &v), 1) << a;
        // The longest dotted address has 15 characters, so 16 bytes hold it with its terminator.
        char buf[16];
        ASSERT_NE(inet_ltop(v, buf, sizeof buf), nullptr);
        EXPECT_STREQ(buf, a);
    }
    uint32_t v = 7;
    EXPECT_EQ(inet_ptol("192.0.2.1", &v), 1);
    EXPECT_EQ(v, 0xC0000201u);  // host order: first byte most significant
    // A failed conversion clears the output, so the value left by the call before does not
    // survive.
    EXPECT_EQ(inet_ptol("not an address", &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(inet_ptol(nullptr, &v), -1);
    // A buffer that is too small gives null instead of a cut address.
    char small[4];
    EXPECT_EQ(inet_ltop(0xC0000201u, small, sizeof small), nullptr);
}

// The zone may be absent, Z or an offset, but the T between date and time is required.
TEST(ValueCheck, DateTime) {
    const TextCase cases[] = {
        {"0001-01-01T00:00:00Z", 1},
        {"2024-03-01T08:15:02", 1},
        {"2024-03-01T08:15:02Z", 1},
        {"2024-03-01T08:15:02+01:00", 1},
        {"2024-03-01 08:15:02", 0},
        {"yesterday", 0},
        {"", 0},
    };
    for (const TextCase &c : cases) {
        param_check_info info{PARAM_VALUE_DATETIME, 0, const_cast<char *>(c.text)};
        EXPECT_EQ(valid_param_datetime(&info), c.rc) << c.text;
    }
    param_check_info wrong{PARAM_VALUE_STRING, 0, const_cast<char *>("2024-03-01T08:15:02")};
    EXPECT_EQ(valid_param_datetime(&wrong), -1);
}

TEST(ValueCheck, RecordChecks) {
    param_check_info mac{PARAM_VALUE_MAC, 0, const_cast<char *>("00:1a:2B:3c:4D:5e")};
    EXPECT_EQ(valid_param_mac(&mac), 1);
    param_check_info badmac{PARAM_VALUE_MAC, 0, const_cast<char *>("00-1a-2B-3c-4D-5e")};
    EXPECT_EQ(valid_param_mac(&badmac), 0);
    param_check_info hexmac{PARAM_VALUE_MAC, 0, const_cast<char *>("00:1a:2B:3c:4D:5g")};
    EXPECT_EQ(valid_param_mac(&hexmac), 0);

    // The limit is inclusive and excludes the terminator: four characters pass a maximum of 4 and
    // fail 3.
    param_check_info len{PARAM_VALUE_STRING, PARAM_CHECK_STR_MAXLEN, const_cast<char *>("abcd")};
    EXPECT_EQ(valid_param_str_len(&len, 4), 1);
    EXPECT_EQ(valid_param_str_len(&len, 3), 0);

    // 4000000000 does not fit a signed 32-bit integer. Compared as signed it would be negative and
    // fall below the minimum of 1, so the check must stay unsigned.
    uint32_t u = 4000000000u;
    param_check_info ur{PARAM_VALUE_UINT, PARAM_CHECK_UINT_RANGE, &u};
    EXPECT_EQ(valid_param_uint_range(&ur, 1, 4294967295u), 1);
    EXPECT_EQ(valid_param_uint_range(&ur, 1, 100), 0);

    int32_t i = -5;
    param_check_info ir{PARAM_VALUE_INT, PARAM_CHECK_INT_RANGE, &i};
    EXPECT_EQ(valid_param_int_range(&ir, -10, 0), 1);
    EXPECT_EQ(valid_param_int_range(&ir, 0, 10), 0);

    // The value -5 is the second entry: a count of 3 finds it, and a count of 1 must stop before
    // it.
    const int32_t ilist[] = {1, -5, 9};
    param_check_info ie{PARAM_VALUE_INT, PARAM_CHECK_INT_ENUM, &i};
    EXPECT_EQ(valid_param_int_enum(&ie, ilist, 3), 1);
    EXPECT_EQ(valid_param_int_enum(&ie, ilist, 1), 0);

    const uint32_t ulist[] = {7, 4000000000u};
    param_check_info ue{PARAM_VALUE_UINT, PARAM_CHECK_UINT_ENUM, &u};
    EXPECT_EQ(valid_param_uint_enum(&ue, ulist, 2), 1);

    const char *slist[] = {"Enabled", "Disabled"};
    param_check_info se{PARAM_VALUE_STRING, PARAM_CHECK_STR_ENUM, const_cast<char *>("Disabled")};
    EXPECT_EQ(valid_param_str_enum(&se, slist, 2), 1);
    // The first entry does not match, so the search reaches the null one. That makes the list
    // unusable and gives -1, not a plain "no match".
    const char *holey[] = {"Enabled", nullptr};
    EXPECT_EQ(valid_param_str_enum(&se, holey, 2), -1);
    // A record of the wrong kind is refused by every check.
    EXPECT_EQ(valid_param_uint_range(&ir, 0, 1), -1);
}

}  // namespace
