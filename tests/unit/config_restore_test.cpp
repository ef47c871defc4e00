// The configuration restore: which kept values reach the device, area by
// area and edition by edition, the factory-reset defaults written into the
// value store, the wait for the voice service and the rule sets re-applied.
#include "device/dev_config_restore.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cwmp/init.h"
#include "datamodel/mib_instance.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "device/restore_areas.h"
#include "platform/rules.h"
#include "platform/wan_manager.h"
#include "mib_test_support.h"
#include "runtime/edition_startup.h"
#include "runtime/sync_and_mutex.h"
#include "startup_test_support.h"

// The rule services and the WAN helper, recorded.
namespace {
// Filled by the four rule functions below in the order they are called, so a test can compare both
// which rules ran and their sequence.
std::vector<std::string> rules_applied;
// Service type by connection device number. A device without an entry is reported as -1.
std::map<int, int> wcd_service_type;
}  // namespace

// C linkage gives the recorders the plain symbol names that the restore code links against, so its
// calls end up here.
extern "C" int active_acl_rule(void) {
    rules_applied.push_back("active_acl_rule");
    return 0;
}
extern "C" int active_forwarding_rule(void) {
    rules_applied.push_back("active_forwarding_rule");
    return 0;
}
extern "C" int active_ddns_rule(void) {
    rules_applied.push_back("active_ddns_rule");
    return 0;
}
extern "C" int sync_all_dmz_to_tr069(void) {
    rules_applied.push_back("sync_all_dmz_to_tr069");
    return 0;
}
extern "C" int getServiceTypeInWCD(int *locate) {
    auto it = wcd_service_type.find(locate[1]);
    return it == wcd_service_type.end() ? -1 : it->second;
}

namespace {

using startuptest::called;
using startuptest::logged;
using startuptest::platform_result;

// These prefixes end in a dot, so a parameter name or an instance number can be added directly.
const std::string IGD = "InternetGatewayDevice.";
const std::string VP = IGD + "Services.VoiceService.1.VoiceProfile.1.";
const std::string LAN = IGD + "LANDevice.1.LANHostConfigManagement.";
const std::string WCD = IGD + "WANDevice.1.WANConnectionDevice.";

// Every parameter of the definitions below is a text set through this one
// device function, and the value store holds each parameter's own path: the
// call log then names every parameter the restore pushed, in order.
const char kEcho[] = "dev_X_ZOL_AGENT_ISPName";

// Definitions by path; "{i}" marks a table. A parameter may carry a type and
// a device function: "path|type|function".
const char *const kDefinitions[] = {
    "LANDevice.{i}.LANHostConfigManagement.DHCPLeaseTime|i|dev_LANDevice_LANHostConfigManagement_DHCPLeaseTime",
    "LANDevice.{i}.LANHostConfigManagement.DHCPServerEnable|b|dev_LANDevice_LANHostConfigManagement_DHCPServerEnable",
    "LANDevice.{i}.LANHostConfigManagement.MinAddress|s|dev_no_such_function",
    "LANDevice.{i}.LANHostConfigManagement.MaxAddress|s|dev_LANDevice_LANHostConfigManagement_MaxAddress",
    "LANDevice.{i}.LANHostConfigManagement.DomainName",
    "LANDevice.{i}.LANHostConfigManagement.IPInterface.{i}.IPInterfaceIPAddress",
    "Time.NTPServer1",
    "Time.DaylightSavingsUsed",
    "X_PY_UserInfo.UserId",
    "X_DW-NET_UserInfo.UserId",
    "DeviceInfo.X_DW-NET_TeleComAccount.Password",
    "DeviceInfo.X_QV_ALGAbility.FTPEnable",
    "Firewall.Level",
    "Firewall.forwarding_eligibility",
    "CATV.RfOffset",
    "WANDevice.{i}.WANConnectionNumberOfEntries|u|",
    "WANDevice.{i}.WANConnectionDevice.{i}.WANIPConnectionNumberOfEntries|u|",
    "WANDevice.{i}.WANConnectionDevice.{i}.WANPPPConnectionNumberOfEntries|u|",
    "WANDevice.{i}.WANConnectionDevice.{i}.WANIPConnection.{i}.Enable",
    "WANDevice.{i}.WANConnectionDevice.{i}.WANIPConnection.{i}.X_QV_ServiceList",
    "WANDevice.{i}.WANConnectionDevice.{i}.WANPPPConnection.{i}.MACAddress",
    "WANDevice.{i}.X_QV_DefaultWANConnectionDevice.WANName",
    "Services.VoiceService.{i}.VoiceProfile.{i}.DigitMap",
    "Services.VoiceService.{i}.VoiceProfile.{i}.X_QV_CalleridFormat",
    "Services.VoiceService.{i}.VoiceProfile.{i}.SIP.ProxyServer",
    "Services.VoiceService.{i}.VoiceProfile.{i}.Line.{i}.Enable",
    "Services.VoiceService.{i}.VoiceProfile.{i}.Line.{i}.DirectoryNumber",
    "Services.VoiceService.{i}.VoiceProfile.{i}.Line.{i}.X_QV_H248.PhysicalTermID",
    "Services.VoiceService.{i}.VoiceProfile.{i}.Line.{i}.Codec.List.{i}.Codec",
};

// One object of the definition tree while it is being built. The map finds a child by name but
// sorts by name, so order remembers the sequence in which the children first appeared, and the XML
// follows that.
struct DefNode {
    std::map<std::string, DefNode> children;
    std::vector<std::string> order;
    std::vector<std::string> params;  // ready-made elements
};

// Adds one line of the table to the tree. "WANDevice.{i}.WANConnectionNumberOfEntries|u|" gives
// type u and an empty function, which falls back to the echo function. A line without bars is a
// text with the echo function.
void add_definition(DefNode &root, const std::string &spec) {
    std::string path = spec, type = "s", func = kEcho;
    const size_t bar = spec.find('|');
    if (bar != std::string::npos) {
        path = spec.substr(0, bar);
        // A line that has one bar needs the second too, because the type is cut out between them.
        const size_t bar2 = spec.find('|', bar + 1);
        type = spec.substr(bar + 1, bar2 - bar - 1);
        func = spec.substr(bar2 + 1);
        if (func.empty()) func = kEcho;
    }
    std::vector<std::string> pieces;
    std::stringstream ss(path);
    // The table mark becomes "0", the number under which the template of a table is defined.
    for (std::string p; std::getline(ss, p, '.');) pieces.push_back(p == "{i}" ? "0" : p);
    DefNode *node = &root;
    // Stops before the last piece, which is the parameter's name and not an object.
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        // The check has to come before the next line, since the subscript there creates the child
        // if it is missing.
        if (node->children.count(pieces[k]) == 0) node->order.push_back(pieces[k]);
        node = &node->children[pieces[k]];
    }
    node->params.push_back("<param name=\"" + pieces.back() + "\" type=\"" + type + "\" rw=\"2\" dev_func=\"" +
                           func + "\"/>");
}

// Writes a node's own parameters first and then its children, calling itself for each child.
std::string xml_of(const DefNode &node) {
    std::string s;
    for (const std::string &p : node.params) s += p;
    for (const std::string &name : node.order) {
        const DefNode &child = node.children.at(name);
        // A table holds only its template.
        const bool table = child.children.size() == 1 && child.children.count("0") == 1;
        // A node whose single child is "0" is a table and gets rw 1 and a maximum, as LANDevice
        // does. Other objects get rw 0.
        s += "<obj name=\"" + name + "\" rw=\"" + (table ? "1\" max=\"8\"" : "0\"") + ">" + xml_of(child) + "</obj>";
    }
    return s;
}

// The paths in the table start below InternetGatewayDevice, so that outer object is written here
// by hand.
std::string definitions_xml() {
    DefNode root;
    for (const char *spec : kDefinitions) add_definition(root, spec);
    return "<?xml version=\"1.0\"?><TR069>" + devlib::lib_group() +
           "<obj name=\"InternetGatewayDevice\" rw=\"0\">" + xml_of(root) + "</obj></TR069>";
}

// Instances 1 to count of a table in the definition tree.
void define_instances(const std::string &table, int count) {
    // The table must already be in the tree, so a parent's instances have to be defined before
    // those of the tables inside it.
    TRFObject *t = devlib::obj(table.c_str());
    ASSERT_NE(nullptr, t) << table;
    for (int k = 1; k <= count; ++k) ASSERT_EQ(0, add_object_tree(k, t)) << table;
}

// A kept value; by default the parameter's own path.
void keep(const std::string &path, const std::string &value = "") {
    // The value goes straight into the node, past type checks and device functions. An empty value
    // stands for the path, so an empty text cannot be kept this way.
    ParamNode *p = paramNode_get(path.c_str());
    ASSERT_NE(nullptr, p) << path;
    strcpy_s(p->value, value.empty() ? path.c_str() : value.c_str(), sizeof p->value);
}

// What reached the device through the echo function, in order.
std::vector<std::string> pushed() {
    // Works on log lines of the form "sarnic function set locate=... value=V result=R" and returns
    // each V. With values kept by default, V is the parameter's path. Parameters with a device
    // function of their own do not show up here and are checked with called().
    std::vector<std::string> out;
    std::stringstream log(testsupport::calls_log());
    const std::string head = std::string("sarnic ") + kEcho + " set ";
    for (std::string line; std::getline(log, line);) {
        if (line.rfind(head, 0) != 0) continue;
        // Seven is the length of " value=". The result is searched from the end, so a value that
        // holds the same text would not be cut short.
        const size_t v = line.find(" value=") + 7;
        out.push_back(line.substr(v, line.rfind(" result=") - v));
    }
    return out;
}

// Compares whole values, so it works for parameters kept with their default value, the path.
bool was_pushed(const std::string &path) {
    for (const std::string &p : pushed())
        if (p == path) return true;
    return false;
}

// Counts the lines that contain the text anywhere, so "sarnic " takes in each logged call to that
// library whatever the function.
int count_calls(const std::string &what) {
    std::stringstream log(testsupport::calls_log());
    int n = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(what) != std::string::npos) ++n;
    return n;
}

// The case the restore sees is derived from two globals. A configured case of 1 becomes 3 with an
// OMCI mode of 0, 5 with 2 and 6 with -1. The closing check makes sure that the pair really gives
// the case asked for.
void set_application_case(int app_case) {
    static const std::map<int, std::pair<int, int>> how = {
        // final case: configured case, OMCI mode
        {1, {1, OMCI_MODE_STD}}, {2, {2, OMCI_MODE_STD}}, {3, {1, 0}},
        {4, {4, -1}},            {5, {1, 2}},             {6, {1, -1}},
    };
    config_application_case = how.at(app_case).first;
    omci_mode = how.at(app_case).second;
    ASSERT_EQ(app_case, get_application_case());
}

class ConfigRestore : public ::testing::Test {
protected:
    // The definition tree is loaded and given its instances from the outside in, and then the
    // value store is emptied. A test therefore has the full set of objects defined, but no kept
    // values beyond those it or a derived fixture adds.
    void SetUp() override {
        startuptest::log_to_file();
        devlib::write_state("defaults", "");
        ASSERT_EQ(0, devlib::load_tree(definitions_xml())) << startuptest::log_text();
        define_instances(IGD + "LANDevice.", 1);
        define_instances(IGD + "LANDevice.1.LANHostConfigManagement.IPInterface.", 1);
        define_instances(IGD + "WANDevice.", 1);
        define_instances(WCD, 3);
        for (int k = 1; k <= 3; ++k) {
            define_instances(WCD + std::to_string(k) + ".WANIPConnection.", 1);
            define_instances(WCD + std::to_string(k) + ".WANPPPConnection.", 1);
        }
        define_instances(IGD + "Services.VoiceService.", 1);
        define_instances(IGD + "Services.VoiceService.1.VoiceProfile.", 1);
        define_instances(VP + "Line.", 2);
        define_instances(VP + "Line.1.Codec.List.", 3);
        define_instances(VP + "Line.2.Codec.List.", 3);
        mibtest::reset_store();

        // The starting point is management on, an ordinary edition and no voice. Tests change just
        // the globals they are about, which is safe because these are set again before each one.
        tr069enable_flag = 1;
        U_ISP_NAME = 888;
        sfu_to_hgu = 0;
        g_voip_flag = 0;
        pots_port_num = 2;
        voip_pre_start_flag = 0;
        ISP_VOIP_PROTOCOL[0] = '\0';
        set_application_case(1);
        rules_applied.clear();
        wcd_service_type.clear();
        // Cleared last, so that calls made during the set-up are not taken for calls of the
        // restore.
        testsupport::clear_calls_log();
    }
};

// ---- one table on one object ----

TEST_F(ConfigRestore, PushesOnlyTheTableRowsAndGoesOnAfterAFailingParameter) {
    keep(LAN + "DHCPLeaseTime", "7200");
    keep(LAN + "DHCPServerEnable", "true");
    // This parameter is defined with a device function that does not exist, so its push is bound
    // to fail while the others can succeed.
    keep(LAN + "MinAddress", "192.168.1.9");
    keep(LAN + "MaxAddress", "192.168.1.99");
    keep(LAN + "DomainName");  // not a row of the table
    // Clears the mark that the store needs saving, so the check at the end speaks for the restore
    // alone.
    tr069mib_saved(0);

    // The 1 asks for kept values to be pushed to the device, and the last 0 says this is no
    // factory reset. The result is 0 although one parameter fails, so failures have to be looked
    // for in the log.
    EXPECT_EQ(0, config_objOnly_operation(LAN.c_str(), 1, restore_lan_dhcp, 0));

    EXPECT_TRUE(called("sarnic dev_LANDevice_LANHostConfigManagement_DHCPLeaseTime set locate=1,0,0,0 value=7200"));
    // The kept text "true" reaches the device as 1, since the parameter is defined as a boolean.
    EXPECT_TRUE(called("sarnic dev_LANDevice_LANHostConfigManagement_DHCPServerEnable set locate=1,0,0,0 value=1"));
    EXPECT_TRUE(logged(LAN + "MinAddress")) << "the failure names the path";
    EXPECT_FALSE(logged("192.168.1.9")) << "values are never logged";
    EXPECT_TRUE(called("sarnic dev_LANDevice_LANHostConfigManagement_MaxAddress set locate=1,0,0,0 value=192.168.1.99"));
    EXPECT_TRUE(pushed().empty()) << "DomainName is not in the table";
    EXPECT_EQ(0, isTr069mib_need_save());
}

TEST_F(ConfigRestore, ObjectPathsAreFoundByTheirPieces) {
    // The forms below leave out the final dot, double it, or double one in the middle. Each must
    // lead to the same object and push its value once.
    keep(IGD + "X_PY_UserInfo.UserId");
    for (const std::string &form : {IGD + "X_PY_UserInfo", IGD + "X_PY_UserInfo.", IGD + "X_PY_UserInfo..",
                                    std::string("InternetGatewayDevice..X_PY_UserInfo")}) {
        testsupport::clear_calls_log();
        config_objOnly_operation(form.c_str(), 1, restore_user, 0);
        EXPECT_EQ(std::vector<std::string>{IGD + "X_PY_UserInfo.UserId"}, pushed()) << form;
    }
}

TEST_F(ConfigRestore, MissingObjectsAndEmptyObjectsAreLoggedAndSkipped) {
    // Asking for the CATV object puts it into the store without any parameter. Time is defined as
    // well but not in the store, so the two calls below take different ways out.
    ASSERT_NE(nullptr, getObject((IGD + "CATV.").c_str()));
    EXPECT_EQ(0, config_objOnly_operation((IGD + "Time.").c_str(), 1, restore_time, 0));
    EXPECT_EQ(0, config_objOnly_operation((IGD + "CATV.").c_str(), 1, restore_catv, 0));
    EXPECT_TRUE(logged(" can't find  obj =InternetGatewayDevice.Time.  in objtree \n"));
    EXPECT_TRUE(logged(" can't find any param under obj =InternetGatewayDevice.CATV. \n"));
    // Nothing to do for an empty path or an operation above 1.
    keep(IGD + "Time.NTPServer1");
    // A value is now kept under Time, so the empty list at the end is not simply due to an empty
    // store.
    EXPECT_EQ(0, config_objOnly_operation("", 1, restore_time, 0));
    EXPECT_EQ(0, config_objOnly_operation((IGD + "Time.").c_str(), 2, restore_time, 0));
    EXPECT_TRUE(pushed().empty());
}

TEST_F(ConfigRestore, ReadingTheDeviceFillsTheNodeWithoutMarkingTheStore) {
    // The ".1" at the end of the state name is the LANDevice number.
    devlib::write_state("values/dev_LANDevice_LANHostConfigManagement_MaxAddress.1", "10.0.0.200");
    keep(LAN + "MaxAddress", "old");
    tr069mib_saved(0);
    // Operation 0 runs the other way and reads the device into the node. The store is not marked
    // for saving, as the device already has the value.
    config_objOnly_operation(LAN.c_str(), 0, restore_lan_dhcp, 0);
    EXPECT_EQ("10.0.0.200", mibtest::value_of((LAN + "MaxAddress").c_str()));
    EXPECT_EQ(0, isTr069mib_need_save());
}

// ---- factory-reset defaults ----

TEST_F(ConfigRestore, FactoryResetWritesDefaultsTheTypesAccept) {
    keep(LAN + "DHCPLeaseTime", "7200");
    keep(LAN + "DHCPServerEnable", "0");
    keep(LAN + "MinAddress", "192.168.1.9");
    keep(LAN + "DomainName", "kept");
    tr069mib_saved(0);

    // The final 1 replaces kept values by the defaults in the table, and the change goes to the
    // value store instead of the device.
    config_objOnly_operation(LAN.c_str(), 1, restore_lan_dhcp, 1);

    EXPECT_EQ("86400", mibtest::value_of((LAN + "DHCPLeaseTime").c_str()));
    EXPECT_EQ("192.168.1.2", mibtest::value_of((LAN + "MinAddress").c_str()));
    // The table's default for this row has a trailing blank, which the boolean conversion does not
    // take, so the node keeps its old value.
    EXPECT_EQ("0", mibtest::value_of((LAN + "DHCPServerEnable").c_str())) << "\"1 \" is refused";
    EXPECT_TRUE(logged(LAN + "DHCPServerEnable failed, res=9007"));
    EXPECT_EQ("kept", mibtest::value_of((LAN + "DomainName").c_str()));
    // Unlike a push or a read, writing defaults changes what has to survive a restart, so the
    // store is marked for saving.
    EXPECT_EQ(1, isTr069mib_need_save());
    EXPECT_TRUE(pushed().empty()) << "nothing reaches the device";
}

// One conversion: the type letter, the text given, the code expected and the text that should be
// in the node afterwards.
struct GeneralSetCase {
    char type;
    const char *text;
    int result;
    const char *stored;  // nullptr: nothing stored
};

TEST_F(ConfigRestore, DefaultsAreConvertedByTypeLetter) {
    const std::string path = LAN + "DomainName";  // a text node: the store keeps what it is given
    // Booleans are matched as whole words, so "1 " fails where "1" passes. Numbers must be
    // complete: "1.5" fails as i, and a sign or leading blanks fail as u. An empty text is fine
    // for s alone. A bad value gives 9007, while a type letter that is not handled gives -1 and a
    // log line.
    const GeneralSetCase cases[] = {
        {'b', "true", 0, "1"},     {'b', "enable", 0, "1"},     {'b', "1", 0, "1"},
        {'b', "false", 0, "0"},    {'b', "disable", 0, "0"},    {'b', "0", 0, "0"},
        {'b', "1 ", 9007, nullptr}, {'b', "", 9007, nullptr},  {'b', "yes", 9007, nullptr},
        {'i', "-20", 0, "-20"},    {'i', "86400", 0, "86400"},  {'i', "", 9007, nullptr},
        {'i', "1.5", 9007, nullptr}, {'u', "5060", 0, "5060"},  {'u', "", 9007, nullptr},
        {'u', "-1", 9007, nullptr}, {'u', "          86400", 9007, nullptr},
        {'s', "", 0, ""},          {'s', " ", 0, " "},          {'s', "[XABCDEF].", 0, "[XABCDEF]."},
        {'d', "", -1, nullptr},    {'x', "1", -1, nullptr},
    };
    for (const GeneralSetCase &c : cases) {
        // Set again for each row, so that a refused value shows up as an untouched "before".
        keep(path, "before");
        EXPECT_EQ(c.result, datamodel_general_set(path.c_str(), c.text, c.type)) << c.type << " '" << c.text << "'";
        EXPECT_EQ(c.stored != nullptr ? c.stored : "before", mibtest::value_of(path.c_str()))
            << c.type << " '" << c.text << "'";
    }
    EXPECT_TRUE(logged(" InternetGatewayDevice.LANDevice.1.LANHostConfigManagement.DomainName not such data type d\n"));
}

TEST_F(ConfigRestore, FactoryResetCheckerFindsTheFirstWrittenRow) {
    // A default as long as the buffer leaves no room for the terminating zero and is refused. One
    // character less just fits.
    const std::string long_default(RESTORE_DEFAULT_SIZE, 'x');
    const std::string longest(RESTORE_DEFAULT_SIZE - 1, 'y');
    // A row holds the name, the type letter, the default and a flag that says whether a factory
    // reset writes it. The row with a null name ends the table. "A" appears twice to show that the
    // first match wins.
    const config_restore_entry table[] = {
        {"A", 'u', "1", 1},
        {"A", 'u', "2", 1},
        {"Kept", 'u', "3", 0},
        {"NoDefault", 's', nullptr, 1},
        {"TooLong", 's', long_default.c_str(), 1},
        {"Longest", 's', longest.c_str(), 1},
        {nullptr, 0, nullptr, 0},
    };
    char value[RESTORE_DEFAULT_SIZE];
    char type = 0;
    ASSERT_EQ(0, factoryreset_config_checker("A", table, value, &type));
    EXPECT_STREQ("1", value);
    EXPECT_EQ('u', type);
    EXPECT_EQ(0, factoryreset_config_checker("Longest", table, value, &type));
    EXPECT_EQ(longest, value);
    // The reasons differ: flag at 0, no default, default too long, and two names that are not in
    // the table. A caller sees -1 for each of them.
    for (const char *refused : {"Kept", "NoDefault", "TooLong", "Absent", ""})
        EXPECT_EQ(-1, factoryreset_config_checker(refused, table, value, &type)) << refused;
    EXPECT_TRUE(logged(" factory reset default config param is NULL \n"));
    EXPECT_TRUE(logged(" not  enough  space to save  factory reset  params  =TooLong \t\t\t\t\t\tvalue \n"));

    // This lookup goes by the name alone, so "Kept" is found here although the checker above
    // refuses it. An empty or null name counts as not found.
    EXPECT_EQ(0, is_param_in_restore_table("Kept", table));
    EXPECT_EQ(-1, is_param_in_restore_table("Absent", table));
    EXPECT_EQ(-1, is_param_in_restore_table("", table));
    EXPECT_EQ(-1, is_param_in_restore_table(nullptr, table));
}

// ---- the whole restore ----

struct RuleCase {
    int edition;
    int sfu_to_hgu;
    std::vector<std::string> rules;
};

TEST_F(ConfigRestore, RuleSetsAreReappliedByEditionEvenWithManagementOff) {
    // Setting sfu_to_hgu takes the ACL rules away from edition 888, and edition 921 with it set is
    // left with the DMZ step. Editions 6, 905 and 916 apply no rule set even without it.
    const RuleCase cases[] = {
        {888, 0, {"active_acl_rule"}},
        {888, 1, {}},
        {6, 0, {}},
        {905, 0, {}},
        {916, 0, {}},
        {898, 0, {"active_acl_rule", "active_forwarding_rule"}},
        {915, 0, {"active_acl_rule", "active_ddns_rule"}},
        {19, 0, {"active_acl_rule", "sync_all_dmz_to_tr069"}},
        {921, 1, {"sync_all_dmz_to_tr069"}},
    };
    // Values are kept for two areas, so the absence of device calls below is due to the management
    // switch and not to an empty store.
    keep(LAN + "DomainName");
    keep(IGD + "X_PY_UserInfo.UserId");
    tr069enable_flag = 0;
    for (const RuleCase &c : cases) {
        U_ISP_NAME = c.edition;
        sfu_to_hgu = c.sfu_to_hgu;
        rules_applied.clear();
        EXPECT_EQ(0, dev_config_restore(0));
        EXPECT_EQ(c.rules, rules_applied) << "edition " << c.edition << " sfu_to_hgu " << c.sfu_to_hgu;
    }
    EXPECT_FALSE(logged("Begin to restore config params!"));
    // The call log is not cleared inside the loop, so this covers the nine rows together.
    EXPECT_EQ(0, count_calls("sarnic ")) << "no area runs with management off";
    // Both locks are free again.
    EXPECT_EQ(0, pthread_mutex_trylock(&param_root_obj_lock));
    // A trylock that succeeds also takes the lock, so both are released again below. Otherwise the
    // next restore in this process would find them held.
    EXPECT_EQ(0, pthread_mutex_trylock(&tree_lock));
    pthread_mutex_unlock(&tree_lock);
    pthread_mutex_unlock(&param_root_obj_lock);
}

TEST_F(ConfigRestore, StartUpRestoreWalksTheAreasOfTheEdition) {
    U_ISP_NAME = 3;
    // Five areas have a value to push, but edition 3 walks just two of them. The missing three
    // show that a kept value alone does not bring an area in.
    keep(LAN + "IPInterface.1.IPInterfaceIPAddress");
    keep(IGD + "X_PY_UserInfo.UserId");
    keep(IGD + "X_DW-NET_UserInfo.UserId");
    keep(IGD + "Firewall.Level");
    keep(IGD + "CATV.RfOffset");

    dev_config_restore(0);

    EXPECT_TRUE(logged("Begin to restore config params! configType = 0 \n"));
    EXPECT_EQ((std::vector<std::string>{LAN + "IPInterface.1.IPInterfaceIPAddress", IGD + "X_PY_UserInfo.UserId"}),
              pushed()) << "edition 3 has neither the firewall nor the CATV area";
    // These two calls carry fixed values and do not come from anything kept in the store. The
    // interval is set for edition 3 and not for the two editions below, while the attempt count is
    // cleared for all three.
    EXPECT_TRUE(called("sarnic dev_time_ntp_interval set locate=- value=86400"));
    EXPECT_TRUE(called("sarnic dev_X_UserInfo_Times set locate=- value=0"));

    // The firewall and CATV areas of their editions.
    for (int edition : {895, 922}) {
        U_ISP_NAME = edition;
        testsupport::clear_calls_log();
        dev_config_restore(0);
        // Comparing with the condition checks both directions: the area runs for its own edition
        // and stays out for the other.
        EXPECT_EQ(edition == 895, was_pushed(IGD + "Firewall.Level")) << edition;
        EXPECT_EQ(edition == 922, was_pushed(IGD + "CATV.RfOffset")) << edition;
        EXPECT_FALSE(called("dev_time_ntp_interval")) << edition;
        EXPECT_TRUE(called("sarnic dev_X_UserInfo_Times set")) << edition;
    }
}

TEST_F(ConfigRestore, ApplicationCaseDecidesWhetherTheWanAreaRuns) {
    // The count of 1 is what makes the WAN restore pick the IP connection. Without it there would
    // be nothing to see in the cases that do run the area.
    keep(WCD + "1.WANIPConnectionNumberOfEntries", "1");
    keep(WCD + "1.WANIPConnection.1.Enable");
    for (int app_case : {1, 2, 3, 4, 5, 6}) {
        set_application_case(app_case);
        testsupport::clear_calls_log();
        dev_config_restore(0);
        // Cases 3 and 6 leave the WAN area out. Both start from a configured case of 1, so it is
        // the OMCI mode that decides.
        EXPECT_EQ(app_case != 3 && app_case != 6, was_pushed(WCD + "1.WANIPConnection.1.Enable")) << app_case;
    }
}

// ---- WAN ----

TEST_F(ConfigRestore, WanRestoreChoosesTheConnectionOfEachDevice) {
    // Device 1 has one IP connection, so that is restored and its PPP values are ignored. Device 2
    // has no IP but one PPP connection, so PPP is taken.
    keep(WCD + "1.WANIPConnectionNumberOfEntries", "1");
    keep(WCD + "1.WANIPConnection.1.Enable");
    keep(WCD + "1.WANPPPConnection.1.MACAddress");
    keep(WCD + "2.WANIPConnectionNumberOfEntries", "0");
    keep(WCD + "2.WANPPPConnectionNumberOfEntries", "1");
    keep(WCD + "2.WANIPConnection.1.Enable");
    keep(WCD + "2.WANPPPConnection.1.MACAddress");
    // With a count of 2 nothing is pushed for device 3, although its first connection has a kept
    // value.
    keep(WCD + "3.WANIPConnectionNumberOfEntries", "2");
    keep(WCD + "3.WANIPConnection.1.Enable");
    keep(IGD + "WANDevice.1.X_QV_DefaultWANConnectionDevice.WANName");

    EXPECT_EQ(0, wan_config_restore(0));

    // The default connection comes last, after the connection devices it can refer to.
    EXPECT_EQ((std::vector<std::string>{WCD + "1.WANIPConnection.1.Enable", WCD + "2.WANPPPConnection.1.MACAddress",
                                        IGD + "WANDevice.1.X_QV_DefaultWANConnectionDevice.WANName"}),
              pushed());
    EXPECT_TRUE(logged(" wan_config_restore : config_restore  \n"));
    EXPECT_TRUE(logged(WCD + "2.WANPPPConnectionNumberOfEntries , number= 1\n"));
}

TEST_F(ConfigRestore, ManagementDevicesAreLeftOutOnApplicationCaseTwo) {
    // The service type alone does not exclude a device: WCD_SERVICE_TR069 is left out on case 2
    // and restored on case 1, and service 1 is restored on case 2.
    struct {
        int service;
        int app_case;
        bool restored;
    } cases[] = {
        {WCD_SERVICE_TR069, 2, false}, {WCD_SERVICE_TR069_VOIP, 2, false}, {WCD_SERVICE_TR069, 1, true},
        {1, 2, true},
    };
    keep(WCD + "1.WANIPConnectionNumberOfEntries", "1");
    keep(WCD + "1.WANIPConnection.1.Enable");
    for (const auto &c : cases) {
        // Read back by the getServiceTypeInWCD recorder for connection device 1, the one device
        // with a kept value here.
        wcd_service_type[1] = c.service;
        set_application_case(c.app_case);
        testsupport::clear_calls_log();
        wan_config_restore(0);
        EXPECT_EQ(c.restored, was_pushed(WCD + "1.WANIPConnection.1.Enable")) << c.service << " " << c.app_case;
    }
}

TEST_F(ConfigRestore, WithoutConnectionDevicesOnlyTheDefaultConnectionIsRestored) {
    // Puts the table into the store with no instance in it, so the restore finds the object but
    // has no device to walk through.
    ASSERT_NE(nullptr, getObject(WCD.c_str()));
    keep(IGD + "WANDevice.1.X_QV_DefaultWANConnectionDevice.WANName");
    EXPECT_EQ(0, wan_config_restore(0));
    EXPECT_EQ(std::vector<std::string>{IGD + "WANDevice.1.X_QV_DefaultWANConnectionDevice.WANName"}, pushed());
}

TEST_F(ConfigRestore, FactoryResetDeletesTheConnectionDevicesAndCountsWhatIsLeft) {
    // Two devices are kept below, so the count starts out right and has to fall to 0 when they are
    // deleted.
    keep(IGD + "WANDevice.1.WANConnectionNumberOfEntries", "2");
    keep(WCD + "1.WANIPConnection.1.X_QV_ServiceList", "TR069");
    keep(WCD + "2.WANPPPConnection.1.MACAddress");
    // Names the parameter that holds a connection's service list. The fixture does not set this
    // global, so the test does it before the reset.
    strcpy_s(serviceList_name, "X_QV_ServiceList", sizeof serviceList_name);

    EXPECT_EQ(0, wan_config_restore(1));

    // The call fills the list and returns the number of instances, so 0 means that no connection
    // device is left.
    int list[MIB_MAX_INSTANCES];
    EXPECT_EQ(0, mib_getinstances(WCD.c_str(), list));
    EXPECT_EQ("0", mibtest::value_of((IGD + "WANDevice.1.WANConnectionNumberOfEntries").c_str()));
    EXPECT_TRUE(logged("del obj " + WCD + "1.+++++++++\n"));
    EXPECT_TRUE(logged(" delete a wcd  result =0\n"));
    EXPECT_EQ(1, isTr069mib_need_save());
}

// ---- voice ----

class VoiceRestore : public ConfigRestore {
protected:
    void SetUp() override {
        // The base set-up has to run first, because it empties the store and switches voice off,
        // which would undo the lines below.
        ConfigRestore::SetUp();
        g_voip_flag = 1;
        strcpy_s(ISP_VOIP_PROTOCOL, "SIP", sizeof ISP_VOIP_PROTOCOL);
        keep(VP + "SIP.ProxyServer");
        keep(VP + "DigitMap");
        keep(VP + "X_QV_CalleridFormat");
        for (int line = 1; line <= 2; ++line) {
            const std::string l = VP + "Line." + std::to_string(line) + ".";
            keep(l + "Enable");
            keep(l + "DirectoryNumber");
            keep(l + "X_QV_H248.PhysicalTermID");
        }
        for (int codec = 1; codec <= 3; ++codec) keep(VP + "Line.1.Codec.List." + std::to_string(codec) + ".Codec");
    }
    // Drops pushes from outside the voice profile and cuts the common prefix, so expected lists
    // can be short and still fix the order.
    static std::vector<std::string> voice_pushed() {
        std::vector<std::string> out;
        for (const std::string &p : pushed())
            if (p.rfind(VP, 0) == 0) out.push_back(p.substr(VP.size()));
        return out;
    }
};

TEST_F(VoiceRestore, SipTablesByEditionLineAndCodec) {
    // Sets the answer the platform gives when asked for the signalling protocol. The choice of
    // tables follows this answer.
    platform_result("Tr104ProfileSignalingProtocol", "0 SIP\n");
    const std::vector<std::string> common_tail = {"Line.1.Codec.List.1.Codec", "Line.1.Codec.List.2.Codec",
                                                  "Line.1.Codec.List.3.Codec"};
    struct {
        int edition;
        std::vector<std::string> expected;
    } cases[] = {
        {916,
         {"SIP.ProxyServer", "Line.1.Enable", "Line.1.DirectoryNumber", "Line.2.Enable", "Line.2.DirectoryNumber",
          "DigitMap", "X_QV_CalleridFormat"}},
        {1, {"SIP.ProxyServer", "Line.1.Enable", "Line.2.Enable", "DigitMap"}},
    };
    // Not const, because the codec entries that both editions share are appended to the expected
    // list in place. They come after the profile and line values.
    for (auto &c : cases) {
        U_ISP_NAME = c.edition;
        testsupport::clear_calls_log();
        EXPECT_EQ(0, voip_config_restore(0));
        c.expected.insert(c.expected.end(), common_tail.begin(), common_tail.end());
        // Both editions meet the same kept values. Edition 916 also pushes DirectoryNumber and
        // X_QV_CalleridFormat, so the lists differ by the edition's tables alone.
        EXPECT_EQ(c.expected, voice_pushed()) << c.edition;
    }
    // The factory-reset variant leaves the SIP tables alone.
    testsupport::clear_calls_log();
    // A text of its own, so that a default written by the reset would be noticed.
    keep(VP + "DigitMap", "mine");
    voip_config_restore(1);
    EXPECT_EQ("mine", mibtest::value_of((VP + "DigitMap").c_str()));
}

TEST_F(VoiceRestore, H248TablesPairEachLineWithItsTerminal) {
    platform_result("Tr104ProfileSignalingProtocol", "0 H.248\n");
    voip_config_restore(0);
    // The order differs from SIP: the codecs come before the lines, and each line is followed at
    // once by its terminal. The proxy server and the directory numbers are kept too but must not
    // appear.
    EXPECT_EQ((std::vector<std::string>{"DigitMap", "Line.1.Codec.List.1.Codec", "Line.1.Codec.List.2.Codec",
                                        "Line.1.Codec.List.3.Codec", "Line.1.Enable", "Line.1.X_QV_H248.PhysicalTermID",
                                        "Line.2.Enable", "Line.2.X_QV_H248.PhysicalTermID"}),
              voice_pushed());
}

TEST_F(VoiceRestore, NoVoiceProtocolMeansNoVoiceTables) {
    // The fixture has kept a full set of voice values, so the empty result comes from the protocol
    // answer.
    platform_result("Tr104ProfileSignalingProtocol", "0 NONE\n");
    voip_config_restore(0);
    EXPECT_TRUE(voice_pushed().empty());
}

TEST_F(VoiceRestore, StartUpWaitsForTheVoiceServiceThenRestoresIt) {
    // The answers are handed out one per question: two that say the service is not up yet, then
    // one that names a protocol.
    platform_result("Tr104ProfileSignalingProtocol", "0 NONE\n0 NONE\n0 SIP\n");
    // A steady clock is not moved by changes to the system time, which matters when a duration is
    // checked.
    const auto start = std::chrono::steady_clock::now();
    dev_config_restore(0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The two NONE answers together have to cost about two seconds. The lower bound leaves some
    // slack for timer rounding, and the upper one shows that the wait ended with the SIP answer.
    EXPECT_GE(waited, 1.8);
    EXPECT_LT(waited, 5.0);
    EXPECT_TRUE(logged("wait Voip start ok, protocolType =NONE\n"));
    EXPECT_TRUE(logged("wait Voip start ok, protocolType =SIP\n"));
    EXPECT_FALSE(logged("timeout!Voip start failed"));
    EXPECT_TRUE(logged("Config restore voip param! configType = 0\n"));
    EXPECT_FALSE(voice_pushed().empty());
    // Enabling the private protocol is the step that goes with a voice restore, so the test that
    // leaves voice alone expects no such call.
    EXPECT_TRUE(called("plat Tr104PrivateProtocolEnable op=1 value=1"));
}

TEST_F(VoiceRestore, StartUpLeavesVoiceToTheCallBackWhenItCannotWait) {
    platform_result("Tr104ProfileSignalingProtocol", "0 SIP\n");
    // Each row spoils one of the conditions for waiting: voice on the board, a protocol from the
    // boot file, and a voice library that was not started early.
    struct {
        const char *what;
        int voip;
        const char *protocol;
        int pre_start;
    } cases[] = {
        {"board without voice", 0, "SIP", 0},
        {"boot file names no protocol", 1, "", 0},
        {"voice library started early", 1, "H.248", 1},
    };
    for (const auto &c : cases) {
        g_voip_flag = c.voip;
        strcpy_s(ISP_VOIP_PROTOCOL, c.protocol, sizeof ISP_VOIP_PROTOCOL);
        voip_pre_start_flag = c.pre_start;
        testsupport::clear_calls_log();
        dev_config_restore(0);
        // The platform is not even asked for the protocol, so start-up loses no time on a wait. It
        // would have answered SIP at once.
        EXPECT_EQ(0, count_calls("Tr104ProfileSignalingProtocol")) << c.what;
        EXPECT_TRUE(voice_pushed().empty()) << c.what;
        EXPECT_EQ(0, count_calls("Tr104PrivateProtocolEnable")) << c.what;
    }
}

TEST_F(VoiceRestore, CallBackRestoresVoiceWhateverTheManagementSwitch) {
    platform_result("Tr104ProfileSignalingProtocol", "0 SIP\n");
    // Management off stops the areas in dev_config_restore, but the call-back has to restore voice
    // regardless.
    tr069enable_flag = 0;
    handleVoipIssueAfterInitComplete();
    EXPECT_FALSE(voice_pushed().empty());
    EXPECT_TRUE(called("plat Tr104PrivateProtocolEnable op=1 value=1"));
    EXPECT_TRUE(logged("After Voip init complete \n"));
    EXPECT_TRUE(logged("After Voip init complete , config restore voip param res=0\n"));
    // The message server lock must be free once the call-back returns. The successful trylock
    // takes it, so the next line gives it back.
    EXPECT_EQ(0, pthread_mutex_trylock(&msgserver_tr069_mutex_lock));
    pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
}

}  // namespace
