// The description file: keys, covered head and its CRC, partition syntax,
// and where the file of an image is looked for.
#include <gtest/gtest.h>

#include <cstring>

#include "crc32.h"
#include "image_ini.h"
#include "kov_test_util.h"
#include "sender_state.h"

namespace {

// Each line is 2 + 2000 + 2 = 2004 bytes, so eight lines make 16032 bytes and nine make 18036. It
// takes nine to push a head over 16384 bytes by comments alone.
std::string long_comments(int lines)
{
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "//" + std::string(2000, 'c') + "\r\n";
    return s;
}

// The parser leaves its results in globals, so each test starts from cleared ones. reset_kov_state
// does not touch ini_head or ini_head_length; before a parse those may still hold what an earlier
// test left.
class ImageIni : public ::testing::Test {
protected:
    void SetUp() override { reset_kov_state(); }

    int parse_text(const std::string &text)
    {
        write_file(dir.path("fw.ini"), text);
        return parse_image_ini(dir.path("fw.ini").c_str());
    }

    // PARTITIONS has to stay the last line, because described() appends "INI_CRC_SUM=" right after
    // it and takes the CRC up to there. IMAGE_SIZE and FIRMWARE_CRC_SUM belong to no real image;
    // the tests only read them back as text.
    std::string body(const std::string &partitions = "p1,0x0-0x40000,uncover|p2,0x40000-0x240000,cover")
    {
        return "//******image description*****\r\n"
               "IMAGE_NAME=fw.bin\r\n"
               "IMAGE_SIZE=2049\r\n"
               "PACKAGE_ID=PKG-0001\r\n"
               "PRODUCT_ID=HGU-X\r\n"
               "FIRMWARE_VERSION=V1.2.3\r\n"
               "PCB_VERSION=PCB-A\r\n"
               "FIRMWARE_CRC_SUM=3735928559\r\n"
               "PARTITIONS=" + partitions + "\r\n";
    }

    temp_dir dir;
};

TEST_F(ImageIni, ValidDescriptionFillsValuesAndPartitions)
{
    std::string text = described(body()) + "// trailing comment, not covered\r\n";
    ASSERT_EQ(0, parse_text(text));
    EXPECT_STREQ("fw.bin", image_ini_info.IMAGE_NAME);
    EXPECT_STREQ("2049", image_ini_info.IMAGE_SIZE);
    EXPECT_STREQ("PKG-0001", image_ini_info.PACKAGE_ID);
    EXPECT_STREQ("HGU-X", image_ini_info.PRODUCT_ID);
    EXPECT_STREQ("V1.2.3", image_ini_info.FIRMWARE_VERSION);
    EXPECT_STREQ("PCB-A", image_ini_info.PCB_VERSION);
    EXPECT_STREQ("3735928559", image_ini_info.FIRMWARE_CRC_SUM);
    // The head reaches up to and including "INI_CRC_SUM=".
    EXPECT_EQ(body().size() + 12, ini_head_length);
    ASSERT_EQ(2, partition_count);
    EXPECT_STREQ("p1", partition_table[0].name);
    EXPECT_EQ(0u, partition_table[0].start);
    EXPECT_EQ(0x40000u, partition_table[0].end);
    EXPECT_EQ(0, partition_table[0].cover);
    EXPECT_STREQ("p2", partition_table[1].name);
    EXPECT_EQ(0x240000u, partition_table[1].end);
    EXPECT_EQ(1, partition_table[1].cover);
}

TEST_F(ImageIni, AnyChangedByteOfTheHeadGives9)
{
    const std::string good = described(body());
    // "INI_CRC_SUM=" is 12 characters long, so head - 1 is the index of its equals sign, the last
    // covered byte.
    size_t head = body().size() + 12;
    // The edits keep the text well formed enough that the CRC is what rejects it. The address, for
    // example, turns from 0x240000 into 0x230000, which is still above its start of 0x40000.
    // Losing the = of INI_CRC_SUM gives 9 and not 6, so that line is recognised without it.
    const struct { const char *what; size_t at; char to; } cases[] = {
        {"comment text", 5, 'x'},
        {"a line end", good.find("\r\nIMAGE_SIZE"), ' '},
        {"a value", good.find("V1.2.3") + 5, '4'},
        {"a partition address", good.find("0x240000") + 3, '3'},
        {"the = of INI_CRC_SUM", head - 1, ' '},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.at, head);
        std::string bad = good;
        bad[c.at] = c.to;
        EXPECT_EQ(9, parse_text(bad));
    }
    // The byte at size - 3 is the last letter of the comment, just before CR LF. It lies past the
    // head, so changing it must not matter.
    std::string beyond = good + "//comment\r\n";
    beyond[beyond.size() - 3] = 'X';
    EXPECT_EQ(0, parse_text(beyond));
}

