/*
 * Turns text into the typed argument that a device function expects, and typed results back into
 * text. Both directions look the path up in the definition tree, copy its record while the tree is
 * locked, check access and instance numbers, and then act by the type letter. The setter and one
 * reader go to the device function named in the record, while the other reader asks the value
 * store. No lock of the definition tree is held during those calls, which is why they work from
 * the copy.
 */
#include "datamodel/generalConfig.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "cwmp/soapgen.h"
#include "datamodel/mib_operation.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kModule[] = "device";
const int kInvalidParameterType = 9006;
const int kInvalidParameterValue = 9007;

// The readers test the letter before they fetch a value; the setter refuses unknown letters in its
// own switch.
bool known_type(char type) {
    return type == 's' || type == 'B' || type == 'd' || type == 'b' || type == 'i' || type == 'u';
}

// A parameter path that the tree holds; object paths (ending in ".") name
// no parameter.
const TRFParam *find_parameter(const char *path) {
    const size_t len = strlen(path);
    // The length test keeps path[len - 1] inside the text when the path is empty. The pointer
    // returned below points into the tree, so it may be followed only while the caller holds the
    // read lock.
    if (len > 0 && path[len - 1] == '.') return nullptr;
    return static_cast<const TRFParam *>(param_search(path));
}

int locate_of(const char *path, int locate[4]) {
    int rc = path_locate(path, locate);
    LOG(kModule, 4, " locate info:%d,%d,%d,%d\n", locate[0], locate[1], locate[2], locate[3]);
    return rc;
}

// Exact, case-sensitive matches: "enable" counts as true, but "True" matches neither list and the
// setter answers 9007.
bool is_true_text(const char *v) {
    return strcmp(v, "true") == 0 || strcmp(v, "1") == 0 || strcmp(v, "enable") == 0;
}
bool is_false_text(const char *v) {
    return strcmp(v, "false") == 0 || strcmp(v, "0") == 0 || strcmp(v, "disable") == 0;
}

// The text of a read value into out; 0 or MSG_VALUE_TOO_LONG.
int format_text(const char *path, const char *text, char *out) {
    // The terminator needs the last byte, so 511 characters pass and 512 are refused rather than
    // cut short.
    if (strlen(text) >= GENERAL_VALUE_SIZE) {
        LOG(kModule, 0, "param %s 's  paramarg.chararg len overflow \n", path);
        return MSG_VALUE_TOO_LONG;
    }
    strcpy_s(out, text, GENERAL_VALUE_SIZE);
    return 0;
}

// Steps shared by both readers: arguments, lookup, readability, instance
// numbers and type. 0 with the parameter's copy in *param.
int check_readable(const char *path, const char *out, TRFParam *param, int locate[4]) {
    if (path == nullptr) return MSG_NULL_POINTER;
    if (out == nullptr) return MSG_NULL_VALUE;
    // Copied under the tree's read lock: an instance may be deleted meanwhile.
    param_tree_rdlock();
    const TRFParam *found = find_parameter(path);
    if (found != nullptr) *param = *found;
    param_tree_unlock();
    // found may point to a freed record by now, so it is only compared with null; all details come
    // from the copy.
    if (found == nullptr) {
        LOG(kModule, 0, " param %s not exist   in access TREE\n", path);
        return MSG_PARAM_NOT_EXIST;
    }
    // An rw of 1 bars reading, and the setter bars writing at 0; other values pass both tests.
    if (param->rw == 1) {
        LOG(kModule, 0, " parm is not Readable  :%s\n", path);
        return MSG_PARAM_NOT_READABLE;
    }
    if (locate_of(path, locate) != 0) return MSG_PARAM_INVALID;
    if (!known_type(param->type)) return kInvalidParameterType;
    return 0;
}

}  // namespace

