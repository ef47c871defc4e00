#include "localmsg/client/client_pairs.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "localmsg/client/tr069_msgClient.h"
#include "platform/board.h"
#include "runtime/gw_root.h"

namespace palomet {

namespace {
const char kStartupMarker[] = "/qvconf/stoprcv.tmp";
}

Pairs::Pairs() : count(0) {
    memset(names, 0, sizeof names);
    memset(values, 0, sizeof values);
    for (int i = 0; i < TR069_MAX_PARAM_NUM; ++i) {
        name_list[i] = names[i];
        value_list[i] = values[i];
    }
}

int Pairs::add(const char *name, const char *value) {
    if (value == nullptr) value = "";
    if (count >= TR069_MAX_PARAM_NUM || name == nullptr) return -1;
    if (strnlen(name, TR069_PARAM_NAME_SIZE) >= TR069_PARAM_NAME_SIZE) return -1;
    if (strnlen(value, CLIENT_TEXT_SIZE) >= CLIENT_TEXT_SIZE) {
        printf(" value of %s is longer than %d characters\n", name, CLIENT_TEXT_SIZE - 1);
        return -1;
    }
    strcpy(names[count], name);
    strcpy(values[count], value);
    ++count;
    return 0;
}

int Pairs::add_cut(const char *name, const char *value) {
    char cut[CLIENT_TEXT_SIZE];
    copy_out(cut, sizeof cut, value != nullptr ? value : "");
    return add(name, cut);
}

int Pairs::add_number(const char *name, long value) {
    char text[24];
    snprintf(text, sizeof text, "%ld", value);
    return add(name, text);
}

int decimal_value(const char *text) {
    if (text == nullptr) return 0;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int>(v);
}

void copy_out(char *dst, size_t size, const char *src) {
    if (dst == nullptr || size == 0) return;
    if (src == nullptr) src = "";
    size_t len = strnlen(src, size - 1);
    memmove(dst, src, len);
    dst[len] = '\0';
}

void custom_name(char *name, size_t size, const char *fail_text) {
    char buf[GW_CUSTOM_NAME_SIZE];
    memset(buf, 0, sizeof buf);
    if (get_custom(buf) != 0) {
        printf("%s\n", fail_text);
        buf[0] = '\0';
    }
    buf[sizeof buf - 1] = '\0';
    copy_out(name, size, buf);
}

bool agent_starting(void) {
    char path[128];
    if (gw_path(path, sizeof path, kStartupMarker) != 0) return false;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int notify_raw(int caller_type, uint32_t type, const void *data, uint32_t block_len) {
    TR069_RAW_BLOCK block;
    memset(&block, 0, sizeof block);
    block.blockType = type;
    block.pBlockData = const_cast<void *>(data);
    block.blockLen = block_len;
    return notify_RawBlock_toTr09(caller_type, &block);
}

}  // namespace palomet
