// kov-driver: drives the KOV dialog from outside, as a user would, for the
// acceptance tests. Reads one command per line on standard input and
// answers one line: "ok [value]" or "err reason".
//
//   main MS | gone MS            wait for the dialog to appear / go away
//   click ID                     click a button (nothing when disabled)
//   command ID                   send the button's command to the dialog
//   key esc|enter                a key press in the dialog
//   text ID | enabled ID         a control's text / whether it is enabled
//   ip | set-ip A.B.C.D          the multicast address fields
//   combo ID | select ID N       a drop-down list: "sel|count|item|..." / select
//   rows                         "n|ticked,selected,name,range|..."
//   tick ROW 0|1 | pick ROW 0|1  tick a row's box / select a row
//   progress                     the progress bar's position
//   msgbox MS                    wait for a message box, answer OK: its text
//   nomsgbox MS                  no message box appears within MS
//   open PATH MS                 Open, choose PATH in the file dialog
//   about MS | close-about       the About box from the system menu
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kov_ids.h"

namespace {

// Set only by the "main" command, which stores null again when its wait times out. item() and
// every command below the guard in run() depend on it, so a test sends "main" first. "gone",
// "msgbox" and "nomsgbox" search the desktop instead and work without it.
HWND main_dialog = nullptr;

std::string window_text(HWND w)
{
    char buf[4096] = "";
    // WM_GETTEXT is sent because GetWindowText does not fetch a control's text from another
    // process. A window that hangs or takes over two seconds leaves buf empty, so callers see ""
    // instead of blocking.
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buf;
}

std::string class_of(HWND w)
{
    char buf[64] = "";
    GetClassNameA(w, buf, sizeof buf);
    return buf;
}

// Carries the predicate in and the result out through the single LPARAM that EnumWindows passes
// on.
struct finder {
    bool (*match)(HWND);
    HWND found;
};

BOOL CALLBACK find_proc(HWND w, LPARAM lp)
{
    auto *f = reinterpret_cast<finder *>(lp);
    // "#32770" is the system class of dialogs, message boxes included. The predicate runs last
    // since it may have to wait for the window's reply.
    if (IsWindowVisible(w) && class_of(w) == "#32770" && f->match(w)) {
        f->found = w;
        // FALSE ends the enumeration, so the first match wins.
        return FALSE;
    }
    return TRUE;
}

HWND find_top(bool (*match)(HWND))
{
    finder f{match, nullptr};
    EnumWindows(find_proc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// The dialog and its message boxes share the title "KOV"; having an IDC_START control tells them
// apart, and is_message_box tests the reverse.
bool is_main(HWND w)
{
    return GetDlgItem(w, IDC_START) != nullptr && window_text(w) == "KOV";
}

bool is_message_box(HWND w)
{
    return GetDlgItem(w, IDC_START) == nullptr && window_text(w) == "KOV" && GetDlgItem(w, 0xFFFF) != nullptr;
}

// Either control id is enough, since choose_file accepts both as the name field and tries 0x47c
// first.
bool is_file_dialog(HWND w)
{
    return GetDlgItem(w, 0x47c) != nullptr || GetDlgItem(w, 0x480) != nullptr;
}

bool is_about(HWND w)
{
    return window_text(w) == "About KOV";
}

// Looks before checking the clock, so a wait of 0 still searches once. The unsigned difference
// survives a tick counter wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
HWND wait_top(bool (*match)(HWND), DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = find_top(match))
            return w;
        if (GetTickCount() - start >= ms)
            return nullptr;
        Sleep(10);
    }
}

HWND item(int id)
{
    return GetDlgItem(main_dialog, id);
}

// Memory in the dialog's process for messages that carry pointers.
class remote_block {
public:
    explicit remote_block(HWND w)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        proc_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        mem_ = proc_ ? static_cast<char *>(VirtualAllocEx(proc_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE)) : nullptr;
    }
    ~remote_block()
    {
        // The block is freed while the process handle is still open, because VirtualFreeEx needs
        // it; MEM_RELEASE requires a size of 0.
        if (mem_)
            VirtualFreeEx(proc_, mem_, 0, MEM_RELEASE);
        if (proc_)
            CloseHandle(proc_);
    }
    // The address is meaningful only in the dialog's process: pass it in messages, reach its
    // content with put and get, and do not dereference it here.
    char *at(size_t off) const { return mem_ + off; }
    void put(size_t off, const void *p, size_t n) { WriteProcessMemory(proc_, mem_ + off, p, n, nullptr); }
    void get(size_t off, void *p, size_t n) { ReadProcessMemory(proc_, mem_ + off, p, n, nullptr); }
    bool ok() const { return mem_ != nullptr; }

private:
    HANDLE proc_ = nullptr;
    char *mem_ = nullptr;
};

