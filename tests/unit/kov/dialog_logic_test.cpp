// The dialog's decisions against a view that records what the window would
// show, with real image and description files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "conf_dat.h"
#include "crc32.h"
#include "dialog_logic.h"
#include "image_ini.h"
#include "kov_ids.h"
#include "kov_test_util.h"
#include "sender_state.h"
#include "stdio_image.h"

namespace fs = std::filesystem;

namespace {

// Tick and selection are kept apart, because Start looks at both of them.
struct row {
    std::string name, range;
    bool ticked = false, selected = false;
};

// Keeps in plain members what a window would show. The members are public and serve both ways:
// tests read them as output and write them to play the user, for example by setting ip or a row's
// tick before Start.
class recording_view : public kov_view {
public:
    void set_text(int id, const std::string &t) override { texts[id] = t; }
    void enable(int id, bool on) override { disabled[id] = !on; }
    // An id that was never switched is entered as not disabled, so controls count as enabled until
    // the dialog says otherwise.
    bool is_enabled(int id) override { return !disabled[id]; }
    void message(const char *t) override { messages.push_back(t); }
    // An empty chosen plays the user who cancels. The call is counted before that, so tests can
    // tell a cancelled choice from one that was never offered.
    bool choose_image(std::string &path) override
    {
        ++file_dialogs;
        if (chosen.empty())
            return false;
        path = chosen;
        return true;
    }
    void set_progress(int p) override { progress = p; }
    void rows_clear() override { rows.clear(); }
    void row_add(const std::string &n, const std::string &r, bool t) override { rows.push_back({n, r, t, false}); }
    int row_count() override { return static_cast<int>(rows.size()); }
    bool row_ticked(int i) override { return rows[static_cast<size_t>(i)].ticked; }
    bool row_selected(int i) override { return rows[static_cast<size_t>(i)].selected; }
    void ip_set(const std::string &d) override { ip = d; }
    // All four parts are zeroed first, so an address that is short or unreadable leaves 0 in the
    // places sscanf does not fill.
    void ip_get(int o[4]) override
    {
        o[0] = o[1] = o[2] = o[3] = 0;
        sscanf(ip.c_str(), "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
    }
    void interval_fill(const std::vector<std::string> &items) override { intervals = items; }
    void interval_select(int i) override { interval = i; }
    int interval_selected() override { return interval; }
    void cards_clear() override { cards.clear(); card = -1; }
    void card_add(const std::string &l) override { cards.push_back(l); }
    // An index past the end selects nothing, so choosing item 0 in an empty list leaves -1.
    void card_select(int i) override { card = i < static_cast<int>(cards.size()) ? i : -1; }
    int card_selected() override { return card; }
    void start_timer() override { timer = true; }
    void stop_timer() override { timer = false; }

    std::string text(int id) { return texts[id]; }
    // Hands over the messages and empties the list, so each check sees only what came since the
    // last one.
    std::vector<std::string> take_messages()
    {
        std::vector<std::string> m;
        m.swap(messages);
        return m;
    }

    std::map<int, std::string> texts;
    std::map<int, bool> disabled;
    std::vector<std::string> messages;
    std::string chosen;
    int file_dialogs = 0;
    // -1 is a value the dialog does not show, so tests can tell that no progress was set.
    int progress = -1;
    std::vector<row> rows;
    std::string ip;
    std::vector<std::string> intervals;
    int interval = -1;
    std::vector<std::string> cards;
    int card = -1;
    bool timer = false;
};

// Opens images with the real stdio_image but starts no thread. Nothing here sets send_flag or
// send_result, so tests set them by hand where the sender would.
class fake_platform : public kov_platform {
public:
    std::unique_ptr<kov_image> new_image() override { return std::make_unique<stdio_image>(); }
    int enum_netcards() override
    {
        ++enumerations;
        // Wipes the whole list first; a shorter set of cards would otherwise leave old entries
        // behind the new ones.
        memset(netcard_list, 0, sizeof netcard_list);
        for (size_t i = 0; i < cards.size(); ++i)
            snprintf(netcard_list[i], sizeof netcard_list[i], "%s", cards[i].c_str());
        return 0;
    }
    // Notes the card index and reports success, whatever the card.
    bool start_sender(int card) override
    {
        started.push_back(card);
        return true;
    }
    // Returns at once and only records how long the dialog was willing to wait. sender_ends
    // decides whether the old sender counts as finished.
    bool wait_sender(unsigned ms) override
    {
        waits.push_back(ms);
        return sender_ends;
    }

