/*
 * Computes a CRC-32 one byte at a time from a 256-entry table that is built once, by the first
 * call that needs it.
 */
#include "crc32.h"

namespace {

struct crc_table {
    uint32_t entry[256];
    crc_table()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};

// Built on first use so that no caller can reach an empty table.
const crc_table &table()
{
    static const crc_table t;
    return t;
}

}  // namespace

void crc32_init_table()
{
    table();
}

// With a length of 0 the two complements cancel out: the result is 0 and data is not read.
uint32_t crc32_calc(const void *data, size_t length)
{
    const uint32_t *t = table().entry;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
