/*
 * Downloads files from a scripted server on the loopback address and compares three things: the
 * fault code returned, the bytes that reached the simulated device, and the requests the server
 * received. Tests fill in args, and fetch then adds the URL of the running server and calls
 * dev_download_file. Results also come back through globals such as download_buffer and
 * download_total, and TearDown frees that buffer. The last test calls the challenge and path
 * parsers directly, without a server.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cwmp/auth.h"
#include "devlib_support.h"
#include "file_peer.h"
#include "rpc/cpe_task_list.h"
#include "rpc/download.h"
#include "rpc/http_download.h"
#include "session_test_support.h"
#include "startup_test_support.h"
#include "test_support.h"

namespace {

using filepeer::FileServer;
using filepeer::reply;

// Used to work out the expected digest response independently of the client's own code.
std::string md5_hex(const std::string &s) {
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    char out[33];
    // Each byte takes two digits, and the size of 3 leaves room for the terminator, which the next
    // round overwrites. The last one lands in out[32], the end of the 33 characters.
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

std::string ok(const std::string &body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char kChallenge[] =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"files\", "
    "nonce=\"abc123\", qop=\"auth\", algorithm=MD5\r\nContent-Length: 0\r\n\r\n";

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        // Comes before any server is started, so that the downloads stay on this machine.
        filepeer::bind_to_loopback();
        // Zeroing leaves user name, password and file size empty. Tests without credentials or a
        // size limit depend on that.
        memset(&args, 0, sizeof args);
        strcpy(args.file_type, "1 Firmware Upgrade Image");
        strcpy(args.command_key, "k");
    }
    void TearDown() override {
        // A configuration file download leaves its data here for the caller to free. Freeing null
        // is harmless, so tests that download nothing need no special case.
        free(download_buffer);
        download_buffer = nullptr;
    }
    int fetch(const FileServer &s, const char *path = "/fw/image.bin") {
        // The URL is built for each call because it depends on the server passed in. The other
        // fields of args keep their values between calls.
        strcpy_s(args.url, s.url(path).c_str(), sizeof args.url);
        return dev_download_file(&args);
    }
    std::string stored() { return testsupport::read_file(devlib::state("download/buffer")); }
    download_args args;
};

// How the body arrives, and what the client makes of it.
TEST_F(HttpDownload, ResponseShapes) {
    // Long enough that the body cannot be taken from the first read alone, so the pieces have to
    // be joined in order.
    const std::string body(50000, 'x');  // several reads
    struct shape {
        const char *what;
        // The pieces of one answer are sent separately. This matters for the split header: the
        // client expects the whole header in its first read and fails with 9010 otherwise.
        std::vector<std::string> pieces;
        // A size of 0 sets no limit of its own. With 1000 given, a body of 1000 bytes passes and
        // one of 1001 gives 9002.
        int file_size;
        int fault;
        std::string stored;
    } const cases[] = {
        {"content length", {ok("IMAGE-BYTES")}, 0, 0, "IMAGE-BYTES"},
        {"long body", {ok(body)}, 0, 0, body},
        {"no length, ends at close", {"HTTP/1.1 200 OK\r\n\r\nabc"}, 0, 0, "abc"},
        {"header ends LF CR LF CR", {"HTTP/1.1 200 OK\r\nX: y\n\r\n\rbody"}, 0, 0, "body"},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
                     "6;x=y\r\n world\r\n0\r\n\r\n"}, 0, 0, "hello world"},
        {"chunked cut off", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"}, 0, 9010, ""},
        {"shorter than its length", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, 0, 9010, ""},
        {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, 0, 9010, ""},
        {"closed without answer", {""}, 0, 9010, ""},
        {"header split over reads", {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n\r\nab"}, 0, 9010, ""},
        {"exactly FileSize", {ok(std::string(1000, 'a'))}, 1000, 0, std::string(1000, 'a')},
        {"over FileSize", {ok(std::string(1001, 'a'))}, 1000, 9002, ""},
        {"401 without credentials", {kChallenge}, 0, 9010, ""},
    };
    for (const shape &c : cases) {
        SCOPED_TRACE(c.what);
        FileServer s({filepeer::answer{c.pieces}});
        args.file_size = c.file_size;
        strcpy(args.file_type, "2 Web Content");  // no firmware pause
        EXPECT_EQ(c.fault, fetch(s));
        if (c.fault == 0) {
            EXPECT_EQ(c.stored, stored());
            // The total counts the data, not the bytes on the wire: the chunked case sends 5 and 6
            // bytes of text plus its size lines and must give 11.
            EXPECT_EQ(static_cast<int>(c.stored.size()), download_total);
            EXPECT_EQ(2, download_file_kind);
        }
    }
}

TEST_F(HttpDownload, RequestHeadIsExactAndFirmwareIsPreparedFor) {
    // A firmware download runs this tool and writes to the cache control file first. Both are put
    // in place under the test root so that the effects can be checked there.
    startuptest::standin_tool("checkSys");
    testsupport::put("/proc/sys/vm/drop_caches", "");
    FileServer s({reply(ok("x"))});
    ASSERT_EQ(0, fetch(s, "/fw/image.bin"));
    // The whole request is compared, so an added, missing or reordered header line fails. No
    // credentials are set, hence no Authorization line.
    EXPECT_EQ("GET /fw/image.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
              "User-Agent: Mozilla/4.0\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
              "Connection: close\r\n\r\n",
              s.requests().at(0));
    EXPECT_TRUE(startuptest::called("checkSys -c " + testsupport::path("/qvrom/check_sys_mem_agent.conf")));
    EXPECT_NE(std::string::npos, testsupport::calls_log().find("qvdrv_kdrv_watchdog_ctrl"));
    EXPECT_EQ("3\n", testsupport::read_file(testsupport::path("/proc/sys/vm/drop_caches")));
}

TEST_F(HttpDownload, FileSizeAgainstTheFlash) {
    // The simulated flash holds 32 MiB; 256 bytes more are still taken.
    FileServer s({reply(ok("x"))});
    // 32 MiB is 33554432 bytes. With the 256 extra bytes the size is just accepted, and one byte
    // more gives 9001.
    args.file_size = 33554432 + 256;
    EXPECT_EQ(0, fetch(s));
    args.file_size = 33554432 + 257;
    EXPECT_EQ(9001, fetch(s));
    // As an unsigned number -1 becomes the largest value of its type, far beyond the flash, so it
    // fails the same check as 257 above.
    args.file_size = -1;  // read as unsigned
    EXPECT_EQ(9001, fetch(s));
}

TEST_F(HttpDownload, ConfigurationFileStaysInMemoryWebContentGoesToTheDevice) {
    {
        FileServer s({reply(ok("<config/>"))});
        strcpy(args.file_type, "3 Vendor Configuration File");
        args.file_size = 9;
        ASSERT_EQ(0, fetch(s, "/cfg.xml"));
        ASSERT_NE(nullptr, download_buffer);
        // The length is passed explicitly, so the check does not depend on a terminator after the
        // data.
        EXPECT_EQ("<config/>", std::string(download_buffer, static_cast<size_t>(download_total)));
        EXPECT_EQ(3, download_file_kind);
        // The device call numbers its kinds one lower than download_file_kind: 2 against 3 here,
        // and 1 against 2 for web content below.
        EXPECT_NE(std::string::npos, testsupport::calls_log().find("memory=given length=9 kind=2"));
    }
    free(download_buffer);
    // Cleared so that the null check in the next block shows what the web download did and so that
    // TearDown does not free the buffer twice.
    download_buffer = nullptr;
    {
        FileServer s({reply(ok("web"))});
        strcpy(args.file_type, "2 Web Content");
        args.file_size = 0;
        ASSERT_EQ(0, fetch(s, "/web.tar"));
        EXPECT_EQ(nullptr, download_buffer);
        EXPECT_EQ(2, download_file_kind);
        EXPECT_NE(std::string::npos, testsupport::calls_log().find("memory=null length=3 kind=1"));
    }
}

TEST_F(HttpDownload, UnknownFileTypeIsFetchedThenRefused) {
    FileServer s({reply(ok("x"))});
    strcpy(args.file_type, "4 Something");
    EXPECT_EQ(9003, fetch(s));
    // The one request proves that the type is judged after the transfer and not before it.
    EXPECT_EQ(1u, s.requests().size());
}

TEST_F(HttpDownload, InvalidImageAndRefusedPiece) {
    {
        // The simulated device library takes the result of the named function from this file, so a
        // 0 makes the image count as invalid.
        devlib::write_state("result/dev_parse_image_data.call", "0");
        FileServer s({reply(ok("x"))});
        EXPECT_EQ(9010, fetch(s));
        // Removed so that the next block gets past the image check and fails only on the refused
        // piece.
        testsupport::remove_file(devlib::state("result/dev_parse_image_data.call"));
    }
    {
        devlib::write_state("result/dev_send_buffer.call", "-1");
        FileServer s({reply(ok("x"))});
        args.file_size = 0;  // the first fetch took the default size
        EXPECT_EQ(9002, fetch(s));
    }
}

TEST_F(HttpDownload, DigestRetryAnswersTheChallenge) {
    FileServer s({reply(kChallenge), reply(ok("secret image"))});
    strcpy(args.username, "fw");
    // The colon in the password checks that the credentials are joined, not split again: the
    // digest input becomes fw:files:pw:1.
    strcpy(args.password, "pw:1");
    ASSERT_EQ(0, fetch(s, "/fw/image.bin"));
    EXPECT_EQ("secret image", stored());
    const auto req = s.requests();
    ASSERT_EQ(2u, req.size());
    // The first attempt already offers Basic credentials. The text is the Base64 form of fw:pw:1,
    // and the header is the last one before the blank line.
    EXPECT_NE(std::string::npos, req[0].find("Authorization: Basic Znc6cHc6MQ==\r\n\r\n"));
    const std::string &r = req[1];
    const std::string cnonce = filepeer::auth_field(r, "cnonce");
    EXPECT_EQ(32u, cnonce.size());
    EXPECT_EQ("00000001", filepeer::auth_field(r, "nc"));
    EXPECT_EQ("/fw/image.bin", filepeer::auth_field(r, "uri"));
    const std::string ha1 = md5_hex("fw:files:pw:1");
    const std::string ha2 = md5_hex("GET:/fw/image.bin");
    // The client nonce is random, so it is read from the request and the response recomputed: HA1,
    // nonce, counter, client nonce, qop and HA2 joined by colons.
    EXPECT_EQ(md5_hex(ha1 + ":abc123:00000001:" + cnonce + ":auth:" + ha2),
              filepeer::auth_field(r, "response"));
    EXPECT_EQ(0u, r.find("GET /fw/image.bin HTTP/1.1\r\n"));
    // The first blank line is also the end of the request, so nothing follows the headers.
    EXPECT_EQ(r.size() - 4, r.find("\r\n\r\n"));
    // The password never reaches the log.
    EXPECT_FALSE(startuptest::logged("pw:1"));
    // The body "secret image" has 12 characters.
    EXPECT_TRUE(startuptest::logged("Download size is : 12"));
}

TEST_F(HttpDownload, RefusedCredentials) {
    strcpy(args.username, "fw");
    strcpy(args.password, "wrong");
    struct refusal {
        const char *what;
        std::vector<std::string> answers;
        int fault;
        // Basic was already offered in the first request, so a Basic challenge counts as a refusal
        // and no second request follows. Only a digest challenge earns another one.
        size_t requests;
    } const cases[] = {
        {"digest refused", {kChallenge, kChallenge}, 9012, 2},
        {"basic challenge", {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", ""}, 9012, 1},
        {"no challenge", {"HTTP/1.1 401 Unauthorized\r\n\r\n", ""}, 9002, 1},
        {"forbidden", {"HTTP/1.1 403 Forbidden\r\n\r\n"}, 9010, 1},
        {"digest then not found", {kChallenge, "HTTP/1.1 404 Not Found\r\n\r\n"}, 9010, 2},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<filepeer::answer> answers;
        // The answers are used one per connection, and an empty one serves a connection that is
        // opened but receives no request.
        for (const std::string &a : c.answers) answers.push_back(reply(a));
        FileServer s(answers);
        EXPECT_EQ(c.fault, fetch(s));
        size_t sent = 0;  // the retry connects before it reads the challenge
        for (const std::string &r : s.requests()) sent += r.empty() ? 0 : 1;
        EXPECT_EQ(c.requests, sent);
    }
}

// The URL goes into the request line: one that would split it or end it early
// is refused before any look-up or connection; an escaped one is fetched.
TEST_F(HttpDownload, UrlThatWouldSplitTheRequestLineReachesNoServer) {
    const struct {
        const char *path;
        int fault;
    } cases[] = {
        {"/fw.bin\r\nX-Injected: yes", 9002},
        {"/fw.bin\nX-Injected: yes", 9002},
        {"/fw.bin HTTP/1.0", 9002},
        {"/fw\t.bin", 9002},
        {"/fw\x01.bin", 9002},
        {"/fw\x7f.bin", 9002},
        {"/fw%0D%0AX-Injected:%20yes", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        FileServer s({reply(ok("image"))});
        strcpy(args.file_type, "2 Web Content");
        EXPECT_EQ(c.fault, fetch(s, c.path));
        const auto req = s.requests();
        if (c.fault != 0) {
            // An empty list means that not even a connection was recorded, which is stronger than
            // checking the fault code alone.
            EXPECT_TRUE(req.empty());
            EXPECT_TRUE(startuptest::logged("Get file server ip and name unsuccessfully"));
        } else {
            ASSERT_EQ(1u, req.size());
            // The escapes go out as they were written. Decoding them would put the line break back
            // into the request line.
            EXPECT_EQ(0u, req[0].find(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: "));
        }
    }
}

TEST_F(HttpDownload, ChallengeParameters) {
    struct challenge {
        const char *params;
        int rc;
        const char *realm, *nonce, *algorithm, *qop, *opaque;
    } const cases[] = {
        {" realm=\"r\", nonce=\"n\", qop=\"auth\", algorithm=MD5\r\nX: y", 0, "r", "n", "MD5", "auth", ""},
        {"realm = \"a, b\" ,nonce=n2 , opaque=\"o\"", 0, "a, b", "n2", "", "", "o"},
        {"realm=\"unclosed, nonce=\"n\"", -1, "", "", "", "", ""},
        {"realm", -1, "", "", "", "", ""},
    };
    for (const challenge &c : cases) {
        SCOPED_TRACE(c.params);
        digest_auth_info info;
        memset(&info, 0, sizeof info);
        EXPECT_EQ(c.rc, parse_digest_challenge(c.params, &info));
        // After a failure the contents of the record are not promised, so only the return code is
        // compared.
        if (c.rc != 0) continue;
        EXPECT_STREQ(c.realm, info.realm);
        EXPECT_STREQ(c.nonce, info.nonce);
        EXPECT_STREQ(c.algorithm, info.algorithm);
        EXPECT_STREQ(c.qop, info.qop);
        EXPECT_STREQ(c.opaque, info.opaque);
    }
    // A realm longer than its field is cut, not overrun.
    digest_auth_info info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(0, parse_digest_challenge(("realm=" + std::string(300, 'r')).c_str(), &info));
    // 99 characters of the 300 remain, with the terminator as the hundredth.
    EXPECT_EQ(std::string(99, 'r'), info.realm);
    char uri[200];
    // Host and port are dropped while the query stays part of the path. An address without a path
    // gives a slash, and a scheme other than http or https is refused.
    EXPECT_EQ(0, get_file_ser_path("https://h:1/a/b?c", uri));
    EXPECT_STREQ("/a/b?c", uri);
    EXPECT_EQ(0, get_file_ser_path("http://h", uri));
    EXPECT_STREQ("/", uri);
    EXPECT_EQ(-1, get_file_ser_path("ftp://h/x", uri));
}

}  // namespace
