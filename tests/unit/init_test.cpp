/*
 * Runs the agent's start-up against files laid out in a test root and checks what it leaves in
 * memory and on disk. CoreInit goes through init_cpe(): the parameter tree, the shared semaphores
 * and queues, and the chain of replacement stores tried when the tree cannot be built. Resume
 * covers what an earlier run left behind, a transfer result in dl_conf_path and a task list in
 * task_conf_path, both of which are emptied once taken over. Both fixtures begin with
 * sessiontest::setup(), and starts that leave a timer running or are meant to crash run in a child
 * process.
 */
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/comm.h"
#include "cwmp/cpe_req_list.h"
#include "cwmp/event_session.h"
#include "cwmp/global_res.h"
#include "cwmp/init.h"
#include "cwmp/qbuf.h"
#include "cwmp/session_neighbours.h"
#include "datamodel/configFileInitCheck.h"
#include "datamodel/mib_operation.h"
#include "session_test_support.h"

namespace {

using devlib::copy_fixture;
using testsupport::path;
using testsupport::put;
using testsupport::read_file;

const char kTryIpv6[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_Try_IPv6_first";

// Only the existence of the marker file counts, its content is not looked at.
bool marker(const char *name) { return testsupport::exists(path(std::string("/qvconf/") + name)); }

// Begins each test with the same good definition as live store and as factory copy, and with the
// tree already loaded.
class CoreInit : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        copy_fixture("param.xml", "/qvconf/param.xml");
        copy_fixture("cpe_mib.xml", "/qvconf/cpe_mib.xml");
        copy_fixture("cpe_mib.xml", "/qvconf/tr069/qvconf/cpe_mib.xml");
        // Needs the files copied above. A fatal failure in SetUp() makes gtest skip the test body,
        // so no test runs on a tree that did not load.
        ASSERT_EQ(0, load_cpe_mib_with_fallbacks());
    }
};

// A start-up that gets through starts the periodic-inform timer, which runs
// for ever: such tests run in a child of their own.
TEST_F(CoreInit, StartUpCreatesWhatSessionsShare) {
    testsupport::in_child([&] {
        ASSERT_EQ(0, init_cpe());
        // SEM_CONNECTED alone starts at 1, so the first wait on it passes at once; a wait on one
        // of the others blocks until somebody posts.
        const struct {
            sem_t *sem;
            int value;
        } sems[] = {{&SEM_SEND, 0},      {&SEM_RECV, 0}, {&SEM_INFORM, 0},       {&SEM_CONNECTED, 1},
                    {&SEM_HANDLER_ABORT, 0}, {&SEM_BIND, 0}, {&SEM_INFORM_STATUS, 0}};
        for (const auto &s : sems) EXPECT_EQ(s.value, testsupport::sem_count(s.sem));
        // All buffers start out in the empty queue and none waits to be sent, so the two counts
        // together account for the whole pool.
        EXPECT_EQ(QBUF_COUNT, buf_queue_count(&empty_qbuf_head));
        EXPECT_EQ(0, buf_queue_count(&send_qbuf_head));
        EXPECT_EQ(0, count_req());
        EXPECT_EQ(3, max_try_time);
        EXPECT_EQ(0, g_try_ipv6_first);  // stored 0 in the fixture
        // A start that succeeds takes no replacement, and its store and the _last_param_vaild copy
        // end up identical.
        EXPECT_FALSE(marker("cpe_mib_last_ok_used"));
        EXPECT_EQ(read_file(path("/qvconf/cpe_mib.xml")),
                  read_file(path("/qvconf/cpe_mib.xml_last_param_vaild")));
        EXPECT_TRUE(startuptest::logged("Invoke init_object_tree() success."));
    });
}

