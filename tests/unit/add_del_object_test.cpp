// AddObject and DeleteObject against the simulated device library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "event_test_support.h"
#include "rpc/cpe_task_list.h"
#include "rpc/get_param_name.h"
#include "rpc/object.h"
#include "rpc_test_support.h"

namespace {

using rpctest::doc;

// The path ends with a dot, so it names the table itself. Tests append "2." to name an instance,
// or a bare "1" to get a name without the final dot.
const char kWcd[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";
const char kWcdFunc[] = "dev_WANConnectionDevice_obj";
const char kKeyFunc[] = "dev_ManagementServer_ParameterKey";

// Name and key go into the XML as they are, without escaping, so a caller must pass text that
// holds no markup characters. The cases for a missing element write their body by hand, because
// this helper puts both elements in.
std::string add_request(const std::string &name, const std::string &key = "key-7") {
    return "<cwmp:AddObject><ObjectName>" + name + "</ObjectName><ParameterKey>" + key +
           "</ParameterKey></cwmp:AddObject>";
}

std::string del_request(const std::string &name, const std::string &key = "key-7") {
    return "<cwmp:DeleteObject><ObjectName>" + name + "</ObjectName><ParameterKey>" + key +
           "</ParameterKey></cwmp:DeleteObject>";
}

// Reads the key back from the device's state file rather than from the response. The "<unset>"
// text keeps a key that was never stored apart from one stored as an empty string.
std::string stored_key() {
    const std::string file = devlib::state(std::string("values/") + kKeyFunc);
    return testsupport::exists(file) ? testsupport::read_file(file) : "<unset>";
}

// The fixture's device and tree as at start, without overrides.
void fresh_device() {
    // The three result files are the ones DeviceAndKeyResults and DeleteResults write to force a
    // device result. One left behind would decide the outcome of the next case in the loop.
    for (const char *f : {"instances/dev_WANConnectionDevice_inst.1", "result/dev_WANConnectionDevice_obj.add",
                          "result/dev_WANConnectionDevice_obj.del", "result/dev_ManagementServer_ParameterKey.set"})
        testsupport::remove_file(devlib::state(f));
    // A failed ASSERT leaves this function but not its caller, so a test still runs on after a bad
    // load. The log is cleared last, so that nothing logged during the load counts as a call by
    // the request under test.
    ASSERT_EQ(0, devlib::load_fixture());
    testsupport::clear_calls_log();
}

// Looks for the operation between a space and " locate=", as in "dev_WANConnectionDevice_obj add
// locate=1,0,0,0", so the letters of a function name can't match by chance. It tells that some
// function was called this way, not which one.
bool device_called(const char *op) {
    return testsupport::calls_log().find(std::string(" ") + op + " locate=") != std::string::npos;
}

// Small tables beside the fixture's for the cases the fixture lacks.
std::string odd_tables_xml() {
    // Each table has one reason to refuse an instance. Plain is writable with room for 4 but has
    // no child "0" to copy, Closed has the child but max 0, and Fixed has the child and room but
    // rw 0. A table with two reasons would no longer show which check refused.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib><lib name="/qvrom/lib/libsarnic.so"/><paramkey name="dev_ManagementServer_ParameterKey"/></devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <obj name="Plain" rw="1" max="4" obj_dev_func="dev_WANDevice_obj">
            <param name="X" type="s" rw="2" dev_func="dev_DeviceSummary"/>
        </obj>
        <obj name="Closed" rw="1" max="0" obj_dev_func="dev_WANDevice_obj">
            <obj name="0" rw="1"><param name="X" type="s" rw="2" dev_func="dev_DeviceSummary"/></obj>
        </obj>
        <obj name="Fixed" rw="0" max="4" obj_dev_func="dev_WANDevice_obj">
            <obj name="0" rw="1"><param name="X" type="s" rw="2" dev_func="dev_DeviceSummary"/></obj>
        </obj>
    </obj>
</TR069>
)";
}

// Each test starts from the loaded fixture, with instances 1 and 2 and the template 0 under the
// table in kWcd. Requests run through the real handlers, and the tests then compare the response,
// the device's call log, the object tree and the task list.
class AddDelObject : public ::testing::Test {
protected:
    void SetUp() override {
        // NameChangeEventOnlyInItsSubEditions changes the minor number and doesn't put it back, so
        // the reset here keeps it from reaching a later test.
        U_ISP_NAME = 0;
        U_ISP_MINOR_NAME = 0;
        evtest::reset_engine();
        init_task_list();
        fresh_device();
    }
    void TearDown() override {
        init_task_list();
        rpctest::clear_documents();
    }
    // Gives back the whole response document, which is either an AddObjectResponse or a fault.
    // Callers parse it with doc to tell which.
    static std::string add(const std::string &name, const std::string &key = "key-7") {
        return rpctest::run_single(process_addobj, add_request(name, key));
    }
    static std::string del(const std::string &name, const std::string &key = "key-7") {
        return rpctest::run_single(process_delobj, del_request(name, key));
    }
};

TEST_F(AddDelObject, AddAnswersTheDevicesNumberAndTheTreeFollows) {
    const std::string xml = add(kWcd);
    doc d(xml);
    // The fixture holds instances 1 and 2, so the device hands out 3. The same number must then
    // show up in the response, the tree, the device's instance file and its log.
    EXPECT_EQ("3", d.text_of("InstanceNumber"));
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_NE(std::string::npos,
              xml.find("<cwmp:AddObjectResponse><InstanceNumber>3</InstanceNumber><Status>0</Status>"
                       "</cwmp:AddObjectResponse>"));
    EXPECT_CWMP_VALID(xml);

    // The template is listed as child 0 beside the real instances, so two instances read as
    // "0,1,2" and a third makes it "0,1,2,3".
    EXPECT_EQ("0,1,2,3", devlib::children(devlib::obj(kWcd)));
    // Compares the first five characters, which are the three numbers with their spaces. Whatever
    // follows them in the file is not checked.
    EXPECT_EQ("1 2 3", testsupport::read_file(devlib::state("instances/dev_WANConnectionDevice_inst.1"))
                           .substr(0, 5));
    // The first index is the 1 of WANDevice.1. The second is still 0, because an add addresses the
    // table; the delete test below sees locate=1,2,0,0 for instance 2.
    EXPECT_NE(std::string::npos,
              testsupport::calls_log().find("sarnic dev_WANConnectionDevice_obj add locate=1,0,0,0 instance=3 max=8 result=0"));
    EXPECT_EQ("key-7", stored_key());
    EXPECT_EQ(0, count_task_list());

    // A following GetParameterNames sees the copy of the template, numbered.
    const std::string names = rpctest::run_single(
        process_getparamname,
        "<cwmp:GetParameterNames><ParameterPath>InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3."
        "</ParameterPath><NextLevel>false</NextLevel></cwmp:GetParameterNames>");
    doc n(names);
    const std::vector<std::string> listed = n.all("Name");
    // Two names at different depths are looked for, one directly in the instance and one in an
    // object inside it, so a copy that stopped at the first level would fail.
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(),
                                      std::string(kWcd) + "3.WANIPConnectionNumberOfEntries"));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(),
                                      std::string(kWcd) + "3.X_QV_WANGponLinkConfig.VLANIDMark"));
    const TRFObject *inst = devlib::obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.");
    ASSERT_NE(nullptr, inst);
    // Index 1 is the slot for the WANConnectionDevice number. The template's copy must carry 3
    // there, since this is the number that tells the device which instance is meant.
    EXPECT_EQ(3, inst->locate[1]);
}

