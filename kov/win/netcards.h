// Network cards through the IP Helper adapter list.
#pragma once

// Clears netcard_list and fills it, one line per adapter (at most 10).
// Returns 0, or 15 when the adapter query fails.
int enum_netcards();

// Copies the first IPv4 address of the adapter at `index` into
// local_ip_text. Returns 0, or 15 when the adapter query fails.
int get_netcard_ip(int index);