// Each failed start puts the next copy in place of the store: first _lastok, then
// _last_param_vaild, then the factory file. The two marker files outlive the start and show how
// far the chain has got.
TEST_F(CoreInit, BrokenDefinitionFallsBackStartAfterStart) {
    testsupport::in_child([&] {
        // The unfinished XML makes every start fail at the tree. The stores hold plain words
        // instead of XML, so reading a file back tells which copy it came from.
        put("/qvconf/param.xml", "<TR069><obj name=");
        put("/qvconf/cpe_mib.xml", "current");
        put("/qvconf/cpe_mib.xml_lastok", "lastok");
        put("/qvconf/cpe_mib.xml_last_param_vaild", "valid");
        put("/qvconf/tr069/qvconf/cpe_mib.xml", "factory");
        // One row per start, in order. The first start moves "current" to the kept file and puts
        // "lastok" in place; the second moves "lastok" out and "valid" in; the third arrives at
        // "factory". The fourth has nothing further to turn to and replaces "factory" with itself,
        // so store and kept file are equal.
        const struct {
            const char *store, *last_error;
            bool last_ok_marker, valid_marker;
        } starts[] = {
            {"lastok", "current", true, false},
            {"valid", "lastok", true, true},
            {"factory", "valid", true, true},
            {"factory", "factory", true, true},
        };
        // The rows cannot be reordered or run alone: each start works on the store and markers the
        // one before it left.
        for (const auto &s : starts) {
            SCOPED_TRACE(s.store);
            EXPECT_EQ(-1, init_cpe());
            EXPECT_EQ(s.store, read_file(path("/qvconf/cpe_mib.xml")));
            // The replaced file is kept for a look afterwards.
            EXPECT_EQ(s.last_error, read_file(path("/qvconf/cpe_mib.xml_lasterror")));
            // The kept file is readable and writable by its owner only.
            EXPECT_EQ(0600, startuptest::mode_of(path("/qvconf/cpe_mib.xml_lasterror")));
            EXPECT_EQ(s.last_ok_marker, marker("cpe_mib_last_ok_used"));
            EXPECT_EQ(s.valid_marker, marker("cpe_mib_param_vaild_used"));
        }
        EXPECT_TRUE(startuptest::logged("initialize object tree failed"));

        // Without a copy to put in place, the store and the kept file stay as they are.
        testsupport::remove_file(path("/qvconf/tr069/qvconf/cpe_mib.xml"));
        // Both markers are set by now, so the factory file just removed was the next copy in turn.
        // "mine" differs from all earlier contents and would show any replacement.
        put("/qvconf/cpe_mib.xml", "mine");
        EXPECT_EQ(-1, init_cpe());
        EXPECT_EQ("mine", read_file(path("/qvconf/cpe_mib.xml")));
        EXPECT_EQ("factory", read_file(path("/qvconf/cpe_mib.xml_lasterror")));

        // With both definitions good again the start succeeds and removes both markers.
        copy_fixture("param.xml", "/qvconf/param.xml");
        copy_fixture("cpe_mib.xml", "/qvconf/cpe_mib.xml");
        EXPECT_EQ(0, init_cpe());
        EXPECT_FALSE(marker("cpe_mib_last_ok_used"));
        EXPECT_FALSE(marker("cpe_mib_param_vaild_used"));
    });
}

// The flag becomes 0 only for a stored 0; another number or a parameter missing from the tree
// gives 1.
TEST_F(CoreInit, TryIpv6FirstUnlessStoredAsZero) {
    char p[256];
    snprintf(p, sizeof p, "%s", kTryIpv6);
    init_try_ipv6_first();
    EXPECT_EQ(0, g_try_ipv6_first);
    // 5 instead of 1 shows that the flag is set to 1 for a non-zero value and does not take over
    // the number.
    unsigned five = 5;
    ASSERT_EQ(0, setParamValue_u(p, &five));
    init_try_ipv6_first();
    EXPECT_EQ(1, g_try_ipv6_first);

    // Set to 0 by hand, because the step before left 1 and the check below could then pass without
    // the call doing anything.
    g_try_ipv6_first = 0;
    // Replaces the whole tree by one that has just DeviceSummary below InternetGatewayDevice, so
    // the lookup of kTryIpv6 finds nothing.
    ASSERT_EQ(0, devlib::load_tree("<?xml version=\"1.0\"?><TR069>" + devlib::lib_group() +
                                   "<obj name=\"InternetGatewayDevice\" rw=\"0\"><param name=\"DeviceSummary\" "
                                   "type=\"s\" rw=\"0\" dev_func=\"dev_DeviceSummary\"/></obj></TR069>"));
    init_try_ipv6_first();
    EXPECT_EQ(1, g_try_ipv6_first);
}