    std::vector<std::string> cards = {"eth0...IP:192.0.2.1", "eth1...IP:0.0.0.0"};
    int enumerations = 0;
    std::vector<int> started;
    std::vector<unsigned> waits;
    bool sender_ends = true;
};

// Start locks these controls and Stop frees them; IDC_STOP goes the opposite way and is checked
// separately.
const int LOCKED_WHILE_SENDING[] = {IDC_START, IDC_REFRESH, IDC_DEFAULT, IDC_OPEN,
                                    IDC_NETCARD, IDC_MCAST_IP, IDC_INTERVAL, IDC_PARTITIONS};
const int DESCRIPTION_TEXTS[] = {IDC_IMAGE_NAME, IDC_IMAGE_LENGTH, IDC_SOFTWARE_VERSION,
                                 IDC_PCB_VERSION, IDC_IMAGE_CRC, IDC_INI_CRC};

// The members are public because the prepare functions in OpenChecksInOrder reach them through a
// Dialog reference from outside the fixture's own methods.
class Dialog : public ::testing::Test {
public:
    void SetUp() override
    {
        reset_kov_state();
        saved_ = fs::current_path();
        fs::current_path(dir.dir);
    }
    void TearDown() override { fs::current_path(saved_); }

    // fw.bin with fw.ini; `edit` changes the description's text first.
    std::string make_image(size_t size = 3000, const std::string &partitions =
                           "boot,0x0-0x40000,uncover|kernel,0x40000-0x240000,cover|cfg,0x240000-0x250000,uncover")
    {
        // The bytes stay in the fixture, so that tests can calculate the expected CRC or write
        // another description for the same image.
        bytes = pattern_bytes(size);
        write_file(dir.path("fw.bin"), std::string(bytes.begin(), bytes.end()));
        write_file(dir.path("fw.ini"), ini_text("fw.bin", bytes, partitions));
        return dir.path("fw.bin");
    }

    // Common start for tests that need an accepted image. It returns void because ASSERT_TRUE does
    // not compile otherwise, and a failure leaves only this function, not the test that called it.
    void opened()
    {
        dialog.on_init();
        view.chosen = make_image();
        dialog.on_open_image();
        ASSERT_TRUE(view.take_messages().empty());
    }

    // State of the window when nothing is being sent: everything usable except Stop.
    void expect_idle_controls()
    {
        for (int id : LOCKED_WHILE_SENDING)
            EXPECT_TRUE(view.is_enabled(id)) << id;
        EXPECT_FALSE(view.is_enabled(IDC_STOP));
    }

    // After a refused image nothing of it may stay visible, neither path, texts nor rows.
    void expect_image_cleared()
    {
        EXPECT_EQ("", view.text(IDC_IMAGE_PATH));
        for (int id : DESCRIPTION_TEXTS)
            EXPECT_EQ("", view.text(id)) << id;
        EXPECT_TRUE(view.rows.empty());
    }

