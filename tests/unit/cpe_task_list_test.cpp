/*
 * Tests the agent's task list from queueing to the next start. add_task_list() places a task,
 * exec_task() runs the handlers in list order, and the task file carries what is left across a
 * reboot. Transfers are swapped for local functions through cpe_task_transfer, and device
 * functions are observed through a call log. A transfer result ends up either in the request list,
 * with an event and a post of SEM_INFORM, or in dl.conf when a reboot follows, so tests look in
 * both places. All of this is global state, which the fixture prepares before each test.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cwmp/cpe_req_list.h"
#include "datamodel/mib_operation.h"
#include "rpc/cpe_task_list.h"
#include "rpc/factory_reset.h"
#include "session_test_support.h"

namespace {

using testsupport::file_size;
using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// Copies the names while holding the lock, since another thread may queue a task. The list is
// circular and its head holds no task, so the walk ends on coming back to the head.
std::vector<std::string> task_names() {
    std::vector<std::string> out;
    pthread_mutex_lock(&cpe_task_list_lock);
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) out.push_back(t->name);
    pthread_mutex_unlock(&cpe_task_list_lock);
    return out;
}

// The device functions called, in order, from the simulated call log.
std::vector<std::string> device_calls() {
    std::vector<std::string> out;
    const std::string log = testsupport::calls_log();
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a line end runs to the end of the log, and the step past it then
        // ends the loop.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        // The prefix is 7 characters long and the name runs to the next space, so "sarnic
        // dev_reboot 1" gives "dev_reboot". Without a second space the length becomes huge and
        // substr() cuts it at the end of the line.
        if (line.compare(0, 7, "sarnic ") == 0) out.push_back(line.substr(7, line.find(' ', 7) - 7));
        at = end + 1;
    }
    return out;
}

// Builds a zeroed record on the heap. It belongs to the list once add_task_list() returns 0, and
// stays with the caller when that fails.
download_args *download(const char *type, const char *url, const char *key = "dl-key") {
    auto *a = static_cast<download_args *>(calloc(1, sizeof(download_args)));
    strcpy_s(a->file_type, type, sizeof a->file_type);
    strcpy_s(a->url, url, sizeof a->url);
    strcpy_s(a->command_key, key, sizeof a->command_key);
    return a;
}

upload_args *upload(const char *key) {
    auto *a = static_cast<upload_args *>(calloc(1, sizeof(upload_args)));
    strcpy_s(a->command_key, key, sizeof a->command_key);
    strcpy_s(a->file_type, "1 Vendor Configuration File", sizeof a->file_type);
    strcpy_s(a->url, "http://127.0.0.1/up", sizeof a->url);
    return a;
}

// A record of the task file as the gateway writes it.
std::string record(const std::string &name) {
    // The whole record is zero bytes except for the name at its start, so tests can compare files
    // byte by byte.
    std::string r(CPE_TASK_RECORD_SIZE, '\0');
    r.replace(0, name.size(), name);
    return r;
}

// Builds a task file: the count in four bytes, lowest first, then one record per name. A count of
// 2 becomes 02 00 00 00 and -1 becomes four ff bytes. The count is passed apart from the names so
// that a test can make the two disagree.
std::string task_file(const std::vector<std::string> &names, int32_t count) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(count) >> (8 * i)) & 0xff);
    for (const std::string &n : names) out += record(n);
    return out;
}

// Reads the transfer result kept in dl.conf. The file can hold a download request or a result, so
// the flag is checked before reading into this type. The record is zeroed first, so a failed read
// shows up as empty fields and not as random ones.
transfer_complete_args saved_result() {
    transfer_complete_args rec;
    memset(&rec, 0, sizeof rec);
    EXPECT_EQ(DL_CONF_FLAG_TRANSFER_COMPLETE, flag_dl_conf(dl_conf_path));
    EXPECT_EQ(0, read_dl_conf(dl_conf_path, &rec));
    return rec;
}

// A transfer that succeeds, leaving the kind the device judged.
int g_kind = 0;
int good_download(download_args *, int *start, int *complete) {
    *start = 100;
    *complete = 200;
    // The kind left in this global, not the return value, selects the function that writes the
    // file to flash.
    download_file_kind = g_kind;
    download_total = 0;
    return 0;
}
int unknown_fault_download(download_args *, int *start, int *complete) {
    *start = *complete = 1;
    // A code that the result handling does not recognise, unlike 9010 and 9011 below.
    return 1234;
}

// The message server queueing a reboot while the run goes on.
void *queue_reboot(void *) {
    add_task_list("dev_reboot", nullptr);
    return nullptr;
}
// Queues a reboot from another thread in the middle of an upload. The join guarantees that the
// task is in the list before the upload returns, so the test does not depend on timing.
int upload_while_queueing(upload_args *, int *start, int *complete) {
    pthread_t t;
    pthread_create(&t, nullptr, queue_reboot, nullptr);
    pthread_join(t, nullptr);
    *start = *complete = 5;
    return 0;
}

// Transfers that reach no server, as a file server that cannot be reached
// would leave them.
int failed_download(download_args *, int *start, int *complete) {
    *start = *complete = 5;
    return 9010;
}
int failed_upload(upload_args *, int *start, int *complete) {
    *start = *complete = 5;
    return 9011;
}

class TaskList : public ::testing::Test {
protected:
    // Later steps build on earlier ones: the general set-up comes first, then the list is emptied
    // and the transfers replaced. The call log is cleared last, so that it holds just the calls of
    // the test.
    void SetUp() override {
        sessiontest::setup();
        init_task_list();
        cpe_task_transfer = {failed_download, failed_upload};
        testsupport::clear_calls_log();
    }
    void TearDown() override {
        init_task_list();
        // The table is global, so the real transfer functions are put back for tests outside this
        // fixture.
        cpe_task_transfer = {trf_download, trf_upload_file};
    }
    // Queues tasks that need no record. A failed assertion leaves this helper but not the calling
    // test, so the name is printed to show which task was refused.
    void queue(std::initializer_list<const char *> names) {
        for (const char *n : names) ASSERT_EQ(0, add_task_list(n, nullptr)) << n;
    }
};

// An upload goes to the front, a reboot stays at the end, and the others keep their order of
// arrival in between. In the first row the diagnostic and the STUN restart both arrive after the
// reboot and are placed before it. The last row shows that a repeated name is accepted with 0 but
// not queued again.
TEST_F(TaskList, PlacementKeepsUploadFirstAndRebootLast) {
    struct row {
        std::vector<const char *> queued;
        std::vector<std::string> order;
    };
    const row rows[] = {
        {{"dev_reboot", "dev_diagnostic", "trf_upload", "restart_stun"},
         {"trf_upload", "dev_diagnostic", "restart_stun", "dev_reboot"}},
        {{"dev_reboot", "factory_reset", "trf_upload", "dev_diagnostic"},
         {"trf_upload", "factory_reset", "dev_diagnostic", "dev_reboot"}},
        {{"restart_stun", "factory_reset", "dev_reboot"}, {"restart_stun", "factory_reset", "dev_reboot"}},
        {{"dev_diagnostic", "dev_reboot", "dev_diagnostic", "dev_reboot"}, {"dev_diagnostic", "dev_reboot"}},
    };
    for (const row &r : rows) {
        init_task_list();
        for (const char *n : r.queued) {
            // The upload is the one task here that comes with a record.
            void *arg = strcmp(n, "trf_upload") == 0 ? upload("k") : nullptr;
            ASSERT_EQ(0, add_task_list(n, arg)) << n;
        }
        EXPECT_EQ(r.order, task_names());
        EXPECT_EQ(static_cast<int>(r.order.size()), count_task_list());
    }
    // A misspelt name and a null name are refused, and the two tasks left by the last row stay as
    // they were.
    EXPECT_EQ(-1, add_task_list("dev_rebooot", nullptr));
    EXPECT_EQ(-1, add_task_list(nullptr, nullptr));
    EXPECT_EQ(2, count_task_list());
}

// Queueing a second upload returns 0 although nothing is added. The list has still taken the
// record over, so the caller must not use or free it afterwards.
TEST_F(TaskList, DuplicateKeepsTheFirstRecord) {
    upload_args *first = upload("first");
    ASSERT_EQ(0, add_task_list("trf_upload", first));
    ASSERT_EQ(0, add_task_list("trf_upload", upload("second")));  // released by the list
    ASSERT_EQ(1, count_task_list());
    // Comparing the pointers shows that the first record itself was kept, not a copy and not the
    // newer one.
    EXPECT_EQ(first, cpe_task_list.next->arg);
    EXPECT_STREQ("first", static_cast<upload_args *>(cpe_task_list.next->arg)->command_key);
}

TEST_F(TaskList, DownloadIsWrittenToDlConfBeforeItIsQueued) {
    download_args *a = download("1 Firmware Upgrade Image", "http://127.0.0.1/fw.bin", "key-1");
    ASSERT_EQ(0, add_task_list("trf_download", a));
    ASSERT_EQ(DL_CONF_FLAG_DOWNLOAD, flag_dl_conf(dl_conf_path));
    download_args back;
    ASSERT_EQ(0, read_dl_conf(dl_conf_path, &back));
    EXPECT_STREQ("http://127.0.0.1/fw.bin", back.url);
    EXPECT_STREQ("key-1", back.command_key);

    // dl.conf cannot be written: not queued, the record stays the caller's.
    init_task_list();
    testsupport::remove_file(dl_conf_path);
    // A directory in place of the file makes opening it for writing fail, even for root, whom file
    // modes would not stop.
    ASSERT_EQ(0, mkdir(dl_conf_path, 0755));
    download_args *b = download("2 Web Content", "http://127.0.0.1/w.tar");
    EXPECT_EQ(-1, add_task_list("trf_download", b));
    EXPECT_EQ(0, count_task_list());
    EXPECT_STREQ("http://127.0.0.1/w.tar", b->url);
    // After a refusal the record still belongs to the caller, who has to free it.
    free(b);
    rmdir(dl_conf_path);
}

TEST_F(TaskList, RunStopsAfterRebootsButNotAfterDiagnosticUploadOrStun) {
    // 1 means that there was nothing to run, while a run that handled tasks returns 0.
    EXPECT_EQ(1, exec_task());  // nothing queued

    struct row {
        std::vector<const char *> queued;
        const char *diagnostic_result;  // "" for the device's default 0
        std::vector<std::string> calls;
        // The tasks expected in the task file after the run, in order.
        std::vector<std::string> left;
        bool diagnostic_event;
    };
    const row rows[] = {
        // A successful diagnostic no longer swallows the Reboot behind it.
        {{"dev_diagnostic", "dev_reboot"}, "", {"dev_diagnostic", "dev_reboot"}, {}, true},
        {{"dev_diagnostic", "dev_reboot"}, "1", {"dev_diagnostic", "dev_reboot"}, {}, true},
        {{"restart_stun", "dev_reboot"}, "", {"dev_reboot"}, {}, false},
        // The factory reset reboots itself and ends the run; what waits behind
        // it is saved for the next start.
        {{"factory_reset", "dev_diagnostic", "dev_reboot"}, "",
         {"dev_factory_reset", "dev_reboot"}, {"dev_diagnostic", "dev_reboot"}, false},
    };
    // Each row starts with an empty list, call log and event state, and without a task file or a
    // result override. Otherwise the "1" of the second row would still apply to the diagnostic of
    // a later one.
    for (const row &r : rows) {
        init_task_list();
        testsupport::clear_calls_log();
        evtest::reset_engine();
        testsupport::remove_file(task_conf_path);
        testsupport::remove_file(devlib::state("result/dev_diagnostic"));
        if (r.diagnostic_result[0] != '\0') devlib::write_state("result/dev_diagnostic", r.diagnostic_result);
        for (const char *n : r.queued) ASSERT_EQ(0, add_task_list(n, nullptr));
        EXPECT_EQ(0, exec_task());
        EXPECT_EQ(r.calls, device_calls()) << r.queued[0] << " " << r.diagnostic_result;
        // Empty in every row: the tasks were either run or moved to the file.
        EXPECT_EQ(0, count_task_list());
        if (r.left.empty()) {
            // A missing file and an empty one both mean that no task was saved.
            EXPECT_FALSE(testsupport::exists(task_conf_path) && file_size(task_conf_path) > 0);
        } else {
            // Loading the file fills the list again, so the names can be compared in the order in
            // which they were saved.
            ASSERT_EQ(0, read_task_from_file());
            EXPECT_EQ(r.left, task_names());
        }
        if (r.diagnostic_event) {
            // The event is also expected when the device function returned 1, because it says that
            // the diagnostic ended and not that it succeeded.
            EXPECT_EQ((std::vector<std::string>{"8 DIAGNOSTICS COMPLETE||0"}), evtest::events());
            EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
        }
    }
}

TEST_F(TaskList, RebootTaskNeedsTheDeviceFunction) {
    queue({"dev_reboot"});
    // The device function is looked up by the name in this variable, so a name that does not exist
    // stands for a device without it.
    strcpy_s(dev_reboot_func, "dev_no_such_reboot", sizeof dev_reboot_func);
    EXPECT_EQ(-1, handle_reboot(cpe_task_list.next));
    // The node is removed even though the handler failed. If it stayed, the same task would be met
    // again at the front of the list.
    EXPECT_EQ(0, count_task_list());
    EXPECT_TRUE(device_calls().empty());
}

// The handler is called directly with the first node and frees it. It calls the reset function,
// writes the flag and the type, saves the waiting tasks and reboots.
TEST_F(TaskList, FactoryResetLeavesItsFlagAndTypeThenReboots) {
    queue({"factory_reset", "dev_reboot"});
    ASSERT_EQ(0, handle_factoryreset(cpe_task_list.next));
    EXPECT_EQ((std::vector<std::string>{"dev_factory_reset", "dev_reboot"}), device_calls());
    EXPECT_EQ(1, read_fr_conf(fr_conf_path));
    EXPECT_EQ("1\n", read_file(path("/qvconf/factory_reset_type")));
    // The reset's own node must be gone before the list is saved. If it were in the file, the next
    // start would load it and reset the device again.
    EXPECT_EQ(task_file({"dev_reboot"}, 1), read_file(task_conf_path));
    EXPECT_EQ(0, count_task_list());

    // No reset function: nothing happens and the node is gone.
    testsupport::clear_calls_log();
    // Clears the 1 left by the first half, so that the check below can show that a failed reset
    // does not write the flag.
    write_fr_conf(fr_conf_path, 0);
    queue({"factory_reset"});
    strcpy_s(dev_factoryreset_func, "dev_no_such_reset", sizeof dev_factoryreset_func);
    EXPECT_EQ(-1, handle_factoryreset(cpe_task_list.next));
    EXPECT_EQ(0, count_task_list());
    EXPECT_EQ(0, read_fr_conf(fr_conf_path));
    EXPECT_TRUE(device_calls().empty());
}

TEST_F(TaskList, FactoryResetWithoutItsFlagDoesNotReboot) {
    testsupport::remove_file(fr_conf_path);
    // With a directory at this path the flag cannot be written. By then the reset function has
    // been called, so the log shows that call but no reboot after it.
    ASSERT_EQ(0, mkdir(fr_conf_path, 0755));
    queue({"factory_reset"});
    EXPECT_EQ(-1, handle_factoryreset(cpe_task_list.next));
    EXPECT_EQ((std::vector<std::string>{"dev_factory_reset"}), device_calls());
    rmdir(fr_conf_path);
}

TEST_F(TaskList, UploadReportsItsResultAtOnce) {
    ASSERT_EQ(0, add_task_list("trf_upload", upload("up-1")));
    queue({"dev_reboot"});
    EXPECT_EQ(0, exec_task());
    // The transfer fails; the run goes on to the reboot.
    EXPECT_EQ((std::vector<std::string>{"dev_reboot"}), device_calls());
    // The result of an upload goes straight into the request list in memory, even with a reboot
    // waiting behind it.
    ASSERT_EQ(1, count_req());
    auto *rec = static_cast<transfer_complete_args *>(cpe_req_list_head.next->data);
    EXPECT_STREQ("TransferComplete", cpe_req_list_head.next->name);
    EXPECT_STREQ("up-1", rec->command_key);
    EXPECT_EQ(9011, rec->fault_struct.fault_code);
    EXPECT_STREQ("Upload failure", rec->fault_struct.fault_string);
    // The event carries the command key of the task between the bars, which ties it to the request
    // queued above.
    EXPECT_EQ((std::vector<std::string>{"7 TRANSFER COMPLETE|up-1|0"}), evtest::events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
}

// The list holds one task when the run starts, and the reboot arrives during the upload.
// exec_task() therefore has to look at the list again after each task and cannot work from a count
// or copy taken at the start.
TEST_F(TaskList, TaskQueuedDuringTheRunStillRuns) {
    cpe_task_transfer.upload = upload_while_queueing;
    ASSERT_EQ(0, add_task_list("trf_upload", upload("k")));
    EXPECT_EQ(0, exec_task());
    EXPECT_EQ((std::vector<std::string>{"dev_reboot"}), device_calls());
    EXPECT_EQ(0, count_task_list());
}

TEST_F(TaskList, FailedFirmwareTransferIsSavedAndReboots) {
    ASSERT_EQ(0, add_task_list("trf_download",
                               download("1 Firmware Upgrade Image", "http://127.0.0.1/fw.bin", "fw-key")));
    EXPECT_EQ(0, exec_task());
    // No reboot task was queued. The call comes from the handling of the firmware download, which
    // reboots even when the transfer failed.
    EXPECT_EQ((std::vector<std::string>{"dev_reboot"}), device_calls());
    transfer_complete_args rec = saved_result();
    EXPECT_STREQ("fw-key", rec.command_key);
    EXPECT_EQ(9010, rec.fault_struct.fault_code);
    EXPECT_STREQ("Download failure", rec.fault_struct.fault_string);
    // The request list would be lost in the reboot, so the result is kept in dl.conf and not
    // queued as well.
    EXPECT_EQ(0, count_req());
}

// The same fault takes the other path for web content: no reboot follows, so the result is queued
// and announced at once. dl.conf keeps its download flag, because a result saved there would be
// reported a second time.
TEST_F(TaskList, FailedWebContentTransferIsReportedWithoutReboot) {
    ASSERT_EQ(0, add_task_list("trf_download", download("2 Web Content", "http://127.0.0.1/w.tar", "w")));
    EXPECT_EQ(0, exec_task());
    EXPECT_TRUE(device_calls().empty());
    ASSERT_EQ(1, count_req());
    auto *rec = static_cast<transfer_complete_args *>(cpe_req_list_head.next->data);
    EXPECT_EQ(9010, rec->fault_struct.fault_code);
    EXPECT_EQ((std::vector<std::string>{"7 TRANSFER COMPLETE|w|0"}), evtest::events());
    EXPECT_EQ(DL_CONF_FLAG_DOWNLOAD, flag_dl_conf(dl_conf_path));  // not to be reported twice
}

TEST_F(TaskList, DownloadWithoutFileNameFailsBeforeTheTransfer) {
    struct row {
        const char *type;
        std::vector<std::string> calls;
    };
    // Both kinds of download get a URL that ends in a slash and so names no file. Firmware still
    // reboots and web content does not, as after a failed transfer, but no result is queued or
    // saved.
    for (const row &r : {row{"1 Firmware Upgrade Image", {"dev_reboot"}}, row{"2 Web Content", {}}}) {
        testsupport::clear_calls_log();
        ASSERT_EQ(0, add_task_list("trf_download", download(r.type, "http://127.0.0.1/dir/")));
        EXPECT_EQ(0, exec_task());
        EXPECT_EQ(r.calls, device_calls()) << r.type;
        // Shows that the transfer was not tried: failed_download() would have left a 9010 request
        // for the web content.
        EXPECT_EQ(0, count_req());
        EXPECT_EQ(DL_CONF_FLAG_DOWNLOAD, flag_dl_conf(dl_conf_path));
    }
    char name[64];
    // The name is what follows the last slash. Text without a slash is refused, even if it looks
    // like a file name.
    EXPECT_EQ(0, url_file_name("http://h/a/b.bin", name, sizeof name));
    EXPECT_STREQ("b.bin", name);
    EXPECT_EQ(-1, url_file_name("fw.bin", name, sizeof name));
}

// The file type is the same firmware type in each row, yet the writer changes with the kind from 1
// to 3. The choice thus follows what the device judged and not what the request said. A writer
// that fails turns a good transfer into fault 9002, and the device reboots all the same.
TEST_F(TaskList, SuccessfulDownloadWritesByKindSavesTheRestAndReboots) {
    cpe_task_transfer.download = good_download;
    struct row {
        int kind;
        const char *flash_override;  // result file of the writer, or ""
        std::string writer;
        int code;
    };
    const row rows[] = {
        {1, "", "dev_flash_image", 0},
        {1, "result/dev_flash_image", "dev_flash_image", 9002},
        {2, "", "dev_write_stream_to_flash_web", 0},
        {3, "", "dev_write_stream_to_flash", 0},
        {3, "result/dev_write_stream_to_flash", "dev_write_stream_to_flash", 9002},
    };
    for (const row &r : rows) {
        init_task_list();
        testsupport::clear_calls_log();
        testsupport::remove_file(devlib::state("result/dev_flash_image"));
        testsupport::remove_file(devlib::state("result/dev_write_stream_to_flash"));
        // The writer's result is read from this file, so "-1" makes the flash write fail after a
        // successful transfer.
        if (r.flash_override[0] != '\0') devlib::write_state(r.flash_override, "-1");
        g_kind = r.kind;
        // Marks the parameters as unsaved, so that the check for kind 3 has something to see
        // cleared.
        tr069mib_need_save();
        ASSERT_EQ(0, add_task_list("trf_download", download("1 Firmware Upgrade Image", "http://h/cfg.bin", "ok")));
        queue({"restart_stun", "dev_reboot"});
        EXPECT_EQ(0, exec_task());
        // The queued tasks do not run here. The one reboot comes from the download itself, and
        // both waiting tasks, the reboot included, go to the task file.
        EXPECT_EQ((std::vector<std::string>{r.writer, "dev_reboot"}), device_calls()) << r.kind;
        transfer_complete_args rec = saved_result();
        EXPECT_EQ(r.code, rec.fault_struct.fault_code) << r.kind;
        EXPECT_STREQ(r.code == 0 ? "" : "Internal error", rec.fault_struct.fault_string);
        // The times set by good_download() have to reach the saved record unchanged.
        EXPECT_EQ(100, rec.start_time);
        EXPECT_EQ(200, rec.complete_time);
        EXPECT_EQ(task_file({"restart_stun", "dev_reboot"}, 2), read_file(task_conf_path));
        if (r.kind == 3) {
            // For kind 3 the mark must be gone whether or not the write worked, since both rows of
            // that kind are checked.
            EXPECT_EQ(0, isTr069mib_need_save());
            if (r.code == 0) {
                EXPECT_EQ("cfg.bin", read_file(devlib::state("flash/config.name")));
            }
        }
    }
}

// A fault code without a known text gives neither a request nor an event, and the log line is the
// trace it leaves. The run itself still returns 0.
TEST_F(TaskList, TransferWithAnUnknownFaultIsDropped) {
    cpe_task_transfer.download = unknown_fault_download;
    ASSERT_EQ(0, add_task_list("trf_download", download("2 Web Content", "http://h/w.tar")));
    EXPECT_EQ(0, exec_task());
    EXPECT_EQ(0, count_req());
    EXPECT_TRUE(evtest::events().empty());
    EXPECT_TRUE(startuptest::logged("Unknow this fault code\n"));
}

TEST_F(TaskList, DiagnosticAtOnceReportsTheDeviceResult) {
    EXPECT_EQ(0, exec_diagnostic());
    devlib::write_state("result/dev_diagnostic", "3");
    // The device's 3 is not passed on: a result other than 0 becomes -1, the same as for a missing
    // function.
    EXPECT_EQ(-1, exec_diagnostic());
    strcpy_s(dev_diagnostic_func, "dev_no_such_diagnostic", sizeof dev_diagnostic_func);
    EXPECT_EQ(-1, exec_diagnostic());
    // Still reported when the function is missing.
    queue({"dev_diagnostic"});
    EXPECT_EQ(-1, handle_diagnostic(cpe_task_list.next));
    // The handler failed, but the event is still queued, so the server learns that the diagnostic
    // it asked for is over.
    EXPECT_EQ((std::vector<std::string>{"8 DIAGNOSTICS COMPLETE||0"}), evtest::events());
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
}

TEST_F(TaskList, TaskFileRoundTripIsByteExact) {
    ASSERT_EQ(0, add_task_list("trf_upload", upload("u")));
    queue({"dev_reboot", "dev_diagnostic", "restart_stun", "factory_reset"});
    // Taken after queueing, because placement changes the order in which the tasks were added.
    const std::vector<std::string> order = task_names();
    ASSERT_EQ(0, write_task_to_file());
    // Writing the list for a reboot also empties it, unlike save_task_file().
    EXPECT_EQ(0, count_task_list());
    const std::string bytes = read_file(task_conf_path);
    EXPECT_EQ(task_file(order, 5), bytes);
    // Five tasks give 4 + 5 * 268 = 1344 bytes. The size is spelt out so that a change to the
    // record layout is noticed, as files already on a device would no longer match.
    EXPECT_EQ(4 + 5 * 268, static_cast<long>(bytes.size()));
    struct stat st;
    ASSERT_EQ(0, stat(task_conf_path, &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    ASSERT_EQ(0, read_task_from_file());
    EXPECT_EQ(order, task_names());
    // Names survive the file but records do not, so the upload that was queued with a record comes
    // back without one.
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) EXPECT_EQ(nullptr, t->arg);
    ASSERT_EQ(0, write_task_to_file());
    // Writing the loaded list again gives the same bytes, which shows that no pointer values from
    // memory get into the file.
    EXPECT_EQ(bytes, read_file(task_conf_path));
}

TEST_F(TaskList, SavingTheFileKeepsTheList) {
    queue({"dev_diagnostic", "factory_reset", "dev_reboot"});
    // Old content and a wider mode are put in place first, so the checks show that both are
    // replaced.
    write_file(task_conf_path, "stale");
    chmod(task_conf_path, 0644);
    ASSERT_EQ(0, save_task_file());
    EXPECT_EQ(task_file({"dev_diagnostic", "factory_reset", "dev_reboot"}, 3), read_file(task_conf_path));
    EXPECT_EQ((std::vector<std::string>{"dev_diagnostic", "factory_reset", "dev_reboot"}), task_names());
    struct stat st;
    ASSERT_EQ(0, stat(task_conf_path, &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // The file cannot be replaced: the old one stays whole, with no partial
    // copy beside it.
    const std::string tmp = std::string(task_conf_path) + ".tmp";
    // A directory under the temporary name stops the new copy from being created.
    ASSERT_EQ(0, mkdir(tmp.c_str(), 0755));
    // Makes the list differ from the file. The file must still show three tasks while memory holds
    // two, which proves that the failed save left it alone.
    del_task_node(cpe_task_list.next);
    EXPECT_EQ(-1, save_task_file());
    EXPECT_EQ(task_file({"dev_diagnostic", "factory_reset", "dev_reboot"}, 3), read_file(task_conf_path));
    // Writing the list for a reboot fails the same way: the tasks are gone
    // from memory, so the old file must not bring them back either.
    EXPECT_EQ(-1, write_task_to_file());
    EXPECT_EQ(0, count_task_list());
    // Here the old file is emptied, whereas the failed save above kept it. After a save the tasks
    // are still in memory and the file may stay, but after this call they are gone.
    EXPECT_EQ(0, file_size(task_conf_path));
    rmdir(tmp.c_str());

    // No task left: an empty file, which the next start reads as none.
    ASSERT_EQ(0, save_task_file());
    EXPECT_EQ(0, file_size(task_conf_path));
    EXPECT_FALSE(testsupport::exists(tmp));
}

TEST_F(TaskList, TaskFileEdgeCases) {
    // Bytes after a name's terminator, and the argument and link words, are
    // not significant when reading.
    std::string junk = record("dev_reboot");
    // The three changed bytes lie after the terminator of "dev_reboot", in the argument word and
    // in a link word. Loading must take the name alone from the record.
    junk[100] = 'x';
    junk[256] = 7;
    junk[264] = 9;

    struct row {
        const char *what;
        bool missing;
        std::string content;
        // 2 stands for a file without tasks, missing or too short to hold a count. 0 means that it
        // was read, and -1 that its content was refused.
        int result;
        std::vector<std::string> loaded;
        std::string after;  // the file afterwards
    };
    const std::string none;
    const row rows[] = {
        {"missing file", true, none, 2, {}, ""},
        {"empty file", false, "", 2, {}, ""},
        {"three bytes", false, std::string("\x01\x00\x00", 3), 2, {}, ""},
        {"count 0", false, task_file({}, 0), 0, {}, task_file({}, 0)},
        {"negative count", false, task_file({"dev_reboot"}, -1), 0, {}, task_file({"dev_reboot"}, -1)},
        {"insignificant bytes", false, task_file({}, 1) + junk, 0, {"dev_reboot"}, task_file({}, 1) + junk},
        {"unknown name", false, task_file({"dev_reboot", "format_disk"}, 2), -1, {}, ""},
        {"short record", false, task_file({"dev_reboot"}, 1).substr(0, 200), -1, {}, ""},
        {"count beyond the records", false, task_file({"dev_reboot"}, 2), -1, {}, ""},
    };
    // A count of 0 or below loads nothing and leaves the file as it is. One bad record refuses the
    // whole file: the valid "dev_reboot" before the unknown name is not loaded either. The short
    // record is cut to 200 bytes where 4 + 268 = 272 are needed.
    for (const row &r : rows) {
        queue({"restart_stun"});  // whatever was in memory is replaced
        testsupport::remove_file(task_conf_path);
        if (!r.missing) write_file(task_conf_path, r.content);
        EXPECT_EQ(r.result, read_task_from_file()) << r.what;
        // For a result of 2 the list is left unchecked, and init_task_list() below clears it
        // before the next row.
        if (r.result != 2) {
            EXPECT_EQ(r.loaded, task_names()) << r.what;
        }
        // A refused file is emptied, so the next start finds no tasks and does not fail on the
        // same content again.
        EXPECT_EQ(r.after, read_file(task_conf_path)) << r.what;
        init_task_list();
    }

    // An empty list leaves an empty file.
    write_file(task_conf_path, task_file({"dev_reboot"}, 1));
    chmod(task_conf_path, 0644);
    // -1 says that there was no task to write, but the old file is emptied all the same. Otherwise
    // its reboot would be loaded at the next start.
    EXPECT_EQ(-1, write_task_to_file());
    EXPECT_EQ(0, file_size(task_conf_path));
    struct stat st;
    ASSERT_EQ(0, stat(task_conf_path, &st));
    // The mode is narrowed even though the file already existed with 0644.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

}  // namespace