// Removes both saved files first, so each test decides itself between a missing, an empty and a
// filled file.
class Resume : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        testsupport::remove_file(dl_conf_path);
        testsupport::remove_file(task_conf_path);
    }

    // Writes the task file as a 4-byte count in host byte order, then one 268-byte record per task
    // with the name at its start and zeros behind it. Two names make 4 + 2 * 268 = 540 bytes. A
    // name must stay below 268 characters: the zero after it ends the string when it is read back,
    // and a longer one would overrun the record.
    void write_tasks(const std::vector<std::string> &names) {
        std::string data(4, '\0');
        int32_t count = static_cast<int32_t>(names.size());
        memcpy(&data[0], &count, 4);
        for (const std::string &n : names) {
            std::string record(268, '\0');
            memcpy(&record[0], n.data(), n.size());
            data += record;
        }
        testsupport::write_file(task_conf_path, data);
    }
};

TEST_F(Resume, PendingTransferCompleteIsQueuedAtBoot) {
    // No file: created for the transfers to come, owner only, nothing queued.
    EXPECT_EQ(0, init_download_phase2());
    EXPECT_TRUE(testsupport::exists(dl_conf_path));
    EXPECT_EQ(0600, startuptest::mode_of(dl_conf_path));
    EXPECT_EQ(0, init_download_phase2());  // empty file
    EXPECT_EQ(0, count_req());

    // A zeroed record is enough here, as the flag written with it decides that nothing is queued.
    download_args dl;
    memset(&dl, 0, sizeof dl);
    ASSERT_EQ(0, write_dl_conf(dl_conf_path, DL_CONF_FLAG_DOWNLOAD, &dl));
    EXPECT_EQ(0, init_download_phase2());  // a Download is not a result
    EXPECT_EQ(0, count_req());
    // The Download record stays in the file at full length, unlike a transfer result, which is
    // taken out below.
    EXPECT_EQ(1656 + 4, testsupport::file_size(dl_conf_path));

    // Three characters more than the 32 that the "M Download" event keeps of the key.
    const std::string long_key(35, 'k');
    // The edition decides where the key goes: with 0 it is part of the transfer event, with 911
    // that event has an empty key and a second event carries the key, cut from 35 to 32
    // characters.
    const struct {
        int edition;
        const char *key;
        std::vector<std::string> events;
    } cases[] = {
        {0, "dl-7", {"7 TRANSFER COMPLETE|dl-7|0"}},
        {911, long_key.c_str(), {"7 TRANSFER COMPLETE||0", "M Download|" + long_key.substr(0, 32) + "|0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edition);
        U_ISP_NAME = c.edition;
        // Empties both lists for each case; otherwise the events and the request of the first case
        // would still be counted in the second.
        ASSERT_EQ(0, init_event_list());
        ASSERT_EQ(0, init_cpe_req_list());
        transfer_complete_args *r = sessiontest::tc_record(c.key, 9010, "Download failure", 10, 20);
        ASSERT_EQ(0, write_dl_conf(dl_conf_path, DL_CONF_FLAG_TRANSFER_COMPLETE, r));
        // Freed before the start reads the file, so the request checked below can only come from
        // the stored record.
        free(r);
        EXPECT_EQ(0, init_download_phase2());
        EXPECT_EQ(c.events, evtest::events());
        ASSERT_EQ(1, count_req());
        // The list head carries no request itself, the first one hangs on its next pointer.
        const auto *queued = static_cast<const transfer_complete_args *>(cpe_req_list_head.next->data);
        EXPECT_EQ(9010, queued->fault_struct.fault_code);
        EXPECT_EQ(20, queued->complete_time);
        EXPECT_EQ(0, testsupport::file_size(dl_conf_path));  // taken
    }
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));  // the boot events post it later
}

TEST_F(Resume, SavedTasksResumeOnceAndTheFileIsConsumed) {
    // The two results differ in what the file holds: 1 means a count was read and it was 0, 2
    // means there were not even four bytes to read.
    write_tasks({});
    EXPECT_EQ(1, init_unfinished_task());  // a count of no task
    testsupport::write_file(task_conf_path, "");
    EXPECT_EQ(2, init_unfinished_task());  // an empty file has no count

    // The upload cannot be resumed and is dropped; the diagnostic runs.
    write_tasks({"trf_upload", "dev_diagnostic", "dev_reboot"});
    testsupport::clear_calls_log();
    EXPECT_EQ(0, init_unfinished_task());
    EXPECT_NE(std::string::npos, testsupport::calls_log().find("sarnic dev_diagnostic"));
    EXPECT_EQ((std::vector<std::string>{"8 DIAGNOSTICS COMPLETE||0"}), evtest::events());
    EXPECT_EQ(0, testsupport::file_size(task_conf_path));

    // The next start finds nothing to run again.
    testsupport::clear_calls_log();
    // The file was cut to length 0 when its tasks were taken, so this is the empty-file case again
    // and the diagnostic is not repeated.
    EXPECT_EQ(2, init_unfinished_task());
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find("sarnic dev_diagnostic"));
}

