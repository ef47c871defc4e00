// Diagnostic lines. The dialog has no console of its own, so where a line
// goes is the platform's choice; by default it goes to standard error.
#pragma once

using kov_log_sink = void (*)(const char *line);

// nullptr restores standard error.
void kov_log_set_sink(kov_log_sink sink);

// One line, "KOV: " and the formatted text, without a line end.
void kov_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
