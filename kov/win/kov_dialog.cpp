// The main dialog in plain Win32: the window side of kov_view, the message
// handling, the About box. What to do on each event is decided in
// dialog_logic.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dialog_logic.h"
#include "kov_dialog.h"
#include "kov_ids.h"
#include "netcards.h"
#include "send_thread.h"
#include "sender_state.h"
#include "win_image.h"

namespace {

const UINT_PTR SEND_TIMER = 1;
const UINT SEND_TIMER_MS = 100;

// Turns the calls of the dialog logic into messages to the controls of one dialog window. It
// stores nothing but the window handle and looks each control up by its id on every call, so the
// controls themselves hold the displayed state.
class win_view : public kov_view {
public:
    explicit win_view(HWND dialog) : dlg_(dialog) {}

    void set_text(int id, const std::string &text) override { SetDlgItemTextA(dlg_, id, text.c_str()); }
    void enable(int id, bool on) override { EnableWindow(item(id), on); }
    bool is_enabled(int id) override { return IsWindowEnabled(item(id)) != FALSE; }
    void message(const char *text) override { MessageBoxA(dlg_, text, "KOV", MB_OK); }

    bool choose_image(std::string &path) override
    {
        char file[KOV_PATH_MAX + 1] = "";
        OPENFILENAMEA ofn;
        ZeroMemory(&ofn, sizeof ofn);
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = dlg_;
        // The filter is a list of label and pattern pairs that ends with an empty string; the
        // literal's own terminator supplies that final zero.
        ofn.lpstrFilter = "All Files(*.*)\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        // Cancelling and a path too long for the buffer both end here, and the caller's path stays
        // unchanged.
        if (!GetOpenFileNameA(&ofn))
            return false;
        path = file;
        return true;
    }

    void set_progress(int percent) override { SendMessageA(item(IDC_PROGRESS), PBM_SETPOS, percent, 0); }

    void rows_clear() override { ListView_DeleteAllItems(list()); }

