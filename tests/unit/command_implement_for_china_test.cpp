// Local subscriber registration: which requests are taken, what reaches the
// device and the store, the attempt limit, and the Inform doorbell.
#include "localmsg/command_implement_for_china.h"

#include <gtest/gtest.h>

#include <string>

#include "cwmp/session_sems.h"
#include "datamodel/param_result.h"
#include "device/boot_version_control.h"
#include "devlib_support.h"
#include "event_test_support.h"
#include "localmsg_test_support.h"
#include "mib_test_support.h"

namespace {

using testsupport::path;

// The UserName and UserId paths the tests send have no param element here, so a registration
// cannot depend on their being defined. What the tests do read through this tree are the Status
// and State getters and the writable Password.
const char kDefinitions[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib><lib name="/qvrom/lib/libsarnic.so"/></devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <obj name="X_DW-NET_UserInfo" rw="0">
            <param name="Status" type="u" rw="0" dev_func="dev_X_DW_UserInfo_Status"/>
        </obj>
        <obj name="X_RBSV_UserInfo" rw="0">
            <param name="Status" type="u" rw="0" dev_func="dev_X_RBSV_UserInfo_Status"/>
            <param name="Password" type="s" rw="1" dev_func="dev_X_RBSV_UserInfo_Password" noti="2"/>
        </obj>
        <obj name="X_PLUMORA_RegistInfo" rw="0">
            <param name="State" type="u" rw="0" dev_func="dev_X_PLUMORA_RegistInfo_State"/>
        </obj>
    </obj>
</TR069>
)";

const char kDwName[] = "InternetGatewayDevice.X_DW-NET_UserInfo.UserName";
const char kDwId[] = "InternetGatewayDevice.X_DW-NET_UserInfo.UserId";
const char kPassword[] = "InternetGatewayDevice.X_RBSV_UserInfo.Password";

// A missing state file reads as an empty string, so an expected "" covers both a value that was
// not set and one set to nothing.
std::string device(const char *fn) {
    const std::string file = devlib::state("values/" + std::string(fn));
    return testsupport::exists(file) ? testsupport::read_file(file) : "";
}
// Writes the same file that device() reads, which lets a test seed the device before the call it
// checks.
void set_device(const char *fn, const std::string &v) { devlib::write_state("values/" + std::string(fn), v); }

// The registration flags, the edition and the device's attempt count outlive a single call, so
// SetUp puts them back to the state of a device that has not registered yet. Tests that go through
// with a registration change them in a child process, which leaves this process as SetUp made it.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        evtest::reset_engine();
        ASSERT_EQ(0, devlib::load_param_xml(kDefinitions));
        mibtest::reset_store();
        U_ISP_NAME = 1;
        U_ISP_MINOR_NAME = 0;
        register_flag = register_reboot_flag = times_flag = 0;
        // No attempts out of three is below the limit, so a request is carried out unless the test
        // raises the count first.
        set_device("dev_X_UserInfo_Times", "0");
        set_device("dev_X_UserInfo_Limit", "3");
    }
    // Sends the pairs in the order given. The order is part of the request: the same two names
    // swapped are refused. The reply is zeroed because the declaration leaves its content
    // undefined.
    static int command(std::initializer_list<std::pair<const char *, const char *>> pairs) {
        tr069_msgbuf msg = lmtest::request(1, 1, 14), reply;
        memset(&reply, 0, sizeof reply);
        for (const auto &p : pairs) lmtest::add_pair(&msg, p.first, p.second);
        return __cmd_opt_device_register(&msg, &reply);
    }
    // The count adds up within a test, so a second successful bind is expected as 2 and not as 1.
    static int bind_events() { return evtest::platform_calls("_func_addBindEvent"); }
};

// One request that must be turned down: edition goes into U_ISP_NAME, pairs are sent in their
// listed order, and result is the code expected back.
struct RefusedCase {
    const char *what;
    int edition;
    std::vector<std::pair<const char *, const char *>> pairs;
    int result;
};