// A crash while a resumed task runs: the tasks behind it are still in the
// file, and the next start runs what had not finished.
struct crash_row {
    std::vector<std::string> saved;
    // This names the function called, not the task: the task factory_reset goes down in
    // dev_factory_reset.
    const char *crashing;                  // device function that brings the start down
    std::vector<std::string> after_crash;  // the file then
    std::vector<std::string> next_calls;   // device functions of the next start
    std::vector<std::string> after_next;   // the file after it
};

// The result is dropped, since the crash is expected to end the child before
// init_unfinished_task() returns.
void resume_in_child(void *) {
    signal(SIGSEGV, SIG_DFL);  // also under a sanitizer's own handler
    init_unfinished_task();
}

// Reads back the layout of write_tasks(). A missing count gives an empty list, so a file cut to
// length 0 compares equal to {}.
std::vector<std::string> saved_tasks() {
    std::vector<std::string> out;
    const std::string data = read_file(task_conf_path);
    if (data.size() < 4) return out;
    int32_t count;
    memcpy(&count, data.data(), 4);
    // A record is read only when it lies in the data completely, so a count too large for the file
    // cannot lead past its end.
    for (int32_t i = 0; i < count && 4 + 268 * static_cast<size_t>(i + 1) <= data.size(); ++i)
        out.push_back(data.c_str() + 4 + 268 * i);
    // The file must end exactly behind the last record; three tasks, for example, need 4 + 3 * 268
    // = 808 bytes.
    EXPECT_EQ(4 + 268 * static_cast<size_t>(count), data.size());
    return out;
}

// Collects the second word of each log line that starts with "sarnic ", in the order of the calls.
std::vector<std::string> device_calls() {
    std::vector<std::string> out;
    const std::string log = testsupport::calls_log();
    // The first search has no newline in front, so it also finds a call at the very start of the
    // log. Later hits point at the newline; searching for the blank from at + 1 skips it and
    // serves both cases.
    for (size_t at = log.find("sarnic "); at != std::string::npos; at = log.find("\nsarnic ", at + 1)) {
        size_t name = log.find(' ', at + 1) + 1;
        out.push_back(log.substr(name, log.find(' ', name) - name));
    }
    return out;
}

TEST_F(Resume, CrashDuringAResumedTaskLosesNoneBehindIt) {
    // In the first row nothing is dropped, so the crash leaves both tasks, and the next start
    // repeats the diagnostic before the reset. In the second the upload is already gone after the
    // crash, and the next start stops at the reset with two tasks still saved.
    const crash_row rows[] = {
        {{"dev_diagnostic", "factory_reset"},
         "dev_diagnostic",
         {"dev_diagnostic", "factory_reset"},
         {"dev_diagnostic", "dev_factory_reset", "dev_reboot"},
         {}},
        // The upload is dropped and the file rewritten before the reset runs;
        // the reset saves what waits behind it for the start after its reboot.
        {{"trf_upload", "factory_reset", "restart_stun", "dev_diagnostic"},
         "dev_factory_reset",
         {"factory_reset", "restart_stun", "dev_diagnostic"},
         {"dev_factory_reset", "dev_reboot"},
         {"restart_stun", "dev_diagnostic"}},
    };
    for (const crash_row &r : rows) {
        SCOPED_TRACE(r.crashing);
        write_tasks(r.saved);
        // This state entry tells the device function of that name to crash when it is called.
        devlib::write_state(std::string("result/") + r.crashing, "crash");
        // 128 plus the signal number is how the end by a signal is reported. The child's memory is
        // lost with it, so what the next start knows comes from the file.
        EXPECT_EQ(128 + SIGSEGV, testsupport::run_in_child(resume_in_child, nullptr));
        EXPECT_EQ(r.after_crash, saved_tasks());

        // Without the entry the same function now succeeds, and the second start can run in the
        // test process.
        testsupport::remove_file(devlib::state(std::string("result/") + r.crashing));
        testsupport::clear_calls_log();
        EXPECT_EQ(0, init_unfinished_task());
        EXPECT_EQ(r.next_calls, device_calls());
        EXPECT_EQ(r.after_next, saved_tasks());
        // Empties the task list in memory, so that tasks of this row do not reach the next one.
        init_task_list();
    }
}

}  // namespace
