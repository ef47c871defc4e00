/*
 * Checks the bounded string helpers, the token splitter, the list builder and the number and path
 * parsers against literal inputs. Most tests walk a table of input, expected return code and
 * expected output, and stream the input into the failure message so that a broken row can be
 * found. Where it matters what a call leaves alone, the buffer or slot gets a known pattern first.
 * Each test owns its buffers, so none depends on another having run.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "runtime/utils.h"

namespace {

struct CopyCase {
    const char *src;
    size_t size;
    int rc;
    const char *result;
};

TEST(BoundedCopy, StrcpySTable) {
    const CopyCase cases[] = {
        {"abcde", 6, 0, "abcde"},   // exactly fits
        {"abcdef", 6, -2, "abcde"}, // one too many: cut, terminated
        {"", 1, 0, ""},
        {"a", 1, -2, ""},           // room for the terminator only
        {"abc", 100, 0, "abc"},
    };
    for (const CopyCase &c : cases) {
        char buf[16];
        // The fill removes stray zero bytes, so the string comparison passes only if strcpy_s
        // wrote its own terminator.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(strcpy_s(buf, c.src, c.size), c.rc) << c.src << " size " << c.size;
        EXPECT_STREQ(buf, c.result);
    }
}

TEST(BoundedCopy, StrcpySRefusals) {
    char buf[4] = "zz";
    EXPECT_EQ(strcpy_s(nullptr, "a", 4), -1);
    EXPECT_EQ(strcpy_s(buf, nullptr, 4), -1);
    // Size 0 leaves no room even for a terminator, so the answer is the code for a cut text, -2,
    // and not the -1 of a null pointer.
    EXPECT_EQ(strcpy_s(buf, "abc", 0), -2);
    EXPECT_STREQ(buf, "zz");  // nothing written for size 0
}

struct CatCase {
    const char *initial;
    const char *src;
    int rc;
    const char *result;
};

TEST(BoundedCopy, StrcatSTable) {
    // The buffer holds 6 bytes in every case.
    const CatCase cases[] = {
        {"abc", "de", 0, "abcde"},
        {"abc", "def", -2, "abcde"},
        {"", "abcde", 0, "abcde"},
        {"", "abcdef", -2, "abcde"},
        {"abcde", "", 0, "abcde"},
        {"abcde", "f", -2, "abcde"},
    };
    for (const CatCase &c : cases) {
        char buf[6];
        strcpy(buf, c.initial);
        // The limit is the whole buffer, not the space left: "abc" takes 3 of the 6 bytes and the
        // terminator 1, so two more characters fit and "def" ends as "abcde" with -2.
        EXPECT_EQ(strcat_s(buf, c.src, sizeof buf), c.rc) << c.initial << "+" << c.src;
        EXPECT_STREQ(buf, c.result);
    }
}

TEST(BoundedCopy, StrcatSUnterminatedBufferUntouched) {
    char buf[6];
    memset(buf, 'q', sizeof buf);
    EXPECT_EQ(strcat_s(buf, "a", sizeof buf), -2);
    // The explicit length 6 is needed because the buffer holds no terminator, and a C string read
    // would run past its end.
    EXPECT_EQ(std::string(buf, 6), "qqqqqq");
    EXPECT_EQ(strcat_s(nullptr, "a", 6), -1);
    EXPECT_EQ(strcat_s(buf, nullptr, 6), -1);
}

TEST(Split, SkipsEmptyPiecesAndRefusesBadInput) {
    char b0[512], b1[512], b2[512];
    char *bufs[] = {b0, b1, b2};
    // The input yields just two pieces, so b2 is emptied first to give the last comparison a
    // defined text.
    b2[0] = '\0';
    ASSERT_EQ(split(bufs, ",a,,b,", ","), 0);
    EXPECT_STREQ(b0, "a");
    EXPECT_STREQ(b1, "b");
    EXPECT_STREQ(b2, "");

    EXPECT_EQ(split(bufs, "", ","), -1);
    EXPECT_EQ(split(bufs, nullptr, ","), -1);
    EXPECT_EQ(split(bufs, "a,b", ""), -1);
    EXPECT_EQ(split(bufs, "a,b", nullptr), -1);
    // The longest accepted input has 511 characters, which with the terminator equals the 512
    // bytes of each buffer.
    EXPECT_EQ(split(bufs, std::string(512, 'a').c_str(), ","), -1);
    EXPECT_EQ(split(bufs, std::string(511, 'a').c_str(), ","), 0);
}

TEST(Split, BoundedVariantDropsTokensBeyondItsBuffers) {
    char b0[512], b1[512], guard[512] = "untouched";
    // The guard follows the two buffers that split_n is told about, so a third token written
    // anyway would change its text. The dropped token still gives a result of 0.
    char *bufs[] = {b0, b1, guard};
    ASSERT_EQ(split_n(bufs, 2, "1.1.1.1;2.2.2.2;3.3.3.3", ";"), 0);
    EXPECT_STREQ(b0, "1.1.1.1");
    EXPECT_STREQ(b1, "2.2.2.2");
    EXPECT_STREQ(guard, "untouched");
}

TEST(ParamCat, SeparatorOnlyBetweenItems) {
    char list[32] = "";
    EXPECT_EQ(paramCat(list, "a", ",", sizeof list), 0);
    EXPECT_STREQ(list, "a");
    // An empty or null item goes in as a single space after the separator. The separator itself
    // brings no space, as "abc,def" in the next test shows.
    EXPECT_EQ(paramCat(list, "", ",", sizeof list), 0);
    EXPECT_STREQ(list, "a, ");
    EXPECT_EQ(paramCat(list, nullptr, ",", sizeof list), 0);
    EXPECT_STREQ(list, "a, , ");
}

TEST(ParamCat, RefusalsLeaveTheListUnchanged) {
    char list[8] = "abc";
    EXPECT_EQ(paramCat(nullptr, "x", ",", 8), -1);
    EXPECT_EQ(paramCat(list, "x", "", 8), -1);
    EXPECT_EQ(paramCat(list, "x", nullptr, 8), -1);
    EXPECT_EQ(paramCat(list, "defgh", ",", 8), -1);  // 3 + 5 + 1 > 8
    EXPECT_STREQ(list, "abc");
    // Needs exactly size characters: passes the check, comes back cut.
    EXPECT_EQ(paramCat(list, "defg", ",", 8), -2);
    // The check counts 3 + 4 + 1 = 8 characters without the terminator, so the last letter is lost
    // and 7 characters plus the terminator fill the list.
    EXPECT_STREQ(list, "abc,def");
}

TEST(IsNumberStr, Table) {
    struct {
        // With 1, a single leading minus is accepted if digits follow, so "-12" passes while "-"
        // and "--1" fail. With 0, "-12" fails as well.
        int allow_minus;
        const char *text;
        int rc;
    } cases[] = {
        {0, "0", 0},   {0, "007", 0},  {0, "-12", -1}, {1, "-12", 0}, {1, "-", -1},
        {0, "-", -1},  {1, "", -1},    {0, "", -1},    {0, "+1", -1}, {0, " 1", -1},
        {0, "1a", -1}, {1, "--1", -1}, {0, "\xc3\xa9", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_number_str(c.allow_minus, c.text), c.rc) << c.allow_minus << " " << c.text;
    EXPECT_EQ(is_number_str(0, nullptr), -1);
}

TEST(PathLocate, Table) {
    struct {
        const char *path;
        int rc;
        // Numeric components in path order, with 0 in unused slots. "01" counts as 1, "-1" is not
        // counted, and a number that is too large becomes 2147483647. A fifth number gives -1 but
        // the first four stay stored.
        int n[4];
    } cases[] = {
        {"InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1.SubnetMask",
         0, {1, 2, 1, 0}},
        {"InternetGatewayDevice.LANDevice.1.WLANConfiguration.5.", 0, {1, 5, 0, 0}},
        {"InternetGatewayDevice.DeviceInfo.SerialNumber", 0, {0, 0, 0, 0}},
        {"", 0, {0, 0, 0, 0}},
        {"A.1.B.2.C.3.D.4", 0, {1, 2, 3, 4}},
        {"A.1.B.2.C.3.D.4.E.5", -1, {1, 2, 3, 4}},
        {"A.01..7.", 0, {1, 7, 0, 0}},
        {"A.99999999999999999999.B", 0, {2147483647, 0, 0, 0}},
        {"A.-1.B", 0, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // The 9s show that path_locate itself clears the slots it has no number for, even on an
        // empty path.
        int n[4] = {9, 9, 9, 9};
        EXPECT_EQ(path_locate(c.path, n), c.rc) << c.path;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i], c.n[i]) << c.path << " slot " << i;
    }
}

TEST(PathLocate, LongPathsAndComponentsAreSafe) {
    std::string path = "InternetGatewayDevice";
    // Each added component has 201 characters and the whole path over 8000, so neither may be
    // assumed to fit a small fixed buffer.
    for (int i = 0; i < 40; ++i) path += ".X" + std::string(200, 'y');
    int n[4];
    EXPECT_EQ(path_locate(path.c_str(), n), 0);
    EXPECT_EQ(n[0], 0);
}

TEST(Number32, StrtoulSaturatesLikeTheGateway) {
    struct {
        const char *text;
        // Results stop at the 32-bit limit even where unsigned long has 64 bits. "-1" reaches the
        // same number by negation, not by being too large.
        uint32_t value;
    } cases[] = {
        {"0", 0u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999", 4294967295u},
        {"  42abc", 42u},
        {"-1", 4294967295u},
        {"", 0u},
    };
    for (const auto &c : cases) EXPECT_EQ(strtoul32(c.text, nullptr, 10), c.value) << c.text;
    char *end = nullptr;
    const char *t = "12x";
    strtoul32(t, &end, 10);
    EXPECT_EQ(end, t + 2);
}

TEST(Number32, SignedConversions) {
    EXPECT_EQ(strtol32("-2147483648", nullptr, 10), INT32_MIN);
    // One step beyond either limit gives the limit itself, so a wider long must not be cut down to
    // its low 32 bits.
    EXPECT_EQ(strtol32("-2147483649", nullptr, 10), INT32_MIN);
    EXPECT_EQ(strtol32("2147483648", nullptr, 10), INT32_MAX);
    EXPECT_EQ(atoi32("-5"), -5);
    EXPECT_EQ(atoi32("5x"), 5);
    EXPECT_EQ(atoi32("x"), 0);
}

}  // namespace
