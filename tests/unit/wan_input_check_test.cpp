/*
 * Feeds the WAN input checks with addresses, texts and whole records, and compares both the return
 * code and the text printed on standard output. The table tests start from a good record built by
 * a helper, let each row change it and run the check with output captured, so the message shows
 * which rule answered. Port and SSID counts come from a simulated platform.conf that set_board
 * writes, so it has to run before a check that looks at bindings. The IPv6 rules are run both
 * directly and through check_wan_extern, which must give the same result.
 */
#include "localmsg/client/wan_input_check.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "test_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Used both to fill the base records and to search the captured output, so the search looks for
// exactly the text that was stored.
const char kPassword[] = "pw-not-shown";

// Each call sets both counts. BindingFollowsTheBoard changes the board between calls of
// getPortBindNum and expects new answers, so the counts must not be kept from the first read.
void set_board(int lan_ports, int ssids) {
    testsupport::write_file(testsupport::path("/sim/platform.conf"),
                            "lan_port_num=" + std::to_string(lan_ports) +
                                "\nssid_num=" + std::to_string(ssids) + "\n");
}

// The first octet goes into the top byte, so ip(10, 0, 0, 2) is 0x0A000002. The casts come before
// the shifts because an octet of 128 or more, shifted by 24, does not fit a signed int.
uint32_t ip(int a, int b, int c, int d) {
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | uint32_t(d);
}

// A routed PPPoE INTERNET service as the web pages submit it.
TR069_WAN_SERVICE_INFO pppoe_internet() {
    TR069_WAN_SERVICE_INFO w;
    // Clearing the record gives fields not set below, such as ucSsidBind and ucDiaPattern, a known
    // 0 that the rules accept in this record.
    memset(&w, 0, sizeof w);
    mas_wan_service_info &s = w.stWanServiceInfo;
    s.ucConnectMode = 1;
    s.ucConnectType = 1;
    s.ucNatEnable = 1;
    // With 2, the user name, password and service name rules apply. static_internet switches to 1
    // for the address rules.
    s.ucGetIpMode = 2;
    s.ucWanEnable = 1;
    strcpy(s.aucUserName, "user");
    strcpy(s.aucPasswd, kPassword);
    strcpy(s.aucServiceName, "isp");
    // One bit per LAN port, lowest first: 0x01 is port 1, 0x04 port 3 and 0x10 port 5. ucSsidBind
    // counts SSIDs the same way.
    s.ucFeBind = 0x01;
    s.usVlanId = 100;
    s.ucCos = 0;
    // 1 stands for IPv4 only, 2 for IPv6 only and 3 for both.
    w.ipv4_v6_mode = 1;
    w.uconnectionTrigger = 1;
    return w;
}

TR069_WAN_SERVICE_INFO static_internet() {
    TR069_WAN_SERVICE_INFO w = pppoe_internet();
    mas_wan_service_info &s = w.stWanServiceInfo;
    // From here on the IPv4 address fields matter, so each gets a usable value. A second DNS left
    // at 0 is enough for a refusal.
    s.ucGetIpMode = 1;
    s.uiIpAddress = ip(10, 0, 0, 2);
    s.uiNetMask = ip(255, 255, 255, 0);
    s.uiGateway = ip(10, 0, 0, 1);
    s.uiPrimaryDns = ip(8, 8, 8, 8);
    s.uiSecondaryDns = ip(8, 8, 4, 4);
    return w;
}

// The mode is a parameter because rows need several of them under connect type 0. With IP mode 0
// the record passes without any addresses.
TR069_WAN_SERVICE_INFO bridged(int mode) {
    TR069_WAN_SERVICE_INFO w = pppoe_internet();
    w.stWanServiceInfo.ucConnectMode = static_cast<uint8_t>(mode);
    w.stWanServiceInfo.ucConnectType = 0;
    w.stWanServiceInfo.ucGetIpMode = 0;
    return w;
}