TEST_F(Registration, RequestsOfTheWrongShapeAreRefused) {
    // The first two rows fail on the number of pairs, the other four on names that do not fit the
    // edition or their place. The first, third, fourth and fifth rows each differ in one point
    // from the edition 1 request with user name and id that a later test sees accepted.
    const RefusedCase cases[] = {
        {"three pairs", 1, {{kDwName, "a"}, {kDwId, "b"}, {kDwId, "c"}}, MSG_NUM_MISMATCH},
        {"no pair", 1, {}, MSG_NUM_MISMATCH},
        {"edition without user-name registration", 4, {{kDwName, "a"}, {kDwId, "b"}}, MSG_PARAM_INVALID},
        {"another operator's names", 2, {{kDwName, "a"}, {kDwId, "b"}}, MSG_PARAM_INVALID},
        {"names swapped", 1, {{kDwId, "b"}, {kDwName, "a"}}, MSG_PARAM_INVALID},
        {"password form with a user name", 2, {{"InternetGatewayDevice.X_RBSV_UserInfo.UserName", "a"}},
         MSG_PARAM_INVALID},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.what);
        U_ISP_NAME = c.edition;
        // A new message for each row keeps the pairs of the row before from adding to the count.
        // The pairs are in a vector here, which command() with its initializer list cannot take.
        tr069_msgbuf msg = lmtest::request(1, 1, 14), reply;
        memset(&reply, 0, sizeof reply);
        for (const auto &p : c.pairs) lmtest::add_pair(&msg, p.first, p.second);
        EXPECT_EQ(c.result, __cmd_opt_device_register(&msg, &reply));
    }
    // Neither value is reset between the rows, so one check after the loop covers them together.
    EXPECT_EQ(0, bind_events());
    EXPECT_EQ(0, register_flag);
}

// A registration starts the clear-times thread, which outlives the test: the
// tests that register run in a child of their own.
TEST_F(Registration, UserNameFormStoresRaisesTheBindEventAndRingsForAnInform) {
    testsupport::in_child([&] {
        EXPECT_EQ(0, command({{kDwName, "alice"}, {kDwId, "42"}}));
        EXPECT_EQ("alice", device("dev_X_UserInfo_UserName"));
        EXPECT_EQ("42", device("dev_X_UserInfo_UserId"));
        // The result written to the device and the Status read back through the getter have to
        // agree, here on 99.
        EXPECT_EQ("99", device("dev_X_UserInfo_Result"));
        unsigned status = 0;
        EXPECT_EQ(0, getParamValue_u("InternetGatewayDevice.X_DW-NET_UserInfo.Status", &status));
        EXPECT_EQ(99u, status);
        EXPECT_EQ(1, bind_events());
        EXPECT_EQ(1, register_flag);
        EXPECT_EQ(1, register_reboot_flag);
        EXPECT_EQ(1, times_flag);
        // The clear-times thread rings at once and every 3 s while the flag stays.
        EXPECT_TRUE(testsupport::sem_wait_ms(&SEM_INFORM, 1000));
        // The 4.5 s wait leaves 1.5 s of slack over the 3 s period for a loaded machine.
        EXPECT_TRUE(testsupport::sem_wait_ms(&SEM_INFORM, 4500));

        // A second registration does not start a second thread.
        const int threads = testsupport::count_threads();
        // The thread count was read after the doorbell had rung twice, so the clear-times thread
        // is surely running and included. An equal count afterwards means none was added, while
        // the bind event is still raised again.
        EXPECT_EQ(0, command({{kDwName, "bob"}, {kDwId, "43"}}));
        EXPECT_EQ(threads, testsupport::count_threads());
        EXPECT_EQ(2, bind_events());
    });
}

// No child is needed, because a refused attempt leaves register_flag at 0 and starts no thread.
// Three attempts against a limit of three is already a refusal: reaching the limit is enough.
TEST_F(Registration, AtTheLimitOnlyTheCredentialsAreStored) {
    set_device("dev_X_UserInfo_Times", "3");
    EXPECT_EQ(0, command({{kDwName, "alice"}, {kDwId, "42"}}));
    // The bind step reports the refusal as 2, but the command above still answered 0, so its
    // return value does not tell a caller that the limit was hit.
    EXPECT_EQ(2, new_Add_BIND("alice", "42"));
    EXPECT_EQ("alice", device("dev_X_UserInfo_UserName"));
    // A registration below the limit leaves 99 here.
    EXPECT_EQ("", device("dev_X_UserInfo_Result"));
    EXPECT_EQ(0, bind_events());
    EXPECT_EQ(0, register_flag);

    // The password form of edition 4 records the refusal.
    U_ISP_NAME = 4;
    // The attempt count is still 3 from above, so this request meets the same limit.
    EXPECT_EQ(0, command({{kPassword, "secret"}}));
    unsigned state = 0;
    EXPECT_EQ(0, getParamValue_u("InternetGatewayDevice.X_PLUMORA_RegistInfo.State", &state));
    EXPECT_EQ(103u, state);
}

