// The simulated platform library: answers, result overrides and sequences,
// the call log, and the state it keeps for tests.
#include <gtest/gtest.h>
#include <netdb.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "test_support.h"

namespace {

using testsupport::calls_log;
using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// Each test drives the library through files under the test root: conf() supplies answers,
// result() scripts what a named function returns, and the checks read return values, caller
// buffers, the call log and the library's own state files. Answers and results are looked up at
// call time, so a test can rewrite a file between two calls and see the new content at once.
class SimPlatform : public ::testing::Test {
protected:
    // The status file lies outside /sim, so wiping that tree does not clear it and it needs its
    // own removal. The result directory is made last because the wipe takes it away too.
    void SetUp() override {
        std::filesystem::remove_all(path("/sim"));
        testsupport::remove_file(path("/var/hgstatus"));
        std::filesystem::create_directories(path("/sim/result"));
    }
    static void conf(const std::string &content) {
        write_file(path("/sim/platform.conf"), content);
    }
    // The file name must be exactly the name of the platform function. A line holds the return
    // value, optionally followed by text for the caller, as in "0 FROM_RESULT".
    static void result(const std::string &func, const std::string &content) {
        write_file(path("/sim/result/" + func), content);
    }
    static std::vector<std::string> call_lines() {
        std::vector<std::string> lines;
        std::string all = calls_log();
        // The loop condition both finds the next newline and stores it in nl, so only finished
        // lines are returned. "a\nb" gives just "a", while "a\nb\n" gives both.
        for (size_t pos = 0, nl; (nl = all.find('\n', pos)) != std::string::npos; pos = nl + 1)
            lines.push_back(all.substr(pos, nl - pos));
        return lines;
    }
};

using TextFunc = int (*)(char *);
// One text getter, with the platform.conf key that feeds it and the answer expected when that key
// is absent.
struct TextCase {
    const char *func;
    TextFunc call;
    const char *key;
    const char *fallback;
};

const TextCase kTextCases[] = {
    {"qv_get_device_type", qv_get_device_type, "device_type", "KX7708_04F2G"},
    {"get_custom", get_custom, "custom", "X_QV"},
    {"Tr069WanIpGet", Tr069WanIpGet, "wan.ip", "127.0.0.2"},
    {"get_onu_logicSN", get_onu_logicSN, "logic_sn", ""},
};

TEST_F(SimPlatform, TextAnswersComeFromTheAnswersFileReadOnEveryCall) {
    for (const TextCase &c : kTextCases) {
        // The prefilled text shows that the call really writes the buffer. This matters most for
        // get_onu_logicSN, whose default is empty and would look the same as an untouched empty
        // buffer.
        char buf[200] = "untouched";
        EXPECT_EQ(c.call(buf), 0) << c.func;
        EXPECT_STREQ(buf, c.fallback) << c.func << ": default without an answers file";

        // A comment line and spaces around the equals sign must both be accepted; the next content
        // uses no spaces.
        conf(std::string("# comment\n") + c.key + " = first\n");
        EXPECT_EQ(c.call(buf), 0);
        EXPECT_STREQ(buf, "first") << c.func;
        conf(std::string(c.key) + "=second\nother=x\n" + c.key + "=third\n");
        EXPECT_EQ(c.call(buf), 0);
        EXPECT_STREQ(buf, "third") << c.func << ": the last line of a key wins";
        // A key with no value differs from a missing key: device_type then reads as "" and not as
        // KX7708_04F2G.
        conf(std::string(c.key) + "=\n");
        EXPECT_EQ(c.call(buf), 0);
        EXPECT_STREQ(buf, "") << c.func << ": an empty value is an answer";
        // Clears this case's key before the next one, so later cases check their default against
        // an empty file rather than an absent one.
        conf("");
    }
}

TEST_F(SimPlatform, NumberAnswers) {
    EXPECT_EQ(qv_bsp_get_hwcfg(), 82);
    EXPECT_EQ(qv_get_ssid_num(), 4);
    // A leading zero does not mean octal: 034 must read as 34, where octal would give 28. The 0x
    // prefix is still read as hexadecimal.
    conf("hwcfg=034\nssid_num=0x8\nlan_port_num=junk\n");
    EXPECT_EQ(qv_bsp_get_hwcfg(), 34);
    EXPECT_EQ(qv_get_ssid_num(), 8);
    EXPECT_EQ(qv_get_lan_port_num(), 4) << "an unreadable number keeps the default";
}

TEST_F(SimPlatform, OverrideSetsResultAndText) {
    char buf[GW_CUSTOM_NAME_SIZE] = "kept";
    // A usable answer is configured on purpose, so the untouched buffer below shows that the
    // failing override takes precedence over platform.conf.
    conf("custom=FROM_CONF\n");
    result("get_custom", "-3\n");
    EXPECT_EQ(get_custom(buf), -3);
    EXPECT_STREQ(buf, "kept") << "a failed call leaves the caller's buffer alone";

    result("get_custom", "0 FROM_RESULT\n");
    EXPECT_EQ(get_custom(buf), 0);
    EXPECT_STREQ(buf, "FROM_RESULT");
    EXPECT_EQ(get_custom(buf), 0) << "an override holds for every call";

    // The text has 46 characters. The library has to cut it and leave room for the terminator, or
    // it would write past the caller's array.
    result("get_custom", "0 A_NAME_MUCH_LONGER_THAN_TWENTY_NINE_CHARACTERS\n");
    EXPECT_EQ(get_custom(buf), 0);
    EXPECT_EQ(strlen(buf), GW_CUSTOM_NAME_SIZE - 1u) << "answers are cut to the buffer";

    // The last line needs no newline to count.
    result("gl3_firewall_set_tr069_rule", "7");
    EXPECT_EQ(gl3_firewall_set_tr069_rule(7547), 7);
    EXPECT_EQ(gw_reboot(0x1234567), -1) << "the machine is never restarted";
    // For a function that returns its answer directly, the override is the answer itself, here in
    // place of the default 82.
    result("qv_bsp_get_hwcfg", "224");
    EXPECT_EQ(qv_bsp_get_hwcfg(), 224);
}

TEST_F(SimPlatform, EachResultLineAnswersOneCallAndTheLastStays) {
    // The usable lines are 1, 2 and 9. Calls one to three take them in turn, and calls four and
    // five repeat the 9.
    result("tr098_port_init", "1\n\n2\n9\n");
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(tr098_port_init());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 9, 9, 9})) << "blank lines do not count";
    // Without its result file the function goes back to its ordinary answer.
    testsupport::remove_file(path("/sim/result/tr098_port_init"));
    EXPECT_EQ(tr098_port_init(), 0);

    // The voice service comes up after a few reads.
    result("Tr104ProfileSignalingProtocol", "0 NONE\n0 NONE\n-1\n0 H.248\n");
    int locate[4] = {0, 0, 0, 0};
    std::vector<std::string> answers;
    for (int i = 0; i < 5; ++i) {
        // The buffer starts empty on each pass, so the failing third call gives "-1:" and not the
        // "NONE" left by the second.
        char protocol[TR104_PROTOCOL_SIZE] = "";
        int rc = Tr104ProfileSignalingProtocol(TR104_OP_READ, protocol, locate);
        answers.push_back(std::to_string(rc) + ":" + protocol);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"0:NONE", "0:NONE", "-1:", "0:H.248", "0:H.248"}));
}

