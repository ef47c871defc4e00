/*
 * Takes the flag file at fr_conf_path through absent, empty, cut short and written, checking what
 * a read returns in each state and that a write leaves four bytes, low byte first.
 */
#include <gtest/gtest.h>

#include <string>

#include "rpc/factory_reset.h"
#include "session_test_support.h"

namespace {

using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

TEST(FactoryResetFlag, FileHoldsOneLittleEndianInt) {
    sessiontest::setup();
    const std::string file = fr_conf_path;
    testsupport::remove_file(file);
    EXPECT_EQ(0, read_fr_conf(file.c_str()));  // created empty
    EXPECT_TRUE(testsupport::exists(file));
    // The read above left an empty file behind; that gives -2, while two bytes of four give -1.
    EXPECT_EQ(-2, read_fr_conf(file.c_str()));
    write_file(file, std::string("\x01\x00", 2));
    EXPECT_EQ(-1, read_fr_conf(file.c_str()));

    ASSERT_EQ(0, write_fr_conf(file.c_str(), 1));
    EXPECT_EQ(std::string("\x01\x00\x00\x00", 4), read_file(file));
    EXPECT_EQ(1, read_fr_conf(file.c_str()));
    ASSERT_EQ(0, write_fr_conf(file.c_str(), 0));
    EXPECT_EQ(0, read_fr_conf(file.c_str()));

    const std::string dir = path("/qvconf/no_such_dir/fr.conf");
    EXPECT_EQ(-1, write_fr_conf(dir.c_str(), 1));
    EXPECT_EQ(-1, read_fr_conf(dir.c_str()));
}

}  // namespace
