// Network cards as the card box shows them, and the addresses a run uses.
#pragma once

#include <string>
#include <vector>

// One adapter as the platform lists it.
struct adapter_entry {
    std::string description;
    std::string first_ip;  // first IPv4 address text, "0.0.0.0" when none
};

// Clears netcard_list and writes one line per adapter, at most 10:
// description (45 characters at most), "...IP:", the address (37 at most).
void netcard_list_fill(const std::vector<adapter_entry> &adapters);

// Copies the address of the adapter at `index` (0-based, the first 10 only)
// into local_ip_text; an index that names no adapter leaves it unchanged.
void netcard_pick(const std::vector<adapter_entry> &adapters, int index);

// 16 when a run cannot use the card's address text: "0.0.0.0" (no address
// yet), or empty (no such card, or the adapter query failed). Else 0.
int check_local_address(const char *text);

// 0 when the first octet is 224 to 239, else 4.
int check_multicast_ip(int first_octet);

// "%d.%d.%d.%d" of the octets, each modulo 256, into multicast_ip_text.
void format_multicast_ip(int a, int b, int c, int d);
