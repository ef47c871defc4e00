// conf.dat and the line reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "conf_dat.h"
#include "kov_test_util.h"
#include "sender_state.h"
#include "text_file.h"

namespace fs = std::filesystem;

namespace {

// The path of conf.dat is derived from the current directory, so each test moves into a temporary
// one of its own. TearDown() goes back before dir is destroyed, so the process does not stand in
// the directory at that moment.
class ConfDat : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_kov_state();
        saved_ = fs::current_path();
        fs::current_path(dir.dir);
    }
    void TearDown() override { fs::current_path(saved_); }

    temp_dir dir;

private:
    fs::path saved_;
};

TEST_F(ConfDat, ReadingTable)
{
    const struct {
        const char *what, *file, *group, *interval;
        bool clamp_logged = false;
    } cases[] = {
        {"no file", nullptr, "224.0.0.119", "20ms"},
        {"both values", "MULTICAST_IP=239.1.2.3\r\nINTERVAL_TIME=50ms\r\n", "239.1.2.3", "50ms"},
        {"interval not in the list", "MULTICAST_IP=239.1.2.3\r\nINTERVAL_TIME=15ms\r\n", "239.1.2.3", "15ms"},
        {"empty group", "MULTICAST_IP=\r\nINTERVAL_TIME=50ms\r\n", "224.0.0.119", "20ms"},
        {"interval missing", "//x\r\nMULTICAST_IP=239.1.2.3\r\n", "224.0.0.119", "20ms"},
        {"line shorter than the offset", "MULTICAST_IP\r\nINTERVAL_TIME=5ms\r\n", "224.0.0.119", "20ms"},
        {"values are cut", "MULTICAST_IP=239.255.255.250xyz\nINTERVAL_TIME=000000000000200ms\n",
         "239.255.255.250", "00000000000020"},
        {"pause at the bound", "MULTICAST_IP=239.1.2.3\r\nINTERVAL_TIME=1000ms\r\n", "239.1.2.3", "1000ms"},
        {"pause past the bound", "MULTICAST_IP=239.1.2.3\r\nINTERVAL_TIME=1001ms\r\n", "239.1.2.3", "1000ms", true},
        {"pause of days", "MULTICAST_IP=239.1.2.3\r\nINTERVAL_TIME=99999999999999ms\r\n", "239.1.2.3",
         "1000ms", true},
        {"key anywhere in the line, fixed offset", "# MULTICAST_IP=239.9.9.9\nINTERVAL_TIME=1ms", "P=239.9.9.9", "1ms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the row before has loaded, otherwise a reading that set nothing could still
        // pass.
        multicast_ip_text[0] = interval_text[0] = '\0';
        fs::remove("conf.dat");
        if (c.file)
            write_file("conf.dat", c.file);
        // Created for each row, so the count covers the log lines of this one reading.
        log_capture log;
        // A missing or unusable file is no failure: the defaults are in place and the result is 0.
        EXPECT_EQ(0, load_conf_dat());
        EXPECT_STREQ(c.group, multicast_ip_text);
        EXPECT_STREQ(c.interval, interval_text);
        EXPECT_EQ(c.clamp_logged ? 1u : 0u, log.lines().size());
    }
}

TEST_F(ConfDat, PathIsFixedAtTheFirstReading)
{
    EXPECT_EQ(0, load_conf_dat());
    std::string expected = fs::current_path().string() + KOV_PATH_SEP + "conf.dat";
    EXPECT_EQ(expected, conf_dat_path);

    fs::create_directory("elsewhere");
    // The directory changes after the first reading, yet the save must go to the path found then
    // and leave nothing here.
    fs::current_path("elsewhere");
    strcpy(multicast_ip_text, "239.0.0.7");
    strcpy(interval_text, "5ms");
    EXPECT_EQ(0, save_conf_dat());
    EXPECT_FALSE(fs::exists("conf.dat"));
    EXPECT_EQ("//******conf.dat*****\r\n"
              "//******do not change this file*****\r\n"
              "MULTICAST_IP=239.0.0.7\r\n"
              "INTERVAL_TIME=5ms\r\n",
              read_file(expected));
}

TEST_F(ConfDat, WrittenFileReadsBack)
{
    load_conf_dat();
    strcpy(multicast_ip_text, "239.255.255.250");
    strcpy(interval_text, "200ms");
    ASSERT_EQ(0, save_conf_dat());
    // Empties both texts, so that the values compared below must have come from the file.
    multicast_ip_text[0] = interval_text[0] = '\0';
    ASSERT_EQ(0, load_conf_dat());
    EXPECT_STREQ("239.255.255.250", multicast_ip_text);
    EXPECT_STREQ("200ms", interval_text);
}

TEST_F(ConfDat, SaveFailsWith2WhenTheFileCannotBeCreated)
{
    // The directory does not exist and saving does not create it.
    conf_dat_path_init(dir.path("no-such-dir").c_str());
    EXPECT_EQ(2, save_conf_dat());
}

// The longest directory that still gets the file name has 2037 characters: with a one-character
// separator, 2037 + 1 + 8 makes 2046. One more and the name is left off whole, not cut, so the
// path is the directory alone.
TEST_F(ConfDat, LongDirectoryGetsNoName)
{
    std::string dir2037(2037, 'd');
    conf_dat_path_init(dir2037.c_str());
    EXPECT_EQ(dir2037 + KOV_PATH_SEP + "conf.dat", conf_dat_path);
    std::string dir2038(2038, 'd');
    conf_dat_path_init(dir2038.c_str());
    EXPECT_EQ(dir2038, conf_dat_path);
}

TEST(ReadLine, EndingsPiecesAndEnd)
{
    temp_dir dir;
    // Ten characters more than one call returns, so the line comes back in two pieces, 2047 and 10
    // long, both with result 0.
    std::string long_line(2047 + 10, 'L');
    write_file(dir.path("t"), "crlf\r\nlf\n\r\nbare-cr\r" "\n" + long_line + "\nlast");
    FILE *f = fopen(dir.path("t").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::vector<std::string> lines;
    int r;
    while ((r = read_line(f)) == 0)
        lines.push_back(line_buffer);
    fclose(f);
    // 7 marks the end of the file. The empty line in the middle gives 0 with an empty buffer and
    // does not end the loop, and "last" is delivered although no line ending follows it.
    EXPECT_EQ(7, r);
    const std::vector<std::string> expected = {"crlf", "lf", "", "bare-cr", std::string(2047, 'L'),
                                               std::string(10, 'L'), "last"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(1, read_line(nullptr));
}

}  // namespace
