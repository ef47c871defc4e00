// Line reading shared by the settings and description readers.
#pragma once

#include <cstdio>

constexpr int KOV_LINE_SIZE = 2048;

extern char line_buffer[KOV_LINE_SIZE];

// Reads one line of at most 2047 characters into line_buffer and strips a
// trailing CR LF, then a trailing LF. A longer line comes in pieces.
// Returns 0, 1 (no file), 6 (read error) or 7 (end of file).
int read_line(FILE *file);

// Copies the value that starts at `offset` of `line` into `out`, at most
// `keep` characters; a line shorter than the offset gives an empty value.
// `out` has keep + 1 bytes; it is zero-filled first.
void take_value(const char *line, size_t offset, char *out, size_t keep);