WAN_EXTEND_INFO static_ipv6() {
    WAN_EXTEND_INFO e;
    memset(&e, 0, sizeof e);
    strcpy(e.wanName, "1_INTERNET_R_VID_100");
    // IPv6 only, which makes check_wan_ipv6 look at the texts below. With 1 it accepts whatever
    // they hold.
    e.ipv4_v6_mode = 2;
    strcpy(e.iPv6IPAddressOrigin, "Static");
    // The length after the slash is judged apart from the address: 0 and 65 are refused, and a
    // text without a slash passes.
    strcpy(e.ipv6Address, "2001:db8::2/64");
    strcpy(e.defaultIPv6Gateway, "fe80::1");
    strcpy(e.ipv6Dns1, "2001:4860::8888");
    strcpy(e.ipv6Dns2, "2001:4860::8844");
    strcpy(e.IPv6PrefixOrigin, "Static");
    strcpy(e.iPv6Prefix, "2001:db8:1::/48");
    return e;
}

// Keeps the printed text with the return code, since -1 alone does not tell which rule failed.
struct Outcome {
    int result;
    std::string out;
};

// The call must finish before the capture is ended, so its result is stored in a statement of its
// own. gtest allows one stdout capture at a time, so the callable must not start another. A
// failing EXPECT inside it would print into the captured text.
template <typename F>
Outcome run(F call) {
    CaptureStdout();
    int r = call();
    return {r, GetCapturedStdout()};
}

