/*
 * Finds and reads an image's description file. parse_image_ini goes through it line by line and
 * stores the value of each known key in image_ini_info; the PARTITIONS line also makes it capture
 * the start of the file in ini_head and fill partition_table through parse_partitions. At the end
 * it requires every value and compares the CRC-32 of ini_head with INI_CRC_SUM. The results are
 * globals that the next call overwrites, and get_ini_path sets ini_path for the caller to pass on.
 */
#include "image_ini.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "crc32.h"
#include "num32.h"
#include "text_file.h"

image_ini_values image_ini_info;
unsigned char ini_head[KOV_INI_HEAD + 1];
size_t ini_head_length;
char ini_path[KOV_PATH_MAX + 1];

namespace {

struct ini_key {
    const char *key;
    size_t offset;  // value starts here on the line: the key, its "=" skipped
    char *value;
    size_t keep;
};

// A line belongs to the first key of this table that it contains.
const ini_key ini_keys[] = {
    {"IMAGE_NAME", 11, image_ini_info.IMAGE_NAME, KOV_INI_VALUE},
    {"IMAGE_SIZE", 11, image_ini_info.IMAGE_SIZE, KOV_INI_VALUE},
    {"PACKAGE_ID", 11, image_ini_info.PACKAGE_ID, 22},
    {"PRODUCT_ID", 11, image_ini_info.PRODUCT_ID, 20},
    {"FIRMWARE_VERSION", 17, image_ini_info.FIRMWARE_VERSION, KOV_INI_VALUE},
    {"PCB_VERSION", 12, image_ini_info.PCB_VERSION, KOV_INI_VALUE},
    {"FIRMWARE_CRC_SUM", 17, image_ini_info.FIRMWARE_CRC_SUM, KOV_INI_VALUE},
    {"INI_CRC_SUM", 12, image_ini_info.INI_CRC_SUM, KOV_INI_VALUE},
    {"PARTITIONS", 11, image_ini_info.PARTITIONS, KOV_INI_VALUE},
};

// The head covered by INI_CRC_SUM reaches this far past the PARTITIONS
// line: the length of "INI_CRC_SUM=".
const long HEAD_PAST_PARTITIONS = 12;

// Length of "uncover", the longer of the two flags.
const size_t FLAG_MAX = 7;

bool is_partitions(const ini_key &k)
{
    return k.value == image_ini_info.PARTITIONS;
}

// Reads the covered head once the PARTITIONS line has been read; leaves
// the file where it was.
int read_covered_head(FILE *f)
{
    long next_line = ftell(f);
    // If the PARTITIONS line ends at byte 300, the head has 312 bytes: it takes in the
    // "INI_CRC_SUM=" that follows but not the number, since a checksum cannot cover itself.
    if (next_line < 0 || fseek(f, HEAD_PAST_PARTITIONS, SEEK_CUR) != 0)
        return KOV_FORMAT;
    long reached = ftell(f);
    if (reached < 0 || static_cast<unsigned long>(reached) > KOV_INI_HEAD)
        return KOV_FORMAT;
    ini_head_length = static_cast<size_t>(reached);
    memset(ini_head, 0, sizeof ini_head);
    if (fseek(f, 0, SEEK_SET) != 0)
        return KOV_FORMAT;
    size_t got = fread(ini_head, 1, ini_head_length, f);
    (void)got;  // bytes past the end of the file count as zeros
    if (fseek(f, next_line, SEEK_SET) != 0)
        return KOV_FORMAT;
    return KOV_OK;
}

}  // namespace

int get_ini_path(const char *image)
{
    if (image == nullptr || image[0] == '\0')
        return KOV_BAD_ARG;
    snprintf(ini_path, sizeof ini_path, "%s.ini", image);
    if (FILE *f = fopen(ini_path, "r")) {
        fclose(f);
        return KOV_OK;
    }
    std::string base(image);
    // In "fw.bin" the last four characters hold a dot and are cut off; "fw.image" ends in "mage"
    // and keeps its full name. The resulting path is not tried here, so a missing file shows up
    // only in parse_image_ini.
    size_t tail = base.size() < 4 ? base.size() : 4;
    if (base.find('.', base.size() - tail) != std::string::npos)
        base.resize(base.size() - tail);  // fw.bin is described by fw.ini
    snprintf(ini_path, sizeof ini_path, "%s.ini", base.c_str());
    return KOV_OK;
}

