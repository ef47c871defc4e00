/*
 * Turns the dialog's events into checks, messages and control states. Choosing an image runs
 * check_image, which reads the description file, and then shows its texts and partition rows.
 * Start repeats that check, takes the address, pause, ticks and card from the window, saves the
 * settings and starts the sending thread. Dialog and thread work through shared globals such as
 * send_flag, send_result, packet_no and round_count, which the timer handler turns into progress
 * and error messages. on_init has to run first, since it loads the settings and fills the lists.
 */
#include "dialog_logic.h"

#include <cstdio>
#include <cstring>

#include "conf_dat.h"
#include "crc32.h"
#include "image_ini.h"
#include "interval.h"
#include "kov_ids.h"
#include "netcard.h"
#include "num32.h"
#include "sender_state.h"

const std::vector<std::string> KOV_INTERVALS = {"1ms", "2ms", "5ms", "10ms", "20ms", "50ms", "100ms", "200ms"};

namespace {

// Longest wait of Start for a stopped sending thread.
const unsigned OLD_SENDER_WAIT_MS = 1000;

// Inputs that are disabled while a run is on; Stop is their opposite.
const int RUN_LOCKED[] = {IDC_START, IDC_REFRESH, IDC_DEFAULT, IDC_OPEN,
                          IDC_NETCARD, IDC_MCAST_IP, IDC_INTERVAL, IDC_PARTITIONS};

struct result_message {
    int code;
    const char *text;
};

// What the timer says when the sending thread ended with a failure.
const result_message SEND_FAILURES[] = {
    {KOV_CANNOT_OPEN, "Open image file error"},
    {KOV_INTERNAL, "Internal error"},
    {KOV_SOCKET, "Socket error"},
    {KOV_SEND, "Send packs error"},
    {KOV_NO_CARD_ADDRESS, "Netcard IP address error"},
};

std::string decimal(uint32_t v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    return buf;
}

}  // namespace

void kov_dialog::show()
{
    view_.set_text(IDC_IMAGE_PATH, path_);
    view_.set_text(IDC_IMAGE_CRC, image_crc_);
    view_.set_text(IDC_SOFTWARE_VERSION, version_);
    view_.set_text(IDC_IMAGE_NAME, name_);
    view_.set_text(IDC_IMAGE_LENGTH, length_);
    view_.set_text(IDC_INI_CRC, ini_crc_);
    view_.set_text(IDC_PCB_VERSION, pcb_);
    view_.set_text(IDC_ROUNDS, rounds_);
    view_.set_text(IDC_PACKET_NO, packet_);
}

void kov_dialog::set_running(bool running)
{
    for (int id : RUN_LOCKED)
        view_.enable(id, !running);
    view_.enable(IDC_STOP, running);
}

void kov_dialog::select_interval()
{
    // From the second item to the last, then the first.
    size_t n = KOV_INTERVALS.size();
    size_t want = strlen(interval_text);
    // The text is compared as a prefix, so the order decides: "1" picks "10ms" at index 3 before
    // "1ms" at index 0 comes up, and "20ms" picks index 4. A text that starts no item, such as
    // "30ms", leaves the selection as it was.
    for (size_t k = 1; k <= n; ++k) {
        size_t i = k % n;
        if (KOV_INTERVALS[i].compare(0, want, interval_text) == 0) {
            view_.interval_select(static_cast<int>(i));
            return;
        }
    }
}

void kov_dialog::fill_cards()
{
    view_.cards_clear();
    for (int i = 0; i < KOV_NETCARD_MAX; ++i)
        if (netcard_list[i][0] != '\0')
            view_.card_add(netcard_list[i]);
    view_.card_select(0);
}

void kov_dialog::on_init()
{
    view_.enable(IDC_STOP, false);
    crc32_init_table();
    // Loading comes first because the address box and the interval choice show the texts it reads,
    // and the list must hold its items before one is selected.
    load_conf_dat();
    view_.ip_set(multicast_ip_text);
    view_.interval_fill(KOV_INTERVALS);
    select_interval();
    platform_.enum_netcards();
    fill_cards();
}

void kov_dialog::clear_image_texts()
{
    name_.clear();
    length_.clear();
    version_.clear();
    pcb_.clear();
    image_crc_.clear();
    ini_crc_.clear();
}

void kov_dialog::clear_progress_and_rows()
{
    packet_no = 0;
    round_count = 0;
    view_.set_progress(0);
    rounds_.clear();
    packet_.clear();
    view_.rows_clear();
}

// The image against its description; nullptr when it passes, else the
// message of the first check that fails.
const char *kov_dialog::check_image()
{
    std::unique_ptr<kov_image> image = platform_.new_image();
    // Opened once before the description is read, so that a missing image is reported as an image
    // error and not as an ini error.
    if (!image->open(image_path))
        return "Open image file failed";
    image->close();
    if (get_ini_path(image_path) != 0 || parse_image_ini(ini_path) != 0)
        return "Ini file error";
    if (!image->open(image_path))
        return "Open image file failed";
    const char *sep = strrchr(image_path, KOV_PATH_SEP);
    if (sep != nullptr && strcmp(sep + 1, image_ini_info.IMAGE_NAME) != 0)
        return "Image file name error";
    if (get_file_size(*image) != parse_s32(image_ini_info.IMAGE_SIZE))
        return "Image file length error";
    // The comparison relies on || going left to right: image_crc is read only after file_crc32 has
    // returned 0.
    if (file_crc32(*image) != 0 || image_crc != parse_u32(image_ini_info.FIRMWARE_CRC_SUM, 10))
        return "Image file CRC error";
    return nullptr;
}

