// Helpers the named client calls share: a name/value list in local storage,
// the decimal value of a text, bounded copies into caller buffers, and the
// customisation name. Internal to the client module; nothing here is
// exported.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "tr069_msg.h"

// Callers hand texts of at most 511 characters and read buffers of 512 bytes.
#define CLIENT_TEXT_SIZE 512

namespace palomet {

// Up to 11 pairs. Value slots take a whole reply value (515 characters),
// although a caller's value may have at most 511.
struct Pairs {
    char names[TR069_MAX_PARAM_NUM][TR069_PARAM_NAME_SIZE];
    char values[TR069_MAX_PARAM_NUM][TR069_PARAM_VALUE_SIZE];
    char *name_list[TR069_MAX_PARAM_NUM];
    char *value_list[TR069_MAX_PARAM_NUM];
    int count;

    Pairs();
    // Appends a pair (null value: empty); -1 when the list is full, the name
    // is longer than 199 characters or the value longer than 511.
    int add(const char *name, const char *value = "");
    // The same with the value cut to 511 characters.
    int add_cut(const char *name, const char *value);
    int add_number(const char *name, long value);
    const char *value(int i) const { return values[i]; }
};

// The signed decimal number at the start of text, after blanks; 0 when there
// is none. Saturates at the 32-bit limits.
int decimal_value(const char *text);

// Copies src into dst of size bytes, cut and terminated.
void copy_out(char *dst, size_t size, const char *src);

// The platform's customisation name into name (size bytes, at most the
// board's 30); an empty name, after printing fail_text, when it cannot be had.
void custom_name(char *name, size_t size, const char *fail_text);

// 1 while the agent's start-up marker exists.
bool agent_starting(void);

// Sends block_len bytes of type as a class-7 notification.
int notify_raw(int caller_type, uint32_t type, const void *data, uint32_t block_len);

}  // namespace palomet
