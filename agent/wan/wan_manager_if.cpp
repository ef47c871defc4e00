/*
 * Service types 0, 2, 16 and 17 count as carrying the management service, and a record counts as
 * absent when no byte is set.
 */
#include "wan/wan_manager_if.h"

#include <stdint.h>

namespace {
const int kTr069ServiceTypes[] = {0, 2, 16, 17};
}

extern "C" int wan_service_carries_tr069(int connect_mode) {
    for (int code : kTr069ServiceTypes)
        if (code == connect_mode) return 1;
    return 0;
}

extern "C" int wan_record_absent(const void *record, size_t size) {
    const uint8_t *bytes = static_cast<const uint8_t *>(record);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return 0;
    return 1;
}
