// Checks of a WAN service and its IPv6 settings as the web pages submit
// them, run in the web server's process so that a bad record never reaches
// the agent. The agent checks the IPv6 record again on its own terms.
#include "localmsg/client/wan_input_check.h"

#include <arpa/inet.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "localmsg/client/client_print.h"
#include "platform/board.h"

namespace {

// Service types (ucConnectMode) as the web pages offer them.
const int kKnownModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 100};
// Types whose connection kind is chosen on the page.
const int kTypedModes[] = {1, 2, 5, 17, 100};
// Internet-carrying types: NAT, IP version and PPPoE settings matter.
const int kInternetModes[] = {1, 2, 5, 17};
// Types that must be bound to a LAN port or an SSID.
const int kBoundModes[] = {1, 2, 3, 5, 6, 17, 100};

// In 802.1Q the ids 0 and 4095 are reserved, which leaves 1 to 4094; the priority field has three
// bits, hence 0 to 7.
const int kVlanMin = 1, kVlanMax = 4094;
const int kCosMax = 7;
const int kPppoeServiceNameMax = 20;
const int kPppoeChoiceMax = 2;  // dial pattern and connection trigger
// The four lowest bits: a LAN binding with a higher bit set is refused by getPortBindNum.
const uint8_t kFeBindMax = 15;
const int kBindBits = 8;
// Range for a length written after the address itself; the IPv6 prefix has its own, narrower range
// on the next line.
const int kIpv6LenMin = 1, kIpv6LenMax = 64;
const int kPrefixLenMin = 48, kPrefixLenMax = 64;
const int kIpv6TextMax = 59;
const int kOptDelete = TR069_WAN_OPT_DELETE;

// Compared without regard to case by one_of_nocase, so "dhcpv6" is accepted as well.
const char *const kAddressOrigins[] = {"DHCPv6", "AutoConfigured", "SLAAC", "Static"};
const char *const kPrefixOrigins[] = {"PrefixDelegation", "PrefixDelegate", "Static"};

// The static IPv4 words in the order they are checked, with the line that
// names the first bad one.
const struct {
    // Place of the word inside mas_wan_service_info, so that one loop in check_wan_ipv4 can walk
    // all five fields.
    size_t offset;
    const char *message;
} kStaticIpv4Fields[] = {
    {offsetof(mas_wan_service_info, uiIpAddress), "\r\nfun = %s, line = %d, IpAddress = %s\r\n"},
    {offsetof(mas_wan_service_info, uiNetMask), "\r\nfun = %s, line = %d, NetMask = %s\r\n"},
    {offsetof(mas_wan_service_info, uiGateway), "\r\nfun = %s, line = %d, Gateway = %s\r\n"},
    {offsetof(mas_wan_service_info, uiPrimaryDns), "\r\nfun = %s, line = %d, dns_value1 = %s\r\n"},
    {offsetof(mas_wan_service_info, uiSecondaryDns),
     "\r\nfun = %s, line = %d, dns_value2 = %s\r\n"},
};

// N is deduced from the array, so a list above can grow without a count to keep in step.
template <size_t N>
bool one_of(int value, const int (&set)[N]) {
    for (int v : set)
        if (v == value) return true;
    return false;
}

template <size_t N>
bool one_of_nocase(const char *text, const char *const (&set)[N]) {
    for (const char *v : set)
        if (strcasecmp(text, v) == 0) return true;
    return false;
}

// A text field of a record, at most max characters, terminated.
template <size_t N>
void take_text(char (&out)[N], const char *field, size_t field_size, size_t max) {
    // The smallest of three limits wins: the caller's max, the room in out less its terminator,
    // and the field's own size. The field may therefore fill its record without a terminator and
    // is still never read past its end.
    size_t limit = max < N - 1 ? max : N - 1;
    if (limit > field_size) limit = field_size;
    size_t len = strnlen(field, limit);
    memcpy(out, field, len);
    out[len] = '\0';
}

// The number after a "/", read as the pages' code reads it; out-of-range
// values stay out of range.
int length_after(const char *text) {
    // Text without digits gives 0, which both minimums used by check_wan_ipv6 refuse. Clamping
    // matters where long is wider than int: 4294967360 cast straight to int would commonly become
    // 64 and pass, but as INT_MAX it is refused.
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Counts the set bits among the lowest width bits, so bindings to ports the board does not have
// are ignored. Bits 0x05 count as 2 with width 4 but as 1 with width 2; a width of 0 or less gives
// 0.
int count_bits(uint8_t bits, int width) {
    if (width > kBindBits) width = kBindBits;
    int n = 0;
    for (int i = 0; i < width; ++i)
        if (bits & (1u << i)) ++n;
    return n;
}

// Four decimal numbers 0 to 255 separated by dots, read as a scanf of
// "%d.%d.%d.%d" would; whether the text was canonical is checked apart.
bool read_quad(const char *text, int quad[4]) {
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return false;
            ++p;
        }
        char *end = nullptr;
        // strtol skips blanks and takes a sign, so " 1" and "+1" get through here; end == p
        // catches a part with no digits. Text after the fourth number is not looked at either.
        long v = strtol(p, &end, 10);
        if (end == p || v < 0 || v > 255) return false;
        quad[i] = static_cast<int>(v);
        p = end;
    }
    return true;
}

}  // namespace