// List-view messages are not marshalled between processes, so the item structure goes to offset 0
// of a remote block and its text buffer directly behind it. Both processes must agree on the
// structure's layout, hence on pointer size.
std::string row_text(HWND list, int row, int sub)
{
    remote_block rb(list);
    LVITEMA it;
    ZeroMemory(&it, sizeof it);
    it.iSubItem = sub;
    it.pszText = rb.at(sizeof it);
    it.cchTextMax = 256;
    rb.put(0, &it, sizeof it);
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(rb.at(0)));
    // One byte more than is read back, so the text stays terminated even if all 256 bytes are
    // used.
    char buf[257] = "";
    rb.get(sizeof it, buf, 256);
    return buf;
}

// Only bits in mask change, so ticking a row leaves its selection alone and the reverse.
void set_row_state(HWND list, int row, UINT state, UINT mask)
{
    remote_block rb(list);
    LVITEMA it;
    ZeroMemory(&it, sizeof it);
    it.state = state;
    it.stateMask = mask;
    rb.put(0, &it, sizeof it);
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(rb.at(0)));
}

BOOL CALLBACK collect_children(HWND w, LPARAM lp)
{
    reinterpret_cast<std::vector<HWND> *>(lp)->push_back(w);
    return TRUE;
}

std::string ip_fields()
{
    std::vector<HWND> fields;
    EnumChildWindows(item(IDC_MCAST_IP), collect_children, reinterpret_cast<LPARAM>(&fields));
    // Enumeration order need not follow the screen, so the fields are sorted by left edge before
    // being joined with dots.
    std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    std::string out;
    for (HWND f : fields)
        out += (out.empty() ? "" : ".") + window_text(f);
    return out;
}

