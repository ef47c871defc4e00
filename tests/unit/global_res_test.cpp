/*
 * Checks how init_conf_path turns the two directories in conf_dir and log_dir into the full set of
 * file paths, and which directories it refuses. Each case goes through run, which overwrites both
 * global buffers before the call, so several cases can follow one another in one test. The last
 * test covers a few runtime hooks that need no fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/global_res.h"
#include "runtime/utils.h"
#include "test_support.h"

namespace {

using testsupport::root;

class ConfPath : public ::testing::Test {
protected:
    void SetUp() override {
        conf = root() + "/qvconf/";
        logs = root() + "/logs/";
        mkdir(logs.c_str(), 0755);
    }
    int run(const std::string &c, const std::string &l) {
        strcpy_s(conf_dir, c.c_str(), sizeof conf_dir);
        strcpy_s(log_dir, l.c_str(), sizeof log_dir);
        return init_conf_path();
    }
    std::string conf, logs;
};

TEST_F(ConfPath, BuildsEveryPath) {
    ASSERT_EQ(run(conf, logs), 0);
    EXPECT_EQ(std::string(dl_conf_path), conf + "dl.conf");
    EXPECT_EQ(std::string(attri_conf_path), conf + "attri.conf");
    // Unlike the backup path below, this one stays a bare file name without the log directory.
    EXPECT_STREQ(log_file_path, "cpe.log");
    EXPECT_EQ(std::string(log_file_bak), logs + "cpe.log.bak");
    EXPECT_EQ(std::string(param_conf_path), conf + "param.xml");
    EXPECT_EQ(std::string(agent_conf_path), conf + "agent.conf");
    EXPECT_EQ(std::string(fr_conf_path), conf + "fr.conf");
    EXPECT_EQ(std::string(task_conf_path), conf + "tasklist_conf.conf");
    EXPECT_EQ(std::string(stun_conf_path), conf + "stun.conf");
}

TEST_F(ConfPath, LogDirectoryDefaultsToTheConfigurationDirectory) {
    // The default is played by passing the configuration directory for both arguments.
    ASSERT_EQ(run(conf, conf), 0);
    EXPECT_EQ(std::string(log_file_bak), conf + "cpe.log.bak");
}

TEST_F(ConfPath, RefusedDirectories) {
    const std::string file = root() + "/plainfile/";
    // The file exists and its path ends in a slash, so neither a missing entry nor a missing slash
    // explains the refusal.
    testsupport::write_file(root() + "/plainfile", "x");
    const struct {
        std::string conf, logs;
    } cases[] = {
        {root() + "/qvconf", logs},          // no trailing slash
        {"qvconf/", logs},                   // relative
        {root() + "/missing/", logs},        // does not exist
        {file, logs},                        // a file, not a directory
        {conf, root() + "/logs"},            // log dir without its slash
        {conf, root() + "/nolog/"},
        {"", logs},
    };
    for (const auto &c : cases) EXPECT_EQ(run(c.conf, c.logs), -1) << c.conf << " " << c.logs;
}

TEST_F(ConfPath, TooLongForItsPathsIsRefusedNotCut) {
    // Padding to 85 characters and adding the slash gives 86. The directory is created, so its
    // length is what remains to be refused.
    std::string deep = root() + "/";
    while (deep.size() < 85) deep += "d";
    deep += "/";
    mkdir(deep.c_str(), 0755);
    EXPECT_EQ(run(deep, logs), -1);
}

TEST(RuntimeHooks, FirstInformStatusIsZero) {
    EXPECT_EQ(dev_get_inform_status(), 0);
    EXPECT_EQ(dev_notify_tr069_ip(nullptr), 0);
    EXPECT_EQ(post_signal(nullptr, 0), -1);
    ASSERT_EQ(init_try_time(), 0);
    EXPECT_EQ(inform_retry, 0);
}

}  // namespace