TEST(WanInputCheck, Ipv4Texts) {
    struct {
        const char *text;
        int expected;
    } cases[] = {
        {"192.168.1.1", 0},         {"255.255.255.0", 0},      {"1.0.0.0", 0},
        {"192.168.001.1", -1},      {"192.168.1.1 ", -1},      {" 192.168.1.1", -1},
        {"1.2.3", -1},              {"0.0.0.0", -1},           {"256.1.1.1", -1},
        {"+1.2.3.4", -1},           {"1.2.3.4.5", -1},         {"", -1},
        {"99999999999.1.1.1", -1},  {"-0.1.1.1", -1},          {"1..2.3", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(c.expected, check_valid_ipv4(c.text)) << c.text;

    Outcome o = run([] { return check_valid_ipv4(nullptr); });
    EXPECT_EQ(-1, o.result);
    // The search stops before the line number, so moving code in the checked source does not break
    // this test.
    EXPECT_NE(std::string::npos, o.out.find("fun = check_valid_ipv4, line = "));
    EXPECT_NE(std::string::npos, o.out.find(",input ip address param is error!!!\r\n"));
    o = run([] { return check_valid_ipv4("192.168.01.1"); });
    EXPECT_NE(std::string::npos, o.out.find(",ip address format is invalid!!\n\r\n"));
}

TEST(WanInputCheck, Ipv6Texts) {
    struct {
        // Correct syntax is not enough: the unspecified address, loopback and multicast are
        // refused. A link-local address and an IPv4-mapped one pass.
        const char *text;
        int expected;
    } cases[] = {
        {"fe80::1", 0},       {"2001:db8::1/64", 0}, {"2001:db8::1/999", 0},  // length unread
        {"::", -1},           {"::1", -1},           {"ff02::1", -1},
        {"2001:db8::g", -1},  {"", -1},              {"192.168.1.1", -1},
        {"::ffff:10.0.0.1", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.expected, check_valid_ipv6(c.text)) << c.text;
    EXPECT_EQ(-1, check_valid_ipv6(nullptr));

    Outcome o = run([] { return check_valid_ipv6("ff02::1/64"); });
    // The /64 is missing from the message because the text is printed as it was judged, cut at the
    // slash.
    EXPECT_NE(std::string::npos, o.out.find(",error ipv6 ip ff02::1 !!!\r\n"));
    // Only the first 63 characters are read: an address whose tail lies
    // beyond them is judged on the cut text.
    std::string longer = "2001:db8::1/" + std::string(80, '9');
    // The address and its slash take 12 characters, so the cut at 63 falls among the nines and the
    // address stays whole.
    EXPECT_EQ(0, check_valid_ipv6(longer.c_str()));
}

TEST(WanInputCheck, AsciiAndDottedText) {
    EXPECT_EQ(0, valid_value_str_ascii("plain text ~"));
    EXPECT_EQ(0, valid_value_str_ascii(""));
    // Bytes from 0x80 up must be refused even where char is signed and they compare as negative
    // numbers.
    EXPECT_EQ(-1, valid_value_str_ascii("caf\xc3\xa9"));
    EXPECT_EQ(-1, valid_value_str_ascii("\x80"));
    EXPECT_EQ(-1, valid_value_str_ascii(nullptr));

    char buf[16];
    uint32_t a = ip(192, 168, 1, 254);
    EXPECT_STREQ("192.168.1.254", ipv4_inet_ltop(&a, buf, sizeof buf));
    EXPECT_EQ(nullptr, ipv4_inet_ltop(&a, buf, 8));  // does not fit
    EXPECT_EQ(nullptr, ipv4_inet_ltop(nullptr, buf, sizeof buf));
    EXPECT_EQ(nullptr, ipv4_inet_ltop(&a, nullptr, sizeof buf));
    EXPECT_EQ(nullptr, ipv4_inet_ltop(&a, buf, 0));
}

// Each case changes one thing of a good record; the first rule it breaks
// names itself on standard output. The PPP password never shows.
TEST(WanInputCheck, CheckWanRules) {
    // With four of each, port bit 0x10 lies beyond the board and SSID bit 0x08 is the last valid
    // one, as two rows below need.
    set_board(4, 4);
    using Edit = std::function<void(TR069_WAN_SERVICE_INFO &)>;
    struct Case {
        const char *what;
        // A function instead of a record, so that each row starts from a fresh copy. The lambdas
        // around bridged capture nothing and therefore convert to this pointer type.
        TR069_WAN_SERVICE_INFO (*base)();
        Edit edit;
        // The row with 2 is a delete, which lets a record without an IP version through.
        signed char optFlag;
        int expected;
        // Left empty, no message is looked for. It does not demand that the check print nothing.
        std::string message;
    };
    // The reference return type has to be spelled out, as a deduced one would hand back a copy
    // instead of the record to edit.
    auto s = [](TR069_WAN_SERVICE_INFO &w) -> mas_wan_service_info & { return w.stWanServiceInfo; };
    // Several rows sit in pairs on a limit: VLAN 4094 passes and 4095 fails, a service name of 20
    // characters passes and one of 21 fails. A routed record with nothing bound is refused, but
    // connect mode 4 passes that way. For IPv6 only, the static IPv4 addresses are not judged, so
    // the missing second DNS passes there.
    const Case cases[] = {
        {"good PPPoE", pppoe_internet, [](TR069_WAN_SERVICE_INFO &) {}, 0, 0, ""},
        {"good static", static_internet, [](TR069_WAN_SERVICE_INFO &) {}, 0, 0, ""},
        {"enable 2", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucWanEnable = 2; }, 0, -1,
         ", ucWanEnable = 2  is incorrec\r\n"},
        {"cos 8", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucCos = 8; }, 0, -1,
         ", prioritymark\tucCos = 8  is incorrec\r\n"},
        {"vlan 4095", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).usVlanId = 4095; }, 0, -1,
         ", vlanidMark = 4095  is incorrect\r\n"},
        {"vlan 0", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).usVlanId = 0; }, 0, -1,
         ", vlanidMark = 0  is incorrect\r\n"},
        {"vlan 4094", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).usVlanId = 4094; }, 0, 0, ""},
        {"mode 11", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucConnectMode = 11; }, 0, -1,
         ",ucConnectMode  = 11  is incorrect\r\n"},
        {"type 2", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucConnectType = 2; }, 0, -1,
         ", ucConnectType = 2  is incorrect\r\n"},
        {"ip mode 3", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucGetIpMode = 3; }, 0, -1,
         ", ucGetIpMode = 3  is incorrect\r\n"},
        {"nat 2", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucNatEnable = 2; }, 0, -1,
         ", ucNatEnable = 2  is incorrect\r\n"},
        {"no IP version", pppoe_internet, [](TR069_WAN_SERVICE_INFO &w) { w.ipv4_v6_mode = 0; }, 0, -1,
         ", ipv4_v6_mode = 0  is incorrect ,optFlag = 0\r\n"},
        {"no IP version, delete", pppoe_internet, [](TR069_WAN_SERVICE_INFO &w) { w.ipv4_v6_mode = 0; },
         2, 0, ""},
        {"service name 21", pppoe_internet,
         [&](TR069_WAN_SERVICE_INFO &w) { strcpy(s(w).aucServiceName, "123456789012345678901"); }, 0,
         -1, ", ppoe aucServiceName len is incorrect\r\n"},
        {"service name 20", pppoe_internet,
         [&](TR069_WAN_SERVICE_INFO &w) { strcpy(s(w).aucServiceName, "12345678901234567890"); }, 0, 0,
         ""},
        {"no password", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).aucPasswd[0] = 0; }, 0, -1,
         ", ppoe username or password len is incorrect \r\n"},
        {"no user", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).aucUserName[0] = 0; }, 0, -1,
         ", ppoe username or password len is incorrect \r\n"},
        {"dial pattern 3", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucDiaPattern = 3; }, 0,
         -1, ", ucDiaPattern = 3\r\n"},
        {"trigger 3", pppoe_internet, [](TR069_WAN_SERVICE_INFO &w) { w.uconnectionTrigger = 3; }, 0, -1,
         ", uconnectionTrigger = 3\r\n"},
        {"fifth LAN port only", [] { return bridged(1); },
         [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucFeBind = 0x10; }, 0, -1,
         "******getPortBindNum is incorrect result = -1  is incorrect\n"},
        {"bridged port 1", [] { return bridged(1); }, [](TR069_WAN_SERVICE_INFO &) {}, 0, 0, ""},
        {"nothing bound", pppoe_internet, [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucFeBind = 0; }, 0, -1,
         ",bindNum :0  is incorrect\r\n"},
        {"SSID only", pppoe_internet,
         [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucFeBind = 0; s(w).ucSsidBind = 0x08; }, 0, 0, ""},
        {"VOIP needs no binding", [] { return bridged(4); },
         [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucFeBind = 0; }, 0, 0, ""},
        {"static without second DNS", static_internet,
         [&](TR069_WAN_SERVICE_INFO &w) { s(w).uiSecondaryDns = 0; }, 0, -1,
         ", dns_value2 = 0.0.0.0\r\n"},
        {"static, IPv6 only", static_internet,
         [&](TR069_WAN_SERVICE_INFO &w) { s(w).uiSecondaryDns = 0; w.ipv4_v6_mode = 2; }, 0, 0, ""},
        {"bridged static checked too", [] { return bridged(3); },
         [&](TR069_WAN_SERVICE_INFO &w) { s(w).ucGetIpMode = 1; }, 0, -1, ", IpAddress = 0.0.0.0\r\n"},
    };
    for (const Case &c : cases) {
        TR069_WAN_SERVICE_INFO w = c.base();
        c.edit(w);
        Outcome o = run([&] { return check_wan(&w, c.optFlag); });
        EXPECT_EQ(c.expected, o.result) << c.what << "\n" << o.out;
        if (!c.message.empty()) {
            EXPECT_NE(std::string::npos, o.out.find(c.message)) << c.what << "\n" << o.out;
        }
        // Searched after accepted and refused rows alike, since every base record carries the
        // password.
        EXPECT_EQ(std::string::npos, o.out.find(kPassword)) << c.what;
    }
    // Both PPPoE choice lines come out together.
    TR069_WAN_SERVICE_INFO w = pppoe_internet();
    // Pattern 5 breaks the rule while the trigger keeps its good value 1. The trigger line is
    // still printed, so its presence does not mean that the trigger is the wrong value.
    w.stWanServiceInfo.ucDiaPattern = 5;
    Outcome o = run([&] { return check_wan(&w, 0); });
    EXPECT_NE(std::string::npos, o.out.find(", uconnectionTrigger = 1\r\n"));

    o = run([] { return check_wan(nullptr, 0); });
    EXPECT_EQ(-1, o.result);
    EXPECT_NE(std::string::npos, o.out.find(", pstWanService is  NULL incorrect\r\n"));
}

