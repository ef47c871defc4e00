/*
 * Drives the code that turns changed parameter paths into pending list entries, a value-change
 * event and, for some paths, a post on SEM_INFORM. The fixture resets the engine and loads the
 * parameter definitions; a test then calls the functions directly and compares the resulting
 * state. List and events are read back as text ending in a sent mark, so one assertion covers
 * content, order and mark together. This state is shared by the whole process, which is why tests
 * that loop over cases clear it at the start of each turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cwmp/tr069_param_change.h"
#include "event_test_support.h"

namespace {

using evtest::changed;
using evtest::events;
using Strings = std::vector<std::string>;

// The paths are picked for their notification attribute: passive ones are listed and queue an
// event, the active one can also lead to a post, and kOff and kWrong leave no trace.
const char *const kPassive = "InternetGatewayDevice.ManagementServer.Username";
const char *const kPassive2 = "InternetGatewayDevice.ManagementServer.PeriodicInformInterval";
const char *const kActive = "InternetGatewayDevice.ManagementServer.ConnectionRequestURL";
const char *const kOff = "InternetGatewayDevice.ManagementServer.URL";
const char *const kWrong = "InternetGatewayDevice.ManagementServer.ParameterKey";  // noti 7
const char *const kUnknown = "InternetGatewayDevice.ManagementServer.NoSuchThing";
const char *const kObject = "InternetGatewayDevice.ManagementServer.";

class ValueChange : public ::testing::Test {
protected:
    void SetUp() override {
        evtest::reset_engine();
        evtest::load_definitions();
    }
};

TEST_F(ValueChange, ChangedListKeepsOneUnsentNodePerPath) {
    EXPECT_EQ(0, add_changed_param(kPassive));
    EXPECT_EQ(0, add_changed_param(kPassive));
    EXPECT_EQ((Strings{std::string(kPassive) + "|0"}), changed());

    // Reported again while the Inform carrying it is in progress: a second
    // node survives the flush and goes with the next Inform.
    evtest::mark_changed_sent();
    EXPECT_EQ(0, add_changed_param(kPassive));
    EXPECT_EQ(0, add_changed_param(kActive));
    EXPECT_EQ((Strings{std::string(kPassive) + "|1", std::string(kPassive) + "|0",
                       std::string(kActive) + "|0"}),
              changed());
    // The flush removes the nodes marked sent. Of the three nodes the first goes, and the later
    // report of the same path stays.
    EXPECT_EQ(0, flush_changed_param_list());
    EXPECT_EQ((Strings{std::string(kPassive) + "|0", std::string(kActive) + "|0"}), changed());
}

TEST_F(ValueChange, OverlongPathIsCutTo255Characters) {
    std::string path(300, 'p');
    EXPECT_EQ(0, add_changed_param(path.c_str()));
    EXPECT_EQ(0, add_changed_param(path.c_str()));  // the cut text is the same node
    EXPECT_EQ((Strings{std::string(255, 'p') + "|0"}), changed());
    EXPECT_EQ(-1, add_changed_param(nullptr));
}

struct ValChangedCase {
    const char *name;
    std::vector<const char *> paths;
    // 2 if an active path was listed, 1 if passive ones alone were, 0 if there was nothing to
    // report, -1 for a path that is no known parameter.
    int result;
    // Paths listed before a failure stay listed: with an unknown second path the first remains,
    // the third is not reached and no event is queued.
    Strings listed;
    bool event;
};

TEST_F(ValueChange, ValChangedAppliesTheNotificationAttribute) {
    const std::string p = kPassive, p2 = kPassive2, a = kActive;
    const ValChangedCase cases[] = {
        {"passive and active", {kPassive, kActive}, 2, {p + "|0", a + "|0"}, true},
        {"two passive", {kPassive, kPassive2}, 1, {p + "|0", p2 + "|0"}, true},
        {"notification off", {kOff}, 0, {}, false},
        {"wrong attribute", {kWrong}, 0, {}, false},
        {"passive then nulls", {kPassive, nullptr, nullptr}, 1, {p + "|0"}, true},
        {"none", {}, 0, {}, false},
        {"unknown second path", {kPassive, kUnknown, kActive}, -1, {p + "|0"}, false},
        {"object path", {kObject}, -1, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists start empty for each case. The semaphore needs no reset because its count
        // must stay 0 throughout.
        ASSERT_EQ(0, init_event_list());
        ASSERT_EQ(0, init_changed_param_name_list());
        // Local change reports call it holding the outer lock; it must not
        // take that lock again.
        pthread_mutex_lock(&process_inform_mutex_lock);
        int result = val_changed(c.paths.data(), static_cast<int>(c.paths.size()));
        pthread_mutex_unlock(&process_inform_mutex_lock);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.listed, changed());
        EXPECT_EQ(c.event ? Strings{"4 VALUE CHANGE||0"} : Strings{}, events());
        EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));  // the caller posts for 2
    }
}

TEST_F(ValueChange, ValChangeNotifyPostsOnlyForActive) {
    struct {
        const char *path;
        int posts;
        bool listed;
    } const cases[] = {
        {kActive, 1, true},
        {kPassive, 0, true},
        {kOff, 0, false},
        {kWrong, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The active case leaves a post and a list entry behind, which would spoil the next case.
        // The definitions from SetUp must survive this reset, as the lookup below needs them.
        evtest::reset_engine();
        auto *def = static_cast<TRFParam *>(param_search(c.path));
        ASSERT_NE(nullptr, def);
        pthread_mutex_lock(&process_inform_mutex_lock);
        EXPECT_EQ(0, val_change_notify(def, c.path, "new value"));
        pthread_mutex_unlock(&process_inform_mutex_lock);
        EXPECT_EQ(c.posts, testsupport::sem_count(&SEM_INFORM));
        EXPECT_EQ(c.listed ? Strings{std::string(c.path) + "|0"} : Strings{}, changed());
        EXPECT_EQ(c.listed ? Strings{"4 VALUE CHANGE||0"} : Strings{}, events());
    }
    EXPECT_EQ(-1, val_change_notify(nullptr, kActive, "v"));
}

TEST_F(ValueChange, AclChangedQueuesBootstrapWithoutPosting) {
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    evtest::mark_events_sent();
    EXPECT_EQ(0, ACL_changed());
    // The second call finds the unsent bootstrap event and adds no duplicate.
    EXPECT_EQ(0, ACL_changed());
    EXPECT_EQ((Strings{"1 BOOT||1", "0 BOOTSTRAP||0"}), events());
    EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
}

}  // namespace
