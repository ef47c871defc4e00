/*
 * Copies, joins, splits and parses text within given bounds. strcpy_s and strcat_s cut what does
 * not fit and report it with -2, and split_n and paramCat build on them. Number parsing runs
 * through parse_magnitude, which yields a sign and a 64-bit magnitude that strtoul32 and strtol32
 * bring into their own range, so results do not depend on the width of long. Nothing is kept
 * between calls except errno, set on a range error.
 */
#include "runtime/utils.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/logger.h"

extern "C" int strcpy_s(char *dst, const char *src, size_t size) {
    if (dst == nullptr || src == nullptr) return -1;
    if (size == 0) return -2;
    // strnlen looks at no more than size bytes, so src needs no terminator within them. With size
    // 4, abc is copied whole for 0, while abcd becomes abc and gives -2.
    size_t len = strnlen(src, size);
    if (len < size) {
        memcpy(dst, src, len + 1);
        return 0;
    }
    memcpy(dst, src, size - 1);
    dst[size - 1] = '\0';
    return -2;
}

// size is the whole of dst, not the space left in it. Without a terminator inside size bytes there
// is no end to append to, so dst stays unchanged and the result is -2.
extern "C" int strcat_s(char *dst, const char *src, size_t size) {
    if (dst == nullptr || src == nullptr) return -1;
    const char *term = static_cast<const char *>(memchr(dst, '\0', size));
    if (term == nullptr) return -2;
    size_t used = static_cast<size_t>(term - dst);
    // One byte is set aside for the terminator. With size 8 and 5 characters present, room is 2:
    // appending xyz adds xy and gives -2.
    size_t room = size - used - 1;
    size_t len = strlen(src);
    size_t n = len < room ? len : room;
    memcpy(dst + used, src, n);
    dst[used + n] = '\0';
    return used + len < size ? 0 : -2;
}

// The result says whether the split ran, not how many tokens came; buffers past the last token are
// left as they were. A negative count sets no limit.
extern "C" int split_n(char **buffers, int count, const char *text, const char *separators) {
    LOG("tools", 4, "split input: %s, separator: %s\n", text != nullptr ? text : "",
        separators != nullptr ? separators : "");
    if (text == nullptr || text[0] == '\0') {
        LOG("tools", 1, "split input string is null!\n");
        return -1;
    }
    if (strlen(text) >= 512) {
        LOG("tools", 1, "split input string is too long!\n");
        return -1;
    }
    if (separators == nullptr || separators[0] == '\0') {
        LOG("tools", 1, "split separator string is null!\n");
        return -1;
    }
    char work[512];
    // strtok_r writes terminators into its text, so it works on a copy. It also skips runs of
    // separators: a,,b with a comma gives two tokens, not three.
    strcpy_s(work, text, sizeof work);
    char *save = nullptr;
    int n = 0;
    for (char *tok = strtok_r(work, separators, &save); tok != nullptr;
         tok = strtok_r(nullptr, separators, &save)) {
        if (count >= 0 && n >= count) break;
        strcpy_s(buffers[n], tok, 512);
        ++n;
    }
    return 0;
}

extern "C" int split(char **buffers, const char *text, const char *separators) {
    return split_n(buffers, -1, text, separators);
}

extern "C" int paramCat(char *list, const char *item, const char *separator, size_t size) {
    if (list == nullptr) {
        LOG("tools", 1, "Error! paramCat: param string is null!\n");
        return -1;
    }
    if (separator == nullptr || separator[0] == '\0') {
        LOG("tools", 1, "Error! paramCat: separator string is null!\n");
        return -1;
    }
    size_t list_len = strnlen(list, size);
    size_t item_len = item != nullptr ? strlen(item) : 0;
    // The separator is counted even when list is empty and none will be added. Testing before the
    // first append leaves list unchanged on this failure.
    if (list_len >= size || list_len + item_len + strlen(separator) > size) {
        LOG("tools", 1, "Error! paramCat: the iParamLen is too small!\n");
        return -1;
    }
    if (list_len > 0) strcat_s(list, separator, size);
    // A missing or empty item becomes one space, so that its place survives a later split, which
    // would drop an empty token.
    return strcat_s(list, (item == nullptr || item[0] == '\0') ? " " : item, size);
}