TEST(WanInputCheck, BindingFollowsTheBoard) {
    TR069_WAN_SERVICE_INFO w = bridged(1);
    w.stWanServiceInfo.ucFeBind = 0x04;  // LAN port 3
    // The record stays the same while the board changes: port 3 is missing with 2 ports and
    // present with 4, so the count decides and not the bit itself.
    set_board(2, 0);
    EXPECT_EQ(-1, getPortBindNum(&w));
    set_board(4, 0);
    EXPECT_EQ(0, getPortBindNum(&w));
    w.stWanServiceInfo.ucFeBind = 0;
    // The LAN binding was cleared first, because port 3 is valid on this board and could decide
    // the result in place of the SSID.
    w.stWanServiceInfo.ucSsidBind = 0x10;  // SSID 5
    EXPECT_EQ(-1, getPortBindNum(&w));
    set_board(4, 8);
    EXPECT_EQ(0, getPortBindNum(&w));
    Outcome o = run([] { return getPortBindNum(nullptr); });
    // The exact form is pinned: this message starts with a line break and has no space before
    // "line", unlike the one from check_valid_ipv4.
    EXPECT_NE(std::string::npos, o.out.find("\r\nfun = getPortBindNum,line = "));
    EXPECT_NE(std::string::npos, o.out.find(",pstWanService is  NULL!\r\n"));
}