    void row_add(const std::string &name, const std::string &range, bool ticked) override
    {
        LVITEMA it;
        ZeroMemory(&it, sizeof it);
        it.mask = LVIF_TEXT;
        // Using the current count as the index appends the row at the end.
        it.iItem = ListView_GetItemCount(list());
        // The structure wants a non-const pointer, but the control only reads the text and keeps
        // its own copy, so the caller's string may go away afterwards.
        it.pszText = const_cast<char *>(name.c_str());
        // The control returns the index the row really got, and the second column and the tick are
        // then set through that index.
        int row = static_cast<int>(SendMessageA(list(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
        it.iItem = row;
        it.iSubItem = 1;
        it.pszText = const_cast<char *>(range.c_str());
        SendMessageA(list(), LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&it));
        // This works only because set_up_list has already switched on the check box style.
        ListView_SetCheckState(list(), row, ticked);
    }

    int row_count() override { return ListView_GetItemCount(list()); }
    bool row_ticked(int row) override { return ListView_GetCheckState(list(), row) != 0; }
    bool row_selected(int row) override { return ListView_GetItemState(list(), row, LVIS_SELECTED) != 0; }

    void ip_set(const std::string &dotted) override
    {
        int o[4];
        // Text that does not yield four numbers blanks the address control, so no partial address
        // is shown.
        if (sscanf(dotted.c_str(), "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]) != 4) {
            SendMessageA(item(IDC_MCAST_IP), IPM_CLEARADDRESS, 0, 0);
            return;
        }
        // The mask keeps each number within its own byte, so that a larger one cannot spill into
        // its neighbour: 300 would become 44.
        SendMessageA(item(IDC_MCAST_IP), IPM_SETADDRESS, 0,
                     MAKEIPADDRESS(o[0] & 0xFF, o[1] & 0xFF, o[2] & 0xFF, o[3] & 0xFF));
    }

    void ip_get(int octets[4]) override
    {
        DWORD a = 0;
        SendMessageA(item(IDC_MCAST_IP), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a));
        // The control packs the address with the first octet in the top byte: 0xE0000077 comes
        // apart as 224, 0, 0 and 119.
        octets[0] = FIRST_IPADDRESS(a);
        octets[1] = SECOND_IPADDRESS(a);
        octets[2] = THIRD_IPADDRESS(a);
        octets[3] = FOURTH_IPADDRESS(a);
    }

    void interval_fill(const std::vector<std::string> &items) override
    {
        // Emptying the box first keeps a second fill from doubling the entries.
        SendMessageA(item(IDC_INTERVAL), CB_RESETCONTENT, 0, 0);
        for (const std::string &s : items)
            SendMessageA(item(IDC_INTERVAL), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
    void interval_select(int index) override { SendMessageA(item(IDC_INTERVAL), CB_SETCURSEL, index, 0); }
    // Gives -1 (CB_ERR) when nothing is selected, as card_selected does for the card box.
    int interval_selected() override { return static_cast<int>(SendMessageA(item(IDC_INTERVAL), CB_GETCURSEL, 0, 0)); }

    void cards_clear() override { SendMessageA(item(IDC_NETCARD), CB_RESETCONTENT, 0, 0); }
    void card_add(const std::string &line) override
    {
        SendMessageA(item(IDC_NETCARD), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    void card_select(int index) override { SendMessageA(item(IDC_NETCARD), CB_SETCURSEL, index, 0); }
    int card_selected() override { return static_cast<int>(SendMessageA(item(IDC_NETCARD), CB_GETCURSEL, 0, 0)); }

    // With no callback given, the ticks arrive as WM_TIMER in kov_proc, on the dialog's own
    // thread. Starting it again under the same id replaces the running timer and does not add a
    // second one.
    void start_timer() override { SetTimer(dlg_, SEND_TIMER, SEND_TIMER_MS, nullptr); }
    void stop_timer() override { KillTimer(dlg_, SEND_TIMER); }

private:
    HWND item(int id) const { return GetDlgItem(dlg_, id); }
    HWND list() const { return item(IDC_PARTITIONS); }

    HWND dlg_;
};

// Connects the dialog logic to the real image class, the adapter list and the sending thread.
class win_platform : public kov_platform {
public:
    std::unique_ptr<kov_image> new_image() override { return std::make_unique<win_image>(); }
    // The leading :: picks the free function; without it the method would call itself without end.
    int enum_netcards() override { return ::enum_netcards(); }
    bool start_sender(int card_index) override { return start_send_thread(card_index); }
    bool wait_sender(unsigned ms) override { return wait_send_thread(ms); }
};

// Everything one dialog needs, reached through the pointer stored in the window. The logic holds
// references to the view and the platform, so it is declared after them: members are destroyed in
// reverse order, and the logic goes first.
struct dialog_state {
    HINSTANCE instance;
    HICON icon_large;
    HICON icon_small;
    std::unique_ptr<win_view> view;
    win_platform platform;
    std::unique_ptr<kov_dialog> logic;
};

INT_PTR CALLBACK about_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    // OK and Cancel both close the box, and the id of the button becomes the result of the modal
    // call.
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

void add_about_item(HWND dlg, HINSTANCE instance)
{
    char text[64];
    // Passing FALSE gives the window its own copy of the system menu, which may then be changed
    // without touching other windows.
    HMENU menu = GetSystemMenu(dlg, FALSE);
    // Without a menu or a caption nothing is added, so no lone separator appears.
    if (menu == nullptr || LoadStringA(instance, IDS_ABOUTBOX, text, sizeof text) <= 0)
        return;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, text);
}

void set_up_list(HWND list)
{
    // Clicking any column selects the whole row, and the check boxes supply the ticks that row_add
    // sets and row_ticked reads.
    ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNA col;
    ZeroMemory(&col, sizeof col);
    col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    col.fmt = LVCFMT_CENTER;
    col.cx = 95;
    col.pszText = const_cast<char *>("partition");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    // The same structure serves both columns; only the width and the title change. Column 0 holds
    // the name and column 1 the range, as row_add writes them.
    col.cx = 140;
    col.pszText = const_cast<char *>("partition Address");
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
}

void close_dialog(HWND dlg, dialog_state *st, INT_PTR code)
{
    // The logic is told first, while the window and its controls still exist for it to use.
    st->logic->on_close();
    EndDialog(dlg, code);
}

// Handles the messages of the main dialog. WM_INITDIALOG ties the state to the window, and later
// messages fetch it from there and pass each event on to the logic. TRUE means the message was
// handled here, FALSE leaves it to the default dialog handling.
INT_PTR CALLBACK kov_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG has stored the pointer. Windows may send messages before that,
    // which is why the other cases check it.
    auto *st = reinterpret_cast<dialog_state *>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        st = reinterpret_cast<dialog_state *>(lp);
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        add_about_item(dlg, st->instance);
        SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(st->icon_large));
        SendMessageA(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(st->icon_small));
        // The columns and the check box style must be in place before on_init, which may already
        // add rows.
        set_up_list(GetDlgItem(dlg, IDC_PARTITIONS));
        st->view = std::make_unique<win_view>(dlg);
        // The view has to exist first, since the logic is built on a reference to it.
        st->logic = std::make_unique<kov_dialog>(*st->view, st->platform);
        st->logic->on_init();
        return TRUE;

    case WM_COMMAND:
        if (st == nullptr)
            return FALSE;
        switch (LOWORD(wp)) {
        case IDC_OPEN: st->logic->on_open_image(); return TRUE;
        case IDC_START: st->logic->on_start(); return TRUE;
        case IDC_DEFAULT: st->logic->on_default(); return TRUE;
        case IDC_REFRESH: st->logic->on_refresh(); return TRUE;
        case IDC_STOP: st->logic->on_stop(); return TRUE;
        case IDOK:
        case IDC_OK_COMMAND: return TRUE;  // Enter must not close the dialog
        case IDCANCEL: close_dialog(dlg, st, IDCANCEL); return TRUE;
        }
        return FALSE;

    case WM_CLOSE:
        // The title bar's close button takes the same path as IDCANCEL, so on_close runs either
        // way.
        if (st != nullptr)
            close_dialog(dlg, st, IDCANCEL);
        return TRUE;

    case WM_TIMER:
        if (st != nullptr)
            st->logic->on_timer();
        return TRUE;

    case WM_SYSCOMMAND:
        // Windows uses the low four bits of this value internally, so they are masked off before
        // comparing. IDM_ABOUTBOX must therefore have those bits clear.
        if ((wp & 0xFFF0) == IDM_ABOUTBOX && st != nullptr) {
            DialogBoxParamA(st->instance, MAKEINTRESOURCEA(IDD_ABOUTBOX), dlg, about_proc, 0);
            return TRUE;
        }
        return FALSE;

    case WM_PAINT:
        // Only a minimized window is painted by hand; otherwise the default handling draws it.
        if (IsIconic(dlg) && st != nullptr) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dlg, &ps);
            SendMessageA(dlg, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            RECT r;
            GetClientRect(dlg, &r);
            int cx = GetSystemMetrics(SM_CXICON);
            int cy = GetSystemMetrics(SM_CYICON);
            // Centres the icon, rounding to the nearest pixel: a 32-pixel icon in a 37-pixel area
            // starts at (37 - 32 + 1) / 2 = 3.
            DrawIcon(dc, (r.right - r.left - cx + 1) / 2, (r.bottom - r.top - cy + 1) / 2, st->icon_large);
            EndPaint(dlg, &ps);
            return TRUE;
        }
        return FALSE;

    case WM_QUERYDRAGICON:
        if (st == nullptr)
            return FALSE;
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(st->icon_large));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void run_kov_dialog(HINSTANCE instance)
{
    // The state may live on the stack because DialogBoxParamA returns only after the dialog has
    // ended, so the pointer kept in the window never outlives it.
    dialog_state st;
    st.instance = instance;
    st.icon_large = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    st.icon_small = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_KOV_DIALOG), nullptr, kov_proc, reinterpret_cast<LPARAM>(&st));
}
