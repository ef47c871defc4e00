/*
 * Decides whether parameter values, given as text or through a check record, are acceptable, and
 * converts IPv4 addresses between text and host-order numbers. The checks keep no state and can be
 * called in any order. Those taking a record first compare its value_type, and the range, length
 * and list checks also its check_kind; a mismatch gives -1 like a null argument, and the value is
 * not read. So -1 means the check did not apply, and 0 that the value was refused. URLCheck has
 * its own convention, which valid_param_url translates.
 */
#include "runtime/paramvalue_check.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" int valid_param_uint_str(const char *text) {
    if (text == nullptr) return -1;
    // is_number_str answers 0 for a number, the reverse of the result here. It refuses empty text
    // and, with 0 as its first argument, a minus sign; leading zeros pass.
    if (is_number_str(0, text) != 0) return 0;
    uint64_t v = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so v is at most 4294967295 before the next step and v * 10 + 9
        // stays well inside 64 bits however long the text is. 4294967295 passes; 4294967296 is
        // refused at its last digit.
        if (v > UINT32_MAX) return 0;
    }
    return 1;
}

extern "C" int valid_param_int_str(const char *text) {
    if (text == nullptr) return -1;
    if (is_number_str(1, text) != 0) return 0;
    const bool neg = text[0] == '-';
    // The negative side reaches one further, so the sign picks the limit for the magnitude:
    // -2147483648 passes, 2147483648 does not.
    const uint64_t limit = neg ? 2147483648ull : 2147483647ull;
    uint64_t v = 0;
    for (const char *p = text + (neg ? 1 : 0); *p != '\0'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > limit) return 0;
    }
    return 1;
}

extern "C" int valid_param_ascii_str(const char *text) {
    if (text == nullptr) return -1;
    // Bytes are read as unsigned, because with a signed char those from 0x80 up would be negative
    // and slip through the comparison. Empty text passes.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
        if (*p >= 0x80) return 0;
    return 1;
}

// Accepts space to tilde, so tab, newline, DEL and the bytes of multi-byte UTF-8 characters are
// refused; empty text passes.
extern "C" int valid_param_printable_str(const char *text) {
    if (text == nullptr) return -1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
        if (*p < 0x20 || *p > 0x7E) return 0;
    return 1;
}

extern "C" int valid_param_ip_str(const param_check_info *info) {
    if (info == nullptr || info->value == nullptr) return -1;
    const char *text = static_cast<const char *>(info->value);
    int family;
    if (info->value_type == PARAM_VALUE_IPV4) family = AF_INET;
    else if (info->value_type == PARAM_VALUE_IPV6) family = AF_INET6;
    else return -1;
    printf("type=%d , ip_str =%s\n", static_cast<int>(info->value_type), text);
    // Sized for IPv6, the larger of the two forms inet_pton may write; the parsed address itself
    // is dropped.
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(family, text, buf) == 1 ? 1 : 0;
}

extern "C" int URLCheck(const char *text) {
    if (text == nullptr) {
        printf("22222222222222222222222 URL == NULL ");
        return -1;
    }
    char temp[512];
    // Text over 511 characters is cut here without changing the outcome: the copy still has 511
    // characters, past the limit of 255 tested below.
    strcpy_s(temp, text, sizeof temp);
    if (strncasecmp(temp, "http://", 7) != 0 && strncasecmp(temp, "https://", 8) != 0) {
        printf("22222222222222222222222 http://  or  https:// ");
        return -1;
    }
    size_t i = 0;
    for (; temp[i] != '\0'; ++i) {
        if (temp[i] == ' ') {
            printf("22222222222222222222222 temp[i] == space ");
            return -1;
        }
    }
    if (i > 255) {
        printf("22222222222222222222222 i > 255 ");
        return -1;
    }
    return 0;
}

// address is in host order, hence htonl: 0x01020304 gives 1.2.3.4. A buffer too small for the text
// gives null; 16 bytes hold the longest one.
extern "C" char *inet_ltop(uint32_t address, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return nullptr;
    struct in_addr a;
    a.s_addr = htonl(address);
    return inet_ntop(AF_INET, &a, buffer, static_cast<socklen_t>(size)) != nullptr ? buffer
                                                                                    : nullptr;
}

extern "C" int inet_ptol(const char *text, uint32_t *address) {
    if (text == nullptr || address == nullptr) return -1;
    struct in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1) {
        *address = 0;
        return 0;
    }
    *address = ntohl(a.s_addr);
    return 1;
}

