// KOV: one copy per machine, sockets ready, then the main dialog.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include "kov_dialog.h"
#include "kov_ids.h"

namespace {

const char APP_TITLE[] = "KOV";

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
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
