// Saving the value store: file order, failures, concurrent saves, modes.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/mib_xml_parse_to_objtree.h"
#include "mib_test_support.h"
#include "runtime/sync_and_mutex.h"

namespace {

using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// The parameter that tells one save from the next: tests set it to "1", "2" and so on, then
// holds() and monotonic_rename look for its text in the file. Both spell out the last part of this
// path, so a new parameter here has to be changed there too.
const char *const kRetry = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_retry_times";

// What the hooks saw, and which step fails.
std::vector<std::string> g_calls;
// Empty lets the hooks pass through to the real calls. A value stays in force until it is
// overwritten, so a test that wants a later save to succeed puts the default operations back,
// which do not read it.
std::string g_fail;  // "write", "flush", "sync", "link", "rename_lastok", "rename_tmp"

bool ends_with(const char *s, const char *suffix) {
    const size_t n = strlen(s), m = strlen(suffix);
    // The length is compared first; with a suffix longer than s, the pointer s + n - m would lie
    // before the string.
    return n >= m && strcmp(s + n - m, suffix) == 0;
}

size_t hook_write(const void *data, size_t size, size_t count, FILE *fp) {
    // The hooks record before they decide to fail, so the step that failed is still the last one
    // seen in g_calls.
    g_calls.push_back("write");
    if (g_fail == "write") {
        errno = ENOSPC;
        // A count below the one asked for is how fwrite reports an error: of 4096 items the caller
        // sees 2048 written, as on a full disk, although nothing reached the file.
        return count / 2;
    }
    return fwrite(data, size, count, fp);
}
int hook_flush(FILE *fp) {
    g_calls.push_back("flush");
    if (g_fail == "flush") {
        errno = ENOSPC;
        return EOF;
    }
    return fflush(fp);
}
int hook_sync(int fd) {
    g_calls.push_back("sync");
    if (g_fail == "sync") {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}
int hook_link(const char *from, const char *to) {
    // A path is shortened only when it ends as expected. Any other argument is recorded whole, and
    // the comparison with the expected list then fails and shows it.
    g_calls.push_back(std::string("link ") + (ends_with(from, "/cpe_mib.xml") ? "cur" : from) + " " +
                      (ends_with(to, "/cpe_mib.xml_lastok") ? "lastok" : to));
    // The rename to the lastok name is reached only after the link was refused, so "rename_lastok"
    // has to fail the link as well.
    if (g_fail == "link" || g_fail == "rename_lastok") {
        errno = EPERM;
        return -1;
    }
    return link(from, to);
}
int hook_rename(const char *from, const char *to) {
    const bool to_lastok = ends_with(to, "/cpe_mib.xml_lastok");
    // A link leaves the current name in place until the new file is renamed over it. After a
    // rename to lastok that name is gone for a moment, and this extra entry makes the gap visible
    // in the recorded order.
    if (!to_lastok && access(to, F_OK) != 0) g_calls.push_back("(cur missing)");
    g_calls.push_back(to_lastok ? "rename cur lastok" : "rename tmp cur");
    // One function serves both renames, so the target name decides which of the two failures
    // applies.
    if ((to_lastok && g_fail == "rename_lastok") || (!to_lastok && g_fail == "rename_tmp")) {
        errno = EIO;
        return -1;
    }
    return rename(from, to);
}

// The order is that of the fields of mib_save_ops. The check of the store stays the real one; the
// five file operations are replaced.
const mib_save_ops kRecording = {check_cpe_mib_by_param, hook_write, hook_flush, hook_sync, hook_link,
                                 hook_rename};

int file_mode(const std::string &file) {
    struct stat st;
    // The mask keeps the permission, set-id and sticky bits and drops the file type. A missing
    // file gives -1, which no masked mode can equal, so a comparison with 0600 fails for it.
    return stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Saves the store with the file operations in mib_save_hooks replaced by recording, failing or
// slow ones, then checks the order of the calls and the content and mode of three files: the
// current store, the previous one and the temporary one. A test starts with none of these files,
// the retry count "1" in an otherwise empty store and the real operations. The hooks are global,
// so reset_store puts them back before and after a test; otherwise a replaced operation would
// reach the next one.
class MibSave : public ::testing::Test {
protected:
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
        g_calls.clear();
        g_fail.clear();
        cur_ = path("/qvconf/cpe_mib.xml");
        lastok_ = path("/qvconf/cpe_mib.xml_lastok");
        tmp_ = path("/qvconf/cpe_mib.xml_tmp");
        // A file left by an earlier test would pass for the result of a save and spoil checks such
        // as the one that cur_ does not exist yet.
        for (const std::string &f : {cur_, lastok_, tmp_}) testsupport::remove_file(f);
        set_retry("1");
    }
    void TearDown() override { mibtest::reset_store(); }

    // A failed ASSERT in a helper leaves the helper alone; the calling test is marked as failed
    // but runs on.
    static void set_retry(const char *v) { ASSERT_EQ(0, setParamValue_s(kRetry, v)); }
    // The parameter without which no file loads, and the retry count.
    static void loadable_store() {
        mibtest::reset_store();
        ASSERT_EQ(0, setParamValue_s("InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable", "enable"));
        // reset_store has just dropped the count that SetUp stored, so it is set again.
        set_retry("1");
    }
    static bool holds(const std::string &file, const std::string &v) {
        // The closing "<" belongs to the search: without it, looking for "1" would also find "10".
        // The name has to be the last attribute, so a parameter written with noti would not match.
        return read_file(file).find("\"X_ZOL_COM_retry_times\">" + v + "<") != std::string::npos;
    }

    std::string cur_, lastok_, tmp_;
};

// The order matters: the text is flushed and synced under the temporary name before any name
// changes, so cpe_mib.xml is not replaced by data that may not have reached the disk. The link
// then keeps the old content as lastok, and one rename puts the new text in place.
TEST_F(MibSave, WritesTheTemporaryFileThenSwitchesNames) {
    ASSERT_EQ(0, save_cpe_mib_xml());  // first save: no cpe_mib.xml yet
    ASSERT_TRUE(holds(cur_, "1"));
    set_retry("2");
    // Swapped in after the first save, so that g_calls holds the steps of the second one alone.
    mib_save_hooks = kRecording;
    ASSERT_EQ(0, save_cpe_mib_xml());
    EXPECT_EQ((std::vector<std::string>{"write", "flush", "sync", "link cur lastok", "rename tmp cur"}), g_calls);
    EXPECT_TRUE(holds(cur_, "2"));
    EXPECT_TRUE(holds(lastok_, "1"));
    EXPECT_FALSE(testsupport::exists(tmp_));
    // rfind with position 0 can match only at the very start, so the result 0 means that the file
    // begins with the declaration.
    EXPECT_EQ(0, read_file(cur_).rfind(MIB_XML_DECLARATION, 0));
    EXPECT_EQ(0600, file_mode(cur_));
    EXPECT_EQ(0600, file_mode(lastok_));
}

TEST_F(MibSave, RenamesWhereLinksAreRefused) {
    ASSERT_EQ(0, save_cpe_mib_xml());
    set_retry("2");
    mib_save_hooks = kRecording;
    g_fail = "link";
    ASSERT_EQ(0, save_cpe_mib_xml());
    EXPECT_EQ((std::vector<std::string>{"write", "flush", "sync", "link cur lastok", "rename cur lastok",
                                        "(cur missing)", "rename tmp cur"}),
              g_calls);
    EXPECT_TRUE(holds(cur_, "2"));
    EXPECT_TRUE(holds(lastok_, "1"));

    // When the second rename then fails, the previous store goes back.
    set_retry("3");
    g_fail = "link";
    // This refuses a rename onto cpe_mib.xml but lets the one to lastok through. The value "2" can
    // therefore be back under the current name only if the save restores it without going through
    // this hook.
    mib_save_hooks.rename = [](const char *from, const char *to) {
        if (ends_with(to, "/cpe_mib.xml")) {
            errno = EIO;
            return -1;
        }
        return rename(from, to);
    };
    EXPECT_EQ(-1, save_cpe_mib_xml());
    EXPECT_TRUE(holds(cur_, "2"));
}

TEST_F(MibSave, FailedStepLeavesTheStoreAsItWasAndALaterSaveCatchesUp) {
    const char *steps[] = {"write", "flush", "sync", "rename_lastok", "rename_tmp"};
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        mibtest::reset_store();
        set_retry("old");
        mib_save_hooks = mib_save_default_ops;
        // From the second round on, cur still holds "new" from the round before. The first save
        // moves that into lastok and writes "old"; the second brings "old" into lastok as well.
        ASSERT_EQ(0, save_cpe_mib_xml());
        ASSERT_EQ(0, save_cpe_mib_xml());  // lastok and cur both hold "old"
        const std::string before = read_file(cur_);

        set_retry("new");
        // With the mark cleared here, the 1 expected below has to come from the failed save and
        // not from set_retry.
        tr069mib_saved(0);
        mib_save_hooks = kRecording;
        g_fail = step;
        EXPECT_EQ(-1, save_cpe_mib_xml());
        EXPECT_EQ(before, read_file(cur_));
        EXPECT_EQ(1, isTr069mib_need_save());  // the change stays marked
        // These three steps fail before any name is touched, so lastok must be as before. For the
        // two rename steps its content is left open.
        if (strcmp(step, "write") == 0 || strcmp(step, "flush") == 0 || strcmp(step, "sync") == 0) {
            EXPECT_TRUE(holds(lastok_, "old"));
        }

        mib_save_hooks = mib_save_default_ops;
        // The pass saves only a marked store, so the result 0 also proves that the mark from the
        // failure was still there.
        ASSERT_EQ(0, mib_save_thread_pass());
        EXPECT_TRUE(holds(cur_, "new"));
        EXPECT_EQ(0, isTr069mib_need_save());
    }
}

TEST_F(MibSave, TemporaryFileIsPrivateEvenWhenItExisted) {
    write_file(tmp_, "stale");
    // An explicit chmod is not reduced by the umask, so the old file really is open to others
    // before the save.
    chmod(tmp_.c_str(), 0666);
    mib_save_hooks = kRecording;
    // A save that ends at the sync leaves the temporary file behind, where its mode can be read; a
    // complete save would rename it away.
    g_fail = "sync";
    EXPECT_EQ(-1, save_cpe_mib_xml());
    EXPECT_EQ(0600, file_mode(tmp_));

    // A store that another tool left readable becomes private with its copy.
    mib_save_hooks = mib_save_default_ops;
    write_file(cur_, read_file(std::string(SOURCE_DIR) + "/sim/fixtures/cpe_mib.xml"));
    chmod(cur_.c_str(), 0644);
    // lastok takes over the very file that was cur, by link or by rename, so its 0644 would carry
    // over unless the save changes it.
    ASSERT_EQ(0, save_cpe_mib_xml());
    EXPECT_EQ(0600, file_mode(cur_));
    EXPECT_EQ(0600, file_mode(lastok_));
}

TEST_F(MibSave, RefusedSavesWriteNothing) {
    ASSERT_EQ(0, save_cpe_mib_xml());
    const std::string before = read_file(cur_);

    // The definition file no longer loads.
    const std::string param = path("/qvconf/param.xml");
    const std::string good = read_file(param);
    write_file(param, "broken");
    set_retry("2");
    tr069mib_saved(0);
    EXPECT_EQ(-1, save_cpe_mib_xml());
    EXPECT_EQ(1, isTr069mib_need_save());
    // Put back before the last check, since later tests need a definition file that loads. The
    // checks above are EXPECT, so a failure there does not skip this line.
    write_file(param, good);
    EXPECT_EQ(before, read_file(cur_));
}

TEST_F(MibSave, StoreOfAnySizeSavesAndLoadsBackUnchanged) {
    // Well past the 1,000,000 bytes that once bounded the text; the first
    // save of the process has to grow its buffer, the second starts big.
    loadable_store();
    const int count = 1500;
    // The texts run from 1002 characters for 0 to 1005 for 1499, below the 1023 that a load keeps.
    // Number and letter both depend on i, so a value under the wrong name shows.
    auto value = [](int i) { return std::to_string(i) + "-" + std::string(1000, static_cast<char>('a' + i % 26)); };
    ObjNode *big = getObject("InternetGatewayDevice.X_ZOL_AGENT.Big.");
    ASSERT_NE(nullptr, big);
    for (int i = 0; i < count; ++i) {
        ParamNode *p = addParamNodeToCurrentObjNode_byParamName(("P" + std::to_string(i)).c_str(), big);
        // The value is placed in the node directly, without setParamValue_s, so the buffer for a
        // long one has to be allocated here.
        p->ex_value = static_cast<char *>(calloc(1, MIB_EX_VALUE_SIZE));
        strcpy(p->ex_value, value(i).c_str());
    }
    ASSERT_EQ(0, save_cpe_mib_xml());
    const std::string first = read_file(cur_);
    // 1500 values of at least 1002 characters come to 1,503,000 bytes before any markup is
    // counted.
    EXPECT_GT(first.size(), 1500000u);
    EXPECT_EQ(0, first.rfind(MIB_XML_DECLARATION, 0));

    mibtest::reset_store();
    ASSERT_EQ(0, load_main_cpe_xml_mib());
    for (int i = 0; i < count; ++i) {
        const std::string p = "InternetGatewayDevice.X_ZOL_AGENT.Big.P" + std::to_string(i);
        ASSERT_EQ(value(i), mibtest::value_of(p.c_str())) << p;
    }
    EXPECT_EQ("1", mibtest::value_of(kRetry));
    ASSERT_EQ(0, save_cpe_mib_xml());
    EXPECT_EQ(first, read_file(cur_));
}

// A value's way through the store: what the set answers, the text written
// for it and what a load of that file gives back. Tab, line feed and carriage
// return are kept as character references; other control bytes and bytes of
// 0x80 and above are refused at once, so the value stored before stays.
TEST_F(MibSave, ValuesThroughSetSaveAndReload) {
    const char *const kUrl = "InternetGatewayDevice.ManagementServer.URL";
    struct Case {
        const char *value;
        int set_result;
        const char *saved;     // the param element's text in the file
        const char *reloaded;  // the value after loading that file
    };
    const Case cases[] = {
        {"ctl\x01z", -1, "old", "old"},
        {"esc\x1b[0m", -1, "old", "old"},
        {"a\tb", 0, "a&#9;b", "a\tb"},
        {"line1\nline2", 0, "line1&#10;line2", "line1\nline2"},
        {"dos\r\nend", 0, "dos&#13;&#10;end", "dos\r\nend"},
        {"\tlead and trail\n", 0, "&#9;lead and trail&#10;", "\tlead and trail\n"},
        {"x\x80", -1, "old", "old"},
        {"utf8 \xc3\xa9", -1, "old", "old"},
        {"plain text", 0, "plain text", "plain text"},
        {"a<b&c", 0, "a&lt;b&amp;c", "a<b&c"},
        {"del\x7f", 0, "del\x7f", "del\x7f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        loadable_store();
        // Stored first, so that a refused value shows up as "old" in the file and after the
        // reload.
        ASSERT_EQ(0, setParamValue_s(kUrl, "old"));
        EXPECT_EQ(c.set_result, setParamValue_s(kUrl, c.value));
        ASSERT_EQ(0, save_cpe_mib_xml());
        // Name, text and end tag are searched as one piece; a value that was cut or had something
        // added would not match.
        EXPECT_NE(std::string::npos, read_file(cur_).find(std::string("\"URL\">") + c.saved + "</param>"));
        mibtest::reset_store();
        ASSERT_EQ(0, load_main_cpe_xml_mib());
        EXPECT_EQ(c.reloaded, mibtest::value_of(kUrl));
    }

    // A long value keeps them too.
    const std::string long_value = std::string(600, 'v') + "\t\r\n" + std::string(300, 'w');
    loadable_store();
    // 903 characters, still below the 1023 a load keeps, with the three control characters at 600
    // to 602.
    ASSERT_EQ(0, setParamValue_s(kUrl, long_value.c_str()));
    ASSERT_EQ(0, save_cpe_mib_xml());
    mibtest::reset_store();
    ASSERT_EQ(0, load_main_cpe_xml_mib());
    EXPECT_EQ(long_value, mibtest::value_of(kUrl));
}

// Without the mark a pass returns 1 and writes nothing; with it, the pass saves, clears the mark
// and returns 0.
TEST_F(MibSave, SaveThreadPassUsesTheMark) {
    tr069mib_saved(0);
    EXPECT_EQ(1, mib_save_thread_pass());
    EXPECT_FALSE(testsupport::exists(cur_));
    tr069mib_need_save();
    EXPECT_EQ(0, mib_save_thread_pass());
    EXPECT_EQ(0, isTr069mib_need_save());
    EXPECT_TRUE(holds(cur_, "1"));
}

TEST_F(MibSave, SavePeriodTakesOnlyFiveSecondsOrMore) {
    // Starting from 9 shows that 4 and 0 are ignored and not raised to the minimum of 5.
    setCfgSavePeriodNew(9);
    EXPECT_EQ(9u, cfgSavePeriod);
    setCfgSavePeriodNew(4);
    EXPECT_EQ(9u, cfgSavePeriod);
    setCfgSavePeriodNew(0);
    EXPECT_EQ(9u, cfgSavePeriod);
    setCfgSavePeriodNew(5);
    EXPECT_EQ(5u, cfgSavePeriod);
}

// Value on disk at each switch of names; guarded by mib_save_mutex_lock,
// under which the hook runs.
long g_last_on_disk = -1;
bool g_went_back = false;

// Holding the file lock a little longer lets savers with different snapshots
// queue up for it.
size_t slow_write(const void *data, size_t size, size_t count, FILE *fp) {
    usleep(300);
    return fwrite(data, size, count, fp);
}

int monotonic_rename(const char *from, const char *to) {
    if (ends_with(to, "/cpe_mib.xml")) {
        const std::string text = read_file(from);
        const std::string key = "\"X_ZOL_COM_retry_times\">";
        const size_t at = text.find(key);
        // A file without the count gives -2, which is below the starting value of -1 and so counts
        // as going back.
        const long v = at == std::string::npos ? -2 : atol(text.c_str() + at + key.size());
        // An equal value is fine: two savers may have taken the same snapshot.
        if (v < g_last_on_disk) g_went_back = true;
        g_last_on_disk = v;
    }
    return rename(from, to);
}

TEST_F(MibSave, ConcurrentSavesNeverPutAnOlderSnapshotBack) {
    g_last_on_disk = -1;
    g_went_back = false;
    mib_save_hooks.write = slow_write;
    mib_save_hooks.rename = monotonic_rename;
    const unsigned int last = 300;
    std::atomic<bool> done{false};
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t) {
        savers.emplace_back([&done] {
            while (!done.load()) EXPECT_EQ(0, save_cpe_mib_xml());
            // This save starts after done was seen, and so after the last set; that is why 300
            // must be on disk at the end.
            EXPECT_EQ(0, save_cpe_mib_xml());
        });
    }
    // Starts at 2 because SetUp stored 1. The pause is shorter than the 300 microseconds of
    // slow_write, so the value can move on while a save is still writing.
    for (unsigned int v = 2; v <= last; ++v) {
        ASSERT_EQ(0, setParamValue_u(kRetry, &v));
        usleep(100);
    }
    done = true;
    for (std::thread &t : savers) t.join();
    pthread_mutex_lock(&mib_save_mutex_lock);
    EXPECT_FALSE(g_went_back);
    EXPECT_EQ(static_cast<long>(last), g_last_on_disk);
    pthread_mutex_unlock(&mib_save_mutex_lock);
    EXPECT_TRUE(holds(cur_, std::to_string(last)));
    EXPECT_EQ(0600, file_mode(cur_));
    EXPECT_EQ(0600, file_mode(lastok_));
}

}  // namespace
