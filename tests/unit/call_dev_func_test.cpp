// Calling device functions by name, and the crash record around the call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "datamodel/call_dev_func.h"
#include "devlib_support.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/logger.h"
#include "test_support.h"

using testsupport::path;

namespace {

// The two functions stand for the two kinds of value: this one takes a number, kName takes text.
// The names also form the state file names that steer the simulated device.
const char kEnable[] = "dev_WANDevice_WANConnectionDevice_WANIPConnection_Enable";
const char kName[] = "dev_WANDevice_WANConnectionDevice_WANIPConnection_Name";

// Installs the simulated device library and starts and ends each test with an empty crash record,
// which is a global that the whole test process shares.
class CallDevFunc : public ::testing::Test {
protected:
    void SetUp() override {
        devlib::install_library();
        log_out_mode = 0;
        dev_func_record_clear();  // a record an earlier test left is no call in progress
    }
    void TearDown() override { dev_func_record_clear(); }
};

// Covers the two failures before any device code runs: the library does not open, or the name is
// not in it. Neither may leave something behind that makes the next valid call fail.
TEST_F(CallDevFunc, MissingLibraryOrNameFailsAndTheNextCallWorks) {
    char value[2048] = "";
    int locate[4] = {1, 1, 1, 0};
    // Keeps the path of the installed library, because the global is overwritten below to force
    // the failure.
    const std::string good(dev_lib_path);

    snprintf(dev_lib_path, sizeof dev_lib_path, "%s", path("/qvrom/lib/none.so").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, call_dev_func(kName, 0, value, locate));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("dlopen dll failed"));

    snprintf(dev_lib_path, sizeof dev_lib_path, "%s", good.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, call_dev_func("dev_no_such_function", 0, value, locate));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("ERROR : "));
    // The name appears twice: once in the loader's own message and once added after it.
    EXPECT_NE(std::string::npos, err.find("undefined symbol: dev_no_such_function   ,function is dev_no_such_function"));
    EXPECT_STREQ("", func_call_record.func_name);  // nothing was called, nothing recorded

    // The simulated device keeps a value under the function name followed by the instance numbers,
    // here ".1.1.1" for the locate array 1, 1, 1, 0.
    devlib::write_state("values/" + std::string(kName) + ".1.1.1", "wan1");
    EXPECT_EQ(0, call_dev_func(kName, 0, value, locate));
    EXPECT_STREQ("wan1", value);
}

// A device function's result reaches the caller unchanged, whatever its sign. That includes -1,
// which is also what a failed library or symbol lookup returns, so a caller cannot tell these
// apart by the code alone.
TEST_F(CallDevFunc, DeviceResultsPassThrough) {
    int locate[4] = {1, 2, 1, 0};
    int32_t on = 1;
    for (int expected : {0, 1, 2, 3, 13, -2, -1, 7}) {
        SCOPED_TRACE(expected);
        // The ".set" file dictates the result of set calls for this function.
        devlib::write_state("result/" + std::string(kEnable) + ".set", std::to_string(expected) + "\n");
        EXPECT_EQ(expected, call_dev_func(kEnable, 1, &on, locate));
        EXPECT_STREQ("", func_call_record.func_name);  // cleared after the call
        EXPECT_EQ(0, func_call_record.locate[0]);
    }
    // With the dictated result gone, the set and get below act on the stored value again.
    testsupport::remove_file(devlib::state("result/" + std::string(kEnable) + ".set"));

    // A set of a boolean hands over the number; a get reads it back.
    on = 0;
    ASSERT_EQ(0, call_dev_func(kEnable, 1, &on, locate));
    EXPECT_EQ("0", testsupport::read_file(devlib::state("values/" + std::string(kEnable) + ".1.2.1")));
    // Starts at 5 so that the 0 read back must have been written by the call.
    int32_t got = 5;
    ASSERT_EQ(0, call_dev_func(kEnable, 0, &got, locate));
    EXPECT_EQ(0, got);
    EXPECT_NE(std::string::npos,
              testsupport::calls_log().find(std::string("sarnic ") + kEnable + " get locate=1,2,1,0 value=0 result=0"));

    // The ParameterKey store passes no instance numbers.
    char key[] = "key-1";
    // A null locate is allowed and shows up as "-" in the simulated device's log.
    EXPECT_EQ(0, call_dev_func("dev_ManagementServer_ParameterKey", 1, key, nullptr));
    EXPECT_NE(std::string::npos,
              testsupport::calls_log().find("dev_ManagementServer_ParameterKey set locate=- value=key-1"));
}