extern "C" int valid_param_datetime(const param_check_info *info) {
    if (info == nullptr || info->value == nullptr || info->value_type != PARAM_VALUE_DATETIME)
        return -1;
    const char *text = static_cast<const char *>(info->value);
    // TR-069 uses this text for an unknown time; it is accepted by comparison, without parsing.
    if (strcmp(text, "0001-01-01T00:00:00Z") == 0) return 1;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // A non-null result is enough: what follows the seconds, such as Z or a zone offset, is not
    // looked at.
    if (strptime(text, "%Y-%m-%dT%T", &tm) == nullptr) {
        LOG("tools", 4, "strptime error\n");
        return 0;
    }
    return 1;
}

extern "C" int valid_param_url(const param_check_info *info) {
    if (info == nullptr || info->value == nullptr || info->value_type != PARAM_VALUE_URL)
        return -1;
    const char *text = static_cast<const char *>(info->value);
    if (text[0] == '\0') return 0;
    return URLCheck(text) == 0 ? 1 : 0;
}

extern "C" int valid_param_mac(const param_check_info *info) {
    if (info == nullptr || info->value == nullptr || info->value_type != PARAM_VALUE_MAC)
        return -1;
    const char *text = static_cast<const char *>(info->value);
    // Six pairs of hex digits and five colons make 17 characters, with the colons at indexes 2, 5,
    // 8, 11 and 14, where i % 3 is 2. Testing the length first lets the loop read 17 characters
    // without passing the terminator.
    if (strlen(text) != 17) return 0;
    for (int i = 0; i < 17; ++i) {
        const char c = text[i];
        if (i % 3 == 2) {
            if (c != ':') return 0;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return 0;
        }
    }
    return 1;
}

extern "C" int valid_param_str_len(const param_check_info *info, size_t max_len) {
    if (info == nullptr || info->value == nullptr || info->value_type != PARAM_VALUE_STRING ||
        info->check_kind != PARAM_CHECK_STR_MAXLEN)
        return -1;
    // Counts bytes, not characters, and leaves out the terminator; a length equal to max_len
    // passes.
    return strlen(static_cast<const char *>(info->value)) <= max_len ? 1 : 0;
}

extern "C" int valid_param_uint_range(const param_check_info *info, uint32_t min, uint32_t max) {
    if (info == nullptr || info->value == nullptr || info->value_type != PARAM_VALUE_UINT ||
        info->check_kind != PARAM_CHECK_UINT_RANGE)
        return -1;
    // The type test has to come before this read, since value points to a number for the integer
    // kinds but to characters for the text kinds. Both bounds belong to the range; with min above
    // max no value passes.
    const uint32_t v = *static_cast<const uint32_t *>(info->value);
    return v >= min && v <= max ? 1 : 0;
}

extern "C" int valid_param_int_range(const param_check_info *info, int32_t min, int32_t max) {
    if (info == nullptr || info->value == nullptr || info->value_type != PARAM_VALUE_INT ||
        info->check_kind != PARAM_CHECK_INT_RANGE)
        return -1;
    const int32_t v = *static_cast<const int32_t *>(info->value);
    return v >= min && v <= max ? 1 : 0;
}

extern "C" int valid_param_uint_enum(const param_check_info *info, const uint32_t *list,
                                     size_t count) {
    if (info == nullptr || info->value == nullptr || list == nullptr ||
        info->value_type != PARAM_VALUE_UINT || info->check_kind != PARAM_CHECK_UINT_ENUM)
        return -1;
    const uint32_t v = *static_cast<const uint32_t *>(info->value);
    // An empty list accepts nothing: count 0 gives 0.
    for (size_t i = 0; i < count; ++i)
        if (list[i] == v) return 1;
    return 0;
}

extern "C" int valid_param_int_enum(const param_check_info *info, const int32_t *list,
                                    size_t count) {
    if (info == nullptr || info->value == nullptr || list == nullptr ||
        info->value_type != PARAM_VALUE_INT || info->check_kind != PARAM_CHECK_INT_ENUM)
        return -1;
    const int32_t v = *static_cast<const int32_t *>(info->value);
    for (size_t i = 0; i < count; ++i)
        if (list[i] == v) return 1;
    return 0;
}

extern "C" int valid_param_str_enum(const param_check_info *info, const char *const *list,
                                    size_t count) {
    if (info == nullptr || info->value == nullptr || list == nullptr ||
        info->value_type != PARAM_VALUE_STRING || info->check_kind != PARAM_CHECK_STR_ENUM)
        return -1;
    const char *text = static_cast<const char *>(info->value);
    for (size_t i = 0; i < count; ++i) {
        // A null entry ends the search with -1, unless a match earlier in the list has already
        // given 1.
        if (list[i] == nullptr) return -1;
        if (strcmp(list[i], text) == 0) return 1;
    }
    return 0;
}
