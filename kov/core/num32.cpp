/*
 * Parses numbers for a fixed 32-bit range, whatever the width of long. scan reads the text into a
 * 64-bit magnitude with sign and overflow flags, and the two public functions then apply their own
 * limits to it.
 */
#include "num32.h"

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Above both bases used here, so any other character ends the digit loop.
    return 99;
}

struct scanned {
    bool negative = false;
    bool any = false;
    bool overflow = false;  // above 2^32 - 1
    uint64_t value = 0;
    const char *end = nullptr;
};

scanned scan(const char *text, int base)
{
    scanned r;
    r.end = text;
    if (text == nullptr)
        return r;
    const char *p = text;
    while (is_space(*p))
        ++p;
    if (*p == '+' || *p == '-') {
        r.negative = *p == '-';
        ++p;
    }
    // The prefix is skipped only before a hex digit; "0xg" reads as 0 and ends at the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16)
        p += 2;
    for (; digit_value(*p) < base; ++p) {
        r.any = true;
        // After an overflow the digits are still passed over, so end lands behind the whole
        // number, but value stops growing and cannot wrap.
        if (!r.overflow) {
            r.value = r.value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(*p));
            if (r.value > UINT32_MAX)
                r.overflow = true;
        }
    }
    if (r.any)
        r.end = p;
    return r;
}

}  // namespace

uint32_t parse_u32(const char *text, int base, const char **end)
{
    scanned s = scan(text, base);
    if (end)
        *end = s.end;
    if (!s.any)
        return 0;
    if (s.overflow)
        return UINT32_MAX;
    uint32_t v = static_cast<uint32_t>(s.value);
    // "-1" gives 4294967295.
    return s.negative ? static_cast<uint32_t>(0u - v) : v;
}

int32_t parse_s32(const char *text, const char **end)
{
    scanned s = scan(text, 10);
    if (end)
        *end = s.end;
    if (!s.any)
        return 0;
    if (s.negative) {
        if (s.overflow || s.value > 2147483648u)
            return INT32_MIN;
        return static_cast<int32_t>(-static_cast<int64_t>(s.value));
    }
    if (s.overflow || s.value > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(s.value);
}