TEST(WanInputCheck, Ipv6ExtensionRules) {
    using Edit = std::function<void(WAN_EXTEND_INFO &)>;
    struct Case {
        const char *what;
        // Works on a fresh static_ipv6 record, so a row names only what differs from it.
        Edit edit;
        int expected;
        std::string message;
    };
    // The two length rules differ: the address row with 65 is refused, and for the prefix 47 is
    // refused while the base record's 48 passes. A prefix without a slash is not judged at all, so
    // even "whatever" passes.
    const Case cases[] = {
        {"good static", [](WAN_EXTEND_INFO &) {}, 0, ""},
        {"IPv4 only, anything", [](WAN_EXTEND_INFO &e) {
             e.ipv4_v6_mode = 1;
             strcpy(e.iPv6IPAddressOrigin, "junk");
             strcpy(e.ipv6Address, "junk");
         }, 0, ""},
        {"length 0", [](WAN_EXTEND_INFO &e) { strcpy(e.ipv6Address, "2001:db8::2/0"); }, -1,
         ", IPv6_PrefixLength = 0 is incorrect!!\r\n"},
        {"length 65", [](WAN_EXTEND_INFO &e) { strcpy(e.ipv6Address, "2001:db8::2/65"); }, -1,
         ", IPv6_PrefixLength = 65 is incorrect!!\r\n"},
        {"no length", [](WAN_EXTEND_INFO &e) { strcpy(e.ipv6Address, "2001:db8::2"); }, 0, ""},
        {"loopback address", [](WAN_EXTEND_INFO &e) { strcpy(e.ipv6Address, "::1/64"); }, -1,
         ", iPv6_addr = ::1 is incorrect \r\n"},
        {"empty address", [](WAN_EXTEND_INFO &e) { e.ipv6Address[0] = 0; }, -1,
         ", ipv6Address =  is incorrect \r\n"},
        {"multicast gateway", [](WAN_EXTEND_INFO &e) { strcpy(e.defaultIPv6Gateway, "ff02::2"); }, -1,
         ", ipv6_Gateway = ff02::2 is incorrect\r\n"},
        {"no first DNS", [](WAN_EXTEND_INFO &e) { e.ipv6Dns1[0] = 0; }, -1,
         ", ipv6_dns_value1 =  is incorrect\r\n"},
        {"no second DNS", [](WAN_EXTEND_INFO &e) { e.ipv6Dns2[0] = 0; }, -1,
         ", ipv6_dns_value2 =  is incorrect\r\n"},
        {"prefix 47", [](WAN_EXTEND_INFO &e) { strcpy(e.iPv6Prefix, "2001:db8::/47"); }, -1,
         ", iPv6Prefix_len = 47 is incorrect!!\r\n"},
        {"prefix ::", [](WAN_EXTEND_INFO &e) { strcpy(e.iPv6Prefix, "::/64"); }, -1,
         ", iPv6_Prefix = :: is incorrect\r\n"},
        {"prefix without length", [](WAN_EXTEND_INFO &e) { strcpy(e.iPv6Prefix, "whatever"); }, 0, ""},
        {"static in lower case", [](WAN_EXTEND_INFO &e) {
             // Shows that case does not matter: the missing second DNS is reported, which happens
             // only if "static" was taken as Static. An unknown origin would bring the origin
             // message instead.
             strcpy(e.iPv6IPAddressOrigin, "static");
             e.ipv6Dns2[0] = 0;
         }, -1, "ipv6_dns_value2"},
        {"slaac, prefixdelegate", [](WAN_EXTEND_INFO &e) {
             strcpy(e.iPv6IPAddressOrigin, "slaac");
             strcpy(e.IPv6PrefixOrigin, "prefixdelegate");
         }, 0, ""},
        {"DHCPv6 skips the static texts", [](WAN_EXTEND_INFO &e) {
             strcpy(e.iPv6IPAddressOrigin, "DHCPv6");
             e.ipv6Address[0] = 0;
         }, 0, ""},
        {"unknown address origin", [](WAN_EXTEND_INFO &e) { strcpy(e.iPv6IPAddressOrigin, "Manual"); },
         -1, ", iPv6IPAddressOrigin = Manual is incorrect!!\r\n"},
        {"PPPoE prefix origin", [](WAN_EXTEND_INFO &e) { strcpy(e.IPv6PrefixOrigin, "PPPoE"); }, -1,
         ", iPv6PrefixOrigin = PPPoE is incorrect!!\r\n"},
        {"both versions", [](WAN_EXTEND_INFO &e) { e.ipv4_v6_mode = 3; e.ipv6Dns1[0] = 0; }, -1,
         "ipv6_dns_value1"},
    };
    for (const Case &c : cases) {
        WAN_EXTEND_INFO e = static_ipv6();
        c.edit(e);
        Outcome o = run([&] { return check_wan_ipv6(&e); });
        EXPECT_EQ(c.expected, o.result) << c.what << "\n" << o.out;
        if (!c.message.empty()) {
            EXPECT_NE(std::string::npos, o.out.find(c.message)) << c.what << "\n" << o.out;
        }
        // The wrapper gets the record as the first check left it and must return the same code. On
        // failure it also prints a line of its own with the result, which is searched for below.
        o = run([&] { return check_wan_extern(&e); });
        EXPECT_EQ(c.expected, o.result) << c.what;
        if (c.expected != 0) {
            EXPECT_NE(std::string::npos, o.out.find(",check_wan_ipv6 is  incorrect result : -1\n"));
        }
    }
    Outcome o = run([] { return check_wan_extern(nullptr); });
    EXPECT_EQ(-1, o.result);
    EXPECT_NE(std::string::npos, o.out.find(", pstWan_Extend_Info is  NULL \n"));
    EXPECT_EQ(-1, check_wan_ipv6(nullptr));
}

// A text that fills its field to the last byte is read only up to 59
// characters, so nothing past the field is ever taken for part of it.
TEST(WanInputCheck, FullFieldsStayInsideTheRecord) {
    WAN_EXTEND_INFO e = static_ipv6();
    // The fill leaves no terminator in the field. The letters are no valid address, so the check
    // prints what it read, and the 59 characters in the message reveal where the reading stopped.
    memset(e.defaultIPv6Gateway, 'a', sizeof e.defaultIPv6Gateway);
    Outcome o = run([&] { return check_wan_ipv6(&e); });
    EXPECT_EQ(-1, o.result);
    EXPECT_NE(std::string::npos, o.out.find(", ipv6_Gateway = " + std::string(59, 'a') + " is incorrect"));
}

}  // namespace
