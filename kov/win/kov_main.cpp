// KOV: one copy per machine, sockets ready, then the main dialog.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "kov_dialog.h"
#include "kov_ids.h"
#include "kov_log.h"

namespace {

const char APP_TITLE[] = "KOV";

// A window program has no console: its lines go to the debugger (DebugView
// shows them), and to standard error when it was started with one.
void log_line(const char *line)
{
    OutputDebugStringA(line);
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    kov_log_set_sink(log_line);
    // Kept open for the life of the process: it is what a second copy sees.
    HANDLE single = CreateMutexA(nullptr, FALSE, "KOV");
    if (single != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "One KOV has been started!", APP_TITLE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        char text[128] = "Windows Socket Port Initial Failed";
        LoadStringA(instance, IDS_SOCKETS_INIT_FAILED, text, sizeof text);
        MessageBoxA(nullptr, text, APP_TITLE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }

    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&icc);

    run_kov_dialog(instance);
    WSACleanup();
    return 0;
}
