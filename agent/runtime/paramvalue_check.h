// Checks that decide whether a text is an acceptable parameter value or path.
// Text checks give 1 acceptable, 0 not acceptable, -1 missing argument.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PARAM_VALUE_UINT = 1,
    PARAM_VALUE_INT = 2,
    PARAM_VALUE_STRING = 3,
    PARAM_VALUE_DATETIME = 4,
    PARAM_VALUE_URL = 6,
    PARAM_VALUE_IPV4 = 7,
    PARAM_VALUE_IPV6 = 8,
    PARAM_VALUE_MAC = 9,
};

enum {
    PARAM_CHECK_UINT_RANGE = 0,
    PARAM_CHECK_INT_RANGE = 1,
    PARAM_CHECK_STR_MAXLEN = 2,
    PARAM_CHECK_UINT_ENUM = 3,
    PARAM_CHECK_INT_ENUM = 4,
    PARAM_CHECK_STR_ENUM = 5,
};

// The check record: the kind of value, the kind of check and the value
// (a text, or a pointer to the number for the two integer kinds).
typedef struct param_check_info {
    uint32_t value_type;
    uint32_t check_kind;
    void *value;
} param_check_info;

int valid_param_uint_str(const char *text);
int valid_param_int_str(const char *text);
int valid_param_ascii_str(const char *text);
int valid_param_printable_str(const char *text);
int valid_param_ip_str(const param_check_info *info);
int URLCheck(const char *text);
char *inet_ltop(uint32_t address, char *buffer, size_t size);
int inet_ptol(const char *text, uint32_t *address);
int valid_param_datetime(const param_check_info *info);

int valid_param_url(const param_check_info *info);
int valid_param_mac(const param_check_info *info);
int valid_param_str_len(const param_check_info *info, size_t max_len);
int valid_param_uint_range(const param_check_info *info, uint32_t min, uint32_t max);
int valid_param_int_range(const param_check_info *info, int32_t min, int32_t max);
int valid_param_uint_enum(const param_check_info *info, const uint32_t *list, size_t count);
int valid_param_int_enum(const param_check_info *info, const int32_t *list, size_t count);
int valid_param_str_enum(const param_check_info *info, const char *const *list, size_t count);

#ifdef __cplusplus
}
#endif
