// UDP connection requests: the request line, the query values, replay
// guards, the credentials and the signature, and what an outcome records.
#include <gtest/gtest.h>
#include <ctype.h>
#include <string.h>

#include <string>

#include "cwmp/remote_manage_status.h"
#include "cwmp/sha1.h"
#include "cwmp/stun_client.h"
#include "cwmp/udp_conn_req.h"
#include "event_test_support.h"
#include "platform/status_store.h"
#include "runtime/agent_conf.h"
#include "startup_test_support.h"

namespace {

// SetUp stores this as the STUN password, so requests signed with it verify. It is also the text
// that must not show up in the log.
const char kKey[] = "udp-secret-key";

// Returns the HMAC-SHA1 of the text as 40 lower-case hex digits, high half of each byte first:
// 0xA3 becomes "a3".
std::string sign(const std::string &text, const std::string &key) {
    uint8_t d[20];
    hmac_sha1(reinterpret_cast<const uint8_t *>(text.data()), text.size(),
              reinterpret_cast<const uint8_t *>(key.data()), key.size(), d);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string upper(const std::string &in) {
    std::string s = in;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Builds a correctly signed request from defaults that match the fixture's configuration. A test
// changes one field to get one specific deviation, and the signature is worked out afresh on each
// call of path().
struct Req {
    std::string ts, id, un = "stunuser", cn = "c";
    std::string key = kKey;
    std::string prefix = "/";  // what stands before "?ts="
    // Optional last step applied to the finished signature, for changing its case or length
    // without touching the signed values.
    std::string (*sig)(const std::string &) = nullptr;
    std::string line_end = " HTTP/1.1\r\nHost: x\r\n\r\n";

    std::string path() const {
        // The signed text is the four values joined without names or separators: ts 100, id 7 and
        // the defaults give "1007stunuserc". Changing any of them changes the signature too.
        std::string s = sign(ts + id + un + cn, key);
        if (sig != nullptr) s = sig(s);
        return prefix + "?ts=" + ts + "&id=" + id + "&un=" + un + "&cn=" + cn + "&sig=" + s;
    }
    std::string datagram() const { return "GET " + path() + line_end; }
};

Req req(const std::string &ts, const std::string &id) {
    Req r;
    r.ts = ts;
    r.id = id;
    return r;
}

// The length goes along with the data, so a datagram may contain a NUL.
int send(const std::string &d) { return check_udp_request(d.data(), static_cast<int>(d.size())); }

std::string conn_status() {
    char value[32];
    if (getcfgx(testsupport::path("/var/hgstatus").c_str(), "connectionrequeststatus", value, sizeof value) != 0)
        return "<none>";
    return value;
}

class UdpConnReq : public ::testing::Test {
protected:
    void SetUp() override {
        reset_udp_replay_guard();  // kept for the life of the process otherwise
        evtest::reset_engine();
        startuptest::log_to_file();
        stun_conf c;
        memset(&c, 0, sizeof c);
        strcpy(c.stun_username, "stunuser");
        strcpy(c.stun_password, kKey);
        set_stun_conf(&c);
        agent_conf a;
        memset(&a, 0, sizeof a);
        strcpy(a.username, "acsuser");
        set_agent_conf(&a);
    }
    // An accepted request queues the event, rings the doorbell once and
    // records status 2.
    void expect_accepted(const std::string &d) {
        int before = testsupport::sem_count(&SEM_INFORM);
        EXPECT_EQ(0, send(d)) << d << startuptest::log_text();
        EXPECT_EQ(before + 1, testsupport::sem_count(&SEM_INFORM));
        // The whole event list is compared, so no earlier event may be left in it when this helper
        // is called.
        EXPECT_EQ(std::vector<std::string>{"6 CONNECTION REQUEST||0"}, evtest::events());
        EXPECT_EQ("2", conn_status());
        EXPECT_EQ(2, getConnReqStatus());
    }
};

TEST_F(UdpConnReq, AcceptedOnceThenTheSameDatagramIsAReplay) {
    const std::string d = req("100", "7").datagram();
    expect_accepted(d);
    EXPECT_TRUE(startuptest::logged("Add Connection Request node in event_list success\n"));
    EXPECT_EQ(-1, send(d));
    EXPECT_TRUE(startuptest::logged("Timestamp is not greater than old Timestamp!\n"));
    // Still the one post of the first delivery: the replay adds none.
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
    EXPECT_FALSE(startuptest::logged(kKey));
}

// The cases run in order against the guard left by the previous ones. After "900", "1000" counts
// as older because '1' sorts before '9', while "91" is newer than "901" because '1' sorts after
// '0' in the second place. Rejected requests do not move the guard, so "91" is still accepted
// after two failures with it.
TEST_F(UdpConnReq, TimestampsCompareAsByteStringsAndIdsMustChange) {
    expect_accepted(req("900", "1").datagram());
    struct Case {
        const char *ts, *id;
        int result;
        const char *log;
    } cases[] = {
        {"1000", "2", -1, "Timestamp is not greater than old Timestamp!\n"},
        {"900", "3", -1, "Timestamp is not greater than old Timestamp!\n"},
        {"", "3", -1, "Timestamp is not greater than old Timestamp!\n"},
        {"901", "3", 0, "Add Connection Request node in event_list success\n"},
        {"91", "3", -1, "Message ID is equal to the recently recevied Message ID!\n"},
        {"91", "12a", -1, "Message is not conist of digit!\n"},
        {"91", "4", 0, "Add Connection Request node in event_list success\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ts) + "/" + c.id);
        startuptest::log_to_file();
        EXPECT_EQ(c.result, send(req(c.ts, c.id).datagram()));
        EXPECT_TRUE(startuptest::logged(c.log)) << startuptest::log_text();
    }
}

TEST_F(UdpConnReq, RejectedRequestLinesAndQueries) {
    const std::string good_path = req("100", "7").path();
    std::string long_path = good_path + "&";
    // Pads the path to exactly 200 characters, the shortest length refused. The good path has 75
    // characters and the added "&" makes 76, so 124 are filled in.
    long_path += std::string(200 - long_path.size(), 'p');
    Req wrong_user = req("100", "7");
    // The signature is made over this name with the right key, so the name check alone can refuse
    // the request.
    wrong_user.un = "someoneelse";
    Req wrong_key = req("100", "7");
    wrong_key.key = "other-key";
    struct Case {
        const char *name;
        std::string datagram;
        const char *log;
        const char *status_after;
    } cases[] = {
        {"empty first line", "\r\nGET " + good_path + " HTTP/1.1", "get http packet first line fail!\n", "<none>"},
        {"no blank after the method", "GET", "can not find http method.\n", "<none>"},
        {"method of 16 characters", "GETGETGETGETGETG " + good_path + " HTTP/1.1", "method is too long.\n", "<none>"},
        {"lower-case get", "get " + good_path + " HTTP/1.1", "NOT GET request.\n", "<none>"},
        {"POST", "POST " + good_path + " HTTP/1.1", "NOT GET request.\n", "<none>"},
        {"no version", "GET " + good_path, "can not find http path.\n", "<none>"},
        {"path of 200 characters", "GET " + long_path + " HTTP/1.1", "path is too longer!\n", "<none>"},
        {"no &cn=", "GET /?ts=100&id=7&un=stunuser&sig=00 HTTP/1.1", "Paser path fail!\n", "<none>"},
        {"wrong user name", wrong_user.datagram(), "check UDP CON REQ name is fail!\n", "<none>"},
        {"wrong key", wrong_key.datagram(), "verify the request failed.\n", "1"},
        {"38 digits", [] { Req r = req("100", "7"); r.sig = [](const std::string &s) { return s.substr(0, 38); };
                           return r.datagram(); }(),
         "UDP CON REQ HMAC SHA1 authenticate failed!\n", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startuptest::log_to_file();
        EXPECT_EQ(-1, send(c.datagram));
        EXPECT_TRUE(startuptest::logged(c.log)) << startuptest::log_text();
        EXPECT_EQ(c.status_after, conn_status());
        EXPECT_TRUE(evtest::events().empty());
        EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
    }
    EXPECT_EQ(1, getConnReqStatus());
    // None of them moved the replay guard.
    expect_accepted(req("100", "7").datagram());
}

// The timestamps rise from 101 to 105 and the IDs differ, so the replay guard passes each case
// without being reset.
TEST_F(UdpConnReq, AcceptedForms) {
    struct Case {
        const char *name;
        Req r;
    } cases[] = {
        {"upper-case signature", [] { Req r = req("101", "1"); r.sig = upper; return r; }()},
        {"characters after the 40 digits",
         [] { Req r = req("102", "2"); r.sig = [](const std::string &s) { return s + "zz"; }; return r; }()},
        {"absolute URI", [] { Req r = req("103", "3"); r.prefix = "http://10.0.0.1:50001/"; return r; }()},
        {"path of 199 characters", [] { Req r = req("104", "4"); r.cn = std::string(199 - r.path().size() + 1, 'n');
                                         return r; }()},
        {"request line ends at a NUL", [] { Req r = req("105", "5"); r.line_end = std::string(" HTTP/1.1\0junk", 14);
                                             return r; }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the event of the previous case, since expect_accepted compares the whole list.
        evtest::reset_engine();
        expect_accepted(c.r.datagram());
    }
    // Guards the arithmetic in the table. The plain path has 75 characters, and 125 characters in
    // place of the single "c" bring it to 199, the longest accepted. The signature keeps its 40
    // digits whatever is signed.
    EXPECT_EQ(199u, cases[3].r.path().size());
}

TEST_F(UdpConnReq, EmptyStunUserNameFallsBackToTheAcsUserName) {
    stun_conf c;
    get_stun_conf(&c);
    c.stun_username[0] = '\0';
    set_stun_conf(&c);
    Req r = req("100", "1");
    // With no STUN name configured, the former name is refused although its signature is right.
    // The refusal leaves the guard alone, so the same timestamp and ID can be used again below.
    EXPECT_EQ(-1, send(r.datagram()));
    r.un = "acsuser";
    expect_accepted(r.datagram());
}

TEST_F(UdpConnReq, KeyIsTheFirst127CharactersOfThePassword) {
    stun_conf c;
    get_stun_conf(&c);
    const std::string long_key(140, 'k');
    strcpy(c.stun_password, long_key.c_str());
    set_stun_conf(&c);
    Req r = req("100", "1");
    r.key = long_key;
    // Signing with all 140 characters fails and signing with the first 127 succeeds. The
    // characters are the same throughout, so the length alone makes the difference.
    EXPECT_EQ(-1, send(r.datagram()));
    r.key = long_key.substr(0, 127);
    expect_accepted(r.datagram());
}

TEST_F(UdpConnReq, SignatureDigitsCompareInEitherCase) {
    uint8_t d[20];
    // Bytes 0xA0 to 0xB3 each have a letter as their first digit, so both cases of the text are
    // put to use.
    for (int i = 0; i < 20; ++i) d[i] = static_cast<uint8_t>(0xA0 + i);
    const std::string hex = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3";
    EXPECT_EQ(0, check_sig_digest(d, hex.c_str()));
    EXPECT_EQ(0, check_sig_digest(d, upper(hex).c_str()));
    // Text after the 40th digit is ignored, whereas 39 digits are too few. A wrong first byte and
    // a character that is no hex digit fail as well.
    EXPECT_EQ(0, check_sig_digest(d, (hex + "anything").c_str()));
    EXPECT_EQ(-1, check_sig_digest(d, hex.substr(0, 39).c_str()));
    EXPECT_EQ(-1, check_sig_digest(d, ("a1" + hex.substr(2)).c_str()));
    EXPECT_EQ(-1, check_sig_digest(d, ("g0" + hex.substr(2)).c_str()));
}

TEST_F(UdpConnReq, QueryValuesAsTheyStand) {
    // Each buffer holds 200 bytes, enough for the longest accepted path of 199 characters and its
    // NUL.
    char ts[200], id[200], un[200], cn[200], sig[200];
    // Percent escapes are not decoded, and an empty value is valid as long as its key is there.
    ASSERT_EQ(0, paser_oui_path("/x?ts=1%202&id=9&un=u&cn=&sig=ab", ts, id, un, cn, sig));
    EXPECT_STREQ("1%202", ts);
    EXPECT_STREQ("", cn);
    EXPECT_STREQ("ab", sig);
    // Keys out of order: a value whose closing key comes first is empty.
    ASSERT_EQ(0, paser_oui_path("/?ts=1&un=u&id=2&cn=c&sig=s", ts, id, un, cn, sig));
    // The ts value runs up to "&id=" and so swallows the un pair. The key that closes id, "&un=",
    // lies before it, which leaves id empty.
    EXPECT_STREQ("1&un=u", ts);
    EXPECT_STREQ("", id);
    // A missing signature key fails the whole parse.
    EXPECT_EQ(-1, paser_oui_path("/?ts=1&id=2&un=u&cn=c", ts, id, un, cn, sig));
}

}  // namespace
