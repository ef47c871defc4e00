// Start-up pieces that run before the subsystems: the command line, the
// version check's answer and the single-instance lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device/boot_version_control.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/cpe_agent.h"
#include "runtime/global_res.h"
#include "startup_test_support.h"

namespace {

using testsupport::exists;
using testsupport::path;

// daemon_flag starts at 1, so a command line without -D can be told from one that sets it. The
// other numbers have no value until parse() fills them in.
struct Parsed {
    int rc;
    int daemon_flag = 1;
    std::string conf, log, modules;
    int level, mode, size;
};

// Puts the settings that the options write to into a known state, runs parse_command_line() and
// returns copies of what it left there. The arguments are taken by value because argv needs
// writable strings that live as long as the call.
Parsed parse(std::vector<std::string> args) {
    def_level = 4;
    log_out_mode = 0;
    log_size = 30;
    strcpy(log_module, "all");
    conf_dir[0] = log_dir[0] = '\0';
    args.insert(args.begin(), "agent");
    // The pointers lead into the strings of args, so args must not change after this loop. That is
    // why "agent", which stands in the place of the program name, is inserted first.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    // argv ends with a null pointer as it does in main(), and the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    Parsed p;
    p.rc = parse_command_line(static_cast<int>(args.size()), argv.data(), &p.daemon_flag);
    p.conf = conf_dir;
    p.log = log_dir;
    p.modules = log_module;
    p.level = def_level;
    p.mode = log_out_mode;
    p.size = log_size;
    // These globals outlive the test, so the log settings go back to the values set above and
    // later tests do not run with the level, mode or modules of a parsed line.
    def_level = 4;
    log_out_mode = 0;
    strcpy(log_module, "all");
    return p;
}

TEST(CommandLine, Options) {
    // -X is not a known option. It and its value must neither fail the parse nor disturb the
    // options before it.
    Parsed p = parse({"-F", "/conf/", "-P", "/logs/", "-L", "2", "-M", "1", "-S", "64", "-m",
                      "init,stun", "-D", "0", "-X", "9"});
    EXPECT_EQ(0, p.rc);
    EXPECT_EQ("/conf/", p.conf);
    EXPECT_EQ("/logs/", p.log);
    EXPECT_EQ(2, p.level);
    EXPECT_EQ(1, p.mode);
    EXPECT_EQ(64, p.size);
    EXPECT_EQ("init,stun", p.modules);
    EXPECT_EQ(0, p.daemon_flag);

    // With no options at all, the values set by parse() and the initial flag of 1 must come
    // through untouched.
    p = parse({});
    EXPECT_EQ(0, p.rc);
    EXPECT_EQ(1, p.daemon_flag);
    EXPECT_EQ("", p.conf);
    EXPECT_EQ("all", p.modules);

    // The last copy wins; unknown options and plain arguments are ignored;
    // numbers convert like atoi.
    p = parse({"-D", "1", "-q", "stray", "-D", "7", "-L", "x3", "-F", "/a/", "-F", "/b/"});
    EXPECT_EQ(0, p.rc);
    EXPECT_EQ(7, p.daemon_flag);
    // "x3" has no leading digits and so converts to 0, which replaces the level of 4 set
    // beforehand.
    EXPECT_EQ(0, p.level);
    EXPECT_EQ("/b/", p.conf);
}

// The refusals are printed on standard output, so descriptor 1 is pointed at a file during the
// calls. The results are kept in variables and checked after it is restored, because gtest reports
// failures on the same stream.
TEST(CommandLine, Refusals) {
    // Text already buffered would otherwise be written into the capture file and spoil the
    // comparison.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    const std::string out = path("/var/stdout");
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const int missing = parse({"-F", "/conf/", "-D"}).rc;
    // The limit is tested from both sides: 1 + 98 + 1 = 100 characters are refused, while 99
    // characters, which take 100 bytes with the terminator, are accepted.
    const int too_long = parse({"-F", "/" + std::string(98, 'c') + "/"}).rc;
    const int fits = parse({"-F", "/" + std::string(97, 'c') + "/"}).rc;
    const int long_modules = parse({"-m", std::string(256, 'm')}).rc;
    // The messages may still sit in the stdio buffer, so they are flushed while descriptor 1 still
    // leads to the file.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(-1, missing);
    EXPECT_EQ(-1, too_long);
    EXPECT_EQ(0, fits);
    EXPECT_EQ(-1, long_modules);
    // Four calls give three messages, since the path that fits prints nothing.
    EXPECT_EQ("Option requires a argument\nOption argument too long\nOption argument too long\n",
              testsupport::read_file(out));
}

TEST(VersionCheck, ConfigurationReserve) {
    struct Case {
        int edition;
        const char *content;  // null: no file
        int answer;
    } cases[] = {
        {888, "CPE_MIB_VERSION=201806071646", 1},
        {888, "CPE_MIB_VERSION=201806071646\n", 0},  // the line end is part of the value
        {888, "CPE_MIB_VERSION=201608310855", 1},
        {888, "OTHER=1\nno equals sign\nCPE_MIB_VERSION=201608310855", 1},
        {888, "CPE_MIB_VERSION=1\nCPE_MIB_VERSION=201608310855", 0},  // the first line decides
        {888, "CPE_MIB_VERSION=202008211036", 0},
        {907, "CPE_MIB_VERSION=202008211036", 1},
        {907, "CPE_MIB_VERSION=201806071646", 0},
        {921, "CPE_MIB_VERSION=201808211036", 1},
        {19, "CPE_MIB_VERSION=202008211036", 1},
        {19, "CPE_MIB_VERSION=201808211036", 0},
        {887, "CPE_MIB_VERSION=201803091036", 1},
        {888, "", 0},
        {888, nullptr, 0},
    };
    // Each case sets both inputs of the check, the edition number and the version file, before
    // asking. The same version can give different answers: 202008211036 gives 0 for 888 but 1 for
    // 907.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.edition) + ": " + (c.content ? c.content : "(none)"));
        // Removed first, so that the case with null content really finds no file.
        testsupport::remove_file(path("/qvconf/tr069_config_version"));
        if (c.content != nullptr) testsupport::put("/qvconf/tr069_config_version", c.content);
        U_ISP_NAME = c.edition;
        EXPECT_EQ(c.answer, is_upgrade_need_config_reserve());
    }
    U_ISP_NAME = 0;
}