    temp_dir dir;
    std::vector<uint8_t> bytes;
    recording_view view;
    fake_platform platform;
    // Declared after view and platform, which it refers to, so it is created after them and
    // destroyed before them.
    kov_dialog dialog{view, platform};

private:
    fs::path saved_;
};

TEST_F(Dialog, InitWithoutConfDatShowsDefaults)
{
    dialog.on_init();
    EXPECT_EQ("224.0.0.119", view.ip);
    EXPECT_EQ(KOV_INTERVALS, view.intervals);
    EXPECT_EQ(4, view.interval);  // "20ms"
    EXPECT_FALSE(view.is_enabled(IDC_STOP));
    EXPECT_EQ(platform.cards, view.cards);
    EXPECT_EQ(0, view.card);
    // The test does not build the CRC table itself, so the right sum shows that on_init() has done
    // it.
    EXPECT_EQ(0xCBF43926u, crc32_calc("123456789", 9));
}

TEST_F(Dialog, IntervalFromConfDatIsMatchedFromTheSecondItemOn)
{
    // "15ms" is not in the list and selects nothing. "2" selects item 1, although "20ms" at 4 and
    // "200ms" at 7 begin with the same digit.
    const struct { const char *interval; int selected; } cases[] = {
        {"1ms", 0}, {"10ms", 3}, {"200ms", 7}, {"20ms", 4}, {"15ms", -1}, {"2", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        write_file("conf.dat", std::string("MULTICAST_IP=239.1.1.1\r\nINTERVAL_TIME=") + c.interval + "\r\n");
        // A new view and dialog for each row, so the selection starts at -1 and cannot be left
        // over from the row before.
        recording_view v;
        kov_dialog d(v, platform);
        d.on_init();
        EXPECT_EQ(c.selected, v.interval);
        EXPECT_EQ("239.1.1.1", v.ip);
    }
}

TEST_F(Dialog, OpenFillsTextsAndRowsWithTicks)
{
    // The ticks come from the description: only kernel is marked cover there, so only the second
    // row is ticked. Ranges are shown with eight hex digits whatever the form in the file.
    opened();
    EXPECT_EQ(dir.path("fw.bin"), view.text(IDC_IMAGE_PATH));
    EXPECT_EQ("fw.bin", view.text(IDC_IMAGE_NAME));
    EXPECT_EQ("3000", view.text(IDC_IMAGE_LENGTH));
    EXPECT_EQ("V1.2.3", view.text(IDC_SOFTWARE_VERSION));
    EXPECT_EQ("PCB-A", view.text(IDC_PCB_VERSION));
    EXPECT_EQ(std::to_string(crc32_calc(bytes.data(), bytes.size())), view.text(IDC_IMAGE_CRC));
    EXPECT_EQ(image_ini_info.INI_CRC_SUM, view.text(IDC_INI_CRC));
    ASSERT_EQ(3u, view.rows.size());
    EXPECT_EQ("boot", view.rows[0].name);
    EXPECT_EQ("0x00000000-0x00040000", view.rows[0].range);
    EXPECT_FALSE(view.rows[0].ticked);
    EXPECT_EQ("0x00040000-0x00240000", view.rows[1].range);
    EXPECT_TRUE(view.rows[1].ticked);
    EXPECT_FALSE(view.rows[2].ticked);
    // Opening an image checks and shows it but must not begin to send.
    EXPECT_TRUE(platform.started.empty());
}

// Each check in its turn: the first one that fails names the refusal.
TEST_F(Dialog, OpenChecksInOrder)
{
    struct open_case {
        const char *what;
        std::function<std::string(Dialog &)> prepare;  // returns the chosen path
        const char *message;
    };
    // Changes one field and then lets described() add a sum that fits the new text. Without that
    // the description's own check would fail first and hide the check under test. The text in from
    // must occur in the description, as replace() throws when find() has found nothing.
    auto described_as = [](Dialog &t, const std::string &from, const std::string &to) {
        std::string path = t.make_image();
        std::string ini = ini_text("fw.bin", t.bytes);
        std::string body = ini.substr(0, ini.find("INI_CRC_SUM="));
        body.replace(body.find(from), from.size(), to);
        write_file(t.dir.path("fw.ini"), described(body));
        return path;
    };
    const open_case cases[] = {
        {"image missing", [](Dialog &t) { return t.dir.path("none.bin"); }, "Open image file failed"},
        {"no description", [](Dialog &t) { t.make_image(); fs::remove(t.dir.path("fw.ini")); return t.dir.path("fw.bin"); },
         "Ini file error"},
        {"description head changed",
         [](Dialog &t) {
             // Here the sum is deliberately not renewed, so the changed letter is caught as a
             // damaged description.
             std::string p = t.make_image();
             std::string ini = read_file(t.dir.path("fw.ini"));
             ini[ini.find("V1.2.3")] = 'W';
             write_file(t.dir.path("fw.ini"), ini);
             return p;
         },
         "Ini file error"},
        {"other name", [&](Dialog &t) { return described_as(t, "IMAGE_NAME=fw.bin", "IMAGE_NAME=fw2.bin"); },
         "Image file name error"},
        {"name and length wrong: name first",
         [&](Dialog &t) { return described_as(t, "IMAGE_NAME=fw.bin\r\nIMAGE_SIZE=3000", "IMAGE_NAME=x\r\nIMAGE_SIZE=1"); },
         "Image file name error"},
        {"other length", [&](Dialog &t) { return described_as(t, "IMAGE_SIZE=3000", "IMAGE_SIZE=3001"); },
         "Image file length error"},
        {"other CRC", [&](Dialog &t) { return described_as(t, "FIRMWARE_CRC_SUM=", "FIRMWARE_CRC_SUM=1"); },
         "Image file CRC error"},
    };
    dialog.on_init();
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The preparation writes its files first and then names the path for the file dialog to
        // return.
        view.chosen = c.prepare(*this);
        dialog.on_open_image();
        EXPECT_EQ(std::vector<std::string>{c.message}, view.take_messages());
        expect_image_cleared();
        // Start must not fall back on an image that was refused or on one opened in an earlier
        // round.
        dialog.on_start();
        EXPECT_EQ(std::vector<std::string>{"Please select an image file"}, view.take_messages());
        EXPECT_TRUE(platform.started.empty());
        // A good image after a refusal is accepted again.
        view.chosen = make_image();
        dialog.on_open_image();
        EXPECT_TRUE(view.take_messages().empty());
        EXPECT_EQ("fw.bin", view.text(IDC_IMAGE_NAME));
    }
}

TEST_F(Dialog, OpenWhileSendingOrCancelled)
{
    opened();
    send_flag = 1;
    view.chosen = dir.path("other.bin");
    dialog.on_open_image();
    EXPECT_EQ(std::vector<std::string>{"Stop sending first"}, view.take_messages());
    // The refusal comes before the file dialog: the count is still 1, from opened().
    EXPECT_EQ(1, view.file_dialogs);
    send_flag = 0;
    // A cancelled choice is no refusal. The image opened before stays, with its texts and rows,
    // and no message appears.
    view.chosen.clear();
    dialog.on_open_image();
    EXPECT_EQ(2, view.file_dialogs);
    EXPECT_EQ("fw.bin", view.text(IDC_IMAGE_NAME));
    EXPECT_EQ(3u, view.rows.size());
}

TEST_F(Dialog, StartSendsWithTheDialogsChoices)
{
    opened();
    view.ip = "239.255.255.250";
    view.interval = 6;  // 100ms
    view.card = 1;
    // A row is covered when it is ticked or selected. The first is covered by its selection alone,
    // the second is not although the description says cover, and the third is covered by its tick.
    view.rows[0].selected = true;  // selected, not ticked: covered
    view.rows[1].ticked = false;
    view.rows[2].ticked = true;
    dialog.on_start();
    EXPECT_TRUE(view.take_messages().empty());
    EXPECT_STREQ("239.255.255.250", multicast_ip_text);
    EXPECT_STREQ("100ms", interval_text);
    EXPECT_EQ(1, partition_table[0].cover);
    EXPECT_EQ(0, partition_table[1].cover);
    EXPECT_EQ(1, partition_table[2].cover);
    EXPECT_EQ(std::vector<int>{1}, platform.started);
    EXPECT_TRUE(view.timer);
    for (int id : LOCKED_WHILE_SENDING)
        EXPECT_FALSE(view.is_enabled(id)) << id;
    EXPECT_TRUE(view.is_enabled(IDC_STOP));
    // Start also saves the chosen group and interval, so they are back at the next opening.
    EXPECT_EQ("//******conf.dat*****\r\n//******do not change this file*****\r\n"
              "MULTICAST_IP=239.255.255.250\r\nINTERVAL_TIME=100ms\r\n",
              read_file(dir.path("conf.dat")));
}

TEST_F(Dialog, StartRefusesGroupsOutside224To239)
{
    opened();
    for (const char *group : {"240.0.0.1", "192.168.1.1", "223.255.255.255", "0.0.0.0"}) {
        SCOPED_TRACE(group);
        view.ip = group;
        dialog.on_start();
        EXPECT_EQ(std::vector<std::string>{"Multicast IP Address invalid"}, view.take_messages());
        EXPECT_TRUE(platform.started.empty());
        EXPECT_FALSE(fs::exists(dir.path("conf.dat")));
        EXPECT_TRUE(view.is_enabled(IDC_START));
    }
}

TEST_F(Dialog, IntervalOutsideTheListIsKept)
{
    write_file("conf.dat", "MULTICAST_IP=224.0.0.119\r\nINTERVAL_TIME=15ms\r\n");
    opened();
    // No item is selected, so Start has nothing to take from the list and must keep the text
    // loaded from conf.dat instead of replacing it.
    EXPECT_EQ(-1, view.interval);
    dialog.on_start();
    EXPECT_STREQ("15ms", interval_text);
    EXPECT_EQ(1u, platform.started.size());
}

TEST_F(Dialog, StartRechecksTheImage)
{
    opened();
    // The file now differs in length and in CRC. Length is checked first, so its message is the
    // one shown.
    write_file(dir.path("fw.bin"), "changed since it was opened");
    dialog.on_start();
    EXPECT_EQ(std::vector<std::string>{"Image file length error"}, view.take_messages());
    expect_image_cleared();
    EXPECT_TRUE(platform.started.empty());
}

TEST_F(Dialog, StartWhileSendingSaysSo)
{
    opened();
    // With the flag set Start refuses at once: it neither waits for the sender nor touches the
    // image shown.
    send_flag = 1;
    dialog.on_start();
    EXPECT_EQ(std::vector<std::string>{"Sending now"}, view.take_messages());
    EXPECT_TRUE(platform.started.empty());
    EXPECT_TRUE(platform.waits.empty());
    EXPECT_EQ("fw.bin", view.text(IDC_IMAGE_NAME));
}

// A new run waits for the stopped one, never more than a second: the
// window does not answer meanwhile.
TEST_F(Dialog, StartAfterStopWaitsForTheOldThread)
{
    opened();
    view.interval = 7;  // 200ms
    dialog.on_start();
    // The fake platform does not set the flag, and without it on_stop() would take the sender for
    // stopped.
    send_flag = 1;  // the thread has opened the image
    dialog.on_stop();
    EXPECT_EQ(0, send_flag.load());
    dialog.on_start();
    // Both starts ask for the same 1000 ms, the first one too, and the 200ms interval does not
    // change that.
    EXPECT_EQ((std::vector<unsigned>{1000, 1000}), platform.waits);
    EXPECT_EQ(2u, platform.started.size());

    send_flag = 1;
    dialog.on_stop();
    // The old sender now outlasts the wait. The new run is refused, and the controls must be free
    // again so that the user can retry.
    platform.sender_ends = false;
    dialog.on_start();
    EXPECT_EQ(std::vector<std::string>{"Sending now"}, view.take_messages());
    EXPECT_EQ(2u, platform.started.size());
    expect_idle_controls();
}

// A pause of days in conf.dat: clamped and logged once at the opening,
// saved clamped, and Start after Stop still waits a second at most.
TEST_F(Dialog, PauseOfDaysFromConfDatIsClamped)
{
    write_file("conf.dat", "MULTICAST_IP=224.0.0.119\r\nINTERVAL_TIME=99999999999999ms\r\n");
    // Must exist before opened(), because the clamping is logged while conf.dat is read there.
    log_capture log;
    opened();
    EXPECT_STREQ("1000ms", interval_text);
    EXPECT_EQ(-1, view.interval);
    EXPECT_EQ(std::vector<std::string>{"KOV: INTERVAL_TIME 99999999999999 from conf.dat is longer than the "
                                       "bound: clamped to 1000ms"},
              log.lines());
    dialog.on_start();
    send_flag = 1;
    dialog.on_stop();
    platform.sender_ends = false;
    dialog.on_start();
    EXPECT_EQ(std::vector<std::string>{"Sending now"}, view.take_messages());
    // The wait is 1000 ms both times, not derived from the number in the file.
    EXPECT_EQ((std::vector<unsigned>{1000, 1000}), platform.waits);
    EXPECT_EQ(1u, platform.started.size());
    // The later steps work with the clamped text, so no second line is logged.
    EXPECT_EQ(1u, log.lines().size());
    EXPECT_EQ("//******conf.dat*****\r\n//******do not change this file*****\r\n"
              "MULTICAST_IP=224.0.0.119\r\nINTERVAL_TIME=1000ms\r\n",
              read_file(dir.path("conf.dat")));
}

TEST_F(Dialog, StopTogglesControlsOrSaysAlreadyStopped)
{
    opened();
    // Nothing was started, so the flag is 0 and Stop answers with a message only.
    dialog.on_stop();
    EXPECT_EQ(std::vector<std::string>{"Already stoped"}, view.take_messages());
    dialog.on_start();
    send_flag = 1;
    dialog.on_stop();
    EXPECT_EQ(0, send_flag.load());
    EXPECT_TRUE(view.take_messages().empty());
    expect_idle_controls();
    // The first Stop cleared the flag, so a second one counts as already stopped.
    dialog.on_stop();
    EXPECT_EQ(std::vector<std::string>{"Already stoped"}, view.take_messages());
}

TEST_F(Dialog, TimerShowsCountersAndCappedProgress)
{
    opened();
    // Progress is packets * 1024 * 100 / length, rounded down and held at 100. One packet of 3000
    // bytes gives 102400 / 3000 = 34; three give 102 and show 100, because the last packet is
    // padded. 50000 packets give the product 5120000000, more than 32 bits hold, and 76 percent of
    // 64 MiB.
    const struct { uint32_t length, packet; int progress; } cases[] = {
        {3000, 0, 0}, {3000, 1, 34}, {3000, 3, 100}, {1025, 2, 100},
        {64u << 20, 50000, 76},         // 32-bit arithmetic would wrap here
        {0xFFFFFFFFu, 0x3FFFFF, 99},
    };
    for (const auto &c : cases) {
        image_length = c.length;
        packet_no = c.packet;
        round_count = 7;
        dialog.on_timer();
        EXPECT_EQ(c.progress, view.progress) << c.length << " " << c.packet;
        EXPECT_EQ(std::to_string(c.packet), view.text(IDC_PACKET_NO));
        EXPECT_EQ("7", view.text(IDC_ROUNDS));
    }
    // Length 0 means no image has been sized yet: the progress is left alone, so there is no
    // division by zero.
    view.progress = -1;
    image_length = 0;
    dialog.on_timer();
    EXPECT_EQ(-1, view.progress);
    EXPECT_TRUE(view.take_messages().empty());
}

// The sender leaves its failure code in send_result. The timer shows the matching message, sets
// the code back to 0 and frees the controls, so the next tick stays silent.
TEST_F(Dialog, TimerReportsThreadFailuresOnce)
{
    const struct { int code; const char *message; } cases[] = {
        {2, "Open image file error"}, {3, "Internal error"}, {10, "Socket error"},
        {12, "Send packs error"}, {16, "Netcard IP address error"}};
    opened();
    for (const auto &c : cases) {
        dialog.on_start();
        // Makes sure Start has locked the controls; otherwise finding them free after the timer
        // would prove nothing.
        ASSERT_FALSE(view.is_enabled(IDC_START));
        send_result = c.code;
        dialog.on_timer();
        EXPECT_EQ(std::vector<std::string>{c.message}, view.take_messages());
        EXPECT_EQ(0, send_result.load());
        expect_idle_controls();
        dialog.on_timer();
        EXPECT_TRUE(view.take_messages().empty());
    }
}

TEST_F(Dialog, DefaultRefreshAndClose)
{
    write_file("conf.dat", "MULTICAST_IP=239.9.9.9\r\nINTERVAL_TIME=5ms\r\n");
    dialog.on_init();
    EXPECT_EQ(2, view.interval);
    dialog.on_default();
    EXPECT_EQ("224.0.0.119", view.ip);
    EXPECT_EQ(4, view.interval);
    EXPECT_STREQ("20ms", interval_text);

    platform.cards = {"wlan0...IP:198.51.100.4"};
    // Cleared by hand, so that card 0 below shows a selection made by the refresh.
    view.card = -1;
    dialog.on_refresh();
    EXPECT_EQ(platform.cards, view.cards);
    EXPECT_EQ(0, view.card);
    // One listing came from on_init() and one from on_refresh().
    EXPECT_EQ(2, platform.enumerations);

    // Set by hand to play a running sender without Start; closing has to clear the flag and stop
    // the timer.
    view.timer = true;
    send_flag = 1;
    dialog.on_close();
    EXPECT_EQ(0, send_flag.load());
    EXPECT_FALSE(view.timer);
}

}  // namespace
