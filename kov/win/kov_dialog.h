// The main dialog window.
#pragma once

#include <windows.h>

// Runs the main dialog modally until it is closed.
void run_kov_dialog(HINSTANCE instance);
