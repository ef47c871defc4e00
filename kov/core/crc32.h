// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial and final complement).
#pragma once

#include <cstddef>
#include <cstdint>

void crc32_init_table();
uint32_t crc32_calc(const void *data, size_t length);