extern "C" int check_valid_ipv4(const char *text) {
    if (text == nullptr || strcmp(text, "0.0.0.0") == 0) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,input ip address param is error!!!\r\n");
        return -1;
    }
    int q[4];
    // Stays empty when read_quad fails, which the test below uses as the sign of an unreadable
    // address.
    char again[48] = "";
    if (read_quad(text, q)) snprintf(again, sizeof again, "%d.%d.%d.%d", q[0], q[1], q[2], q[3]);
    // Leading zeros, signs, blanks and trailing text all differ from the
    // number printed back.
    if (again[0] == '\0' || strcmp(again, text) != 0) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,ip address format is invalid!!\n\r\n");
        return -1;
    }
    return 0;
}

// Judges the address part only: a copy is cut at the first slash, so "2001:db8::1/64" passes and
// its length is left to the caller. The caller's text is not changed.
extern "C" int check_valid_ipv6(const char *text) {
    if (text == nullptr) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,valid_ipv6_address null input!!!\r\n");
        return -1;
    }
    char addr[64];
    size_t len = strnlen(text, sizeof addr - 1);
    memcpy(addr, text, len);
    addr[len] = '\0';
    char *slash = strchr(addr, '/');
    if (slash != nullptr) *slash = '\0';

    struct in6_addr a;
    // inet_pton returns 1 only for a well-formed address, so an empty text is refused here,
    // without a message.
    if (inet_pton(AF_INET6, addr, &a) != 1) return -1;
    // Refuses ::, ::1 and everything in ff00::/8. Link-local addresses pass, so a gateway such as
    // fe80::1 is accepted.
    if (IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_MULTICAST(&a)) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,error ipv6 ip %s !!!\r\n", addr);
        return -1;
    }
    return 0;
}

extern "C" int valid_value_str_ascii(const char *text) {
    if (text == nullptr) return -1;
    // Read as unsigned char because plain char may be signed; a byte of 128 or more would then be
    // negative and slip under the limit. An empty text passes.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
        if (*p > 127) return -1;
    return 0;
}

extern "C" char *ipv4_inet_ltop(const uint32_t *address, char *buffer, int size) {
    if (address == nullptr || buffer == nullptr || size <= 0) return nullptr;
    uint32_t net = htonl(*address);
    if (inet_ntop(AF_INET, &net, buffer, static_cast<socklen_t>(size)) == nullptr) return nullptr;
    return buffer;
}

// Each word is turned into text and judged by check_valid_ipv4. Text made by inet_ntop is already
// canonical, so in effect a word fails when it is zero, and all five must be set, the secondary
// DNS included. The first bad field ends the check.
extern "C" int check_wan_ipv4(const TR069_WAN_SERVICE_INFO *wan) {
    if (wan == nullptr) return -1;
    const char *record = reinterpret_cast<const char *>(&wan->stWanServiceInfo);
    for (const auto &field : kStaticIpv4Fields) {
        uint32_t word;
        memcpy(&word, record + field.offset, sizeof word);
        char text[200] = "";
        // The result needs no test: if the conversion failed, text would not hold a valid address
        // and the check below would refuse it.
        ipv4_inet_ltop(&word, text, sizeof text);
        if (check_valid_ipv4(text) != 0) {
            CLIENT_FUN_PRINT(field.message, text);
            return -1;
        }
    }
    return 0;
}

// Returns 0 or -1, not the number of bindings. At least one LAN port or SSID that the board has
// must be bound, and ucFeBind may not exceed 15. With four LAN ports, ucFeBind 0x03 alone passes;
// 0x10 fails even when an SSID is bound as well.
extern "C" int getPortBindNum(const TR069_WAN_SERVICE_INFO *wan) {
    if (wan == nullptr) {
        CLIENT_FUN_PRINT("\r\nfun = %s,line = %d,pstWanService is  NULL!\r\n");
        return -1;
    }
    const mas_wan_service_info &s = wan->stWanServiceInfo;
    int bindNum = count_bits(s.ucFeBind, qv_get_lan_port_num()) +
                  count_bits(s.ucSsidBind, qv_get_ssid_num());
    if (bindNum >= 1 && s.ucFeBind <= kFeBindMax) return 0;
    CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,bindNum :%d  is incorrect\r\n", bindNum);
    return -1;
}

