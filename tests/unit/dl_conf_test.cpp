// The pending-transfer file: byte layout of both records, consumption on
// read, the failure cases, and that a failed write never damages the file.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "runtime/dl_conf.h"
#include "startup_test_support.h"

namespace {

using testsupport::exists;
using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// Shifts the bytes out one by one, so the result does not depend on the byte order of the machine
// running the test. le32(1) is 01 00 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Lays text out as a fixed-size field of the record, filled up with zero bytes: "ck" in 36 bytes
// is two characters and 34 zeros. Text longer than the field would be cut.
std::string text_slot(const char *text, size_t size) {
    std::string s(text);
    s.resize(size, '\0');
    return s;
}

class DlConf : public ::testing::Test {
protected:
    // The file outlives a single test, so it is removed here to keep one test's record from being
    // read by the next.
    void SetUp() override {
        file_ = path("/qvconf/dl.conf");
        testsupport::remove_file(file_);
        startuptest::log_to_file();
    }
    std::string file_;
};

// Every byte of the record, padding included, comes back as written; the
// file is the little-endian flag and the record, readable on either target.
TEST_F(DlConf, DownloadRoundTripsByteForByte) {
    download_args in;
    // A fill other than zero gives the padding and the bytes behind each string's terminator a
    // known value. A writer that cleared or skipped them would fail the memcmp below.
    memset(&in, 0xA5, sizeof in);
    strcpy(in.command_key, "key-1");
    strcpy(in.file_type, "1 Firmware Upgrade Image");
    strcpy(in.url, "http://files.example/image.bin");
    strcpy(in.username, "fetch");
    strcpy(in.password, "s3cret");
    in.file_size = 0x01020304;
    strcpy(in.target_file_name, "image.bin");
    in.delay_seconds = 7;
    strcpy(in.success_url, "");
    strcpy(in.failure_url, "http://fail.example/");

    ASSERT_EQ(0, write_dl_conf(file_.c_str(), 0, &in));
    const std::string bytes = read_file(file_);
    // Four bytes of flag and 1656 of record. The offsets below count from the start of the file,
    // so each is the field's offset in the structure plus 4.
    ASSERT_EQ(1660u, bytes.size());
    EXPECT_EQ(le32(0), bytes.substr(0, 4));
    EXPECT_EQ(0, memcmp(bytes.data() + 4, &in, sizeof in));
    EXPECT_EQ("key-1", std::string(bytes.data() + 4));
    EXPECT_EQ("1 Firmware Upgrade Image", std::string(bytes.data() + 37));
    EXPECT_EQ("http://files.example/image.bin", std::string(bytes.data() + 102));
    // The four bytes of this value all differ, so a swapped byte order would show.
    EXPECT_EQ(le32(0x01020304), bytes.substr(876, 4));
    EXPECT_EQ("image.bin", std::string(bytes.data() + 880));
    EXPECT_EQ(le32(7), bytes.substr(1140, 4));
    EXPECT_EQ("http://fail.example/", std::string(bytes.data() + 1401));
    // It holds a password: private to the agent.
    EXPECT_EQ(0600, startuptest::mode_of(file_));
    EXPECT_FALSE(exists(file_ + ".tmp"));

    // Asking for the flag does not consume the record; the read that follows does. After it the
    // file still exists with length 0, for which the flag query answers -2.
    EXPECT_EQ(0, flag_dl_conf(file_.c_str()));
    download_args out;
    memset(&out, 0, sizeof out);
    ASSERT_EQ(0, read_dl_conf(file_.c_str(), &out));
    EXPECT_EQ(0, memcmp(&in, &out, sizeof in));
    EXPECT_EQ(-2, flag_dl_conf(file_.c_str()));
    EXPECT_EQ(0, testsupport::file_size(file_));
}

// The expected bytes add up to 4 + 36 + 4 + 260 + 4 + 4 = 312. They hold zeros wherever the
// structure has padding, so the input has to be cleared first.
TEST_F(DlConf, TransferCompleteLayout) {
    transfer_complete_args in;
    memset(&in, 0, sizeof in);
    strcpy(in.command_key, "ck");
    in.fault_struct.fault_code = 9010;
    strcpy(in.fault_struct.fault_string, "Download failure");
    in.start_time = 1700000000;
    in.complete_time = 1700000042;

    ASSERT_EQ(0, write_dl_conf(file_.c_str(), 1, &in));
    const std::string expected = le32(1) + text_slot("ck", 36) + le32(9010) +
                                 text_slot("Download failure", 260) + le32(1700000000) +
                                 le32(1700000042);
    EXPECT_EQ(expected, read_file(file_));

    transfer_complete_args out;
    // Starts from 0xff so that a byte the read failed to fill in would differ from the input.
    memset(&out, 0xff, sizeof out);
    EXPECT_EQ(1, flag_dl_conf(file_.c_str()));
    ASSERT_EQ(0, read_dl_conf(file_.c_str(), &out));
    EXPECT_EQ(0, memcmp(&in, &out, sizeof in));
    EXPECT_EQ("", read_file(file_));
}

// The second record is much shorter than the first, 312 bytes against 1660, so a leftover tail of
// the first would show in the size.
TEST_F(DlConf, ReplacesWholeFile) {
    download_args dl;
    memset(&dl, 0, sizeof dl);
    transfer_complete_args tc;
    memset(&tc, 0, sizeof tc);
    ASSERT_EQ(0, write_dl_conf(file_.c_str(), 0, &dl));
    ASSERT_EQ(0, write_dl_conf(file_.c_str(), 1, &tc));
    EXPECT_EQ(312, testsupport::file_size(file_));
}

// A flag without its record is an error, and unlike a successful read it does not empty the file.
TEST_F(DlConf, FailuresLeaveTheFileAlone) {
    const std::string only_flag = le32(1);
    write_file(file_, only_flag);
    transfer_complete_args tc;
    EXPECT_EQ(-1, read_dl_conf(file_.c_str(), &tc));
    EXPECT_EQ(only_flag, read_file(file_));
    EXPECT_TRUE(startuptest::logged(
        "Can't read TransferComplete parameters from dl configure file\n"));

    EXPECT_EQ(-1, write_dl_conf(file_.c_str(), 2, &tc));
    EXPECT_EQ(only_flag, read_file(file_));
    EXPECT_TRUE(startuptest::logged("The flag write to dl configure file is not 0 or 1\n"));

    // A write that cannot complete keeps the previous record whole.
    mkdir((file_ + ".tmp").c_str(), 0755);
    memset(&tc, 0, sizeof tc);
    // A directory cannot be opened for writing, so the one now standing at the scratch file's name
    // makes the write fail before dl.conf is touched.
    EXPECT_EQ(-1, write_dl_conf(file_.c_str(), 1, &tc));
    EXPECT_EQ(only_flag, read_file(file_));
    rmdir((file_ + ".tmp").c_str());
}

TEST_F(DlConf, OddFlagsAndMissingFiles) {
    write_file(file_, le32(7) + "whatever");
    EXPECT_EQ(7, flag_dl_conf(file_.c_str()));
    // Eight bytes are enough because flag 7 belongs to neither record type.
    char buf[8];
    EXPECT_EQ(0, read_dl_conf(file_.c_str(), buf));  // no record, but consumed
    EXPECT_EQ(0, testsupport::file_size(file_));

    // An empty file gives -1 here, where flag_dl_conf gives -2. A missing file gives -1 from both.
    EXPECT_EQ(-1, read_dl_conf(file_.c_str(), buf));  // empty
    EXPECT_TRUE(startuptest::logged("dl confgiure file is empty\n"));

    testsupport::remove_file(file_);
    EXPECT_EQ(-1, flag_dl_conf(file_.c_str()));
    EXPECT_EQ(-1, read_dl_conf(file_.c_str(), buf));

    write_file(file_, "ab");  // shorter than the flag
    EXPECT_EQ(-1, flag_dl_conf(file_.c_str()));
}

}  // namespace