TEST_F(AddDelObject, DeleteRemovesTheInstanceFromDeviceAndTree) {
    // Instance 2 is the last one, so what remains is "0,1": the template and instance 1.
    const std::string xml = del(std::string(kWcd) + "2.");
    doc d(xml);
    EXPECT_EQ("0", d.text_of("Status"));
    EXPECT_NE(std::string::npos,
              xml.find("<cwmp:DeleteObjectResponse><Status>0</Status></cwmp:DeleteObjectResponse>"));
    EXPECT_CWMP_VALID(xml);
    EXPECT_EQ("0,1", devlib::children(devlib::obj(kWcd)));
    EXPECT_NE(std::string::npos,
              testsupport::calls_log().find("sarnic dev_WANConnectionDevice_obj del locate=1,2,0,0 instance=2 max=8 result=0"));
    EXPECT_EQ("key-7", stored_key());
    EXPECT_EQ(nullptr, devlib::obj("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2."));
}

// A key of 40 characters is accepted with Status 0 and stored as its first 33, so a long key is
// shortened and not answered with a fault.
TEST_F(AddDelObject, KeyIsCutAt33Characters) {
    const std::string key(40, 'k');
    EXPECT_EQ("0", doc(del(std::string(kWcd) + "1.", key)).text_of("Status"));
    EXPECT_EQ(key.substr(0, 33), stored_key());
}