// Checks run from the plain ranges to those that depend on the service type, and the first failure
// prints its line and returns -1. Later tests rely on earlier ones, so keep the order. optFlag
// relaxes only the IP version test: a delete must still pass all the others that apply to its
// record.
extern "C" int check_wan(const TR069_WAN_SERVICE_INFO *wan, signed char optFlag) {
    if (wan == nullptr) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, pstWanService is  NULL incorrect\r\n");
        return -1;
    }
    const mas_wan_service_info &s = wan->stWanServiceInfo;
    const int mode = s.ucConnectMode;
    // Judging by its use here and in check_wan_ipv6, 1 is IPv4 only, 2 is IPv6 only and 3 is both.
    const int v4v6 = static_cast<int>(wan->ipv4_v6_mode);
    const int vlan = s.usVlanId;

    if (s.ucWanEnable > 1) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ucWanEnable = %d  is incorrec\r\n", s.ucWanEnable);
        return -1;
    }
    if (s.ucCos > kCosMax) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, prioritymark\tucCos = %d  is incorrec\r\n", s.ucCos);
        return -1;
    }
    if (vlan < kVlanMin || vlan > kVlanMax) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, vlanidMark = %d  is incorrect\r\n", vlan);
        return -1;
    }
    if (!one_of(mode, kKnownModes)) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,ucConnectMode  = %d  is incorrect\r\n", mode);
        return -1;
    }
    // For the remaining known types, such as 4, the connection kind is not bounded; a value other
    // than 1 simply counts as not routed below.
    if (one_of(mode, kTypedModes) && s.ucConnectType > 1) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ucConnectType = %d  is incorrect\r\n",
                         s.ucConnectType);
        return -1;
    }
    // Switches on the tests of addressing, NAT, IP version and PPPoE; a service of any other kind
    // skips them.
    const bool routed = s.ucConnectType == 1;
    if (routed && s.ucGetIpMode > 2) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ucGetIpMode = %d  is incorrect\r\n", s.ucGetIpMode);
        return -1;
    }
    const bool routed_internet = routed && one_of(mode, kInternetModes);
    if (routed_internet && s.ucNatEnable > 1) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ucNatEnable = %d  is incorrect\r\n", s.ucNatEnable);
        return -1;
    }
    // A delete names the service only; its IP version does not matter.
    if (routed_internet && optFlag != kOptDelete && (v4v6 < 1 || v4v6 > 3)) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ipv4_v6_mode = %d  is incorrect ,optFlag = %d\r\n",
                         v4v6, optFlag);
        return -1;
    }
    // Mode 2 is PPPoE, the one mode that needs a user name and a password.
    if (routed && s.ucGetIpMode == 2) {
        char service[32], user[32], password[32];
        take_text(service, s.aucServiceName, sizeof s.aucServiceName, 31);
        take_text(user, s.aucUserName, sizeof s.aucUserName, 31);
        take_text(password, s.aucPasswd, sizeof s.aucPasswd, 31);
        // Only whether the password is empty matters to the check, and the messages below print
        // neither the user name nor the password.
        bool password_empty = password[0] == '\0';
        memset(password, 0, sizeof password);
        // The copy above may hold up to 31 characters so that a name over 20 is still seen as too
        // long; cutting it at 20 would let a name of 21 pass.
        if (strlen(service) > static_cast<size_t>(kPppoeServiceNameMax)) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ppoe aucServiceName len is incorrect\r\n");
            return -1;
        }
        if (user[0] == '\0' || password_empty) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ppoe username or password len is incorrect \r\n");
            return -1;
        }
        if (s.ucDiaPattern > kPppoeChoiceMax || wan->uconnectionTrigger > kPppoeChoiceMax) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ucDiaPattern = %d\r\n", s.ucDiaPattern);
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, uconnectionTrigger = %d\r\n",
                             static_cast<int>(wan->uconnectionTrigger));
            return -1;
        }
    }
    if (one_of(mode, kBoundModes)) {
        int result = getPortBindNum(wan);
        if (result != 0) {
            printf("******getPortBindNum is incorrect result = %d  is incorrect\n", result);
            return -1;
        }
    }
    // Mode 1 is static addressing. A service with IPv6 only (v4v6 2) skips the check, so it may
    // leave the IPv4 words at zero.
    if (s.ucGetIpMode == 1 && (v4v6 == 1 || v4v6 == 3)) {
        int result = check_wan_ipv4(wan);
        if (result != 0) {
            printf("****** result = %d  is incorrect\n", result);
            return -1;
        }
    }
    return 0;
}

