/*
 * Checks how boot state becomes queued events, when a session pass leaves the connection alone,
 * and how device functions are called by name. The shared fixture loads the definitions and agent
 * configuration, then resets the flag file and globals that queue_boot_events reads. The boot
 * table runs in a child process and reads results back from the event list, SEM_INFORM, the flag
 * file and the status file. The remaining tests call event_session and dev_func directly in the
 * test process.
 */
#include <gtest/gtest.h>
#include <semaphore.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/event.h"
#include "cwmp/event_session.h"
#include "cwmp/global_res.h"
#include "cwmp/periodic_inform.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/configFileInitCheck.h"
#include "datamodel/mib_operation.h"
#include "runtime/agent_conf.h"
#include "runtime/edition_startup.h"
#include "session_test_support.h"

namespace {

using testsupport::path;

const char kFlagReboot[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot";

std::string fr_conf() { return testsupport::read_file(fr_conf_path); }

// The flag file holds a raw four-byte integer in host byte order, not text, so expected contents
// are built from the integer's own memory.
std::string flag_bytes(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

class SessionLoop : public ::testing::Test {
protected:
    // A failed assertion here makes the test framework skip the test body, so no test runs against
    // a half-loaded definition tree.
    void SetUp() override {
        sessiontest::setup();
        devlib::copy_fixture("cpe_mib.xml", "/qvconf/cpe_mib.xml");
        ASSERT_EQ(0, load_cpe_mib_with_fallbacks());
        ASSERT_EQ(0, init_agent_conf());
        testsupport::remove_file(fr_conf_path);
        // These are process globals: a value left by one test would otherwise decide the events
        // queued in the next.
        flag_reboot = 0;
        reboot_cmd_key[0] = '\0';
        // The boot step starts the address watcher: the simulated address is
        // already known, so its first check reports no change.
        strcpy(old_tr069_ip, "127.0.0.2");
    }
    // A missing file reads as an empty string, so comparing the result with "" checks that no
    // status was recorded.
    static std::string status() {
        std::string file = path("/var/hgstatus");
        return testsupport::exists(file) ? testsupport::read_file(file) : "";
    }
};

// The boot step starts the address watcher, which runs for ever: the test
// runs in a child of its own.
TEST_F(SessionLoop, BootEventsFollowTheBootState) {
    testsupport::in_child([&] {
        const struct {
            const char *name;
            int first_install;  // the device's answer: 0 first installation
            int fr_flag;        // -1 no file
            int reboot;
            std::vector<std::string> events;
        } cases[] = {
            {"ordinary boot", 1, -1, 0, {"1 BOOT||0"}},
            {"first installation", 0, 0, 0, {"0 BOOTSTRAP||0", "1 BOOT||0"}},
            {"after a factory reset", 1, 1, 0, {"0 BOOTSTRAP||0", "1 BOOT||0"}},
            {"factory reset on a first installation", 0, 1, 0, {"0 BOOTSTRAP||0", "1 BOOT||0"}},
            {"after an ACS reboot", 1, 0, 1, {"M Reboot||0", "1 BOOT||0"}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // All rows share one child process. Without this reset the previous row's events and
            // its SEM_INFORM count would carry over into the checks below.
            evtest::reset_engine();
            startuptest::device_value("dev_first_install", std::to_string(c.first_install));
            if (c.fr_flag >= 0)
                testsupport::write_file(fr_conf_path, flag_bytes(c.fr_flag));
            else
                testsupport::remove_file(fr_conf_path);
            flag_reboot = c.reboot;
            // The reboot mark exists twice, as a global and as a stored parameter. Both get the
            // same value so that the checks below can tell which of them the boot step clears.
            unsigned stored = c.reboot;
            char p[256];
            snprintf(p, sizeof p, "%s", kFlagReboot);
            ASSERT_EQ(0, setParamValue_u(p, &stored));
            testsupport::remove_file(path("/var/hgstatus"));

            // In the last row the device answers 1 and the flag file holds 0, so no bootstrap is
            // queued, while reboot 1 puts "M Reboot" ahead of "1 BOOT".
            ASSERT_EQ(0, queue_boot_events());
            EXPECT_EQ(c.events, evtest::events());
            EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
            EXPECT_EQ(c.fr_flag >= 0 ? flag_bytes(0) : "", fr_conf());  // a missing file is created empty
            // Starting at 9 makes a read that succeeds without filling in the value fail the check
            // for 0.
            unsigned now = 9;
            ASSERT_EQ(0, getParamValue_u(p, &now));
            EXPECT_EQ(0u, now);
            EXPECT_EQ(c.reboot, flag_reboot);  // only the stored flag is cleared
            EXPECT_NE(std::string::npos, status().find("informstatus=0")) << status();
            EXPECT_NE(std::string::npos, status().find("handlestatus=0")) << status();
        }
    });
}

// The flag file is handled first: its 1 queues the bootstrap event and is rewritten as 0. The
// lookup of the device function then fails, so the step returns -1 with one event already queued,
// no "1 BOOT" and no post to SEM_INFORM.
TEST_F(SessionLoop, MissingFirstInstallFunctionStopsTheStartAfterTheFlagFile) {
    testsupport::write_file(fr_conf_path, flag_bytes(1));
    snprintf(first_install_func, sizeof first_install_func, "dev_no_such_function");
    EXPECT_EQ(-1, queue_boot_events());
    EXPECT_EQ(flag_bytes(0), fr_conf());
    EXPECT_EQ((std::vector<std::string>{"0 BOOTSTRAP||0"}), evtest::events());
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
}

TEST_F(SessionLoop, PassesOpenNoSessionWhenNothingIsToBeSent) {
    // No ACS URL: a connection attempt would record informstatus 4.
    agent_conf conf;
    memset(&conf, 0, sizeof conf);
    set_agent_conf(&conf);
    testsupport::remove_file(path("/var/hgstatus"));
    ASSERT_EQ(0, add_event("1 BOOT", ""));

    tr069enable_flag = 0;
    for (int i = 0; i < 10; ++i) sem_post(&SEM_INFORM);
    // Ten posts and ten passes end at 0: a pass uses up a post even while the enable flag is off,
    // and the event stays queued for later.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, event_session());
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
    EXPECT_EQ((std::vector<std::string>{"1 BOOT||0"}), evtest::events());

    tr069enable_flag = 1;
    // With the agent enabled, a list holding only sent events gives nothing to send. The pass
    // still returns 0, writes no status and leaves SEM_CONNECTED at 1.
    evtest::mark_events_sent();
    sem_post(&SEM_INFORM);
    EXPECT_EQ(0, event_session());
    EXPECT_EQ("", status());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_CONNECTED));
}

// The device function's number comes back unchanged, here 0 and 7. The result -1 stands both for a
// name that cannot be found and for a library that cannot be loaded.
TEST_F(SessionLoop, DeviceFunctionWithoutArguments) {
    startuptest::device_value("dev_first_install", "0");
    EXPECT_EQ(0, dev_func("dev_first_install"));
    startuptest::device_result("dev_first_install", "7\n");
    EXPECT_EQ(7, dev_func("dev_first_install"));
    EXPECT_EQ(-1, dev_func("dev_no_such_function"));
    // The library path is a global buffer, so it is saved whole and put back for the tests that
    // follow.
    char saved[sizeof dev_lib_path];
    memcpy(saved, dev_lib_path, sizeof saved);
    snprintf(dev_lib_path, sizeof dev_lib_path, "/nonexistent/libsarnic.so");
    EXPECT_EQ(-1, dev_func("dev_first_install"));
    memcpy(dev_lib_path, saved, sizeof saved);
}

}  // namespace
