// The pause between packets, from its text ("20ms"), and its bound.
#pragma once

#include <cstdint>

// Longest pause a run keeps. The dialog offers at most 200 ms; at one
// second per 1 KiB packet a round of a 1 MiB image already lasts 17
// minutes, so a longer pause is a typing error, not a pace anybody wants.
constexpr uint32_t KOV_INTERVAL_MAX_MS = 1000;

// Pause in ms from the leading decimal number of `text`: no number gives
// 0, a negative one 0, one past the bound the bound.
uint32_t interval_ms(const char *text);

// When interval_text's number passes the bound, rewrites interval_text as
// the bound ("1000ms") and logs it with `source` (where the text came
// from). True when it did.
bool clamp_interval_text(const char *source);