// ---- the crash record ----------------------------------------------------

// Where the handler writes the record: built before the fault, as a signal
// handler may not allocate.
char snapshot_path[256];

// Writes the record as the fault found it, then leaves.
void snapshot_record(int) {
    int fd = open(snapshot_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ssize_t n = write(fd, &func_call_record, sizeof func_call_record);
        (void)n;
        close(fd);
    }
    // Status 0 tells the parent that the handler ran; returning instead would repeat the faulting
    // instruction.
    _exit(0);
}

// One call to crash in, with the parameter text expected in the record. A null expected_param
// stands for the long text, which is compared with its first 511 characters.
struct RecordCase {
    const char *func;
    int op;
    char type;
    const char *text;  // value for s, or null for a number
    const char *expected_param;
};

// Runs in a child process, since the injected crash ends it. The path and the handler must both be
// in place before the device call.
void call_with_snapshot(void *arg) {
    const RecordCase *c = static_cast<const RecordCase *>(arg);
    snprintf(snapshot_path, sizeof snapshot_path, "%s", path("/var/record.bin").c_str());
    signal(SIGSEGV, snapshot_record);
    int locate[4] = {1, 2, 0, 0};
    char text[2048];
    int32_t number = 42;
    // Points to the number unless the case has text; the type letter passed below says which it
    // is.
    void *value = &number;
    if (c->text != nullptr) {
        snprintf(text, sizeof text, "%s", c->text);
        value = text;
    }
    call_dev_func_typed(c->func, c->op, value, locate, c->type);
    _exit(3);  // the injected crash never came
}

// The record must be filled before the device function is entered, so that a crash inside it finds
// the call described. Only a set of type 's' records its value; gets and numbers leave param
// empty.
TEST_F(CallDevFunc, RecordHoldsTheCallInProgress) {
    const std::string long_text(600, 't');
    const RecordCase cases[] = {
        {kName, 1, 's', "wan-name", "wan-name"},
        {kName, 1, 's', long_text.c_str(), nullptr},  // cut to 511
        {kName, 0, 's', "", ""},                       // a get records no value
        {kEnable, 1, 'b', nullptr, ""},                // a number is not text
        {kEnable, 1, 'u', nullptr, ""},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(std::string(c.func) + " " + c.type);
        // Without a ".set" or ".get" suffix the instruction covers both operations, as the table
        // needs.
        devlib::write_state(std::string("result/") + c.func, "crash\n");
        // Removed so that a case whose handler writes nothing cannot pass on the previous case's
        // record.
        testsupport::remove_file(path("/var/record.bin"));
        ASSERT_EQ(0, testsupport::run_in_child(call_with_snapshot, const_cast<RecordCase *>(&c)));
        const std::string raw = testsupport::read_file(path("/var/record.bin"));
        // The size must match before the raw bytes are copied into a structure.
        ASSERT_EQ(sizeof(func_call_record_t), raw.size());
        func_call_record_t rec;
        memcpy(&rec, raw.data(), sizeof rec);
        EXPECT_STREQ(c.func, rec.func_name);
        EXPECT_EQ(c.op, rec.opt_flag);
        EXPECT_EQ(1, rec.locate[0]);
        EXPECT_EQ(2, rec.locate[1]);
        EXPECT_EQ(0, rec.locate[2]);
        if (c.expected_param != nullptr)
            EXPECT_STREQ(c.expected_param, rec.param);
        else
            EXPECT_EQ(std::string(511, 't'), rec.param);
        // Left in place, the instruction would crash the next call of this function, even one made
        // in the parent process.
        testsupport::remove_file(devlib::state(std::string("result/") + c.func));
    }
}

// Needs no device library, so it calls the save and clear functions directly. A name of 150
// characters keeps 99, which leaves room for the terminator in 100 bytes.
TEST(CrashRecord, LongNamesAreCutAndClearEmpties) {
    const std::string name(150, 'n');
    int locate[4] = {4, 3, 2, 1};
    dev_func_record_save(name.c_str(), 1, "v", locate);
    EXPECT_EQ(std::string(99, 'n'), func_call_record.func_name);
    EXPECT_STREQ("v", func_call_record.param);
    EXPECT_EQ(1, func_call_record.locate[3]);
    dev_func_record_clear();
    const func_call_record_t zero{};
    // Compares the entire structure, so a field that clear leaves out would be noticed.
    EXPECT_EQ(0, memcmp(&zero, &func_call_record, sizeof zero));
    // Operation 0 is a get, so the value is not recorded, and a null locate leaves the instance
    // numbers at 0.
    dev_func_record_save("f", 0, "ignored for a get", nullptr);
    EXPECT_STREQ("", func_call_record.param);
    EXPECT_EQ(0, func_call_record.locate[0]);
}

