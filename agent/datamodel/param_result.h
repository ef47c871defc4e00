// Result codes of the parameter layer; one code space with the local message
// protocol, whose requests answer with the same numbers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum param_result_code {
    MSG_RAW_TYPE_UNKNOWN = -1000,
    MSG_MIDGET_ERROR = 1001,
    MSG_NUM_ERROR = 1002,
    MSG_SEND_ERROR = 1003,
    MSG_RECV_TIMEOUT = 1004,
    MSG_NUM_MISMATCH = 1005,
    MSG_NAME_MISMATCH = 1006,
    MSG_PARAM_NOT_EXIST = 1007,
    MSG_VALUE_TOO_LONG = 1008,
    MSG_CMD_UNKNOWN = 1010,
    MSG_SENDER_ERROR = 1011,
    MSG_NULL_POINTER = 1012,
    MSG_NULL_VALUE = 1013,
    MSG_PARAM_NOT_READABLE = 1014,
    MSG_PARAM_NOT_WRITABLE = 1015,
    MSG_PARAM_INVALID = 1016,
};

#ifdef __cplusplus
}
#endif