extern "C" int general_set_param_operate(const char *path, const char *value) {
    if (path == nullptr) return MSG_NULL_POINTER;
    if (value == nullptr) return MSG_NULL_VALUE;
    const size_t len = strlen(value);
    // Checked before the tree is locked or a device function sees the value; the limit is the same
    // 511 characters as for reading.
    if (len >= GENERAL_VALUE_SIZE) {
        LOG(kModule, 0, "param  %s value len overflow %d \n", path, static_cast<int>(len));
        return MSG_PARAM_INVALID;
    }
    TRFParam param;
    param_tree_rdlock();
    const TRFParam *found = find_parameter(path);
    if (found != nullptr) param = *found;
    param_tree_unlock();
    if (found == nullptr) {
        LOG(kModule, 4, " param %s not exist in access TREE \n", path);
        return MSG_PARAM_NOT_EXIST;
    }
    if (param.rw == 0) {
        LOG(kModule, 4, " parm is not Writable  :%s\n", path);
        return MSG_PARAM_NOT_WRITABLE;
    }
    int locate[4];
    if (locate_of(path, locate) != 0) return MSG_PARAM_INVALID;

    // Holds a converted number in this frame, because the device function receives a pointer to
    // it. It stays valid until the call below returns.
    union {
        int32_t i;
        uint32_t u;
    } number;
    void *arg = nullptr;
    switch (param.type) {
    case 's':
    case 'B':
        // The cast is needed because one void pointer serves for get and set alike; op 1 marks
        // this call as a set.
        arg = const_cast<char *>(value);
        break;
    case 'd':
        // The conversion only validates the date; the device function receives the original text.
        if (strtimetosec(value) == -1) return kInvalidParameterValue;
        arg = const_cast<char *>(value);
        break;
    case 'b':
        // The accepted words shrink to 1 or 0, so the device function does not see which spelling
        // was used.
        if (is_true_text(value))
            number.i = 1;
        else if (is_false_text(value))
            number.i = 0;
        else
            return kInvalidParameterValue;
        arg = &number.i;
        break;
    case 'i':
        // An empty text skips the number check and goes straight to the conversion. The first
        // argument is 1 for signed and 0 for unsigned types.
        if (value[0] != '\0' && is_number_str(1, value) != 0) return kInvalidParameterValue;
        number.i = atoi32(value);
        arg = &number.i;
        break;
    case 'u':
        if (value[0] != '\0' && is_number_str(0, value) != 0) return kInvalidParameterValue;
        number.u = strtoul32(value, nullptr, 10);
        arg = &number.u;
        break;
    default:
        return kInvalidParameterType;
    }
    return call_dev_func_typed(param.dev_func, 1, arg, locate, param.type);
}

extern "C" int general_get_param_operate(const char *path, char *out) {
    TRFParam param;
    int locate[4];
    int rc = check_readable(path, out, &param, locate);
    if (rc != 0) return rc;

    // Four times the size of the caller's buffer, so a longer device text can still be received
    // here and then refused by format_text.
    union {
        char chararg[2048];
        int32_t intarg;
        uint32_t uintarg;
    } paramarg;
    // Cleared so that a device function that reports success without writing yields 0 or an empty
    // text instead of stack contents.
    memset(&paramarg, 0, sizeof paramarg);
    rc = call_dev_func_typed(param.dev_func, 0, &paramarg, locate, param.type);
    if (rc != 0) return rc;
    switch (param.type) {
    case 'u':
        snprintf(out, GENERAL_VALUE_SIZE, "%u", paramarg.uintarg);
        return 0;
    case 'i':
    // Booleans come back as a number: a value set as "enable" reads as "1" when the device reports
    // 1.
    case 'b':
        snprintf(out, GENERAL_VALUE_SIZE, "%d", paramarg.intarg);
        return 0;
    default:
        // Forces an end to the text, since format_text runs strlen over it.
        paramarg.chararg[sizeof paramarg.chararg - 1] = '\0';
        return format_text(path, paramarg.chararg, out);
    }
}

// Makes the same checks as the device reader, so a write-only parameter stays unreadable here too.
// The instance numbers serve only as a check, because the store is addressed by path.
extern "C" int general_get_param_in_mib(const char *path, char *out) {
    TRFParam param;
    int locate[4];
    int rc = check_readable(path, out, &param, locate);
    if (rc != 0) return rc;

    switch (param.type) {
    case 'u': {
        // The start value matters: getParamValue_u returns 0 without writing to v when its path
        // check refuses the path.
        unsigned int v = 0;
        rc = getParamValue_u(path, &v);
        if (rc != 0) return rc;
        snprintf(out, GENERAL_VALUE_SIZE, "%u", v);
        return 0;
    }
    case 'i':
    case 'b': {
        int v = 0;
        rc = getParamValue_i(path, &v);
        if (rc != 0) return rc;
        snprintf(out, GENERAL_VALUE_SIZE, "%d", v);
        return 0;
    }
    default: {
        // Room for the store's longest value, 1023 characters and the terminator. Values above 511
        // characters fit here but are then refused by format_text. It starts empty because a
        // refused path leaves it unwritten.
        char text[1024] = "";
        rc = getParamValue_s(path, text);
        if (rc != 0) return rc;
        text[sizeof text - 1] = '\0';
        return format_text(path, text, out);
    }
    }
}
