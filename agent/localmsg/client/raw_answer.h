// A raw-block request whose answer is a fixed-size record. Internal to the
// client module.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace palomet {

// Sends len bytes of type as a raw-block read and copies the first out_size
// bytes of the answer into out. The request's failure code; -1 for an answer
// of another type; 0.
int read_raw_record(int caller_type, uint32_t type, const void *data, uint32_t len, void *out,
                    size_t out_size);

// Sends len bytes of type with set_RawBlock_toTr09; its result.
int send_raw(int caller_type, uint32_t type, const void *data, uint32_t len);

}  // namespace palomet