TEST_F(SimPlatform, ResultLinesAreSharedAcrossThreads) {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "1\n";
    // Four threads make 80 calls in total. Forty of them take a 1, one takes the 0, and the other
    // 39 repeat that last line, so the sum is 40 in whatever order the threads run. A line handed
    // out twice would raise it.
    result("reportSN", lines + "0\n");
    std::vector<std::thread> threads;
    std::vector<int> ones(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ones, t] {
            // Each thread adds to its own element and the vector is never resized, so the counters
            // need no lock. They are read only after the joins.
            for (int i = 0; i < 20; ++i) ones[t] += reportSN();
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(ones[0] + ones[1] + ones[2] + ones[3], 40) << "each line answers exactly one call";
    // Every call must leave one complete line even when several threads log at the same time.
    EXPECT_EQ(call_lines().size(), 80u);
}

TEST_F(SimPlatform, CallLogLinesAndMasking) {
    gl3_firewall_set_tr069_rule(7547);
    qv_bsp_version_export("agent", "10.0.0.0", "Sep 14 2021", "19:00:07", 0, 0);
    setcfgx("/var/hgstatus", "informstatus", "4");
    setcfgx("/var/hgstatus", "AdminPassword", "s3cret-value");
    char password[WEB_PASSWORD_SIZE];
    conf("web.admin_password=hunter2-value\n");
    // The array has no initial value, so the test must stop here if the call fails instead of
    // comparing unset bytes.
    ASSERT_EQ(web_get_single_userinfo(2, "admin", password), 0);
    EXPECT_STREQ(password, "hunter2-value");
    char got[64];
    ASSERT_EQ(getcfgx("/var/hgstatus", "AdminPassword", got, sizeof got), 0);
    EXPECT_STREQ(got, "s3cret-value");

    std::vector<std::string> lines = call_lines();
    // Stops the test before the indexing below if a line is missing, and prints the whole log to
    // show which.
    ASSERT_EQ(lines.size(), 6u) << calls_log();
    EXPECT_EQ(lines[0], "plat gl3_firewall_set_tr069_rule port=7547 -> 0");
    EXPECT_EQ(lines[1],
              "plat qv_bsp_version_export name=agent version=10.0.0.0 date=Sep 14 2021 "
              "time=19:00:07 flags=0 reserved=0 -> 0");
    EXPECT_EQ(lines[2], "plat setcfgx file=/var/hgstatus key=informstatus value=4 -> 0");
    // The mask depends on the key: the informstatus value above is logged in full. It is three
    // stars for a value of twelve characters, so the length is not shown either.
    EXPECT_EQ(lines[3], "plat setcfgx file=/var/hgstatus key=AdminPassword value=*** -> 0");
    EXPECT_EQ(lines[4], "plat web_get_single_userinfo kind=2 user=admin -> 0");
    EXPECT_EQ(lines[5], "plat getcfgx file=/var/hgstatus key=AdminPassword value=*** -> 0");
    // Searching the whole log for a fragment also catches a secret that is cut short or appears in
    // an unexpected field.
    EXPECT_EQ(calls_log().find("s3cret"), std::string::npos);
    EXPECT_EQ(calls_log().find("hunter2"), std::string::npos);
}

TEST_F(SimPlatform, StatusStoreKeepsKeysInsideTheRoot) {
    // The agent passes rooted paths; an unrooted one lands in the root too.
    const std::string rooted = path("/var/hgstatus");
    EXPECT_EQ(setcfgx(rooted.c_str(), "informstatus", "0"), 0);
    EXPECT_EQ(setcfgx("/var/hgstatus", "handlestatus", "0"), 0);
    // Updating a key rewrites its line in place, so informstatus stays ahead of handlestatus in
    // the file instead of moving to the end.
    EXPECT_EQ(setcfgx(rooted.c_str(), "informstatus", "10"), 0);
    // This key is a prefix of informstatus. Keys must match whole, or this write would change the
    // first line and the later reads would mix the two up.
    EXPECT_EQ(setcfgx(rooted.c_str(), "inform", "x"), 0);
    EXPECT_EQ(read_file(rooted), "informstatus=10\nhandlestatus=0\ninform=x\n");

    char value[8] = "junk";
    EXPECT_EQ(getcfgx("/var/hgstatus", "informstatus", value, sizeof value), 0);
    EXPECT_STREQ(value, "10");
    EXPECT_EQ(getcfgx(rooted.c_str(), "inform", value, sizeof value), 0);
    EXPECT_STREQ(value, "x");
    // A failed lookup empties the buffer, unlike get_custom, which leaves it as it was.
    EXPECT_EQ(getcfgx(rooted.c_str(), "missing", value, sizeof value), -1);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(setcfgx(rooted.c_str(), "long", "0123456789"), 0);
    // Four bytes hold "012" and the terminator. A shortened value still counts as success.
    EXPECT_EQ(getcfgx(rooted.c_str(), "long", value, 4), 0);
    EXPECT_STREQ(value, "012");
    EXPECT_EQ(getcfgx("/var/nofile", "informstatus", value, sizeof value), -1);

    // The second ".." climbs above the root, so the path is refused rather than resolved.
    EXPECT_EQ(setcfgx("/var/../../tmp/escape", "k", "v"), -1);
    EXPECT_EQ(setcfgx(rooted.c_str(), "", "v"), -1);
}

TEST_F(SimPlatform, AgentWritesAreReadBack) {
    int locate[4] = {1, 0, 0, 0};
    char protocol[TR104_PROTOCOL_SIZE] = "H.248";
    ASSERT_EQ(Tr104ProfileSignalingProtocol(TR104_OP_WRITE, protocol, locate), 0);
    char back[TR104_PROTOCOL_SIZE] = "";
    ASSERT_EQ(Tr104ProfileSignalingProtocol(TR104_OP_READ, back, locate), 0);
    EXPECT_STREQ(back, "H.248");

    int on = 1, read_back = 0;
    ASSERT_EQ(Tr104PrivateProtocolEnable(TR104_OP_WRITE, &on), 0);
    ASSERT_EQ(Tr104PrivateProtocolEnable(TR104_OP_READ, &read_back), 0);
    EXPECT_EQ(read_back, 1);
    // Written values go into platform.conf, the same file conf() fills, which is how a later read
    // finds them.
    EXPECT_NE(read_file(path("/sim/platform.conf")).find("voice.protocol=H.248\n"),
              std::string::npos);
}

// The numeric addresses of a resolver answer, which is then released.
std::vector<std::string> addresses(struct addrinfo *list) {
    std::vector<std::string> out;
    for (struct addrinfo *ai = list; ai != nullptr; ai = ai->ai_next) {
        char text[NI_MAXHOST] = "";
        // NI_NUMERICHOST keeps the address as digits and avoids a reverse lookup.
        getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
        out.push_back(text);
        // A getaddrinfo lookup without a type hint can list an address once per socket type, so
        // this helps show that entries are stream ones only.
        EXPECT_EQ(ai->ai_socktype, SOCK_STREAM);
    }
    freeaddrinfo(list);
    return out;
}

TEST_F(SimPlatform, ResolverAnswersFromTheNameTable) {
    // Address order in a line is the order of the answer, and a # starts a comment even after the
    // addresses.
    write_file(path("/sim/hosts"),
               "# name address...\n"
               "acs.example 2001:db8::5 10.0.0.5  # v6 first\n"
               "other.example 10.0.0.6\n");
    using V = std::vector<std::string>;
    EXPECT_EQ(addresses(gethostbyname_tr069voip_v4v6("acs.example", 1, "nas0_0")),
              (V{"2001:db8::5", "10.0.0.5"}));
    // Host names match whatever their letter case.
    EXPECT_EQ(addresses(gethostbyname_tr069voip_v4v6("ACS.Example", 1, "nas0_0")),
              (V{"2001:db8::5", "10.0.0.5"}));
    // A literal address needs no entry in the table.
    EXPECT_EQ(addresses(gethostbyname_tr069voip_v4v6("127.0.0.9", 1, "nas0_0")), (V{"127.0.0.9"}));
    EXPECT_EQ(gethostbyname_tr069voip_v4v6("localhost", 1, "nas0_0"), nullptr)
        << "names outside the table have no address";
    EXPECT_EQ(gethostbyname_tr069voip_v4v6("unknown.example", 1, "nas0_0"), nullptr);

    // The three lines cover three outcomes: 0 with addresses replaces the table, a non-zero value
    // gives a null list, and a bare 0 falls through to the table, which yields 10.0.0.6.
    result("gethostbyname_tr069voip_v4v6", "0 192.0.2.1 192.0.2.2\n1\n0\n");
    EXPECT_EQ(addresses(gethostbyname_tr069voip_v4v6("other.example", 1, "x")),
              (V{"192.0.2.1", "192.0.2.2"}));
    EXPECT_EQ(gethostbyname_tr069voip_v4v6("other.example", 1, "x"), nullptr);
    EXPECT_EQ(addresses(gethostbyname_tr069voip_v4v6("other.example", 1, "x")), (V{"10.0.0.6"}));
    EXPECT_NE(
        calls_log().find("plat gethostbyname_tr069voip_v4v6 host=acs.example mode=1 ifname=nas0_0 "
                     "-> 2001:db8::5 10.0.0.5\n"),
        std::string::npos);
}

TEST_F(SimPlatform, ManagementWanFollowsTheAnswers) {
    char ip[MAS_WAN_INFO_SIZE], gw[MAS_WAN_INFO_SIZE], mask[MAS_WAN_INFO_SIZE],
        ifname[MAS_WAN_INFO_SIZE];
    ASSERT_EQ(GetTr069WanInfo(ip, gw, mask, ifname), 0);
    EXPECT_STREQ(ip, "127.0.0.2");
    conf("wan.ip=10.1.1.1\nwan.gateway=10.1.1.254\nwan.netmask=255.255.255.0\nwan.ifname=ppp0\n");
    ASSERT_EQ(GetTr069WanInfo(ip, gw, mask, ifname), 0);
    EXPECT_EQ(std::string(ip) + " " + gw + " " + mask + " " + ifname,
              "10.1.1.1 10.1.1.254 255.255.255.0 ppp0");

    char v6if[MAS_WAN_IPV6_SIZE] = "", v6[MAS_WAN_IPV6_SIZE] = "";
    EXPECT_NE(get_tr069wan_ipv6address(v6if, v6), 0) << "no IPv6 address configured";
    conf("wan.ip=\nwan.ipv6=2001:db8::2\n");
    EXPECT_NE(GetTr069WanInfo(ip, gw, mask, ifname), 0) << "no management WAN";
    ASSERT_EQ(get_tr069wan_ipv6address(v6if, v6), 0);
    EXPECT_STREQ(v6, "2001:db8::2");
}

// Builds a record whose unused bytes are zero, since records are compared with memcmp. The name is
// copied without a length check, so it must fit aucName. The password is there for the log check
// at the end of the test.
mas_wan_service_info service(const char *name, uint8_t mode) {
    mas_wan_service_info s;
    memset(&s, 0, sizeof s);
    strcpy(s.aucName, name);
    s.ucConnectMode = mode;
    s.usVlanId = 46;
    strcpy(s.aucPasswd, "ppp-secret");
    return s;
}

TEST_F(SimPlatform, WanServicesAndPortMappingSlotsLiveInFiles) {
    mas_wan_service_list list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list), 0);
    EXPECT_EQ(list.count, 0);

    mas_wan_service_info tr069 = service("1_TR069_R_VID_46", 0),
                         internet = service("2_INTERNET_R_VID_10", 1);
    EXPECT_EQ(MAS_CreateSingleWanServiceApi(MAS_MODULE_AGENT, &tr069), 0);
    EXPECT_EQ(MAS_CreateSingleWanServiceApi(MAS_MODULE_AGENT, &internet), 0);
    EXPECT_EQ(MAS_CreateSingleWanServiceApi(MAS_MODULE_AGENT, &internet), -1) << "names are unique";
    // Records are stored back to back at 264 bytes each, so two make 528 and the refused duplicate
    // added nothing.
    EXPECT_EQ(testsupport::file_size(path("/sim/wan/services")), 2 * 264);
    ASSERT_EQ(MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list), 0);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(memcmp(&list.services[1], &internet, sizeof internet), 0) << "records pass whole";
    EXPECT_EQ(MAS_DelSingleWanServiceApi(MAS_MODULE_AGENT, &tr069), 0);
    EXPECT_EQ(MAS_DelSingleWanServiceApi(MAS_MODULE_AGENT, &tr069), -1);
    // Clears the earlier two records so that what is checked next can only come from the new call.
    // The surviving service has moved to index 0.
    memset(&list, 0, sizeof list);
    ASSERT_EQ(MAS_GetAllWanServiceApi(MAS_MODULE_AGENT, &list), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.services[0].aucName, "2_INTERNET_R_VID_10");

    MAS_PORT_MAPPING_INFO rule, got;
    memset(&rule, 0, sizeof rule);
    rule.iused = 1;
    rule.iport_start = 8080;
    strcpy(rule.wanname, "2_INTERNET_R_VID_10");
    // Slots run from 0 to 11, so 11 is the last valid one and 12 is refused. Slot 11 occupies
    // bytes 1760 to 1919, which makes the file 12 * 160 bytes long.
    EXPECT_EQ(mas_set_port_mapping_api(MAS_MODULE_AGENT, 11, &rule), 0);
    EXPECT_EQ(mas_set_port_mapping_api(MAS_MODULE_AGENT, 12, &rule), -1);
    EXPECT_EQ(testsupport::file_size(path("/sim/wan/portmap")), 12 * 160);
    ASSERT_EQ(mas_get_port_mapping_api(MAS_MODULE_AGENT, 11, &got), 0);
    EXPECT_EQ(memcmp(&got, &rule, sizeof rule), 0);
    // A slot that was never written still reads successfully, as an unused rule.
    ASSERT_EQ(mas_get_port_mapping_api(MAS_MODULE_AGENT, 0, &got), 0);
    EXPECT_EQ(got.iused, 0);
    // Deleting marks the slot unused but leaves it readable, so the following get returns 0 with
    // iused cleared.
    EXPECT_EQ(mas_del_port_mapping_api(MAS_MODULE_AGENT, 11), 0);
    ASSERT_EQ(mas_get_port_mapping_api(MAS_MODULE_AGENT, 11, &got), 0);
    EXPECT_EQ(got.iused, 0);
    EXPECT_EQ(calls_log().find("ppp-secret"), std::string::npos);
}

