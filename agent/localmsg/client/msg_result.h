// Result codes of the local message protocol and of the parameter layer
// behind it: one code space, which the agent's replies and the client calls
// share. Client processes compare against these, so the numbers never change.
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
    // A value the parameter's type letter does not know, or that does not
    // fit the type; the numbers of the CWMP faults with the same meaning.
    PARAM_INVALID_TYPE = 9006,
    PARAM_INVALID_VALUE = 9007,
};

#ifdef __cplusplus
}
#endif