TEST_F(ImageIni, HeadPastTheEndOfTheFileCountsAsZeros)
{
    // INI_CRC_SUM first, PARTITIONS last and without a line end: the head
    // runs 12 bytes past the end of the file.
    std::string text = "INI_CRC_SUM=1\r\n" + body() + "";
    text.resize(text.size() - 2);
    // reset_kov_state leaves this buffer alone, so the fill proves that the zeros checked below
    // were written by the parser.
    memset(ini_head, 0xAA, sizeof ini_head);
    // The head ends 12 bytes after the PARTITIONS line even when INI_CRC_SUM stands elsewhere. The
    // stated sum of 1 does not match, hence 9.
    EXPECT_EQ(9, parse_text(text));
    ASSERT_EQ(text.size() + 12, ini_head_length);
    EXPECT_EQ(0, memcmp(ini_head, text.data(), text.size()));
    for (size_t i = text.size(); i < ini_head_length; ++i)
        ASSERT_EQ(0, ini_head[i]) << i;
}

// Texts that go through described() carry a correct CRC, so a 9 cannot hide the format error. The
// case without PARTITIONS has a made-up sum of 0 and still expects 6, not 9.
TEST_F(ImageIni, FormatErrorsGive6)
{
    // Removes the whole line, the + 2 taking its CR LF along, so that no blank line is left in its
    // place.
    auto without = [this](const std::string &key) {
        std::string b = body();
        size_t at = b.find(key);
        return b.erase(at, b.find("\r\n", at) + 2 - at);
    };
    auto replaced = [this](const std::string &from, const std::string &to) {
        std::string b = body();
        return b.replace(b.find(from), from.size(), to);
    };
    const struct { const char *what; std::string text; } cases[] = {
        {"no IMAGE_NAME", described(without("IMAGE_NAME"))},
        {"no PRODUCT_ID", described(without("PRODUCT_ID"))},
        {"empty PCB_VERSION", described(replaced("PCB_VERSION=PCB-A", "PCB_VERSION="))},
        {"value with =", described(replaced("V1.2.3", "V1=2"))},
        {"key not at the line start", described(replaced("IMAGE_NAME=fw.bin", "  IMAGE_NAME=fw.bin"))},
        // Shorter than the value offset: an empty value, not a read past it.
        {"line shorter than the offset", described(replaced("PCB_VERSION=PCB-A", "PCB_VERSION"))},
        {"no PARTITIONS line", without("PARTITIONS") + "INI_CRC_SUM=0\r\n"},
        {"no INI_CRC_SUM", body()},
        {"head over 16384 bytes", described(long_comments(9) + body())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(6, parse_text(c.text));
    }
}

TEST_F(ImageIni, HeadOfExactly16384BytesIsAccepted)
{
    std::string b = body();
    // The 12 is for "INI_CRC_SUM=" and the 4 for the two slashes and CR LF of the padding line.
    // Padding, body and key then add up to exactly 16384, the largest head allowed.
    std::string pad = "//" + std::string(16384 - 12 - b.size() - 4, 'z') + "\r\n";
    std::string text = described(pad + b);
    EXPECT_EQ(0, parse_text(text));
    EXPECT_EQ(16384u, ini_head_length);
}

TEST_F(ImageIni, PathAndOpenFailures)
{
    EXPECT_EQ(1, parse_image_ini(nullptr));
    EXPECT_EQ(1, parse_image_ini(""));
    EXPECT_EQ(2, parse_image_ini(dir.path("missing.ini").c_str()));
}

TEST_F(ImageIni, LastOccurrenceOfAKeyCounts)
{
    std::string b = body();
    b.insert(0, "IMAGE_NAME=first.bin\r\n");
    // The file now names three images: first.bin, fw.bin and second.bin. The new line goes in
    // before PARTITIONS, which must remain last for described().
    b.insert(b.find("PARTITIONS"), "IMAGE_NAME=second.bin\r\n");
    ASSERT_EQ(0, parse_text(described(b)));
    EXPECT_STREQ("second.bin", image_ini_info.IMAGE_NAME);
}

TEST_F(ImageIni, FixedWidthIdsAreCutAndPadded)
{
    std::string b = body();
    b.replace(b.find("PKG-0001"), 8, "PACKAGE-ID-LONGER-THAN-22");
    b.replace(b.find("HGU-X"), 5, "PRODUCT-ID-OF-20-CHR");
    ASSERT_EQ(0, parse_text(described(b)));
    // The first 22 characters end at "THAN"; the "-22" is dropped and byte 22 holds the
    // terminator. The product ID is exactly 20 characters and must come through whole.
    EXPECT_EQ(0, memcmp(image_ini_info.PACKAGE_ID, "PACKAGE-ID-LONGER-THAN", 22));
    EXPECT_EQ('\0', image_ini_info.PACKAGE_ID[22]);
    EXPECT_STREQ("PRODUCT-ID-OF-20-CHR", image_ini_info.PRODUCT_ID);
}

// The CRC is right in all three texts, so the parser gets as far as the partitions and hands on
// the code that parse_partitions gives.
TEST_F(ImageIni, PartitionErrorsComeThroughTheParser)
{
    EXPECT_EQ(18, parse_text(described(body("a,0,10,cover"))));
    EXPECT_EQ(19, parse_text(described(body("a,10-10,cover"))));
    EXPECT_EQ(20, parse_text(described(body("a,0-10,uncovered"))));
}

TEST(Partitions, Syntax)
{
    std::string many;
    // The bounds are written in decimal but read as hexadecimal: "9-10" means 9 to 16. Start stays
    // below end either way, so only the number of entries is under test.
    for (int i = 0; i < 33; ++i)
        many += "p" + std::to_string(i) + "," + std::to_string(i) + "-" + std::to_string(i + 1) + ",cover|";
    // Cutting before "p32," keeps p0 to p31 and a closing separator, which is accepted as an empty
    // entry.
    std::string thirty_two = many.substr(0, many.find("p32,"));

    // A count of -1 means partition_count is not checked. Code 18 stands for bad syntax, 19 for a
    // start not below its end, and 20 for a flag of eight or more characters. The syntax of later
    // entries is checked before any range is judged, so "a,20-10,cover|b,0,1" gives 18 although
    // its first entry alone would give 19.
    const struct { const char *what; std::string value; int result; int count; } cases[] = {
        {"one covered", "a,0-10,cover", 0, 1},
        {"kept", "a,0-10,uncover", 0, 1},
        {"with 0x and empty entries", "||a,0x0-0x10,cover||b,0X10-0x20,uncover|", 0, 2},
        {"seven-character flag", "a,0-10,covered", 0, 1},
        {"eight-character flag", "a,0-10,coveredx", 20, -1},
        {"uncovered", "a,0-10,uncovered", 20, -1},
        {"unknown flag", "a,0-10,keep", 18, -1},
        {"no dash", "a,0,10,cover", 18, -1},
        {"no first comma", "a0-10", 18, -1},
        {"no second comma", "a,0-10cover", 18, -1},
        {"start equals end", "a,10-10,cover", 19, -1},
        {"start above end", "a,20-10,cover|b,0-1,cover", 19, -1},
        {"syntax before range", "a,20-10,cover|b,0,1", 18, -1},
        {"nothing", "", 18, -1},
        {"only separators", "|||", 18, -1},
        {"32 entries", thirty_two, 0, 32},
        {"33 entries", many, 18, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // parse_partitions takes its input from image_ini_info and leaves its result in globals,
        // so without this a case could pass on the table of the one before.
        reset_kov_state();
        snprintf(image_ini_info.PARTITIONS, sizeof image_ini_info.PARTITIONS, "%s", c.value.c_str());
        EXPECT_EQ(c.result, parse_partitions());
        if (c.count >= 0) {
            EXPECT_EQ(c.count, partition_count);
        }
    }
}

TEST(Partitions, ValuesNamesAndFlags)
{
    reset_kov_state();
    // The last entry fails the range check on purpose. The table is filled before ranges are
    // judged, so all three entries can still be inspected after the 19. The first name is cut from
    // 25 characters to 20.
    strcpy(image_ini_info.PARTITIONS,
           "a-name-of-25-characters-x,0-10,cover|p2,0x40000-0x240000,cover|p3,ffffffff0-fffffffff,uncover");
    ASSERT_EQ(19, parse_partitions());  // both numbers saturate to 0xffffffff
    EXPECT_STREQ("a-name-of-25-charact", partition_table[0].name);
    EXPECT_EQ(0u, partition_table[0].start);
    EXPECT_EQ(0x10u, partition_table[0].end);
    EXPECT_EQ(1, partition_table[0].cover);
    EXPECT_EQ(0x40000u, partition_table[1].start);
    EXPECT_EQ(0x240000u, partition_table[1].end);
    EXPECT_EQ(0xFFFFFFFFu, partition_table[2].start);
    EXPECT_EQ(0xFFFFFFFFu, partition_table[2].end);
    EXPECT_EQ(0, partition_table[2].cover);
}

// An existing file named after the full image name plus ".ini" wins. Otherwise the name is derived
// from the image path.
TEST(IniPath, BesideTheImage)
{
    temp_dir dir;
    write_file(dir.path("a.bin"), "x");
    write_file(dir.path("a.bin.ini"), "x");
    ASSERT_EQ(0, get_ini_path(dir.path("a.bin").c_str()));
    EXPECT_EQ(dir.path("a.bin.ini"), ini_path);

    // Neither image.bin.ini nor image.ini exists at this point, yet the result is 0: success means
    // that a path was built, not that the file is there.
    ASSERT_EQ(0, get_ini_path(dir.path("image.bin").c_str()));
    EXPECT_EQ(dir.path("image.ini"), ini_path);

    // A name without an extension keeps all its characters, whether or not image.ini exists.
    ASSERT_EQ(0, get_ini_path(dir.path("image").c_str()));
    EXPECT_EQ(dir.path("image.ini"), ini_path);
    write_file(dir.path("image.ini"), "x");
    ASSERT_EQ(0, get_ini_path(dir.path("image").c_str()));
    EXPECT_EQ(dir.path("image.ini"), ini_path);

    // The cut assumes a three-letter extension: "fw.gz" loses "w.gz" and only "f" is left.
    ASSERT_EQ(0, get_ini_path(dir.path("fw.gz").c_str()));
    EXPECT_EQ(dir.path("f.ini"), ini_path);  // the last four characters go
    EXPECT_EQ(1, get_ini_path(nullptr));
    EXPECT_EQ(1, get_ini_path(""));
}

}  // namespace