// A child with the handlers installed, the single-instance lock held and
// standard error in a file, as the agent runs.
void crash_in_device_call(void *arg) {
    // The argument is only a switch: null raises the signal directly, anything else crashes inside
    // a device function.
    const bool in_call = arg != nullptr;
    int err = open(path("/var/crash.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The parent reads the crash messages from this file after the child has ended.
    dup2(err, STDERR_FILENO);
    log_out_mode = 0;
    tr069_lock_fd = open(path("/qvconf/tr069.lock").c_str(), O_RDWR | O_CREAT, 0640);
    // LOCK_NB makes a lock held elsewhere end the child with 4 instead of blocking the test.
    if (tr069_lock_fd < 0 || flock(tr069_lock_fd, LOCK_EX | LOCK_NB) != 0) _exit(4);
    dev_func_record_init();
    if (in_call) {
        int locate[4] = {1, 2, 0, 0};
        char value[2048];
        call_dev_func(kName, 0, value, locate);
    } else {
        raise(SIGSEGV);
    }
    // Reached only if no crash ended the process, so 3 cannot be mistaken for the handler's 255.
    _exit(3);
}

TEST_F(CallDevFunc, CrashInsideADeviceFunctionIsLoggedAndEndsTheProcess) {
    devlib::write_state(std::string("result/") + kName + ".get", "crash\n");
    // The fixture pointer serves only as a non-null argument. Exit status 255 is the one the crash
    // handler leaves with.
    EXPECT_EQ(255, testsupport::run_in_child(crash_in_device_call, this));
    const std::string log = testsupport::read_file(path("/var/crash.log"));
    const std::string lines[] = {
        "##################### FATAL: deal with TR069 DUMP #####################\n",
        std::string(" func_name =") + kName + ", opt_flag=0, locate=1,2,0,0\n",
        "##################### FATAL: deal with TR069 DUMP  end #####################\n",
        "release file lock OK!\n",
        "fileLock = rm -f " + path("/qvconf/tr069.lock") + "\n",
    };
    // Each search starts at the previous match, so the lines must appear in the listed order and
    // not merely somewhere in the log.
    size_t at = 0;
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        // The "): " ends the log prefix, which ties the match to the start of a message.
        size_t pos = log.find("): " + line, at);
        ASSERT_NE(std::string::npos, pos) << log;
        // Goes back to the start of the line to check its "<init>" tag. When there is no newline
        // before the match, the line is the first one and starts at 0.
        const size_t line_start = log.rfind('\n', pos);
        EXPECT_EQ(0, log.compare(line_start == std::string::npos ? 0 : line_start + 1, 6, "<init>"));
        at = pos;
    }
    EXPECT_FALSE(testsupport::exists(path("/qvconf/tr069.lock")));
    EXPECT_NE(std::string::npos, testsupport::calls_log().find(std::string("sarnic ") + kName + " get crash"));
}

// The signal arrives while no call is recorded. The handler then writes the "clear" message
// between its opening and closing banners instead of a function name, and still removes the lock
// file.
TEST_F(CallDevFunc, CrashOutsideADeviceCallSaysSo) {
    EXPECT_EQ(255, testsupport::run_in_child(crash_in_device_call, nullptr));
    const std::string log = testsupport::read_file(path("/var/crash.log"));
    // The '#' after DUMP keeps this from matching the closing banner, which has "  end" there.
    const size_t begin = log.find("FATAL: deal with TR069 DUMP #");
    const size_t clear = log.find("):  call_dev_func  clear  \n");
    const size_t end = log.find("FATAL: deal with TR069 DUMP  end");
    ASSERT_NE(std::string::npos, begin) << log;
    ASSERT_NE(std::string::npos, clear) << log;
    ASSERT_NE(std::string::npos, end) << log;
    EXPECT_LT(begin, clear);
    EXPECT_LT(clear, end);
    EXPECT_EQ(std::string::npos, log.find("func_name ="));
    EXPECT_FALSE(testsupport::exists(path("/qvconf/tr069.lock")));
}

}  // namespace
