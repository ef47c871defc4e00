/*
 * Works on text already received and keeps no state between calls. The length function decides
 * from the raw bytes whether a whole reply is there, and returns 0 until then so the reader can
 * fetch more. The others expect a terminated string and pick out the code, the first word or the
 * passive-mode port, with a failure value instead of a partial result.
 */
#include "rpc/ftp_reply.h"

#include <string.h>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_code(const char *line, int len) {
    return len >= 3 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]);
}

// One byte field of a PASV answer: blanks, 1 to 3 digits, blanks, then the
// terminator (one of stops, or the end of the text when stops allows it).
// The value, or -1.
int byte_field(const char *p, const char *stops, bool end_ok) {
    while (*p == ' ') p++;
    int value = 0;
    int digits = 0;
    // Up to four digits are taken, so "1234" shows up as digits == 4 and is refused below, while
    // value stays at or below 9999 and cannot overflow.
    while (is_digit(*p) && digits < 4) {
        value = value * 10 + (*p - '0');
        digits++;
        p++;
    }
    while (*p == ' ') p++;
    if (digits == 0 || digits > 3 || value > 255) return -1;
    // The end of the text needs its own test, because strchr also finds the terminating zero of
    // stops and would accept it in every case.
    if (*p == '\0') return end_ok ? value : -1;
    return strchr(stops, *p) != nullptr ? value : -1;
}

}  // namespace

extern "C" int ftp_reply_length(const char *buf, int len) {
    if (buf == nullptr || len <= 0) return 0;
    const char *nl = static_cast<const char *>(memchr(buf, '\n', static_cast<size_t>(len)));
    if (nl == nullptr) return 0;
    int first_len = static_cast<int>(nl - buf) + 1;
    // Only "ddd-" opens a multi-line reply; anything else is one line.
    if (!starts_with_code(buf, first_len) || first_len < 4 || buf[3] != '-') return first_len;
    int pos = first_len;
    while (pos < len) {
        const char *line = buf + pos;
        const char *end = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(len - pos)));
        if (end == nullptr) return 0;
        int line_len = static_cast<int>(end - line) + 1;
        // The closing line must repeat the three opening digits and then a blank. After
        // "230-Hello", a line such as "230-more" or " 230 x" is passed over and "230 Done" ends
        // the reply.
        if (line_len >= 4 && memcmp(line, buf, 3) == 0 && line[3] == ' ') return pos + line_len;
        pos += line_len;
    }
    return 0;
}

extern "C" int ftp_reply_code(const char *reply) {
    if (reply == nullptr) return 0;
    int code = 0;
    for (int i = 0; i < 3 && is_digit(reply[i]); i++) code = code * 10 + (reply[i] - '0');
    return code;
}

extern "C" int ftp_reply_word(const char *reply, char *code, size_t size) {
    if (reply == nullptr || code == nullptr || size == 0) return -1;
    const char *blank = strchr(reply, ' ');
    if (blank == nullptr) return -1;
    size_t n = static_cast<size_t>(blank - reply);
    if (n >= size) n = size - 1;
    memcpy(code, reply, n);
    code[n] = '\0';
    return 0;
}

extern "C" int ftp_pasv_port(const char *reply) {
    if (reply == nullptr) return -1;
    const char *p = reply;
    // Four commas are skipped to reach the fifth field. In "227 Entering Passive Mode
    // (10,0,0,5,19,137)" the high byte is 19 and the low byte 137, giving port 19 * 256 + 137 =
    // 5001.
    for (int i = 0; i < 4; i++) {
        p = strchr(p, ',');
        if (p == nullptr) return -1;
        p++;
    }
    int high = byte_field(p, ",", false);
    const char *low_text = strchr(p, ',');
    if (high < 0 || low_text == nullptr) return -1;
    int low = byte_field(low_text + 1, ")\r\n", true);
    if (low < 0) return -1;
    int port = high * 256 + low;
    return port > 0 ? port : -1;
}