// Copies the text fields first, so the record stays untouched when the slashes are cut off below.
// The static addresses are checked only for an IPv6 service whose origin is "Static"; the two
// origin words are checked for every service with IPv6. The first failure prints its line and
// returns -1.
extern "C" int check_wan_ipv6(const WAN_EXTEND_INFO *info) {
    if (info == nullptr) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, pstWan_Extend_Info is  NULL \n");
        return -1;
    }
    char origin[sizeof info->iPv6IPAddressOrigin], prefix_origin[sizeof info->IPv6PrefixOrigin];
    char address[kIpv6TextMax + 1], gateway[kIpv6TextMax + 1], dns1[kIpv6TextMax + 1],
        dns2[kIpv6TextMax + 1], prefix[kIpv6TextMax + 1];
    // The buffer is as large as the field, so at most one character less than the field is taken,
    // leaving a place for the terminator.
    take_text(origin, info->iPv6IPAddressOrigin, sizeof info->iPv6IPAddressOrigin, sizeof origin - 1);
    take_text(prefix_origin, info->IPv6PrefixOrigin, sizeof info->IPv6PrefixOrigin,
              sizeof prefix_origin - 1);
    take_text(address, info->ipv6Address, sizeof info->ipv6Address, kIpv6TextMax);
    take_text(gateway, info->defaultIPv6Gateway, sizeof info->defaultIPv6Gateway, kIpv6TextMax);
    take_text(dns1, info->ipv6Dns1, sizeof info->ipv6Dns1, kIpv6TextMax);
    take_text(dns2, info->ipv6Dns2, sizeof info->ipv6Dns2, kIpv6TextMax);
    take_text(prefix, info->iPv6Prefix, sizeof info->iPv6Prefix, kIpv6TextMax);

    const int mode = info->ipv4_v6_mode;
    const bool with_ipv6 = mode == 2 || mode == 3;

    if (with_ipv6 && strcasecmp(origin, "Static") == 0) {
        if (address[0] == '\0') {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ipv6Address = %s is incorrect \r\n", address);
            return -1;
        }
        char *slash = strchr(address, '/');
        // The length is optional, but one that is given must be 1 to 64: "/64" passes, "/65" and a
        // bare "/" do not.
        if (slash != nullptr) {
            int len = length_after(slash + 1);
            if (len < kIpv6LenMin || len > kIpv6LenMax) {
                CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, IPv6_PrefixLength = %d is incorrect!!\r\n",
                                 len);
                return -1;
            }
            *slash = '\0';
        }
        if (check_valid_ipv6(address) != 0) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, iPv6_addr = %s is incorrect \r\n", address);
            return -1;
        }
        // The gateway and both DNS servers are required with a static address, as an empty text is
        // not a valid IPv6 address.
        if (check_valid_ipv6(gateway) != 0) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ipv6_Gateway = %s is incorrect\r\n", gateway);
            return -1;
        }
        if (check_valid_ipv6(dns1) != 0) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ipv6_dns_value1 = %s is incorrect\r\n", dns1);
            return -1;
        }
        if (check_valid_ipv6(dns2) != 0) {
            CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, ipv6_dns_value2 = %s is incorrect\r\n", dns2);
            return -1;
        }
        // A prefix without a length is left to the agent.
        char *prefix_slash = strchr(prefix, '/');
        if (prefix_slash != nullptr) {
            // "2001:db8:0:100::/56" passes with length 56, while "/47" and "/65" are refused. The
            // slash is then cut off so that the address part can be checked alone.
            int len = length_after(prefix_slash + 1);
            if (len < kPrefixLenMin || len > kPrefixLenMax) {
                CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, iPv6Prefix_len = %d is incorrect!!\r\n", len);
                return -1;
            }
            *prefix_slash = '\0';
            if (check_valid_ipv6(prefix) != 0) {
                CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, iPv6_Prefix = %s is incorrect\r\n", prefix);
                return -1;
            }
        }
    }
    // An IPv4-only record ends here as good, whatever its IPv6 fields hold.
    if (!with_ipv6) return 0;
    if (!one_of_nocase(origin, kAddressOrigins)) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, iPv6IPAddressOrigin = %s is incorrect!!\r\n", origin);
        return -1;
    }
    // Must name one of the listed prefix sources even when the address origin is not static; an
    // empty word is refused.
    if (!one_of_nocase(prefix_origin, kPrefixOrigins)) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, iPv6PrefixOrigin = %s is incorrect!!\r\n",
                         prefix_origin);
        return -1;
    }
    return 0;
}

// Adds no rule of its own: the outcome is that of check_wan_ipv6, with a further line printed on
// failure.
extern "C" int check_wan_extern(const WAN_EXTEND_INFO *info) {
    if (info == nullptr) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d, pstWan_Extend_Info is  NULL \n");
        return -1;
    }
    int result = check_wan_ipv6(info);
    if (result != 0) {
        CLIENT_FUN_PRINT("\r\nfun = %s, line = %d,check_wan_ipv6 is  incorrect result : %d\n", result);
        return -1;
    }
    return 0;
}