TEST_F(SimPlatform, DecryptFileWritesAPrivateCopy) {
    write_file(path("/qvconf/tr069/cpe_mib.xml"), "<cpe/>");
    const std::string source = path("/qvconf/tr069/cpe_mib.xml");
    const std::string target = path("/qvconf/tr069/temp.xml");
    ASSERT_EQ(decrypt_file(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(read_file(target), "<cpe/>");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(decrypt_file(path("/qvconf/none.xml").c_str(), target.c_str()), -1);
    result("decrypt_file", "1");
    // The earlier copy has to go first; only then does a missing target show that an overridden
    // call returns its result without copying.
    testsupport::remove_file(target);
    EXPECT_EQ(decrypt_file(source.c_str(), target.c_str()), 1);
    EXPECT_FALSE(testsupport::exists(target));
}

// Set by the callback, which may run on another thread, and polled by the test. The release store
// pairs with the acquire load in the polling loop.
int refreshed = 0;
void on_voice_up() {
    __atomic_store_n(&refreshed, 1, __ATOMIC_RELEASE);
}

TEST_F(SimPlatform, VoiceLibraryCallsBackAfterItsInitialisation) {
    // The callback is registered before initialisation starts, so it is already in place when the
    // library is ready to call it.
    ASSERT_EQ(RegisterRefreshVoiceCfgFunc(on_voice_up), 0);
    ASSERT_EQ(Tr104VoiceCfgInit(1), 0);
    // Polls up to 500 times at 10 ms, about five seconds, and leaves as soon as the flag is set.
    // On a timeout the check below fails instead of the test hanging.
    for (int i = 0; i < 500 && __atomic_load_n(&refreshed, __ATOMIC_ACQUIRE) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(refreshed, 1);
}

}  // namespace
