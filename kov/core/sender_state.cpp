/*
 * Defines the state shared by the dialog, the engine and the sending thread; all of it starts
 * zeroed, so no run is marked active.
 */
#include "sender_state.h"

std::atomic<int> send_flag{0};
std::atomic<int> send_result{0};
std::atomic<uint32_t> packet_no{0};
std::atomic<uint32_t> round_count{0};
std::atomic<uint32_t> image_length{0};
std::atomic<uint32_t> image_crc{0};

partition_entry partition_table[KOV_PARTITION_MAX];
int partition_count = 0;

char netcard_list[KOV_NETCARD_MAX][KOV_NETCARD_LINE];
char local_ip_text[16];
char multicast_ip_text[16];
char interval_text[16];
char image_path[KOV_PATH_MAX + 1];