// With edition 2 the first pair's value lands in the password's device value and the id is not
// stored under dev_X_UserInfo_UserId. The bind event is raised all the same.
TEST_F(Registration, EditionTwoKeepsTheUserNameWhereThePasswordGoes) {
    testsupport::in_child([&] {
        U_ISP_NAME = 2;
        EXPECT_EQ(0, command({{"InternetGatewayDevice.X_RBSV_UserInfo.UserName", "carol"},
                              {"InternetGatewayDevice.X_RBSV_UserInfo.UserId", "7"}}));
        EXPECT_EQ("carol", device("dev_X_RBSV_UserInfo_Password"));
        EXPECT_EQ("", device("dev_X_UserInfo_UserId"));
        EXPECT_EQ(1, bind_events());
    });
}

TEST_F(Registration, PasswordFormListsThePasswordForTheNextInform) {
    testsupport::in_child([&] {
        U_ISP_NAME = 2;
        EXPECT_EQ(0, command({{kPassword, "secret"}}));
        EXPECT_EQ("secret", device("dev_X_RBSV_UserInfo_Password"));
        // Comparing the whole list also proves that no other parameter was marked as changed.
        EXPECT_EQ(std::vector<std::string>{std::string(kPassword) + "|0"}, evtest::changed());
        unsigned status = 0;
        EXPECT_EQ(0, getParamValue_u("InternetGatewayDevice.X_RBSV_UserInfo.Status", &status));
        EXPECT_EQ(99u, status);
        EXPECT_EQ(1, bind_events());
        // The password never reaches the call log in the clear.
        EXPECT_EQ(std::string::npos, testsupport::read_file(path("/sim/calls.log")).find("secret"));
    });
}

// There is no message here: the bind functions take what they need from the device values, a name
// and an id for edition 3 and the password for edition 2. The event count runs on from 1 to 2.
TEST_F(Registration, BootRunsTheStepsFromTheStoredCredentials) {
    testsupport::in_child([&] {
        U_ISP_NAME = 3;
        set_device("dev_X_UserInfo_UserName", "dave");
        set_device("dev_X_UserInfo_UserId", "9");
        EXPECT_EQ(0, raiseXPYBindEvent());
        EXPECT_EQ(1, bind_events());
        U_ISP_NAME = 2;
        set_device("dev_X_RBSV_UserInfo_Password", "pw");
        EXPECT_EQ(0, raiseXRBSVBindEvent());
        EXPECT_EQ(2, bind_events());
    });
}

// The minor name matters within edition 1, where 101 selects BIND2 in place of BIND.
TEST_F(Registration, EditionBindEventsForTheModulesOwnQueueing) {
    const struct {
        int edition, minor;
        const char *event;
    } cases[] = {{1, 0, "X DW-NET BIND"}, {1, 101, "X DW-NET BIND2"}, {2, 0, "X RBSV BIND"},
                 {3, 0, "X PY BIND"}, {4, 0, "X PLUMORA BIND"}};
    for (const auto &c : cases) {
        // The event list is emptied for each row because the check compares it as a whole.
        evtest::reset_engine();
        U_ISP_NAME = c.edition;
        U_ISP_MINOR_NAME = c.minor;
        EXPECT_EQ(0, func_addBindEvent());
        EXPECT_EQ(std::vector<std::string>{std::string(c.event) + "||0"}, evtest::events());
    }
    // An edition without a bind event of its own gives -1.
    U_ISP_NAME = 5;
    EXPECT_EQ(-1, func_addBindEvent());
}

}  // namespace
