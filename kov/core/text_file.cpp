#include "text_file.h"

#include <cstring>

#include "sender_state.h"

char line_buffer[KOV_LINE_SIZE];

int read_line(FILE *file)
{
    if (file == nullptr)
        return KOV_BAD_ARG;
    line_buffer[0] = '\0';
    if (fgets(line_buffer, sizeof line_buffer, file) == nullptr) {
        line_buffer[0] = '\0';
        return ferror(file) ? KOV_FORMAT : KOV_EOF;
    }
    size_t n = strlen(line_buffer);
    if (n >= 2 && line_buffer[n - 2] == '\r' && line_buffer[n - 1] == '\n') {
        n -= 2;
        line_buffer[n] = '\0';
    }
    if (n >= 1 && line_buffer[n - 1] == '\n')
        line_buffer[--n] = '\0';
    return KOV_OK;
}

void take_value(const char *line, size_t offset, char *out, size_t keep)
{
    memset(out, 0, keep + 1);
    if (strlen(line) < offset)
        return;
    // strncpy pads with zeros and leaves no terminator when `keep` is
    // filled; out has keep + 1 bytes so it stays terminated.
    strncpy(out, line + offset, keep);
}
