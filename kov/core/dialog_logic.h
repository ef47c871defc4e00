// What the main dialog decides: the order of the checks, the messages, which
// controls are enabled, the texts and the progress. The window itself sits
// behind kov_view, the sending thread and the adapters behind kov_platform,
// so the decisions run the same against the Win32 dialog and a test view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "send_loop.h"

// The dialog's controls as the decisions see them (ids from kov_ids.h).
class kov_view {
public:
    virtual ~kov_view() = default;
    virtual void set_text(int id, const std::string &text) = 0;
    virtual void enable(int id, bool on) = 0;
    virtual bool is_enabled(int id) = 0;
    // A message box with the caption "KOV"; returns when it is dismissed.
    virtual void message(const char *text) = 0;
    // The open-file dialog; false unless the user chose a file.
    virtual bool choose_image(std::string &path) = 0;
    virtual void set_progress(int percent) = 0;

    virtual void rows_clear() = 0;
    virtual void row_add(const std::string &name, const std::string &range, bool ticked) = 0;
    virtual int row_count() = 0;
    virtual bool row_ticked(int row) = 0;
    virtual bool row_selected(int row) = 0;

    virtual void ip_set(const std::string &dotted) = 0;
    virtual void ip_get(int octets[4]) = 0;

    virtual void interval_fill(const std::vector<std::string> &items) = 0;
    virtual void interval_select(int index) = 0;
    virtual int interval_selected() = 0;  // -1 for none

    virtual void cards_clear() = 0;
    virtual void card_add(const std::string &line) = 0;
    virtual void card_select(int index) = 0;
    virtual int card_selected() = 0;  // -1 for none

    virtual void start_timer() = 0;  // timer 1, 100 ms
    virtual void stop_timer() = 0;
};

// What the dialog needs of the machine besides its window.
class kov_platform {
public:
    virtual ~kov_platform() = default;
    virtual std::unique_ptr<kov_image> new_image() = 0;
    virtual int enum_netcards() = 0;
    virtual bool start_sender(int card_index) = 0;
    // True once no sending thread runs, waiting at most `ms`.
    virtual bool wait_sender(unsigned ms) = 0;
};

// The items of the interval list, in order.
extern const std::vector<std::string> KOV_INTERVALS;

class kov_dialog {
public:
    kov_dialog(kov_view &view, kov_platform &platform) : view_(view), platform_(platform) {}

    void on_init();
    void on_open_image();
    void on_start();
    void on_stop();
    void on_default();
    void on_refresh();
    void on_timer();
    void on_close();

private:
    const char *check_image();
    void clear_image_texts();
    void clear_progress_and_rows();
    void show_description();
    void fill_rows();
    void fill_cards();
    void select_interval();
    void set_running(bool running);
    void show();

    kov_view &view_;
    kov_platform &platform_;

    // The nine texts of the dialog, moved to the window by show().
    std::string path_, name_, length_, version_, pcb_, image_crc_, ini_crc_, rounds_, packet_;
};
