/*
 * Reads the IPv4 adapters from IP Helper and hands them on, either to fill the card list or to
 * pick one card's address. Both callers query afresh, so an index refers to the adapter order at
 * the time of the call.
 */
#include "netcards.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "netcard.h"
#include "sender_state.h"

namespace {

// The adapters in the platform's order, at most 10.
int query_adapters(std::vector<adapter_entry> &out)
{
    ULONG size = 0;
    // This first call passes no buffer and only learns the size needed, so ERROR_BUFFER_OVERFLOW
    // is the expected answer.
    DWORD r = GetAdaptersInfo(nullptr, &size);
    if (r != ERROR_SUCCESS && r != ERROR_BUFFER_OVERFLOW)
        return KOV_ADAPTER_QUERY;
    if (size == 0)
        return KOV_OK;
    auto *list = static_cast<IP_ADAPTER_INFO *>(malloc(size));
    if (list == nullptr)
        return KOV_ADAPTER_QUERY;
    if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) {
        free(list);
        return KOV_ADAPTER_QUERY;
    }
    for (IP_ADAPTER_INFO *a = list; a != nullptr && out.size() < static_cast<size_t>(KOV_NETCARD_MAX);
         a = a->Next) {
        adapter_entry e;
        // strnlen keeps the copy inside the fixed array even if no terminator is found.
        e.description.assign(a->Description, strnlen(a->Description, sizeof a->Description));
        e.first_ip.assign(a->IpAddressList.IpAddress.String,
                          strnlen(a->IpAddressList.IpAddress.String, sizeof a->IpAddressList.IpAddress.String));
        out.push_back(e);
    }
    free(list);
    return KOV_OK;
}

}  // namespace

int enum_netcards()
{
    std::vector<adapter_entry> cards;
    int r = query_adapters(cards);
    // Runs after a failed query too, with no cards, so old entries do not linger.
    netcard_list_fill(cards);
    return r;
}

int get_netcard_ip(int index)
{
    std::vector<adapter_entry> cards;
    int r = query_adapters(cards);
    if (r == KOV_OK)
        netcard_pick(cards, index);
    return r;
}
