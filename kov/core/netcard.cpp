/*
 * Builds the card box lines and the address texts of a run, and checks whether such addresses can
 * be used. The results go into the shared netcard_list, local_ip_text and multicast_ip_text.
 */
#include "netcard.h"

#include <cstdio>
#include <cstring>

#include "sender_state.h"

namespace {

const size_t DESCRIPTION_MAX = 45;
const size_t ADDRESS_MAX = 37;

int octet(int v)
{
    // The remainder of a negative number is negative in C++, so 256 is added and the remainder
    // taken again: -1 gives 255, and 300 gives 44.
    return ((v % 256) + 256) % 256;
}

}  // namespace

void netcard_list_fill(const std::vector<adapter_entry> &adapters)
{
    memset(netcard_list, 0, sizeof netcard_list);
    for (size_t i = 0; i < adapters.size() && i < static_cast<size_t>(KOV_NETCARD_MAX); ++i) {
        // At most 45 + 6 + 37 = 88 characters.
        std::string line = adapters[i].description.substr(0, DESCRIPTION_MAX) + "...IP:" +
                           adapters[i].first_ip.substr(0, ADDRESS_MAX);
        snprintf(netcard_list[i], sizeof netcard_list[i], "%s", line.c_str());
    }
}

void netcard_pick(const std::vector<adapter_entry> &adapters, int index)
{
    if (index < 0 || index >= KOV_NETCARD_MAX || static_cast<size_t>(index) >= adapters.size())
        return;
    snprintf(local_ip_text, sizeof local_ip_text, "%s", adapters[static_cast<size_t>(index)].first_ip.c_str());
}

int check_local_address(const char *text)
{
    if (text == nullptr || text[0] == '\0' || strcmp(text, "0.0.0.0") == 0)
        return KOV_NO_CARD_ADDRESS;
    return KOV_OK;
}

int check_multicast_ip(int first_octet)
{
    return first_octet >= 224 && first_octet <= 239 ? KOV_OK : KOV_MCAST_INVALID;
}

void format_multicast_ip(int a, int b, int c, int d)
{
    snprintf(multicast_ip_text, sizeof multicast_ip_text, "%d.%d.%d.%d", octet(a), octet(b), octet(c), octet(d));
}
