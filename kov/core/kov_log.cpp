/*
 * Formats one diagnostic line and hands it to the current sink, which is never null.
 */
#include "kov_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

void to_stderr(const char *line)
{
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

kov_log_sink current = to_stderr;

}  // namespace

void kov_log_set_sink(kov_log_sink sink)
{
    current = sink != nullptr ? sink : to_stderr;
}

void kov_log(const char *format, ...)
{
    char line[256] = "KOV: ";
    va_list ap;
    va_start(ap, format);
    // Writes behind the five-character prefix and cuts off a text that does not fit.
    vsnprintf(line + 5, sizeof line - 5, format, ap);
    va_end(ap);
    current(line);
}
