// The sending thread: one run on the chosen card at the lowest priority.
#pragma once

// Body of the thread: finds the card's address, opens the socket and runs.
// Stores the result in send_result and returns it.
unsigned SendThreadProc(int card_index);

// Starts SendThreadProc on its own thread. False when no thread started.
bool start_send_thread(int card_index);

// Waits up to `ms` for the last started thread to end. True when none runs.
bool wait_send_thread(unsigned ms);