TEST_F(AddDelObject, FaultsOfAdd) {
    // The path is 54 characters of table name, 220 of filler and the dot, 275 in all. It ends with
    // a dot like a valid name, so a missing dot can't be the reason for the fault.
    const std::string too_long = std::string(kWcd) + std::string(220, 'A') + ".";
    const struct {
        const char *what;
        std::string body;
        const char *code;
    } cases[] = {
        {"no final dot", add_request("InternetGatewayDevice.WANDevice.1.WANConnectionDevice"), "9005"},
        {"an instance", add_request(std::string(kWcd) + "1."), "9005"},
        {"unknown", add_request("InternetGatewayDevice.Nothing."), "9005"},
        {"longer than a lookup takes", add_request(too_long), "9005"},
        {"not writable", add_request("InternetGatewayDevice.DeviceInfo."), "9001"},
        {"full", add_request("InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig."), "9004"},
        {"no key", "<cwmp:AddObject><ObjectName>" + std::string(kWcd) + "</ObjectName></cwmp:AddObject>", "9005"},
        {"no name", "<cwmp:AddObject><ParameterKey>k</ParameterKey></cwmp:AddObject>", "9005"},
        {"empty name", "<cwmp:AddObject><ObjectName></ObjectName><ParameterKey>k</ParameterKey></cwmp:AddObject>", "9005"},
        {"empty body", "<cwmp:AddObject></cwmp:AddObject>", "9005"},
    };
    // Each case clears the log first, so the two device checks speak for that case alone. Even the
    // full table is refused with 9004 before the device is asked to add.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::clear_calls_log();
        doc d(rpctest::run_single(process_addobj, c.body));
        EXPECT_EQ(c.code, d.fault_code());
        EXPECT_EQ(nullptr, d.find("cwmp:AddObjectResponse"));
        EXPECT_FALSE(device_called("add"));
        EXPECT_FALSE(device_called("set")) << "the key is stored only after a done add";
    }
    // Checked once after the loop: had one of the cases created an instance, it would still be
    // listed here.
    EXPECT_EQ("0,1,2", devlib::children(devlib::obj(kWcd)));
}

