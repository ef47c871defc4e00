/*
 * Runs one send on a background thread and keeps its handle, which the start and wait functions
 * share. The thread resolves the card's address, opens the socket, runs the engine and stores the
 * outcome in send_result.
 */
#include "send_thread.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "netcards.h"
#include "perf_clock.h"
#include "sender_state.h"
#include "win_image.h"
#include "winsock_mcast.h"

namespace {

HANDLE sender = nullptr;

DWORD WINAPI thread_entry(void *arg)
{
    // The card index travels inside the pointer value itself, so no memory has to outlive the
    // start call.
    return SendThreadProc(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

}  // namespace

unsigned SendThreadProc(int card_index)
{
    memset(local_ip_text, 0, sizeof local_ip_text);
    get_netcard_ip(card_index);
    multicast_group.s_addr = inet_addr(multicast_ip_text);

    SOCKET s = INVALID_SOCKET;
    int r = mcast_socket_open(&s, local_ip_text);
    if (r == 0) {
        winsock_sink sink(s);
        win_image image;
        perf_clock clock;
        r = mcast_send_image(sink, image, clock);
    }
    // Stored before the thread ends, so it is ready once wait_send_thread returns true.
    send_result = r;
    return static_cast<unsigned>(r);
}

bool start_send_thread(int card_index)
{
    if (sender != nullptr) {
        CloseHandle(sender);
        sender = nullptr;
    }
    // Created suspended so that the low priority applies before it runs any code.
    sender = CreateThread(nullptr, 0, thread_entry, reinterpret_cast<void *>(static_cast<intptr_t>(card_index)),
                          CREATE_SUSPENDED, nullptr);
    if (sender == nullptr)
        return false;
    SetThreadPriority(sender, THREAD_PRIORITY_LOWEST);
    ResumeThread(sender);
    return true;
}

bool wait_send_thread(unsigned ms)
{
    // No thread counts as finished, so waiting again after the end returns true at once.
    if (sender == nullptr)
        return true;
    if (WaitForSingleObject(sender, ms) != WAIT_OBJECT_0)
        return false;
    CloseHandle(sender);
    sender = nullptr;
    return true;
}
