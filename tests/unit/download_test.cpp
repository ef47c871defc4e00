/*
 * Feeds Download requests to the RPC handler and checks the answer and the record queued for the
 * transfer, then exercises file naming and the transfer itself with hand-built arguments. Queued
 * arguments travel through dl.conf, and reading that file consumes it, so a test can fetch its
 * record only once. The task list is shared by the tests and is set up again around each one.
 * Transfers stay on the loopback address, where a small server answers or nothing listens.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "device/boot_version_control.h"
#include "file_peer.h"
#include "rpc/cpe_task_list.h"
#include "rpc/download.h"
#include "rpc_test_support.h"
#include "session_test_support.h"
#include "startup_test_support.h"

namespace {

using rpctest::doc;

class Download : public ::testing::Test {
protected:
    // The session is set up before the task list, and queued() then relies on the list holding
    // nothing but the test's own download.
    void SetUp() override {
        sessiontest::setup();
        init_task_list();
    }
    // Sets the task list up again so that a download queued by this test is not counted in the
    // next one.
    void TearDown() override {
        init_task_list();
        rpctest::clear_documents();
    }
    // The record the task carries, as dl.conf holds it.
    download_args queued() {
        // Checks that exactly one task is waiting and that its flag marks a download before
        // reading the record. The read empties dl.conf, so callers that need several fields keep
        // the returned copy.
        download_args a;
        memset(&a, 0, sizeof a);
        EXPECT_EQ(1, count_task_list());
        EXPECT_EQ(DL_CONF_FLAG_DOWNLOAD, flag_dl_conf(dl_conf_path));
        EXPECT_EQ(0, read_dl_conf(dl_conf_path, &a));
        return a;
    }
};

// Shows how the values are converted: a key of 40 characters is cut to 32, "abc" becomes size 0,
// "-7x" becomes -7, and the unknown Extra element is skipped.
TEST_F(Download, AnswersStatusOneAndQueuesTheArguments) {
    const std::string out = rpctest::run_single(process_dl,
        "<cwmp:Download><CommandKey>" + std::string(40, 'k') + "</CommandKey>"
        "<FileType>1 Firmware Upgrade Image</FileType><URL>http://h/fw.bin</URL>"
        "<UserName>u</UserName><Password>p</Password><FileSize>abc</FileSize>"
        "<TargetFileName>t.bin</TargetFileName><DelaySeconds>-7x</DelaySeconds>"
        "<SuccessURL>http://s</SuccessURL><FailureURL>http://f</FailureURL>"
        "<Extra>ignored</Extra></cwmp:Download>");
    doc d(out);
    EXPECT_EQ("1", d.text_of("Status"));
    EXPECT_EQ("0001-01-01T00:00:00Z", d.text_of("StartTime"));
    EXPECT_EQ("0001-01-01T00:00:00Z", d.text_of("CompleteTime"));
    EXPECT_CWMP_VALID(out);
    download_args a = queued();
    EXPECT_EQ(std::string(32, 'k'), a.command_key);
    EXPECT_STREQ("1 Firmware Upgrade Image", a.file_type);
    EXPECT_STREQ("http://h/fw.bin", a.url);
    EXPECT_STREQ("u", a.username);
    EXPECT_STREQ("p", a.password);
    EXPECT_EQ(0, a.file_size);
    EXPECT_STREQ("t.bin", a.target_file_name);
    EXPECT_EQ(-7, a.delay_seconds);
    EXPECT_STREQ("http://s", a.success_url);
    EXPECT_STREQ("http://f", a.failure_url);
}

// When an element is repeated, a later value replaces an earlier one, but an empty element leaves
// it alone: the second URL is taken and "first" survives the empty Username. "+12abc" reads as 12.
// The user name arrives here as Username and in the test above as UserName; both spellings work.
TEST_F(Download, ArgumentsAreTakenAsTheyComeAndNeverChecked) {
    rpctest::run_single(process_dl,
        "<cwmp:Download><FileType>9 Nonsense</FileType><URL></URL><URL>http://h/a</URL>"
        "<Username>first</Username><Username/><FileSize>4294967295</FileSize>"
        "<FileSize>+12abc</FileSize></cwmp:Download>");
    download_args a = queued();
    EXPECT_STREQ("9 Nonsense", a.file_type);
    EXPECT_STREQ("http://h/a", a.url);
    EXPECT_STREQ("first", a.username);
    EXPECT_EQ(12, a.file_size);
    EXPECT_STREQ("", a.command_key);
}

// The second request still gets Status 1, but the task count stays at one and the record keeps the
// first request's key.
TEST_F(Download, SecondDownloadOfASessionIsAnsweredButNotQueued) {
    rpctest::run_single(process_dl, "<cwmp:Download><CommandKey>one</CommandKey></cwmp:Download>");
    const std::string out =
        rpctest::run_single(process_dl, "<cwmp:Download><CommandKey>two</CommandKey></cwmp:Download>");
    EXPECT_EQ("1", doc(out).text_of("Status"));
    EXPECT_STREQ("one", queued().command_key);
}

TEST_F(Download, FileNameFromTheUrlOrTheTargetName) {
    struct name_case {
        const char *url, *target;
        int rc;
        const char *name;
    } const cases[] = {
        {"http://h/dir/fw.bin", "", 0, "fw.bin"},
        {"http://h/dir/", "t.bin", 0, "t.bin"},
        {"http://h", "t.bin", 0, "t.bin"},
        {"http://h/dir/", "", -1, ""},
        {"ftp:/", "", -1, ""},
        {"http", "x", 0, "x"},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.url);
        download_args a;
        memset(&a, 0, sizeof a);
        strcpy(a.url, c.url);
        strcpy(a.target_file_name, c.target);
        // Left uninitialised, so its content is looked at only when the call reports success.
        char out[DOWN_FILE_NAME_SIZE];
        EXPECT_EQ(c.rc, get_down_file_name(&a, out));
        if (c.rc == 0) {
            EXPECT_STREQ(c.name, out);
        }
    }
    // The file type has to match exactly: one trailing space is enough to refuse it, and null is
    // refused as well.
    EXPECT_EQ(1, judgeCfgFile("3 Vendor Configuration File"));
    EXPECT_EQ(0, judgeCfgFile("3 Vendor Configuration File "));
    EXPECT_EQ(0, judgeCfgFile(nullptr));
}

TEST_F(Download, TransferTimesAndFaultOfOneDownload) {
    filepeer::bind_to_loopback();
    filepeer::FileServer s({filepeer::reply("HTTP/1.1 404 Not Found\r\n\r\n")});
    download_args a;
    memset(&a, 0, sizeof a);
    strcpy(a.file_type, "2 Web Content");
    strcpy_s(a.url, s.url("/w.tar").c_str(), sizeof a.url);
    int start = 0, complete = 0;
    const int before = dev_get_cur_time();
    // The server's 404 becomes fault 9010. Both times are still filled in, and they have to lie in
    // order between the clock readings taken before and after the call.
    EXPECT_EQ(9010, trf_download(&a, &start, &complete));
    EXPECT_GE(start, before);
    EXPECT_GE(complete, start);
    EXPECT_LE(complete, dev_get_cur_time());
}

// Only edition 916 fetches firmware from ftp:// and ftps:// URLs with the FTP
// client; the HTTP client takes every other download. Nothing listens on
// port 1, so each client fails at once and its own log line tells which ran.
TEST_F(Download, Edition916SendsFtpFirmwareToTheFtpClient) {
    filepeer::bind_to_loopback();
    startuptest::standin_tool("checkSys");
    testsupport::put("/proc/sys/vm/drop_caches", "");
    struct route {
        int edition;
        const char *file_type;
        const char *url;
        bool ftp;
    } const cases[] = {
        {916, "1 Firmware Upgrade Image", "ftp://127.0.0.1:1/fw.bin", true},
        {916, "1 Firmware Upgrade Image", "ftps://127.0.0.1:1/fw.bin", true},
        {916, "2 Web Content", "ftp://127.0.0.1:1/w.tar", false},
        {0, "1 Firmware Upgrade Image", "ftp://127.0.0.1:1/fw.bin", false},
    };
    const std::string ftp_line = "create ftp control connection unsuccessfully";
    size_t ftp_runs = 0;
    for (const route &c : cases) {
        SCOPED_TRACE(c.url + std::string(" ") + c.file_type);
        U_ISP_NAME = c.edition;
        download_args a;
        memset(&a, 0, sizeof a);
        strcpy(a.file_type, c.file_type);
        strcpy(a.url, c.url);
        int start = 0, complete = 0;
        // Both clients report a refused connection as 9002, so this result cannot show which of
        // them ran.
        EXPECT_EQ(9002, trf_download(&a, &start, &complete));
        const std::string log = startuptest::log_text();
        size_t runs = 0;
        // The log keeps growing across the cases, so the lines are counted afresh and compared
        // with the previous total. The expected totals are 1, 2, 2 and 2.
        for (size_t at = log.find(ftp_line); at != std::string::npos; at = log.find(ftp_line, at + 1)) ++runs;
        EXPECT_EQ(ftp_runs + (c.ftp ? 1 : 0), runs);
        ftp_runs = runs;
    }
    // The edition is a global and would carry over into later tests.
    U_ISP_NAME = 0;
}

}  // namespace
