// Server URLs into connection mode, port, path and address; the three ways a
// name is resolved (platform resolver, standard resolver, one ping) and the
// address-list helpers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cwmp/global_res.h"
#include "cwmp/remote_manage_status.h"
#include "device/boot_version_control.h"
#include "platform/status_store.h"
#include "runtime/mgmt_address.h"
#include "test_support.h"

namespace {

using testsupport::calls_log;
using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// Collects what one parse returns. The numbers start at 99, which no test expects, so an output
// that was left unwritten is noticed; the texts start empty for the same purpose.
struct Parsed {
    int rc = 0;
    int mode = 99;
    int default_port = 99;
    char host[URL_HOST_LEN] = "";
    char ip[ACS_IP_LEN] = "";
    char port[HTTP_PORT_LEN] = "";
    char path[ACS_PATH_LEN] = "";
};

// The host buffer is passed even when want_host is 0, so a test can see that it then stays empty.
Parsed parse(const std::string &url, int want_host = 1) {
    Parsed p;
    p.rc = dev_get_acs_ip_path(url.c_str(), p.host, p.ip, p.port, p.path, &p.mode, want_host,
                               &p.default_port);
    return p;
}

std::string hgstatus(const char *key) {
    char value[64];
    if (getcfgx(path("/var/hgstatus").c_str(), key, value, sizeof value) != 0) return "<none>";
    return value;
}

// Starts each test in edition 0 with an empty simulated gateway and no recorded status. The
// edition and the address list are globals, so TearDown resets both for whatever runs next.
class AcsUrl : public ::testing::Test {
protected:
    void SetUp() override {
        U_ISP_NAME = 0;
        // Removing the old directory is also what allows the link to be made below: create_symlink
        // throws when the name already exists.
        std::filesystem::remove_all(path("/sim"));
        std::filesystem::create_directories(path("/sim/result"));
        testsupport::remove_file(path("/var/hgstatus"));
        testsupport::remove_file(path("/var/ping.log"));
        tr069_ipaddr_t addr;
        memset(&addr, 0, sizeof addr);
        strcpy(addr.tr069_ip, "127.0.0.1");
        strcpy(addr.ifname, "lo");
        // The interface name set here is the ifname that the log of the platform resolver has to
        // show.
        tr069_ipaddr_set(&addr);
        // The ping stand-in of the simulated gateway.
        std::filesystem::create_directories(path("/sim/bin"));
        std::filesystem::create_symlink(std::string(SOURCE_DIR) + "/sim/bin/ping", path("/sim/bin/ping"));
        // These are the names the simulated resolver knows: the first has an IPv4 and an IPv6
        // address in that order, the second IPv6 alone. unlisted.example is left out on purpose,
        // to reach the ping.
        write_file(path("/sim/hosts"), "acs.example 10.0.0.5 2001:db8::5\nacs6.example 2001:db8::6\n");
    }
    void TearDown() override {
        U_ISP_NAME = 0;
        // Some tests free the list themselves and set the pointer to null, so it is freed here
        // only if one is left.
        if (pAcsAddrInfo != nullptr) freeaddrinfo(pAcsAddrInfo);
        pAcsAddrInfo = nullptr;
    }
};

struct UrlCase {
    const char *url;
    int rc;
    // 1 for https, 0 for http and -1 for a URL without a scheme.
    int mode;
    const char *ip;
    // Without a port in the URL this is 80 for http and 443 otherwise, also when there is no
    // scheme.
    const char *port;
    const char *path;
    int default_port;
    const char *host;
};

// Editions other than 899 and 907: a URL with a path asks the platform
// resolver (numeric hosts answer themselves), one without a path the
// standard resolver.
const UrlCase kUrls[] = {
    {"https://10.0.0.1:7547/cwmp", 0, 1, "10.0.0.1", "7547", "/cwmp", 0, "10.0.0.1"},
    {"http://10.0.0.1/acs", 0, 0, "10.0.0.1", "80", "/acs", 1, "10.0.0.1"},
    {"https://10.0.0.1/", 0, 1, "10.0.0.1", "443", "/", 1, "10.0.0.1"},
    {"http://10.0.0.1:8080", 0, 0, "10.0.0.1", "8080", "/", 0, "10.0.0.1"},
    {"10.0.0.1", 0, -1, "10.0.0.1", "443", "/", 1, "10.0.0.1"},
    {"10.0.0.1:7547/cwmp", 0, -1, "10.0.0.1", "7547", "/cwmp", 0, "10.0.0.1"},
    {"localhost", 0, -1, "127.0.0.1", "443", "/", 1, "localhost"},
    {"http://localhost:7547", 0, 0, "127.0.0.1", "7547", "/", 0, "localhost"},
    {"HTTP://10.0.0.1/a", 0, 0, "10.0.0.1", "80", "/a", 1, "10.0.0.1"},
    {"HttpS://acs.example/cwmp", 0, 1, "10.0.0.5", "443", "/cwmp", 1, "acs.example"},
    {"http://acs6.example:81/x", 0, 0, "2001:db8::6", "81", "/x", 0, "acs6.example"},
    {"http://10.0.0.1:/acs", 0, 0, "10.0.0.1", "", "/acs", 0, "10.0.0.1"},
    {"http://10.0.0.1/cwmp\r", 0, 0, "10.0.0.1", "80", "/cwmp", 1, "10.0.0.1"},
    // A colon after the first slash fails the parse.
    {"http://10.0.0.1/a:b", -1, 0, "", "", "", 1, ""},
    // The scheme counts only at the start: the inner "http://" sits in the
    // path, whose colon fails the parse instead of sending plain text to
    // the inner host.
    {"https://10.0.0.1/go?u=http://10.9.9.9/", -1, 1, "", "", "", 1, ""},
    {"x https://10.0.0.1/", -1, -1, "", "", "", 1, ""},
};

TEST_F(AcsUrl, Table) {
    for (const UrlCase &c : kUrls) {
        SCOPED_TRACE(c.url);
        Parsed p = parse(c.url);
        EXPECT_EQ(c.rc, p.rc);
        EXPECT_EQ(c.mode, p.mode);
        // For a failed parse just the result and the mode are compared; the remaining columns of
        // those rows are not looked at.
        if (c.rc != 0) continue;
        EXPECT_STREQ(c.ip, p.ip);
        EXPECT_STREQ(c.port, p.port);
        EXPECT_STREQ(c.path, p.path);
        EXPECT_EQ(c.default_port, p.default_port);
        EXPECT_STREQ(c.host, p.host);
        // The host of the latest parse is also kept outside the caller's buffers, and both copies
        // must agree.
        EXPECT_STREQ(c.host, last_url_host());
    }
}

TEST_F(AcsUrl, OutputsAreBoundedAndHostOnlyWhenWanted) {
    // The port is copied as text without a check of its range. Of the 80 digits 63 are kept, and
    // of the 151 characters of the path the first 99; neither makes the parse fail.
    std::string port(80, '7');
    std::string long_path = "/" + std::string(150, 'p');
    Parsed p = parse("http://10.0.0.1:" + port + long_path, 0);
    ASSERT_EQ(0, p.rc);
    EXPECT_EQ(std::string(63, '7'), p.port);
    EXPECT_EQ(long_path.substr(0, 99), p.path);
    EXPECT_STREQ("", p.host);

    Parsed missing_ip;
    EXPECT_EQ(-1, dev_get_acs_ip_path("http://10.0.0.1/", nullptr, nullptr, missing_ip.port,
                                      missing_ip.path, &missing_ip.mode, 0, &missing_ip.default_port));
}

TEST_F(AcsUrl, EmptyUrlRecordsStatusFour) {
    Parsed p = parse("");
    EXPECT_EQ(-1, p.rc);
    EXPECT_EQ("4", hgstatus("informstatus"));
    EXPECT_EQ("0", hgstatus("handlestatus"));
    // The status is held in memory as well as in the file, and the two must tell the same.
    EXPECT_EQ(4, getInformStatus());
}

TEST_F(AcsUrl, PlatformResolverAnswersOnTheManagementInterface) {
    Parsed p = parse("http://acs.example:7547/acs");
    ASSERT_EQ(0, p.rc);
    EXPECT_STREQ("10.0.0.5", p.ip);  // first of the answer
    EXPECT_NE(std::string::npos, calls_log().find("gethostbyname_tr069voip_v4v6 host=acs.example mode=1 ifname=lo"));
    // The resolver had an answer, so the ping must not have run.
    EXPECT_EQ(std::string::npos, calls_log().find("bin ping"));
}

TEST_F(AcsUrl, StandardResolverForUrlsWithoutPathAndInEdition899) {
    Parsed p = parse("http://localhost:7547");
    ASSERT_EQ(0, p.rc);
    EXPECT_STREQ("127.0.0.1", p.ip);
    EXPECT_EQ(std::string::npos, calls_log().find("gethostbyname_tr069voip_v4v6"));

    // The URL now has a path, which in edition 0 would go to the platform resolver. Since the log
    // is not cleared in between, the last check covers both calls.
    U_ISP_NAME = 899;
    p = parse("http://localhost/acs");
    ASSERT_EQ(0, p.rc);
    EXPECT_STREQ("127.0.0.1", p.ip);
    EXPECT_EQ(std::string::npos, calls_log().find("gethostbyname_tr069voip_v4v6"));
}

TEST_F(AcsUrl, StandardResolverFailureReturnsItsCodeWithoutStatus) {
    // Brackets are not understood outside edition 907: the host ends at the
    // first colon inside them.
    Parsed p = parse("http://[2001:db8::1]:7547");
    // -1 is the code for a failed parse, so together the two checks leave a failure that carries
    // the resolver's own code. The host it was asked for is "[2001".
    EXPECT_NE(0, p.rc);
    EXPECT_NE(-1, p.rc);
    EXPECT_EQ("<none>", hgstatus("informstatus"));
}

TEST_F(AcsUrl, PingFallbackWhenThePlatformResolverHasNothing) {
    // The ping will end with status 0 and print the address, which the parse then takes as the
    // answer.
    write_file(path("/sim/result/ping"), "0 10.7.7.7\n");
    Parsed p = parse("http://unlisted.example/acs");
    ASSERT_EQ(0, p.rc);
    EXPECT_STREQ("10.7.7.7", p.ip);
    EXPECT_EQ("10.7.7.7\n", read_file(path("/var/ping.log")));
    // One echo request, from the management WAN address.
    EXPECT_NE(std::string::npos, calls_log().find("bin ping -c 1 -I 127.0.0.2 unlisted.example\n"));
}

struct PingCase {
    const char *url;
    const char *answer;  // the stand-in's "STATUS TEXT", null for none
    // Whether ping is expected to run at all; a refused host must not get that far.
    bool pinged;
};

// The host ends up on a ping command line, so an empty one, one that starts with a dash or one
// with shell characters is refused beforehand. Those rows have a good answer waiting: had ping
// run, the parse would have succeeded.
TEST_F(AcsUrl, PingFallbackFailuresRecordStatusSeven) {
    const PingCase cases[] = {
        {"http://unlisted.example/acs", nullptr, true},         // no address in the output
        {"http://unlisted.example/acs", "0 not-an-address", true},
        {"http://-oBadOption/acs", "0 10.7.7.7", false},       // read as an option
        {"http://a$(id)b/acs", "0 10.7.7.7", false},
        {"http://a;b/acs", "0 10.7.7.7", false},
        {"http:///acs", "0 10.7.7.7", false},                  // empty host
    };
    for (const PingCase &c : cases) {
        SCOPED_TRACE(c.url);
        // Each row must write its own status; a 7 left by the row before would satisfy the checks
        // below. The log is cleared for the same reason.
        testsupport::remove_file(path("/var/hgstatus"));
        testsupport::clear_calls_log();
        if (c.answer != nullptr)
            write_file(path("/sim/result/ping"), std::string(c.answer) + "\n");
        else
            testsupport::remove_file(path("/sim/result/ping"));
        Parsed p = parse(c.url);
        EXPECT_EQ(-1, p.rc);
        EXPECT_EQ("7", hgstatus("informstatus"));
        EXPECT_EQ("0", hgstatus("handlestatus"));
        EXPECT_EQ(7, getInformStatus());
        EXPECT_EQ(c.pinged, calls_log().find("bin ping") != std::string::npos);
    }
}

// ---- edition 907: bracketed IPv6 addresses and the whole address list ----

struct Url907Case {
    const char *url;
    int rc;
    const char *host;
    const char *port;
    const char *path;
    int default_port;
    const char *first_address;
    const char *status;     // informstatus written, "<none>" for none
    const char *handle;     // handlestatus written beside it
};

// The status depends on the kind of failure. An unclosed bracket gives 7 with a path and 4 without
// one; an empty port gives 7 after brackets and 4 after a plain name. Only the failed lookup also
// writes a handlestatus of 0.
const Url907Case kUrls907[] = {
    {"http://[2001:db8::1]:7547/acs", 0, "2001:db8::1", "7547", "/acs", 0, "2001:db8::1", "<none>", "<none>"},
    {"http://[2001:db8::1]/acs", 0, "2001:db8::1", "80", "/acs", 1, "2001:db8::1", "<none>", "<none>"},
    {"https://[2001:db8::1]", 0, "2001:db8::1", "443", "/", 1, "2001:db8::1", "<none>", "<none>"},
    {"http://[2001:db8::1]:8080", 0, "2001:db8::1", "8080", "/", 0, "2001:db8::1", "<none>", "<none>"},
    {"http://acs.example:7547", 0, "acs.example", "7547", "/", 0, "10.0.0.5", "<none>", "<none>"},
    {"http://acs.example/cwmp", 0, "acs.example", "80", "/cwmp", 1, "10.0.0.5", "<none>", "<none>"},
    {"http://[2001:db8::1/acs", -1, "", "", "", 0, nullptr, "7", "<none>"},
    {"http://[2001:db8::1]:/acs", -1, "", "", "", 0, nullptr, "7", "<none>"},
    {"http://[2001:db8::1:7547", -1, "", "", "", 0, nullptr, "4", "<none>"},
    {"http://acs.example:/acs", -1, "", "", "", 0, nullptr, "4", "<none>"},
    {"http://unlisted.example/acs", -1, "", "", "", 0, nullptr, "7", "0"},
};

TEST_F(AcsUrl, Edition907Table) {
    U_ISP_NAME = 907;
    for (const Url907Case &c : kUrls907) {
        SCOPED_TRACE(c.url);
        testsupport::remove_file(path("/var/hgstatus"));
        Parsed p = parse(c.url);
        EXPECT_EQ(c.rc, p.rc);
        EXPECT_EQ(c.status, hgstatus("informstatus"));
        EXPECT_EQ(c.handle, hgstatus("handlestatus"));
        EXPECT_STREQ("", p.ip);  // never written in this edition
        if (c.rc != 0) continue;
        EXPECT_STREQ(c.host, p.host);
        EXPECT_STREQ(c.port, p.port);
        EXPECT_STREQ(c.path, p.path);
        EXPECT_EQ(c.default_port, p.default_port);
        ASSERT_NE(nullptr, pAcsAddrInfo);
        char first[ACS_IP_LEN];
        // The address is taken from the list because this edition delivers its result there.
        ASSERT_EQ(0, getAcsIPFromAddrInfo(pAcsAddrInfo, first, sizeof first));
        EXPECT_STREQ(c.first_address, first);
        // Freed row by row: the next parse stores a new list in the same global, and the null
        // keeps TearDown from freeing this one twice.
        freeaddrinfo(pAcsAddrInfo);
        pAcsAddrInfo = nullptr;
    }
}

TEST_F(AcsUrl, Edition907KeepsTheHostTextOfUnbracketedUrls) {
    U_ISP_NAME = 907;
    ASSERT_EQ(0, parse("http://acs.example:7547/cwmp").rc);
    EXPECT_STREQ("acs.example", acs_ip_buffer);
    freeaddrinfo(pAcsAddrInfo);
    pAcsAddrInfo = nullptr;
    ASSERT_EQ(0, parse("http://[2001:db8::1]/cwmp").rc);
    EXPECT_STREQ("acs.example", acs_ip_buffer);  // left as it was
    // The whole answer is kept, in order.
    freeaddrinfo(pAcsAddrInfo);
    pAcsAddrInfo = nullptr;
    ASSERT_EQ(0, parse("http://acs.example/cwmp", 0).rc);
    std::vector<std::string> all;
    for (struct addrinfo *ai = pAcsAddrInfo; ai != nullptr; ai = ai->ai_next) {
        char text[ACS_IP_LEN];
        ASSERT_EQ(0, getAcsIPFromAddrInfo(ai, text, sizeof text));
        all.push_back(text);
    }
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5", "2001:db8::5"}), all);
}

// ---- address lists ----

struct addrinfo *make_list(const std::vector<std::string> &addresses) {
    // tail points to the link that the next result goes into, and after each result it moves on to
    // the end of the chain. Without addresses nothing is linked and the result is null.
    struct addrinfo *head = nullptr, **tail = &head;
    for (const std::string &a : addresses) {
        struct addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_flags = AI_NUMERICHOST;
        // Without a socket type, getaddrinfo could return several entries for one address, one per
        // type, and the expected lists would not fit.
        hints.ai_socktype = SOCK_STREAM;
        struct addrinfo *e = nullptr;
        EXPECT_EQ(0, getaddrinfo(a.c_str(), nullptr, &hints, &e));
        *tail = e;
        while (*tail != nullptr) tail = &(*tail)->ai_next;
    }
    return head;
}

std::vector<std::string> texts(const struct addrinfo *list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->ai_next) {
        char text[ACS_IP_LEN];
        getAcsIPFromAddrInfo(list, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

TEST_F(AcsUrl, ReorderPutsTheFirstIpv4EntryFirst) {
    using V = std::vector<std::string>;
    const struct {
        V in, out;
    } cases[] = {
        {{"::a", "::b", "10.0.0.1", "::c", "10.0.0.2"}, {"10.0.0.1", "::c", "10.0.0.2", "::a", "::b"}},
        {{"::a", "::b"}, {"::a", "::b"}},
        {{"10.0.0.1", "10.0.0.2"}, {"10.0.0.1", "10.0.0.2"}},
        {{"10.0.0.1", "::a"}, {"10.0.0.1", "::a"}},
        {{"::a", "10.0.0.1"}, {"10.0.0.1", "::a"}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        pAcsAddrInfo = make_list(c.in);
        reorder_acsaddrinfo_list();
        EXPECT_EQ(c.out, texts(pAcsAddrInfo));
        if (pAcsAddrInfo != nullptr) freeaddrinfo(pAcsAddrInfo);
        pAcsAddrInfo = nullptr;
    }
    char buf[ACS_IP_LEN];
    EXPECT_EQ(-1, getAcsIPFromAddrInfo(nullptr, buf, sizeof buf));
}

TEST_F(AcsUrl, SocketHelpers) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa;
    // Zeroing also sets the port to 0, so bind picks a free one. getsockname reads it back below,
    // and no fixed port can collide with another program.
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa));
    ASSERT_EQ(0, listen(listener, 4));
    socklen_t len = sizeof sa;
    getsockname(listener, reinterpret_cast<struct sockaddr *>(&sa), &len);
    std::string port = std::to_string(ntohs(sa.sin_port));

    struct addrinfo *local = nullptr;
    int fd = hg_socket("127.0.0.1", nullptr, &local, AI_NUMERICHOST);
    ASSERT_GE(fd, 0);
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(AF_INET, local->ai_family);
    freeaddrinfo(local);

    struct addrinfo *rest = nullptr;
    // The descriptor made by hg_socket is handed over by address and is still the test's to close
    // afterwards.
    EXPECT_EQ(0, hg_connect("127.0.0.1", port.c_str(), &rest, AI_NUMERICHOST, SOCK_STREAM, &fd));
    if (rest != nullptr) freeaddrinfo(rest);
    close(fd);

    // Nothing listens on the listener's port once it is closed.
    close(listener);
    // The first descriptor was connected and is closed, so the second attempt needs a new socket.
    fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(-1, hg_connect("127.0.0.1", port.c_str(), &rest, AI_NUMERICHOST, SOCK_STREAM, &fd));
    EXPECT_EQ(ECONNREFUSED, conn_error);
    // rest may still hold the pointer from the first call, which has been freed. A null here shows
    // that a failed connect leaves the caller nothing to free.
    EXPECT_EQ(nullptr, rest);
    close(fd);
}

}  // namespace