int parse_image_ini(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return KOV_BAD_ARG;
    memset(ini_head, 0, sizeof ini_head);
    ini_head_length = 0;
    for (const ini_key &k : ini_keys)
        if (!is_partitions(k))
            memset(k.value, 0, k.keep + 1);

    FILE *f = fopen(path, "rb");
    if (f == nullptr)
        return KOV_CANNOT_OPEN;

    for (;;) {
        int r = read_line(f);
        if (r == KOV_EOF)
            break;
        if (r != KOV_OK) {
            fclose(f);
            return KOV_FORMAT;
        }
        for (const ini_key &k : ini_keys) {
            if (strstr(line_buffer, k.key) == nullptr)
                continue;
            take_value(line_buffer, k.offset, k.value, k.keep);
            if (is_partitions(k)) {
                // The value has to be stored before this point, since parse_partitions reads it
                // from image_ini_info.
                r = read_covered_head(f);
                if (r == KOV_OK)
                    r = parse_partitions();
                if (r != KOV_OK) {
                    fclose(f);
                    return r;
                }
            }
            break;
        }
    }
    fclose(f);

    // A leftover "=" comes, for example, from a key that does not start its line: " IMAGE_SIZE=5"
    // cut at offset 11 gives "=5".
    for (const ini_key &k : ini_keys)
        if (k.value[0] == '\0' || strchr(k.value, '=') != nullptr)
            return KOV_FORMAT;
    // PARTITIONS is not cleared at the start, so a text from an earlier file could pass the loop
    // above; the length is still 0 when this file had no such line.
    if (ini_head_length == 0)
        return KOV_FORMAT;
    uint32_t expected = parse_u32(image_ini_info.INI_CRC_SUM, 10);
    return crc32_calc(ini_head, ini_head_length) == expected ? KOV_OK : KOV_CRC_MISMATCH;
}

int parse_partitions()
{
    memset(partition_table, 0, sizeof partition_table);
    partition_count = 0;

    std::string list(image_ini_info.PARTITIONS);
    int count = 0;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t bar = list.find('|', pos);
        if (bar == std::string::npos)
            bar = list.size();
        // For example "boot,0x0-0x20000,cover" gives the name boot, start 0, end 131072 and cover
        // 1.
        std::string entry = list.substr(pos, bar - pos);
        pos = bar + 1;
        // Empty entries are skipped, so a bar at the end of the list is accepted.
        if (entry.empty())
            continue;
        if (count == KOV_PARTITION_MAX)
            return KOV_PART_SYNTAX;

        const char *e = entry.c_str();
        const char *comma = strchr(e, ',');
        if (comma == nullptr)
            return KOV_PART_SYNTAX;
        const char *dash = strchr(comma + 1, '-');
        if (dash == nullptr)
            return KOV_PART_SYNTAX;
        const char *comma2 = strchr(dash + 1, ',');
        if (comma2 == nullptr)
            return KOV_PART_SYNTAX;
        const char *flag = comma2 + 1;
        int cover;
        if (strlen(flag) > FLAG_MAX)
            return KOV_PART_FLAG;
        // "uncover" contains "cover", so it has to be tested first.
        if (strstr(flag, "uncover"))
            cover = 0;
        else if (strstr(flag, "cover"))
            cover = 1;
        else
            return KOV_PART_SYNTAX;

        partition_entry &p = partition_table[count++];
        size_t name_len = static_cast<size_t>(comma - e);
        if (name_len > KOV_PARTITION_NAME)
            name_len = KOV_PARTITION_NAME;
        memcpy(p.name, e, name_len);
        p.name[name_len] = '\0';
        p.start = parse_u32(comma + 1, 16);
        p.end = parse_u32(dash + 1, 16);
        p.cover = cover;
    }
    // Set only once every entry has parsed; after a syntax or flag error it stays 0, although
    // earlier entries are already in the table.
    partition_count = count;
    if (count == 0)
        return KOV_PART_SYNTAX;
    for (int i = 0; i < count; ++i)
        if (partition_table[i].start >= partition_table[i].end)
            return KOV_PART_RANGE;
    return KOV_OK;
}