// The lock is held on a descriptor that the commands the agent starts do not
// inherit, and releasing it removes the file.
void hold_then_release(void *) {
    // Runs in a child process and reports through its exit status, with a different number for
    // each step that fails.
    check_agent_lock();
    if (tr069_lock_fd < 0) _exit(2);
    if ((fcntl(tr069_lock_fd, F_GETFD) & FD_CLOEXEC) == 0) _exit(3);
    int other = open(tr069_lock_path, O_RDWR);
    // An flock belongs to the open file description, so a second open() conflicts even within one
    // process. Getting the lock here would mean that it was not held.
    if (flock(other, LOCK_EX | LOCK_NB) == 0) _exit(4);
    close(other);
    release_agent_lock();
    if (access(tr069_lock_path, F_OK) == 0) _exit(5);
    if (tr069_lock_fd != -1) _exit(6);
    _exit(0);
}

void second_instance(void *) {
    // The message has to reach the parent, so standard output goes to a file. Status 3 tells a
    // failed set-up from the refusal.
    if (freopen(testsupport::path("/var/stdout").c_str(), "w", stdout) == nullptr) _exit(3);
    check_agent_lock();
    // Reached only if check_agent_lock() returns. The test expects 255 instead, which is how a
    // status of -1 looks to the parent, as just the low eight bits are kept.
    _exit(0);
}

TEST(AgentLock, HeldReleasedAndRefused) {
    startuptest::log_to_file();
    const std::string lock = path("/qvconf/tr069.lock");
    EXPECT_EQ(0, testsupport::run_in_child(hold_then_release, nullptr));
    EXPECT_FALSE(exists(lock));
    EXPECT_TRUE(startuptest::logged("release file lock OK!\n"));
    EXPECT_TRUE(startuptest::logged("fileLock = rm -f " + lock + "\n"));

    // Here the test itself plays the first instance. The child opens the file anew and so meets a
    // lock that is already taken.
    int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0640);
    ASSERT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
    EXPECT_EQ(255, testsupport::run_in_child(second_instance, nullptr));
    EXPECT_EQ("Fatal error:   can't  get   agent lock  \n",
              testsupport::read_file(path("/var/stdout")));
    EXPECT_TRUE(exists(lock));  // the holder's file stays
    close(fd);
}

}  // namespace