// Gives 0 for a number and -1 otherwise. A lone minus, a plus sign and white space are refused.
extern "C" int is_number_str(int allow_minus, const char *str) {
    if (str == nullptr || str[0] == '\0') return -1;
    const char *p = str;
    if (allow_minus == 1 && *p == '-') ++p;
    if (*p == '\0') return -1;
    for (; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return -1;
    return 0;
}

// Collects the numeric components of a dotted path in order and leaves unused slots at 0:
// A.1.B.2.C. gives 1, 2, 0, 0. Names that merely contain digits do not count, nor does the empty
// piece after a final dot.
extern "C" int path_locate(const char *path, int *numbers) {
    if (numbers == nullptr) return -1;
    numbers[0] = numbers[1] = numbers[2] = numbers[3] = 0;
    if (path == nullptr) return 0;
    int slot = 0;
    const char *p = path;
    for (;;) {
        const char *dot = strchr(p, '.');
        size_t len = dot != nullptr ? static_cast<size_t>(dot - p) : strlen(p);
        bool digits = len > 0;
        for (size_t i = 0; i < len && digits; ++i) digits = p[i] >= '0' && p[i] <= '9';
        if (digits) {
            // A fifth number gives -1, with the first four already stored.
            if (slot == 4) return -1;
            // Converted as the gateway's 32-bit atoi does (saturating), and
            // bounded to the component whatever its length.
            uint64_t v = 0;
            for (size_t i = 0; i < len && v <= INT32_MAX; ++i)
                v = v * 10u + static_cast<uint64_t>(p[i] - '0');
            numbers[slot++] = v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
        }
        if (dot == nullptr) break;
        p = dot + 1;
    }
    return 0;
}

namespace {

// Parses like strtoul/strtol on a 32-bit target: white space, optional sign,
// base prefix, digits; *neg tells the sign, *overflow a magnitude past 2^32-1.
const char *parse_magnitude(const char *text, int base, uint64_t *mag, bool *neg,
                            bool *overflow, bool *any) {
    const char *p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    *neg = false;
    if (*p == '+' || *p == '-') {
        *neg = *p == '-';
        ++p;
    }
    // The prefix is taken only if a hex digit follows. Otherwise 0x parses as the number 0 and the
    // end lies at the x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        isxdigit(static_cast<unsigned char>(p[2]))) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    *mag = 0;
    *overflow = false;
    *any = false;
    for (;; ++p) {
        int c = static_cast<unsigned char>(*p), d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else break;
        if (d >= base) break;
        *any = true;
        // After an overflow the digits are still consumed, so the end pointer lands behind the
        // whole number, but mag is no longer multiplied and cannot wrap.
        if (!*overflow) {
            *mag = *mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            if (*mag > 0xFFFFFFFFull) *overflow = true;
        }
    }
    return p;
}

}  // namespace

extern "C" uint32_t strtoul32(const char *text, char **end, int base) {
    if (text == nullptr) return 0;
    uint64_t mag;
    bool neg, overflow, any;
    const char *p = parse_magnitude(text, base, &mag, &neg, &overflow, &any);
    // Without digits the end is the start of text, before skipped white space or a sign, which
    // lets a caller tell no number from 0.
    if (end != nullptr) *end = const_cast<char *>(any ? p : text);
    if (!any) return 0;
    if (overflow) {
        // errno is set here but not cleared on success, so a caller that tests it must zero it
        // first.
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    uint32_t v = static_cast<uint32_t>(mag);
    // Negation wraps modulo 2^32: -1 gives 4294967295.
    return neg ? 0u - v : v;
}

extern "C" int32_t strtol32(const char *text, char **end, int base) {
    if (text == nullptr) return 0;
    uint64_t mag;
    bool neg, overflow, any;
    const char *p = parse_magnitude(text, base, &mag, &neg, &overflow, &any);
    if (end != nullptr) *end = const_cast<char *>(any ? p : text);
    if (!any) return 0;
    if (neg) {
        if (overflow || mag > 0x80000000ull) {
            errno = ERANGE;
            return INT32_MIN;
        }
        // Negated in 64 bits because a magnitude of 2147483648 has no positive int32 form.
        return static_cast<int32_t>(0 - static_cast<int64_t>(mag));
    }
    if (overflow || mag > 0x7FFFFFFFull) {
        errno = ERANGE;
        return INT32_MAX;
    }
    return static_cast<int32_t>(mag);
}

extern "C" int32_t atoi32(const char *text) {
    // glibc's atoi is (int)strtol: on the 32-bit gateway that saturates.
    return strtol32(text, nullptr, 10);
}