void kov_dialog::show_description()
{
    name_ = image_ini_info.IMAGE_NAME;
    length_ = image_ini_info.IMAGE_SIZE;
    version_ = image_ini_info.FIRMWARE_VERSION;
    pcb_ = image_ini_info.PCB_VERSION;
    image_crc_ = image_ini_info.FIRMWARE_CRC_SUM;
    ini_crc_ = image_ini_info.INI_CRC_SUM;
    show();
}

void kov_dialog::fill_rows()
{
    // Row i shows partition i, and on_start reads the ticks back by the same index.
    for (int i = 0; i < partition_count && i < KOV_PARTITION_MAX; ++i) {
        const partition_entry &p = partition_table[i];
        char range[32];
        snprintf(range, sizeof range, "0x%08x-0x%08x", static_cast<unsigned>(p.start), static_cast<unsigned>(p.end));
        view_.row_add(p.name, range, p.cover == 1);
    }
}

void kov_dialog::on_open_image()
{
    if (send_flag == 1) {
        view_.message("Stop sending first");
        return;
    }
    std::string chosen;
    if (!view_.choose_image(chosen))
        return;
    snprintf(image_path, sizeof image_path, "%s", chosen.c_str());
    // Taken from image_path, where a long path is cut to fit, so the window shows the path that is
    // really opened.
    path_ = image_path;
    clear_image_texts();
    clear_progress_and_rows();
    show();

    if (const char *failure = check_image()) {
        view_.message(failure);
        // The empty path_ makes on_start ask for an image instead of starting with the rejected
        // one.
        path_.clear();
        show();
        return;
    }
    show_description();
    fill_rows();
}

void kov_dialog::on_start()
{
    if (path_.empty()) {
        view_.message("Please select an image file");
        return;
    }
    // A stopped run shares the records below, so let it end before they
    // change. Stop cuts its pause short, so it ends within moments; the
    // wait is bounded all the same, since the window freezes meanwhile.
    if (send_flag == 0 && !platform_.wait_sender(OLD_SENDER_WAIT_MS)) {
        view_.message("Sending now");
        return;
    }
    // The files may have changed since they were chosen. This also parses the partition list
    // again, which sets the cover flags back to the file's values until the row loop below applies
    // the user's choice.
    if (const char *failure = check_image()) {
        view_.message(failure);
        path_.clear();
        clear_image_texts();
        clear_progress_and_rows();
        show();
        return;
    }
    show_description();
    if (send_flag == 1) {
        view_.message("Sending now");
        return;
    }
    int octets[4];
    view_.ip_get(octets);
    if (check_multicast_ip(octets[0]) != KOV_OK) {
        view_.message("Multicast IP Address invalid");
        return;
    }
    format_multicast_ip(octets[0], octets[1], octets[2], octets[3]);
    int interval = view_.interval_selected();
    // With nothing selected, interval_text keeps its value, so a pause from conf.dat that is not
    // in the list, such as "30ms", still applies.
    if (interval >= 0 && interval < static_cast<int>(KOV_INTERVALS.size()))
        snprintf(interval_text, sizeof interval_text, "%s", KOV_INTERVALS[static_cast<size_t>(interval)].c_str());
    clamp_interval_text("the dialog");
    save_conf_dat();

    int rows = view_.row_count();
    for (int i = 0; i < rows && i < KOV_PARTITION_MAX; ++i)
        partition_table[i].cover = view_.row_selected(i) || view_.row_ticked(i) ? 1 : 0;

    view_.start_timer();
    platform_.start_sender(view_.card_selected());
    if (view_.is_enabled(IDC_START))
        set_running(true);
}

void kov_dialog::on_stop()
{
    if (send_flag == 0) {
        view_.message("Already stoped");
        return;
    }
    // Only asks the thread to end; on_start does the waiting before the next run.
    send_flag = 0;
    set_running(false);
}

// Changes the texts and the controls only; conf.dat keeps its old values until the next start
// saves them.
void kov_dialog::on_default()
{
    snprintf(multicast_ip_text, sizeof multicast_ip_text, "%s", KOV_DEFAULT_MULTICAST_IP);
    snprintf(interval_text, sizeof interval_text, "%s", KOV_DEFAULT_INTERVAL);
    view_.ip_set(multicast_ip_text);
    select_interval();
}

void kov_dialog::on_refresh()
{
    platform_.enum_netcards();
    fill_cards();
}

void kov_dialog::on_timer()
{
    rounds_ = decimal(round_count);
    packet_ = decimal(packet_no);
    uint64_t length = image_length;
    // A length of 0 would divide by zero. The factor 102400 is 1024 bytes times 100 percent:
    // packet 512 of a 1048576-byte image gives 52428800 / 1048576 = 50.
    if (length != 0) {
        // 64-bit and capped: the last packet's number times 1024 may pass
        // the length, and large images overflow 32 bits.
        uint64_t percent = static_cast<uint64_t>(packet_no) * 102400u / length;
        view_.set_progress(percent > 100 ? 100 : static_cast<int>(percent));
    }
    int result = send_result;
    for (const result_message &m : SEND_FAILURES) {
        if (m.code == result) {
            // Cleared before the box opens: message returns only when it is dismissed, and a timer
            // tick handled meanwhile would report the same failure again.
            send_result = 0;
            view_.message(m.text);
            break;
        }
    }
    if (result != 0)
        set_running(false);
    show();
}

void kov_dialog::on_close()
{
    send_flag = 0;
    view_.stop_timer();
}
