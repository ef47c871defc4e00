/*
 * Checks file uploads from the request handler down to the bytes on the wire. process_ul answers
 * and queues a task, while dev_upload and trf_upload_file carry out the transfer; the tests call
 * the two stages separately. A scripted loopback server plays back fixed replies and keeps the
 * requests it received, so the tests can compare them and count the attempts. The device's files
 * and call results come from state files, and the task list is emptied before and after each test.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "devlib_support.h"
#include "file_peer.h"
#include "rpc/cpe_task_list.h"
#include "rpc/upload.h"
#include "rpc_test_support.h"
#include "session_test_support.h"
#include "startup_test_support.h"

namespace {

using filepeer::FileServer;
using filepeer::reply;
using rpctest::doc;

std::string md5_hex(const std::string &s) {
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    char out[33];
    // A size of 3 leaves room for two digits and a NUL. Each turn overwrites the NUL of the one
    // before, and the last lands in out[32].
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

// The realm "up", nonce "n0" and qop "auth" go into the digest that the retry test works out for
// itself.
const char kChallenge[] =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"up\", nonce=\"n0\", "
    "algorithm=MD5, opaque=\"0p4q\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n";

class Upload : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        init_task_list();
        filepeer::bind_to_loopback();
        // These 17 bytes are the file sent for the configuration type, and the Content-Length
        // checks depend on that size.
        devlib::write_state("upload/config", "<cfg>device</cfg>");
    }
    void TearDown() override {
        init_task_list();
        rpctest::clear_documents();
    }
    int send_config(const FileServer &s, const char *user = "", const char *password = "") {
        return dev_upload("1 Vendor Configuration File", s.url("/up/cfg.xml").c_str(), user, password);
    }
};

TEST_F(Upload, AnswersStatusOneWithRealTimesAndQueuesTheTask) {
    // The handler only queues the work, so status 1 comes back without any server running.
    const std::string out = rpctest::run_single(process_ul,
        "<cwmp:Upload><CommandKey>up-1</CommandKey><FileType>2 Vendor Log File</FileType>"
        "<URL>http://h/log</URL><UserName>u</UserName><Password>p</Password>"
        "<DelaySeconds>3</DelaySeconds></cwmp:Upload>");
    doc d(out);
    EXPECT_EQ("1", d.text_of("Status"));
    const int32_t start = strtimetosec(d.text_of("StartTime").c_str());
    // Nineteen characters are exactly a date and time such as 2024-03-01T08:15:02.
    EXPECT_EQ(19u, d.text_of("StartTime").size());  // no zone suffix
    EXPECT_NEAR(dev_get_cur_time(), start, 5);
    EXPECT_GE(strtimetosec(d.text_of("CompleteTime").c_str()), start);
    EXPECT_CWMP_VALID(out);
    ASSERT_EQ(1, count_task_list());
    auto *a = static_cast<upload_args *>(cpe_task_list.next->arg);
    EXPECT_STREQ("trf_upload", cpe_task_list.next->name);
    EXPECT_STREQ("up-1", a->command_key);
    EXPECT_STREQ("2 Vendor Log File", a->file_type);
    EXPECT_STREQ("u", a->username);
    EXPECT_EQ(3, a->delay_seconds);
}

TEST_F(Upload, EmptyUrlStopsTheWalkButStillAnswers) {
    const std::string out = rpctest::run_single(process_ul,
        "<cwmp:Upload><CommandKey>k</CommandKey><FileType>1 Vendor Configuration File</FileType>"
        "<URL/><Username>u</Username></cwmp:Upload>");
    EXPECT_EQ("1", doc(out).text_of("Status"));
    // The task is queued even though its URL is empty, and the user name that follows the URL
    // stays empty too.
    auto *a = static_cast<upload_args *>(cpe_task_list.next->arg);
    EXPECT_STREQ("", a->url);
    EXPECT_STREQ("", a->username);
}

TEST_F(Upload, PutWithBasicCredentials) {
    FileServer s({reply("HTTP/1.1 201 Created\r\n\r\n")});
    // An empty password does not suppress the header: the credentials are then the user name and
    // the colon.
    EXPECT_EQ(0, send_config(s, "admin", ""));
    EXPECT_EQ("PUT /up/cfg.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\n"
              "Connection:keep-alive\r\nContent-Type:application/octet-stream\r\n"
              "Content-Length:17\r\nAuthorization: Basic YWRtaW46\r\n\r\n<cfg>device</cfg>",
              s.requests().at(0));
}

TEST_F(Upload, FirstAnswers) {
    struct first {
        const char *answer;
        int fault;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 204 No Content\r\n\r\n", 0},
        {"HTTP/1.1 201 Created\r\n\r\n", 0},
        {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", 9011},
        {"", 9011},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", 9012},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", 9002},
    };
    for (const first &c : cases) {
        SCOPED_TRACE(c.answer);
        // The second reply is there to expose an unwanted retry: it would be used up and the
        // request count would be 2. A 401 that offers Basic or no scheme at all must end after one
        // request.
        FileServer s({reply(c.answer), reply("HTTP/1.1 200 OK\r\n\r\n")});
        EXPECT_EQ(c.fault, send_config(s));
        EXPECT_EQ(1u, s.requests().size());
    }
}

// The retry is the same PUT with Digest credentials in place of Basic ones,
// and succeeds on the same answers.
TEST_F(Upload, DigestRetryRepeatsThePut) {
    struct retry {
        const char *answer;
        int fault;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 201 Created\r\n\r\n", 0},
        {"HTTP/1.1 204 No Content\r\n\r\n", 0},
        {kChallenge, 9012},
        {"HTTP/1.1 404 Not Found\r\n\r\n", 9011},
        {"", 9011},
    };
    for (const retry &c : cases) {
        SCOPED_TRACE(c.answer);
        // The first reply asks for Digest credentials and the second decides the result.
        FileServer s({reply(kChallenge), reply(c.answer)});
        EXPECT_EQ(c.fault, send_config(s, "acs", "s3cret"));
        const auto req = s.requests();
        ASSERT_EQ(2u, req.size());
        const std::string &r = req[1];
        const std::string head = r.substr(0, r.find("Authorization: "));
        EXPECT_EQ(req[0].substr(0, req[0].find("Authorization: ")), head);
        EXPECT_EQ("PUT /up/cfg.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\n"
                  "Connection:keep-alive\r\nContent-Type:application/octet-stream\r\n"
                  "Content-Length:17\r\n",
                  head);
        // The first blank line must stand right before the last 17 bytes, so the body is the file
        // and nothing else.
        EXPECT_EQ(r.size() - 4 - 17, r.find("\r\n\r\n"));
        EXPECT_EQ("<cfg>device</cfg>", r.substr(r.size() - 17));
        EXPECT_EQ("0p4q", filepeer::auth_field(r, "opaque"));
        EXPECT_EQ("MD5", filepeer::auth_field(r, "algorithm"));
        // The client picks this value itself, so it has to be read back from the request before
        // the expected digest can be worked out.
        const std::string cnonce = filepeer::auth_field(r, "cnonce");
        // Digest with qop "auth" hashes user, realm and password, then joins that with nonce,
        // count, cnonce, qop and the hash of method and path. The method must be PUT here, or the
        // response would not match.
        const std::string expect = md5_hex(md5_hex("acs:up:s3cret") + ":n0:00000001:" + cnonce +
                                           ":auth:" + md5_hex("PUT:/up/cfg.xml"));
        EXPECT_EQ(expect, filepeer::auth_field(r, "response"));
    }
    EXPECT_FALSE(startuptest::logged("s3cret"));
}

TEST_F(Upload, UrlThatWouldSplitTheRequestLineReachesNoServer) {
    FileServer s({reply("HTTP/1.1 201 Created\r\n\r\n")});
    const std::string url = s.url("/up/cfg.xml\r\nX-Injected: yes");
    // The line break in the URL makes the call fail with 9002 before anything is sent.
    EXPECT_EQ(9002, dev_upload("1 Vendor Configuration File", url.c_str(), "", ""));
    EXPECT_TRUE(s.requests().empty());
}

TEST_F(Upload, FileFromTheDevice) {
    {
        FileServer s({reply("HTTP/1.1 200 OK\r\n\r\n")});
        EXPECT_EQ(0, dev_upload("2 Vendor Log File", s.url("/log").c_str(), "", ""));
        EXPECT_NE(std::string::npos,
                  s.requests().at(0).find("Content-Type:text/plain; charset=utf-8\r\nContent-Length:"));
        EXPECT_NE(std::string::npos, testsupport::calls_log().find("dev_upload_log_file"));
    }
    // No server is started for this address. The unknown file type gives 9003, and a device call
    // that reports 1 gives 9002.
    EXPECT_EQ(9003, dev_upload("3 Vendor Configuration File", "http://127.0.0.1:1/x", "", ""));
    devlib::write_state("result/dev_upload_config_file.call", "1");
    EXPECT_EQ(9002, dev_upload("1 Vendor Configuration File", "http://127.0.0.1:1/x", "", ""));
}

TEST_F(Upload, TransferTimesBracketTheUpload) {
    FileServer s({reply("HTTP/1.1 204 No Content\r\n\r\n")});
    upload_args a;
    // Zeroing leaves the user name and password empty, so the upload runs without credentials.
    memset(&a, 0, sizeof a);
    strcpy(a.file_type, "1 Vendor Configuration File");
    strcpy_s(a.url, s.url("/u").c_str(), sizeof a.url);
    int start = 0, complete = 0;
    EXPECT_EQ(0, trf_upload_file(&a, &start, &complete));
    EXPECT_NEAR(dev_get_cur_time(), start, 5);
    // The times are whole seconds, so a quick upload may start and complete in the same one.
    EXPECT_GE(complete, start);
}

}  // namespace
