/*
 * Checks the two log writers through real files under the test root. logger() filters by module
 * and writes to a file, standard error or both, as the settings stored by set_logger say;
 * device_logger() keeps a small file of its own. Those settings and U_ISP_NAME are global to the
 * process, so the fixtures set them before each test and put them back after it, and they remove
 * old logs first. A test then writes through the public calls and reads back the log, its .bak or
 * the captured standard error.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/logger.h"
#include "test_support.h"

// Selects the order of the device log's prefix: the tests see the level word first with 0 and the
// date first with 3.
extern "C" int U_ISP_NAME;

namespace {

using testsupport::exists;
using testsupport::file_size;
using testsupport::path;
using testsupport::read_file;
using testsupport::remove_file;
using testsupport::write_file;

// Captures what the logger writes to standard error.
class StderrCapture {
public:
    // Redirects the descriptor itself, so text is caught whichever way it reaches standard error.
    // The flush comes first so that older buffered text does not land in the capture file, and the
    // spare descriptor can be closed because dup2 made a second reference to the file.
    StderrCapture() : file_(testsupport::root() + "/stderr.txt") {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so later output goes to the real standard error again. A
    // second call returns the same text.
    std::string text() {
        restore();
        return read_file(file_);
    }

private:
    // Safe to run twice, as happens when text() is followed by the destructor: saved_ is -1 after
    // the first time. The flush must come before dup2, or captured text still buffered would go to
    // the real standard error.
    void restore() {
        if (saved_ < 0) return;
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string file_;
    int saved_ = -1;
};

class Logger : public ::testing::Test {
protected:
    // The arguments are level 4, output mode 1 (file only), a limit of 30 units of 1024 bytes, and
    // the module list.
    void SetUp() override {
        ASSERT_EQ(set_logger(4, 1, 30, "all"), 0);
        remove_file(path("/var/cpe.log"));
        remove_file(path("/var/cpe.log.bak"));
    }
    // Mode 0 sends later lines to standard error, so other tests do not find a log file they did
    // not ask for.
    void TearDown() override { set_logger(4, 0, 30, "all"); }
};

TEST_F(Logger, LinePrefix) {
    ASSERT_EQ(logger("device", 1, "TRF_param.c", 716, "param_search", "Device is not match\n"), 0);
    const std::string log = read_file(path("/var/cpe.log"));
    // regex_match has to cover the whole file, so this also shows that one call wrote exactly one
    // line. The level passed in does not appear in it.
    std::regex prefix(
        R"(^<device>\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},TRF_param\.c\[716\]\(param_search\): Device is not match\n$)");
    EXPECT_TRUE(std::regex_match(log, prefix)) << log;
}

// "all" opens the filter only when it is the whole list; in "all,init" it is an ordinary name, so
// "tools" is refused. Names must match in full and spaces are not trimmed, which is why "tools,
// timer" does not let "timer" through. Empty entries are skipped.
TEST_F(Logger, ModuleFilter) {
    struct {
        const char *list;
        const char *module;
        int rc;
    } cases[] = {
        {"all", "init", 0},         {"tools,timer", "timer", 0}, {"tools,timer", "init", -1},
        {"tools, timer", "timer", -1}, {"all,init", "init", 0},  {"all,init", "tools", -1},
        {"all,init", "all", 0},     {",,init,", "init", 0},      {"initx", "init", -1},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(set_logger(4, 1, 30, c.list), 0);
        EXPECT_EQ(logger(c.module, 3, "f.c", 1, "fn", "x\n"), c.rc) << c.list << " / " << c.module;
    }
}

TEST_F(Logger, MissingArgumentsRefused) {
    EXPECT_EQ(logger(nullptr, 3, "f.c", 1, "fn", "x\n"), -1);
    EXPECT_EQ(logger("", 3, "f.c", 1, "fn", "x\n"), -1);
    EXPECT_EQ(logger("init", 3, nullptr, 1, "fn", "x\n"), -1);
    EXPECT_EQ(logger("init", 3, "f.c", 1, nullptr, "x\n"), -1);
    EXPECT_EQ(logger("init", 3, "f.c", 1, "fn", nullptr), -1);
    // The refusal comes before the file is opened, so not even an empty log appears.
    EXPECT_FALSE(exists(path("/var/cpe.log")));
}

TEST_F(Logger, RotatesOnlyPastTheLimit) {
    const std::string log = path("/var/cpe.log");
    write_file(log, std::string(30720, 'a'));
    ASSERT_EQ(logger("init", 3, "f.c", 1, "fn", "appended\n"), 0);
    EXPECT_FALSE(exists(path("/var/cpe.log.bak")));
    EXPECT_GT(file_size(log), 30720);

    write_file(log, std::string(30721, 'b'));
    ASSERT_EQ(logger("init", 3, "f.c", 1, "fn", "fresh\n"), 0);
    EXPECT_EQ(file_size(path("/var/cpe.log.bak")), 30721);
    const std::string now = read_file(log);
    EXPECT_NE(now.find("fresh\n"), std::string::npos);
    // The new line holds no 'b', so finding one would mean that old content stayed in the file.
    EXPECT_EQ(now.find('b'), std::string::npos);
}

// Mode 0 is standard error, 1 the file and 2 both. Mode 0 must be tried first, because its check
// needs the log file not to exist yet.
TEST_F(Logger, Destinations) {
    {
        ASSERT_EQ(set_logger(4, 0, 0, "all"), 0);
        StderrCapture err;
        ASSERT_EQ(logger("init", 3, "f.c", 1, "fn", "to stderr %d\n", 0), 0);
        EXPECT_NE(err.text().find("to stderr 0\n"), std::string::npos);
        EXPECT_FALSE(exists(path("/var/cpe.log")));
    }
    {
        ASSERT_EQ(set_logger(4, 1, 0, "all"), 0);
        StderrCapture err;
        ASSERT_EQ(logger("init", 3, "f.c", 1, "fn", "to file %d\n", 1), 0);
        EXPECT_EQ(err.text(), "");
        EXPECT_NE(read_file(path("/var/cpe.log")).find("to file 1\n"), std::string::npos);
    }
    {
        ASSERT_EQ(set_logger(4, 2, 0, "all"), 0);
        StderrCapture err;
        ASSERT_EQ(logger("init", 3, "f.c", 1, "fn", "to both %d\n", 2), 0);
        EXPECT_NE(err.text().find("to both 2\n"), std::string::npos);
        EXPECT_NE(read_file(path("/var/cpe.log")).find("to both 2\n"), std::string::npos);
    }
}

// logger_hold sends the calling thread's lines to a string until it is called with nullptr. Ending
// the hold writes nothing by itself; logger_write_held does that.
TEST_F(Logger, HeldLinesWaitForTheirHolderAndStayBounded) {
    std::string held;
    logger_hold(&held);
    ASSERT_EQ(logger("stun", 1, "f.c", 7, "fn", "held %d\n", 1), 0);
    EXPECT_EQ(logger("tools", 1, "f.c", 7, "fn", "not selected\n"), 0);
    // Another thread's lines are written as usual.
    std::thread([] { logger("init", 1, "f.c", 1, "fn", "other thread\n"); }).join();
    // The lines are about 48 bytes each, near 48,000 in all, against a bound of 16 * 1024 =
    // 16,384. What no longer fits is dropped and the oldest lines stay, so "held 1" survives and
    // "flood 999" does not.
    for (int i = 0; i < 1000; ++i) logger("stun", 1, "f.c", 7, "fn", "flood %d\n", i);
    logger_hold(nullptr);

    EXPECT_EQ(read_file(path("/var/cpe.log")).find("held"), std::string::npos);
    EXPECT_NE(read_file(path("/var/cpe.log")).find("other thread\n"), std::string::npos);
    EXPECT_EQ(held.find("<stun>"), 0u);
    EXPECT_NE(held.find(",f.c[7](fn): held 1\n"), std::string::npos);
    EXPECT_LE(held.size(), 16u * 1024);
    EXPECT_EQ(held.find("flood 999"), std::string::npos);

    ASSERT_EQ(set_logger(4, 1, 30, "stun"), 0);
    // Without this the string would still be full from the flood and "kept" would not fit.
    held.clear();
    logger_hold(&held);
    logger("stun", 1, "f.c", 7, "fn", "kept\n");
    logger("tools", 1, "f.c", 7, "fn", "filtered\n");
    logger_hold(nullptr);
    // The checks below look at the file after this call, so they hold whether the filter acts
    // while lines are held or while they are written.
    logger_write_held(held);
    const std::string log = read_file(path("/var/cpe.log"));
    EXPECT_NE(log.find("(fn): kept\n"), std::string::npos);
    EXPECT_EQ(log.find("filtered"), std::string::npos);
}

TEST_F(Logger, UnopenableFileWritesTheLineNowhere) {
    // Mode 2 also names standard error, yet the line must not show up there: when the file cannot
    // be opened, the report of that failure is the sole output.
    ASSERT_EQ(set_logger(4, 2, 0, "all"), 0);
    ASSERT_EQ(mkdir(path("/var/cpe.log").c_str(), 0755), 0);  // a directory cannot be appended to
    StderrCapture err;
    EXPECT_EQ(logger("init", 3, "f.c", 1, "fn", "lost line\n"), -1);
    const std::string text = err.text();
    EXPECT_NE(text.find("open log  file"), std::string::npos);
    EXPECT_EQ(text.find("lost line"), std::string::npos);
    // Frees the log's path for the tests that follow.
    rmdir(path("/var/cpe.log").c_str());
}

// Each refused call has one bad value among good ones: level 5, mode 3, or a list that is empty,
// null or 256 characters long. None of the good values may be stored. A list of 255 characters
// still fits.
TEST_F(Logger, SetLoggerIsAllOrNothing) {
    ASSERT_EQ(set_logger(3, 1, 50, "tools"), 0);
    EXPECT_EQ(set_logger(5, 0, 100, "all"), -1);
    EXPECT_EQ(set_logger(4, 3, 100, "all"), -1);
    EXPECT_EQ(set_logger(4, 0, 100, ""), -1);
    EXPECT_EQ(set_logger(4, 0, 100, nullptr), -1);
    EXPECT_EQ(set_logger(4, 0, 100, std::string(256, 'm').c_str()), -1);
    EXPECT_EQ(def_level, 3);
    EXPECT_EQ(log_out_mode, 1);
    EXPECT_EQ(log_size, 50);
    EXPECT_STREQ(log_module, "tools");

    EXPECT_EQ(set_logger(4, 1, 0, "init"), 0);  // size 0 keeps the limit
    EXPECT_EQ(log_size, 50);
    EXPECT_STREQ(log_module, "init");
    EXPECT_EQ(set_logger(4, 1, 0, std::string(255, 'm').c_str()), 0);
}

TEST_F(Logger, ConcurrentWritersNeverInterleave) {
    const int kThreads = 8, kLines = 200;
    // The 1600 lines come to about 250 KB, so the usual limit of 30 would rotate the file during
    // the test and the count at the end would fall short.
    ASSERT_EQ(set_logger(4, 1, 100000, "all"), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                logger("init", 3, "f.c", 1, "fn", "thread %d line %d %s\n", t, i,
                       std::string(100, static_cast<char>('a' + t)).c_str());
        });
    // set_logger may change the settings under the writers' feet.
    for (int i = 0; i < 50; ++i) set_logger(4, 1, 100000, i % 2 ? "all" : "init,all");
    for (auto &th : threads) th.join();

    const std::string log = read_file(path("/var/cpe.log"));
    // The back-reference asks for one letter 100 times in a row, so text from another thread
    // inside a line breaks the match.
    std::regex line(R"(<init>[^,]+,f\.c\[1\]\(fn\): thread (\d) line \d+ ([a-h])\2{99}$)");
    int count = 0;
    size_t start = 0;
    while (start < log.size()) {
        size_t nl = log.find('\n', start);
        ASSERT_NE(nl, std::string::npos);
        std::string l = log.substr(start, nl - start);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        // Ties the tail to its writer: thread 3 must end in 'd'.
        EXPECT_EQ(m[1].str()[0] - '0', m[2].str()[0] - 'a');
        ++count;
        start = nl + 1;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

class DeviceLogger : public ::testing::Test {
protected:
    void SetUp() override {
        remove_file(path("/var/devicelog.log"));
        remove_file(path("/var/devicelog.log.bak"));
        U_ISP_NAME = 0;
    }
    void TearDown() override { U_ISP_NAME = 0; }
};

// Levels 2 and 3 share INFO, and a level outside the known ones, here -1, falls back to it too.
TEST_F(DeviceLogger, LevelWordsAndEditionOrder) {
    const struct {
        int level;
        const char *word;
    } words[] = {{0, "FATAL"}, {1, "ERROR"}, {2, "INFO"}, {3, "INFO"}, {4, "DEBUG"}, {-1, "INFO"}};
    for (const auto &w : words) {
        remove_file(path("/var/devicelog.log"));
        ASSERT_EQ(device_logger(w.level, "TR069 start OK!\n"), 0);
        std::regex re(std::string(R"(^\[)") + w.word +
                      R"(\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d :TR069 start OK!\n$)");
        const std::string text = read_file(path("/var/devicelog.log"));
        EXPECT_TRUE(std::regex_match(text, re)) << text;
    }
    U_ISP_NAME = 3;
    remove_file(path("/var/devicelog.log"));
    ASSERT_EQ(device_logger(3, "Rcv method %s \n", "Inform"), 0);
    std::regex xpy(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO\] :Rcv method Inform \n$)");
    const std::string text = read_file(path("/var/devicelog.log"));
    EXPECT_TRUE(std::regex_match(text, xpy)) << text;
    EXPECT_EQ(device_logger(3, nullptr), -1);
}

// Unlike logger(), the size is tested with the new line included: 970 + 60 = 1030 passes 1024 and
// rotates first, while 960 + 60 = 1020 stays in the same file.
TEST_F(DeviceLogger, RotatesWhenTheNextLineWouldPass1024Bytes) {
    // "[INFO] YYYY-MM-DD HH:MM:SS :" is 28 bytes; 32 bytes of message make 60.
    const std::string msg(32, 'm');
    write_file(path("/var/devicelog.log"), std::string(970, 'o'));
    ASSERT_EQ(device_logger(3, "%s", msg.c_str()), 0);
    EXPECT_EQ(file_size(path("/var/devicelog.log.bak")), 970);
    EXPECT_EQ(file_size(path("/var/devicelog.log")), 60);

    // The .bak from the first half has to go, or the check that none was made would fail.
    remove_file(path("/var/devicelog.log.bak"));
    write_file(path("/var/devicelog.log"), std::string(960, 'o'));
    ASSERT_EQ(device_logger(3, "%s", msg.c_str()), 0);
    EXPECT_FALSE(exists(path("/var/devicelog.log.bak")));
    EXPECT_EQ(file_size(path("/var/devicelog.log")), 1020);
}

// The prefix is 29 bytes here because "[DEBUG]" is one longer than "[INFO]". No newline is added
// after the cut, so the file holds 156 bytes.
TEST_F(DeviceLogger, MessageIsCutTo127Characters) {
    ASSERT_EQ(device_logger(4, "%s", std::string(300, 'z').c_str()), 0);
    const std::string text = read_file(path("/var/devicelog.log"));
    EXPECT_EQ(text.size(), 29u + 127u);
}

}  // namespace
