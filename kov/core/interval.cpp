/*
 * Turns the text of the pause into milliseconds and holds both the number and the stored text to
 * the same upper bound.
 */
#include "interval.h"

#include <cstdio>

#include "kov_log.h"
#include "num32.h"
#include "sender_state.h"

uint32_t interval_ms(const char *text)
{
    int32_t n = parse_s32(text);
    if (n < 0)
        return 0;
    return static_cast<uint32_t>(n) > KOV_INTERVAL_MAX_MS ? KOV_INTERVAL_MAX_MS : static_cast<uint32_t>(n);
}

bool clamp_interval_text(const char *source)
{
    int32_t n = parse_s32(interval_text);
    if (n <= static_cast<int32_t>(KOV_INTERVAL_MAX_MS))
        return false;
    // The old text is copied first, because the next step overwrites it and the log line shows
    // both.
    char was[sizeof interval_text];
    snprintf(was, sizeof was, "%s", interval_text);
    snprintf(interval_text, sizeof interval_text, "%ums", static_cast<unsigned>(KOV_INTERVAL_MAX_MS));
    kov_log("INTERVAL_TIME %s from %s is longer than the bound: clamped to %s", was, source, interval_text);
    return true;
}
