/*
 * Runs the command runner against small shell scripts written into the simulated gateway's
 * directories, and checks exit status, captured output, working directory and the signal state a
 * program starts with. The fixture writes two scripts before each test, and tests that need
 * special behaviour add their own.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "runtime/cmd_runner.h"
#include "test_support.h"

namespace {

using testsupport::path;

void script(const std::string &file, const std::string &body) {
    testsupport::write_file(file, "#!/bin/sh\n" + body);
    chmod(file.c_str(), 0755);
}

class CmdRunner : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(path("/sim/bin").c_str(), 0755);
        script(path("/sim/bin/say"), "echo \"$1|$2\"; exit 3\n");
        mkdir(path("/qvrom/qvconf").c_str(), 0755);
        script(path("/qvrom/qvconf/local.sh"), "pwd; exit 0\n");
    }
};

TEST_F(CmdRunner, ArgumentsReachTheProgramUnchanged) {
    // A shell between the runner and the program would split at the semicolon and expand $(id).
    // The script's single literal line shows that each array element arrives as one argument.
    const char *argv[] = {"say", "a b; rm -rf /", "$(id)", nullptr};
    char out[128];
    EXPECT_EQ(run_command_output(argv, out, sizeof out), 3);
    EXPECT_STREQ(out, "a b; rm -rf /|$(id)\n");
    EXPECT_EQ(run_command(argv), 3);
}

TEST_F(CmdRunner, OutputIsBoundedAndTerminated) {
    script(path("/sim/bin/chatty"), "i=0; while [ $i -lt 200 ]; do echo 0123456789; i=$((i+1)); done\n");
    const char *argv[] = {"chatty", nullptr};
    // Sixteen bytes hold 15 characters and the terminator: the first line with its newline takes
    // 11, leaving room for 0123. The status 0 also requires the script to finish although most of
    // its 2200 bytes do not fit.
    char out[16];
    EXPECT_EQ(run_command_output(argv, out, sizeof out), 0);
    EXPECT_STREQ(out, "0123456789\n0123");
}

TEST_F(CmdRunner, RelativeProgramRunsInItsDirectory) {
    const char *argv[] = {"./local.sh", nullptr};
    EXPECT_EQ(run_command_in(path("/qvrom/qvconf").c_str(), argv), 0);
}

TEST_F(CmdRunner, ProgramsOutsideTheSimulatedGatewayAreRefused) {
    const char *outside[][2] = {{"true", nullptr}, {"/bin/true", nullptr}, {"../../bin/true", nullptr}};
    for (auto &argv : outside) EXPECT_EQ(run_command(argv), -1) << argv[0];
    const char *missing[] = {"no-such-tool", nullptr};
    EXPECT_EQ(run_command(missing), -1);
}

}  // namespace

namespace {

TEST_F(CmdRunner, ProgramsStartWithTheOrdinarySignalState) {
    // Mask and dispositions as the agent sets them for itself.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigset_t old;
    testsupport::SavedSignal pipe(SIGPIPE);
    // A blocked mask and ignored signals survive exec, so without a reset in the runner the script
    // would inherit both.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    signal(SIGPIPE, SIG_IGN);
    script(path("/sim/bin/sigs"), "grep -E '^Sig(Blk|Ign):' /proc/self/status\n");
    const char *argv[] = {"sigs", nullptr};
    char out[256];
    EXPECT_EQ(run_command_output(argv, out, sizeof out), 0);
    unsigned long long blocked = 0, ignored = 0;
    ASSERT_EQ(sscanf(out, "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2) << out;
    EXPECT_EQ(blocked, 0u);
    // Signal n is bit n-1 of the mask, so SIGPIPE, number 13, is bit 12.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace
