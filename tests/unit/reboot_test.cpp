/*
 * Runs the Reboot and FactoryReset handlers on method XML and checks the answer they build along
 * with what they leave behind. A handler takes the parsed method, and its effects are then read
 * back from the parameter store, the saved file, the task list and the log of device calls. The
 * store and the task list are global, so the fixture loads the first from a copied file and
 * empties the second before each test. The handlers only queue work, so the tests also check that
 * no device call has been made yet.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/configFileInitCheck.h"
#include "datamodel/mib_operation.h"
#include "rpc/cpe_task_list.h"
#include "rpc/factory_reset.h"
#include "rpc/reboot.h"
#include "rpc_test_support.h"
#include "session_test_support.h"

namespace {

using rpctest::doc;

const char kKeyPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_command_key";
const char kFlagPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot";

// The list is circular and cpe_task_list is its head, not a task. The walk therefore starts at
// next and stops when it is back at the head; an empty list gives an empty vector.
std::vector<std::string> task_names() {
    std::vector<std::string> out;
    for (cpe_task_node *t = cpe_task_list.next; t != &cpe_task_list; t = t->next) out.push_back(t->name);
    return out;
}

std::string stored_key() {
    // The marker text shows a read that stored nothing, which would otherwise look like a key that
    // is really empty.
    char key[1024] = "<unset>";
    getParamValue_s(kKeyPath, key);
    return key;
}

unsigned stored_flag() {
    // 99 is neither of the flag values the tests expect, so a read that stores nothing cannot pass
    // for 0 or 1.
    unsigned v = 99;
    getParamValue_u(kFlagPath, &v);
    return v;
}

class LifeMethods : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        // The store file must be in place at both paths before the load below, which is asserted
        // because every test reads or writes parameters in the loaded store.
        devlib::copy_fixture("cpe_mib.xml", "/qvconf/cpe_mib.xml");
        devlib::copy_fixture("cpe_mib.xml", "/qvconf/tr069/qvconf/cpe_mib.xml");
        ASSERT_EQ(0, load_cpe_mib_with_fallbacks());
        init_task_list();
    }
    void TearDown() override {
        rpctest::clear_documents();
        init_task_list();
    }
    // Runs the handler on the method and returns the answer.
    std::string run(int (*handler)(mxml_node_t *), const std::string &method_xml, int expect = 0) {
        return rpctest::run_method(handler, method_xml, expect);
    }
};

TEST_F(LifeMethods, RebootStoresKeyAndFlagOnDiskAndQueuesTheReboot) {
    const std::string xml =
        run(process_reboot, "<cwmp:Reboot><CommandKey>reboot-key-1</CommandKey></cwmp:Reboot>");
    doc d(xml);
    EXPECT_NE(nullptr, d.find("cwmp:RebootResponse"));
    EXPECT_EQ(nullptr, d.find("FaultCode"));
    EXPECT_CWMP_VALID(xml);
    EXPECT_EQ("reboot-key-1", stored_key());
    EXPECT_EQ(1u, stored_flag());
    // Comparing the whole vector proves both the name and that nothing else was queued.
    EXPECT_EQ((std::vector<std::string>{"dev_reboot"}), task_names());
    // Saved at once, so a reboot that skips the stop handler keeps them.
    const std::string file = testsupport::read_file(testsupport::path("/qvconf/cpe_mib.xml"));
    EXPECT_NE(std::string::npos, file.find("reboot-key-1"));
    // Nothing reaches the device before the session ends.
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find("dev_reboot reboot"));
}

TEST_F(LifeMethods, RebootKeyVariants) {
    struct row {
        const char *method;
        const char *key;
    };
    const std::string k40(40, 'k');
    const row rows[] = {
        {"<cwmp:Reboot><CommandKey></CommandKey></cwmp:Reboot>", ""},
        {"<cwmp:Reboot><CommandKey/></cwmp:Reboot>", ""},
        {"<cwmp:Reboot><Other>x</Other><CommandKey>second</CommandKey></cwmp:Reboot>", "second"},
    };
    // The old key is written before each run, so an empty result proves that the handler overwrote
    // it. An empty element and a self-closed one both store "", and the third row shows that
    // CommandKey is found by name and not by being the first child.
    for (const row &r : rows) {
        init_task_list();
        setParamValue_s(kKeyPath, "old");
        doc d(run(process_reboot, r.method));
        EXPECT_NE(nullptr, d.find("cwmp:RebootResponse")) << r.method;
        EXPECT_EQ(r.key, stored_key()) << r.method;
        EXPECT_EQ(1u, count_task_list());
    }
    // The key is held in 36 bytes.
    run(process_reboot, "<cwmp:Reboot><CommandKey>" + k40 + "</CommandKey></cwmp:Reboot>");
    // One of those bytes is the terminator, so a key of 40 characters is cut to its first 35 and
    // the method still succeeds.
    EXPECT_EQ(k40.substr(0, 35), stored_key());
}

TEST_F(LifeMethods, RebootWithoutCommandKeyIsFault9002) {
    // The flag is cleared first so that the 0 read at the end shows the refused method did not set
    // it. A fault must leave no trace: neither the flag nor a queued task.
    unsigned zero = 0;
    setParamValue_u(kFlagPath, &zero);
    const std::string xml = run(process_reboot, "<cwmp:Reboot></cwmp:Reboot>");
    doc d(xml);
    EXPECT_EQ("9002", d.fault_code());
    EXPECT_EQ("Internal error", d.text_of("FaultString"));
    EXPECT_EQ("Client", d.text_of("faultcode"));
    EXPECT_CWMP_VALID(xml);
    EXPECT_EQ(0u, stored_flag());
    EXPECT_EQ(0, count_task_list());
}

TEST_F(LifeMethods, FactoryResetOnlyQueuesItsTask) {
    // A known 0 is written first, so reading 0 back after the handler shows that it left this file
    // alone.
    write_fr_conf(fr_conf_path, 0);
    const std::string xml = run(process_factoryreset, "<cwmp:FactoryReset/>");
    doc d(xml);
    EXPECT_NE(nullptr, d.find("cwmp:FactoryResetResponse"));
    EXPECT_CWMP_VALID(xml);
    EXPECT_EQ((std::vector<std::string>{"factory_reset"}), task_names());
    EXPECT_EQ(0, read_fr_conf(fr_conf_path));
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find("dev_factory_reset"));

    // A second one in the session answers again and keeps one task.
    run(process_factoryreset, "<cwmp:FactoryReset></cwmp:FactoryReset>");
    EXPECT_EQ(1, count_task_list());
}

}  // namespace
