// Reading FTP control-connection replies: where one reply ends in the bytes
// received so far, its code, the transfer-end code and the data port of a
// PASV answer. Pure text functions; the I/O is the FTP client's.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Length of the first complete reply at the start of buf (len bytes): a
// single line up to and including its "\n", or for "ddd-" the lines up to and
// including the one that starts with "ddd ". 0 while it is incomplete.
int ftp_reply_length(const char *buf, int len);

// The decimal value of the reply's first three characters (0 when they hold
// no digits).
int ftp_reply_code(const char *reply);

// The text of the reply up to its first blank into code (size bytes, cut to
// fit). 0, or -1 when the reply holds no blank.
int ftp_reply_word(const char *reply, char *code, size_t size);

// The data port of a 227 reply: the fifth comma-separated field is the high
// byte, the sixth up to ")" (or the end of the line) the low byte. The
// address fields are not read. The port, or -1 when the fields are missing,
// not numbers below 256, or make port 0.
int ftp_pasv_port(const char *reply);

#ifdef __cplusplus
}
#endif