TEST_F(AddDelObject, TablesThatRefuseAnInstance) {
    // Replaces the fixture's tree for the rest of this test; SetUp loads the fixture again before
    // the next one.
    ASSERT_EQ(0, devlib::load_tree(odd_tables_xml()));
    const struct {
        const char *path;
        const char *code;
    } cases[] = {
        {"InternetGatewayDevice.Plain.", "9002"},   // no template
        {"InternetGatewayDevice.Closed.", "9004"},  // max 0
        {"InternetGatewayDevice.Fixed.", "9001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        testsupport::clear_calls_log();
        const std::string xml = add(c.path);
        EXPECT_EQ(c.code, doc(xml).fault_code());
        EXPECT_FALSE(device_called("add"));
        EXPECT_CWMP_VALID(xml);
    }
}

// Object results 0 and 1 both create the instance, and 1 also becomes Status 1 and leaves one
// task. Results 2 and -1 give 9002 and leave the tree at "0,1,2". The key is stored after the add,
// so a key failure brings a fault while the new instance remains: -2 gives 9007 and -1 gives 9002.
TEST_F(AddDelObject, DeviceAndKeyResults) {
    const struct {
        const char *obj_result;
        const char *key_result;
        const char *code;    // "" for a response
        const char *status;
        int tasks;
        const char *children;
    } cases[] = {
        {"0", "0", "", "0", 0, "0,1,2,3"},
        {"1", "0", "", "1", 1, "0,1,2,3"},
        {"1", "1", "", "1", 1, "0,1,2,3"},  // one dev_reboot, not two
        {"0", "1", "", "0", 1, "0,1,2,3"},  // the key asks, Status stays 0
        {"0", "-2", "9007", "", 0, "0,1,2,3"},  // the new instance stays
        {"0", "-1", "9002", "", 0, "0,1,2,3"},
        {"2", "0", "9002", "", 0, "0,1,2"},
        {"-1", "0", "9002", "", 0, "0,1,2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.obj_result) + "/" + c.key_result);
        // Without this a task left by one case would be counted in the next, for example after
        // "1/0", which leaves one.
        init_task_list();
        fresh_device();
        // The overrides must be written after fresh_device, which removes these same files.
        devlib::write_state(std::string("result/") + kWcdFunc + ".add", c.obj_result);
        devlib::write_state(std::string("result/") + kKeyFunc + ".set", c.key_result);
        doc d(add(kWcd));
        // A row expects either a fault code or a Status, never both. For a response the code is
        // "", and for a fault the Status text is "".
        EXPECT_EQ(c.code, d.fault_code());
        EXPECT_EQ(c.status, d.text_of("Status"));
        EXPECT_EQ(c.tasks, count_task_list());
        EXPECT_EQ(c.children, devlib::children(devlib::obj(kWcd)));
    }
}

// The template does exist in the tree as child 0, yet naming it gets the same 9005 as the unknown
// instance 9. Deleting it would leave later adds nothing to copy.
TEST_F(AddDelObject, FaultsOfDelete) {
    const struct {
        const char *what;
        std::string body;
        const char *code;
    } cases[] = {
        {"a table", del_request(kWcd), "9005"},
        {"no final dot", del_request(std::string(kWcd) + "1"), "9005"},
        {"unknown instance", del_request(std::string(kWcd) + "9."), "9005"},
        {"the template", del_request(std::string(kWcd) + "0."), "9005"},
        {"no key", "<cwmp:DeleteObject><ObjectName>" + std::string(kWcd) + "1.</ObjectName></cwmp:DeleteObject>", "9005"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::clear_calls_log();
        const std::string xml = rpctest::run_single(process_delobj, c.body);
        EXPECT_EQ(c.code, doc(xml).fault_code());
        EXPECT_FALSE(device_called("del"));
        EXPECT_CWMP_VALID(xml);
    }
    EXPECT_EQ("0,1,2", devlib::children(devlib::obj(kWcd)));
}

TEST_F(AddDelObject, DeleteFromAReadOnlyTable) {
    ASSERT_EQ(0, devlib::load_tree(odd_tables_xml()));
    // Puts instance 1 straight into the tree, because AddObject on this table is refused with 9001
    // and would leave nothing to delete.
    ASSERT_EQ(0, add_object_tree(1, devlib::obj("InternetGatewayDevice.Fixed.")));
    EXPECT_EQ("9001", doc(del("InternetGatewayDevice.Fixed.1.")).fault_code());
    EXPECT_FALSE(device_called("del"));
    // The refused delete has to leave both the template and the instance in place.
    EXPECT_EQ("0,1", devlib::children(devlib::obj("InternetGatewayDevice.Fixed.")));
}

// Result 1 for both object and key still leaves a single task, as with add. In the "-1/0" row the
// device refuses, so the answer is 9002 and the tree keeps instance 2.
TEST_F(AddDelObject, DeleteResults) {
    const struct {
        const char *obj_result;
        const char *key_result;
        const char *code;
        const char *status;
        int tasks;
        const char *children;
    } cases[] = {
        {"0", "0", "", "0", 0, "0,1"},
        {"1", "1", "", "1", 1, "0,1"},
        {"-1", "0", "9002", "", 0, "0,1,2"},
        // The device has deleted it; the tree keeps it until the key is stored.
        {"0", "-2", "9007", "", 0, "0,1,2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.obj_result) + "/" + c.key_result);
        init_task_list();
        // Brings instance 2 back, which the rows that succeed have removed. Without it the next
        // delete would name an instance that is gone.
        fresh_device();
        devlib::write_state(std::string("result/") + kWcdFunc + ".del", c.obj_result);
        devlib::write_state(std::string("result/") + kKeyFunc + ".set", c.key_result);
        doc d(del(std::string(kWcd) + "2."));
        EXPECT_EQ(c.code, d.fault_code());
        EXPECT_EQ(c.status, d.text_of("Status"));
        EXPECT_EQ(c.tasks, count_task_list());
        EXPECT_EQ(c.children, devlib::children(devlib::obj(kWcd)));
    }
}

TEST_F(AddDelObject, NameChangeEventOnlyInItsSubEditions) {
    const struct {
        int minor;
        bool event;
    } cases[] = {{101, true}, {111, true}, {112, true}, {0, false}, {303, false}, {110, false}};
    // The numbers are matched one by one and not as a range: 110 lies between 101 and 111 but
    // raises no event.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minor);
        // Clears what an earlier case left, so that both the event list and the semaphore count
        // start from nothing for this minor number.
        evtest::reset_engine();
        fresh_device();
        U_ISP_MINOR_NAME = c.minor;
        doc d(del(std::string(kWcd) + "1."));
        EXPECT_EQ("0", d.text_of("Status"));
        const std::vector<std::string> expect =
            c.event ? std::vector<std::string>{"X DW-NET NAME CHANGE||0"} : std::vector<std::string>{};
        EXPECT_EQ(expect, evtest::events());
        // The semaphore is posted once together with the event. Without an event it stays at 0,
        // although the delete itself succeeds with Status 0 either way.
        EXPECT_EQ(c.event ? 1 : 0, testsupport::sem_count(&SEM_INFORM));
    }
}

}  // namespace
