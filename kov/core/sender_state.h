// State of a sending run, shared between the dialog thread and the sending
// thread. The counters, the flag and the result are read by the dialog's
// timer while the thread writes them, hence atomics; the tables and texts
// are the sending thread's alone while a run is on (the dialog disables its
// inputs meanwhile).
#pragma once

#include <atomic>
#include <cstdint>

constexpr int KOV_PARTITION_MAX = 32;
constexpr int KOV_PARTITION_NAME = 20;
constexpr int KOV_NETCARD_MAX = 10;
constexpr int KOV_NETCARD_LINE = 89;
constexpr int KOV_PATH_MAX = 2048;

#ifdef _WIN32
constexpr char KOV_PATH_SEP = '\\';
#else
constexpr char KOV_PATH_SEP = '/';
#endif

struct partition_entry {
    char name[KOV_PARTITION_NAME + 1];
    uint32_t start;
    uint32_t end;
    int cover;  // 1 cover, 0 keep
};

extern std::atomic<int> send_flag;
extern std::atomic<int> send_result;
extern std::atomic<uint32_t> packet_no;
extern std::atomic<uint32_t> round_count;
extern std::atomic<uint32_t> image_length;
extern std::atomic<uint32_t> image_crc;

// An entry with an empty name ends the table.
extern partition_entry partition_table[KOV_PARTITION_MAX];
extern int partition_count;

extern char netcard_list[KOV_NETCARD_MAX][KOV_NETCARD_LINE];
extern char local_ip_text[16];
extern char multicast_ip_text[16];
extern char interval_text[16];
extern char image_path[KOV_PATH_MAX + 1];

// Result codes shared by the engine and the file readers.
enum kov_result {
    KOV_OK = 0,
    KOV_BAD_ARG = 1,
    KOV_CANNOT_OPEN = 2,
    KOV_INTERNAL = 3,
    KOV_MCAST_INVALID = 4,
    KOV_FORMAT = 6,
    KOV_EOF = 7,
    KOV_CRC_MISMATCH = 9,
    KOV_SOCKET = 10,
    KOV_NO_MEMORY = 11,
    KOV_SEND = 12,
    KOV_ADAPTER_QUERY = 15,
    KOV_NO_CARD_ADDRESS = 16,
    KOV_PART_SYNTAX = 18,
    KOV_PART_RANGE = 19,
    KOV_PART_FLAG = 20,
};
