// The image description file (<image>.ini): the image's identity, its
// CRC-32s and its partition list, with a CRC-32 over the file's head.
#pragma once

#include <cstddef>

#include "sender_state.h"

constexpr size_t KOV_INI_VALUE = 2048;
constexpr size_t KOV_INI_HEAD = 16384;

struct image_ini_values {
    char IMAGE_NAME[KOV_INI_VALUE + 1];
    char IMAGE_SIZE[KOV_INI_VALUE + 1];
    char PACKAGE_ID[22 + 1];  // goes on the wire as 22 bytes, zero-padded
    char PRODUCT_ID[20 + 1];  // goes on the wire as 20 bytes, zero-padded
    char FIRMWARE_VERSION[KOV_INI_VALUE + 1];
    char PCB_VERSION[KOV_INI_VALUE + 1];
    char FIRMWARE_CRC_SUM[KOV_INI_VALUE + 1];
    char INI_CRC_SUM[KOV_INI_VALUE + 1];
    char PARTITIONS[KOV_INI_VALUE + 1];
};

extern image_ini_values image_ini_info;
extern unsigned char ini_head[KOV_INI_HEAD + 1];
extern size_t ini_head_length;
extern char ini_path[KOV_PATH_MAX + 1];

// Sets ini_path for an image: "<image>.ini" when that file exists, else the
// image path with a four-character extension replaced by ".ini".
// Returns 0, or 1 when no path is given.
int get_ini_path(const char *image);

// Fills image_ini_info, ini_head and the partition table from a description
// file and checks INI_CRC_SUM. Returns 0, 1, 2, 6, 9, 18, 19 or 20.
int parse_image_ini(const char *path);

// Parses image_ini_info.PARTITIONS into partition_table and partition_count.
// Returns 0, 18, 19 or 20.
int parse_partitions();