void press(HWND target, WPARAM key)
{
    // Posted, not sent, so that the keys pass through the dialog's message loop, where Esc and
    // Enter get their dialog meaning. The key-up value sets the "was down" and "released" bits
    // over a repeat count of 1.
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

std::string answer_message_box(DWORD ms)
{
    HWND box = wait_top(is_message_box, ms);
    if (box == nullptr)
        return "err no message box";
    // Read before the click, since the text control disappears with the box.
    std::string text = window_text(GetDlgItem(box, 0xFFFF));
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    DWORD start = GetTickCount();
    // Waits up to five seconds for the box to close, so the next command does not find the same
    // one again.
    while (IsWindow(box) && GetTickCount() - start < 5000)
        Sleep(5);
    return "ok " + text;
}

std::string choose_file(const std::string &path, DWORD ms)
{
    if (!IsWindowEnabled(item(IDC_OPEN)))
        return "err Open disabled";
    // Posted because the click opens a modal dialog; a sent click would not return until that
    // closed.
    PostMessageA(item(IDC_OPEN), BM_CLICK, 0, 0);
    HWND fd = wait_top(is_file_dialog, ms);
    if (fd == nullptr)
        return "err no file dialog";
    HWND name = GetDlgItem(fd, 0x47c);
    if (name == nullptr)
        name = GetDlgItem(fd, 0x480);
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(GetDlgItem(fd, IDOK), BM_CLICK, 0, 0);
    DWORD start = GetTickCount();
    // The limit starts afresh here, so the whole call can take about twice ms.
    while (IsWindow(fd) && GetTickCount() - start < ms)
        Sleep(5);
    return IsWindow(fd) ? "err file dialog stayed" : "ok";
}

// Arguments are split at white space, so neither can contain a blank. A missing one reads as ""
// and 0.
std::string run(const std::string &line)
{
    char verb[32] = "";
    char arg1[2048] = "";
    char arg2[64] = "";
    sscanf(line.c_str(), "%31s %2047s %63s", verb, arg1, arg2);
    std::string v = verb;
    int a = atoi(arg1);
    int b = atoi(arg2);

    if (v == "main") {
        main_dialog = wait_top(is_main, static_cast<DWORD>(a));
        return main_dialog ? "ok" : "err no dialog";
    }
    if (v == "gone") {
        DWORD start = GetTickCount();
        while (find_top(is_main) && GetTickCount() - start < static_cast<DWORD>(a))
            Sleep(10);
        return find_top(is_main) ? "err still there" : "ok";
    }
    if (v == "msgbox")
        return answer_message_box(static_cast<DWORD>(a));
    if (v == "nomsgbox") {
        // Returns at the first box seen and leaves it open, so "msgbox" can still answer it.
        HWND box = wait_top(is_message_box, static_cast<DWORD>(a));
        return box ? "err " + window_text(GetDlgItem(box, 0xFFFF)) : "ok";
    }
    if (main_dialog == nullptr || !IsWindow(main_dialog))
        return "err no dialog";

    if (v == "click") {
        if (!IsWindowEnabled(item(a)))
            return "ok disabled";
        PostMessageA(item(a), BM_CLICK, 0, 0);
        return "ok";
    }
    if (v == "command") {
        // Goes straight to the dialog, past the button, so it arrives even when the button is
        // disabled, unlike "click".
        PostMessageA(main_dialog, WM_COMMAND, MAKEWPARAM(a, BN_CLICKED), reinterpret_cast<LPARAM>(item(a)));
        return "ok";
    }
    if (v == "key") {
        press(item(IDC_IMAGE_PATH), v == "key" && std::string(arg1) == "esc" ? VK_ESCAPE : VK_RETURN);
        return "ok";
    }
    if (v == "text")
        return "ok " + window_text(item(a));
    if (v == "enabled")
        return IsWindowEnabled(item(a)) ? "ok 1" : "ok 0";
    if (v == "ip")
        return "ok " + ip_fields();
    if (v == "set-ip") {
        int o[4] = {0, 0, 0, 0};
        sscanf(arg1, "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
        // The address is packed into the LPARAM itself, so no remote block is needed. Parts left
        // out stay 0: "239.1" sets 239.1.0.0.
        SendMessageA(item(IDC_MCAST_IP), IPM_SETADDRESS, 0, MAKEIPADDRESS(o[0], o[1], o[2], o[3]));
        return "ok";
    }
    if (v == "combo") {
        HWND c = item(a);
        int n = static_cast<int>(SendMessageA(c, CB_GETCOUNT, 0, 0));
        std::string out = "ok " + std::to_string(SendMessageA(c, CB_GETCURSEL, 0, 0)) + "|" + std::to_string(n);
        for (int i = 0; i < n; ++i) {
            // The wide form: the narrow one is not carried whole across processes.
            wchar_t wide[512] = L"";
            SendMessageW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
            char buf[1024] = "";
            WideCharToMultiByte(CP_ACP, 0, wide, -1, buf, sizeof buf, nullptr, nullptr);
            out += "|" + std::string(buf);
        }
        return out;
    }
    if (v == "select") {
        // CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the dialog is not notified of this
        // selection.
        SendMessageA(item(a), CB_SETCURSEL, b, 0);
        return "ok";
    }
    if (v == "rows") {
        HWND list = item(IDC_PARTITIONS);
        int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        std::string out = "ok " + std::to_string(n);
        for (int i = 0; i < n; ++i) {
            UINT st = static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK | LVIS_SELECTED));
            // The state image index sits from bit 12 up, 1 for an empty box and 2 for a ticked
            // one: 0x2000 >> 12 is 2, so the row reports 1.
            out += "|" + std::to_string(((st & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 0) + "," +
                   std::to_string((st & LVIS_SELECTED) ? 1 : 0) + "," + row_text(list, i, 0) + "," +
                   row_text(list, i, 1);
        }
        return out;
    }
    if (v == "tick") {
        set_row_state(item(IDC_PARTITIONS), a, INDEXTOSTATEIMAGEMASK(b ? 2 : 1), LVIS_STATEIMAGEMASK);
        return "ok";
    }
    if (v == "pick") {
        set_row_state(item(IDC_PARTITIONS), a, b ? LVIS_SELECTED : 0, LVIS_SELECTED);
        return "ok";
    }
    if (v == "progress")
        return "ok " + std::to_string(SendMessageA(item(IDC_PROGRESS), PBM_GETPOS, 0, 0));
    // A missing or zero time becomes ten seconds.
    if (v == "open")
        return choose_file(arg1, static_cast<DWORD>(b ? b : 10000));
    if (v == "about") {
        PostMessageA(main_dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        HWND about = wait_top(is_about, static_cast<DWORD>(a));
        if (about == nullptr)
            return "err no about box";
        std::vector<HWND> kids;
        EnumChildWindows(about, collect_children, reinterpret_cast<LPARAM>(&kids));
        std::string out;
        for (HWND k : kids)
            if ((GetWindowLongA(k, GWL_STYLE) & SS_TYPEMASK) != SS_ICON && !window_text(k).empty())
                out += (out.empty() ? "" : "|") + window_text(k);
        return "ok " + out;
    }
    if (v == "close-about") {
        HWND about = find_top(is_about);
        if (about == nullptr)
            return "err no about box";
        PostMessageA(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
        return "ok";
    }
    return "err unknown command";
}

}  // namespace

int main()
{
    // Without buffering each answer reaches a reader on a pipe at once; otherwise a test waiting
    // for it before its next command would stall.
    setvbuf(stdout, nullptr, _IONBF, 0);
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        // Cuts at the first CR or LF, and changes nothing on a last line that has neither. "quit"
        // and end of input both stop the loop without an answer.
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "quit") == 0)
            break;
        printf("%s\n", run(line).c_str());
    }
    return 0;
}
