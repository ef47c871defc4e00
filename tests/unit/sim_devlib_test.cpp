// The simulated device library, driven as the agent drives it: functions
// looked up by name in a library opened with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "cwmp/periodic_inform.h"
#include "cwmp/stun_client.h"
#include "devlib_support.h"
#include "mib_test_support.h"
#include "platform/devlib.h"
#include "runtime/agent_conf.h"
#include "runtime/mgmt_address.h"
#include "test_support.h"

using testsupport::path;

namespace {

// A text parameter and a numeric one of the same WAN connection object. Both are symbol names for
// dlsym and also the stems of the state files that hold their values.
const char kName[] = "dev_WANDevice_WANConnectionDevice_WANIPConnection_Name";
const char kMtu[] = "dev_WANDevice_WANConnectionDevice_WANIPConnection_MaxMTUSize";

// Holds one dlopen reference for the life of the object, so the scope of a Library decides when
// the code is unloaded. Function pointers obtained from it must not be called after that.
class Library {
public:
    // file: the copy to load, the installed one unless a test needs its own.
    explicit Library(const std::string &file = path("/qvrom/lib/libsarnic.so")) {
        devlib::install_library();
        // Only a file that is not there yet is copied from SIM_DEVLIB; this is how a private file
        // name gets its own copy.
        if (!testsupport::exists(file)) testsupport::write_file(file, testsupport::read_file(SIM_DEVLIB));
        // RTLD_NOW makes an unresolved symbol fail here rather than at the first call. RTLD_LOCAL
        // keeps the library's symbols out of the lookup of libraries loaded later.
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // A failed dlopen does not throw; this is where a test finds out, before it looks up any
    // function.
    bool open() const { return handle_ != nullptr; }
    // Returns null for a name the library does not export, which the export test relies on. F has
    // to match the real signature, as the cast checks nothing.
    template <typename F>
    F fn(const char *name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    dev_param_func_t param(const char *name) const { return fn<dev_param_func_t>(name); }

private:
    void *handle_;
};

// The first argument of a parameter function picks the operation: 0 reads into the buffer, 1
// writes from it. The buffer starts empty, so a call that writes nothing gives "", and out is
// replaced even when the result is not 0.
int get_text(const Library &lib, const char *func, int *locate, std::string &out) {
    char buf[2048] = "";
    int rc = lib.param(func)(0, buf, locate);
    out = buf;
    return rc;
}

TEST(SimDevlib, ValuesOutliveTheLibrary) {
    int locate[4] = {1, 1, 1, 0};
    // A copy of its own: a library an earlier test called into may stay
    // loaded to the end of the process (the C++ runtime can pin it).
    static int runs = 0;
    // A new number on each run keeps the file name unique when the test is repeated within one
    // process.
    const std::string file = path("/qvrom/lib/libsarnic-" + std::to_string(++runs) + ".so");
    {
        // The inner scope ends before the RTLD_NOLOAD check, so the destructor has closed the
        // handle by then.
        Library lib(file);
        ASSERT_TRUE(lib.open());
        char name[] = "1_TR069_R_VID_46";
        ASSERT_EQ(0, lib.param(kName)(1, name, locate));
        // The largest 32-bit value; it would not survive a round trip that clipped it to the
        // signed range.
        uint32_t mtu = 4294967295u;
        ASSERT_EQ(0, lib.param(kMtu)(1, &mtu, locate));
    }
    // The private copy is really gone between the two loads.
    EXPECT_EQ(nullptr, dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD));
    // The second load starts with fresh library memory, so what it returns has to come from the
    // state files written by the first.
    Library lib(file);
    std::string v;
    ASSERT_EQ(0, get_text(lib, kName, locate, v));
    EXPECT_EQ("1_TR069_R_VID_46", v);
    uint32_t mtu = 0;
    ASSERT_EQ(0, lib.param(kMtu)(0, &mtu, locate));
    EXPECT_EQ(4294967295u, mtu);
    EXPECT_EQ("1_TR069_R_VID_46",
              testsupport::read_file(devlib::state(std::string("values/") + kName + ".1.1.1")));
}

TEST(SimDevlib, ValuesAreKeptPerInstanceWithSeededDefaults) {
    // A default can name the parameter alone or one instance of it. Instance 1.2.1 has its own
    // line and gets "exact"; 1.1.1 falls back to the bare name and gets "any".
    devlib::write_state("defaults", std::string("# seed\n") + kName + "=any\n" + kName +
                                        ".1.2.1=exact\n" + kMtu + "=1492\n");
    Library lib;
    int a[4] = {1, 1, 1, 0}, b[4] = {1, 2, 1, 0};
    std::string v;
    ASSERT_EQ(0, get_text(lib, kName, a, v));
    EXPECT_EQ("any", v);
    ASSERT_EQ(0, get_text(lib, kName, b, v));
    EXPECT_EQ("exact", v);
    char changed[] = "changed";
    ASSERT_EQ(0, lib.param(kName)(1, changed, a));
    ASSERT_EQ(0, get_text(lib, kName, a, v));
    EXPECT_EQ("changed", v);
    // The set on 1.1.1 must not show up under 1.2.1.
    ASSERT_EQ(0, get_text(lib, kName, b, v));
    EXPECT_EQ("exact", v);
    int32_t n = 0;
    ASSERT_EQ(0, lib.param(kMtu)(0, &n, a));
    EXPECT_EQ(1492, n);
    // Unseeded: empty text, zero.
    ASSERT_EQ(0, get_text(lib, "dev_DeviceInfo_ProvisioningCode", nullptr, v));
    EXPECT_EQ("", v);
}

TEST(SimDevlib, ResultOverrides) {
    Library lib;
    int locate[4] = {1, 1, 1, 0};
    const std::string result = std::string("result/") + kName;
    char text[] = "new";
    std::string v;

    // The override applies to sets only, so the get that follows still succeeds and reads the
    // empty default.
    devlib::write_state(result + ".set", "-2\n");  // refused: nothing stored
    EXPECT_EQ(-2, lib.param(kName)(1, text, locate));
    EXPECT_EQ(0, get_text(lib, kName, locate, v));
    EXPECT_EQ("", v);

    devlib::write_state(result + ".set", "1\n");  // done, reboot needed: stored
    EXPECT_EQ(1, lib.param(kName)(1, text, locate));
    EXPECT_EQ(0, get_text(lib, kName, locate, v));
    EXPECT_EQ("new", v);

    devlib::write_state(result, "-1\n");  // both operations
    // The .set file still says 1. With it gone, the result without a suffix is the one that
    // answers the set.
    testsupport::remove_file(devlib::state(result + ".set"));
    EXPECT_EQ(-1, lib.param(kName)(1, text, locate));
    // A failed get has to leave the caller's buffer as it was, so it starts with contents that can
    // be checked.
    char untouched[16] = "keep";
    EXPECT_EQ(-1, lib.param(kName)(0, untouched, locate));
    EXPECT_STREQ("keep", untouched);

    // The file without a suffix still holds -1, so these answers also show that the .get override
    // takes precedence over it.
    devlib::write_state(result + ".get", "5\n6\n0\n");  // a sequence, then the last for good
    for (int expected : {5, 6, 0, 0}) EXPECT_EQ(expected, get_text(lib, kName, locate, v));
}

// Runs in a child process, because the call is expected to end it. The _exit(0) is reached only if
// no crash happens; the parent then sees 0 instead of 128 plus the signal number.
void call_crashing(void *) {
    // The plain default action, also under a sanitizer's own handler.
    signal(SIGSEGV, SIG_DFL);
    signal(SIGBUS, SIG_DFL);
    Library lib;
    char buf[64];
    lib.param(kName)(0, buf, nullptr);
    _exit(0);
}

// A plain "crash" raises SIGSEGV and a signal name after it selects another. The child's log line
// can still be read afterwards, so the call is recorded before the process dies.
TEST(SimDevlib, CrashInjection) {
    devlib::write_state(std::string("result/") + kName + ".get", "crash\n");
    EXPECT_EQ(128 + SIGSEGV, testsupport::run_in_child(call_crashing, nullptr));
    devlib::write_state(std::string("result/") + kName + ".get", "crash SIGBUS\n");
    EXPECT_EQ(128 + SIGBUS, testsupport::run_in_child(call_crashing, nullptr));
    EXPECT_NE(std::string::npos, testsupport::calls_log().find(std::string("sarnic ") + kName + " get crash"));
    // A set is not affected by a get's override.
    Library lib;
    char v[] = "x";
    EXPECT_EQ(0, lib.param(kName)(1, v, nullptr));
}

TEST(SimDevlib, CallLogMasksSecrets) {
    // Two of them are the agent's own settings.
    testsupport::Saved<agent_conf> conf(global_agent_conf);
    Library lib;
    int locate[4] = {1, 2, 1, 0};
    char secret[] = "hunter2";
    ASSERT_EQ(0, lib.param("dev_ManagementServer_Password")(1, secret, nullptr));
    ASSERT_EQ(0, lib.param("dev_ManagementServer_ConnectionRequestPassword")(1, secret, nullptr));
    ASSERT_EQ(0, lib.param("dev_LANDevice_WLANConfiguration_KeyPassphrase")(1, secret, locate));
    ASSERT_EQ(0, lib.param("dev_WANDevice_WANConnectionDevice_WANPPPConnection_Password")(1, secret, locate));
    char plain[] = "visible";
    ASSERT_EQ(0, lib.param(kName)(1, plain, locate));
    const std::string log = testsupport::calls_log();
    EXPECT_EQ(std::string::npos, log.find("hunter2")) << log;
    // A null locate is logged as "-", a given one as its four numbers including the trailing zero.
    EXPECT_NE(std::string::npos, log.find("dev_ManagementServer_Password set locate=- value=*** result=0"));
    EXPECT_NE(std::string::npos, log.find(std::string(kName) + " set locate=1,2,1,0 value=visible result=0"));
    // One line per call.
    EXPECT_EQ(5, std::count(log.begin(), log.end(), '\n'));
}

TEST(SimDevlib, TablesAddDeleteAndList) {
    // The file name ends in the numbers of the parents, so this is the table below 1.1, with
    // instances 1 and 3 already present.
    devlib::write_state("instances/dev_WANIPConnection_inst.1.1", "1 3\n");
    Library lib;
    auto add_del = lib.fn<dev_obj_func_t>("dev_WANIPConnection_obj");
    auto list = lib.fn<dev_instance_func_t>("dev_WANIPConnection_inst");
    ASSERT_NE(nullptr, add_del);
    ASSERT_NE(nullptr, list);
    // The parent's numbers with zeros after them. An add returns the new number through n, and the
    // last argument, 4, is the most instances the table may hold.
    int table[4] = {1, 1, 0, 0};

    int n = 0;
    // With 1 and 3 taken the first add fills the gap at 2 and the next gets 4. That makes four
    // instances, so a third add is refused and leaves n at 0.
    EXPECT_EQ(0, add_del(0, &n, table, 4));  // smallest free number
    EXPECT_EQ(2, n);
    EXPECT_EQ(0, add_del(0, &n, table, 4));
    EXPECT_EQ(4, n);
    n = 0;
    EXPECT_EQ(-1, add_del(0, &n, table, 4));  // full
    EXPECT_EQ(0, n);

    int instance_of_3[4] = {1, 1, 3, 0};  // a delete names the instance's own numbers
    n = 3;
    EXPECT_EQ(0, add_del(1, &n, instance_of_3, 4));
    n = 3;
    EXPECT_EQ(-1, add_del(1, &n, instance_of_3, 4));  // gone already

    int numbers[4] = {0, 0, 0, 0};
    // The remaining instances come first and the zero after them marks the end of the list.
    ASSERT_EQ(0, list(numbers, table, 4));
    EXPECT_EQ(1, numbers[0]);
    EXPECT_EQ(2, numbers[1]);
    EXPECT_EQ(4, numbers[2]);
    EXPECT_EQ(0, numbers[3]);
    // Nothing was listed under 1.2, which reads as an empty table and not as an error.
    int other[4] = {1, 2, 0, 0};
    int none[2] = {0, 0};
    ASSERT_EQ(0, list(none, other, 2));
    EXPECT_EQ(0, none[0]);

    // A result of 1 still carries out the add, and the number freed by the delete, 3, is given out
    // again. The file keeps the order of insertion, hence "1 2 4 3".
    devlib::write_state("result/dev_WANIPConnection_obj.add", "1\n");  // added, reboot needed
    EXPECT_EQ(1, add_del(0, &n, table, 4));
    EXPECT_EQ(3, n);
    EXPECT_EQ("1 2 4 3\n", testsupport::read_file(devlib::state("instances/dev_WANIPConnection_inst.1.1")));
}

// A deleted connection device takes along what was kept beneath it, in the
// library and in the agent's value store, and nothing of its neighbours; a
// port-mapping rule is kept apart until the agent deletes it.
TEST(SimDevlib, DeletedInstanceTakesWhatIsBeneathIt) {
    // Instance 1.3 is the one deleted. Numbers are matched as whole components, so 1.30.1 stays
    // although its text begins with 1.3, and the LAN entry stays although its numbers are the
    // same, as it belongs to another table.
    const struct {
        const char *file;
        bool kept;
    } files[] = {
        {"values/dev_WANDevice_WANConnectionDevice_WANIPConnection_Name.1.3.1", false},
        {"values/dev_WANDevice_WANConnectionDevice_X_QV_WANGponLinkConfig_VLANIDMark.1.3", false},
        {"values/dev_WANIPConnection_Enable.1.3.1", false},  // linked, of WANIPConnection
        {"instances/dev_WANIPConnection_inst.1.3", false},
        {"values/dev_WANDevice_WANConnectionDevice_WANIPConnection_Name.1.2.1", true},
        {"values/dev_WANDevice_WANConnectionDevice_WANIPConnection_Name.1.30.1", true},
        {"values/dev_LANDevice_LANEthernetInterfaceConfig_Enable.1.3", true},  // another table
        {"instances/dev_WANIPConnection_PortMapping_inst.1.3.1", true},
        {"values/dev_wanipconnection_portmappingnumberofentries.1.3.1", true},
    };
    for (const auto &f : files) devlib::write_state(f.file, "1");
    // Four devices are listed, so the count read after the delete has to be 3.
    devlib::write_state("instances/dev_WANConnectionDevice_inst.1", "1 2 3 30\n");
    mibtest::reset_store();
    // Nodes for both connection devices are set up in the value store, so the searches at the end
    // can tell the deleted branch from its neighbour.
    for (const char *p : {"InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1.",
                          "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3.WANIPConnection.1."})
        ASSERT_NE(nullptr, getObject(p));

    Library lib;
    auto add_del = lib.fn<dev_obj_func_t>("dev_WANConnectionDevice_obj");
    int instance_of_3[4] = {1, 3, 0, 0};
    int n = 3;
    ASSERT_EQ(0, add_del(1, &n, instance_of_3, 8));
    for (const auto &f : files) EXPECT_EQ(f.kept, testsupport::exists(devlib::state(f.file))) << f.file;
    uint32_t count = 0;
    int wan_device[4] = {1, 0, 0, 0};
    ASSERT_EQ(0, lib.param("dev_WANDevice_WANConnectionNumberOfEntries")(0, &count, wan_device));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3."));
    EXPECT_NE(nullptr, objNode_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANIPConnection.1."));
    // The store is shared by the whole process; without this reset the nodes built here would
    // still be there for later tests.
    mibtest::reset_store();
}

// Inside the agent the URL is worked out from its management address and the
// stored port (16 bits of it) and path; without an address the stored value
// answers.
TEST(SimDevlib, ConnectionRequestUrlNamesTheListener) {
    const char kPort[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
    const char kPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path";
    const char kUrl[] = "dev_ManagementServer_ConnectionRequestURL";
    // 65536 + 7547 keeps only its low 16 bits and comes out as 7547. A path without a leading
    // slash gets one, and an IPv6 address is put in brackets so that its colons are not taken for
    // the port separator.
    const struct {
        const char *address;
        unsigned int port;
        const char *path;
        const char *url;
    } cases[] = {
        {"192.0.2.7", 17547, "/tr069", "http://192.0.2.7:17547/tr069"},
        {"192.0.2.7", 65536 + 7547, "cr", "http://192.0.2.7:7547/cr"},
        {"2001:db8::7", 7547, "/", "http://[2001:db8::7]:7547/"},
        {"", 17547, "/tr069", "http://seed.example/"},
    };
    // The seeded URL is distinct from the computed ones, so the last row shows clearly which
    // source answered.
    devlib::write_state("defaults", std::string(kUrl) + "=http://seed.example/\n");
    mibtest::reset_store();
    Library lib;
    for (const auto &c : cases) {
        tr069_ipaddr_t addr;
        memset(&addr, 0, sizeof addr);
        snprintf(addr.tr069_ip, sizeof addr.tr069_ip, "%s", c.address);
        // The address is process-wide state that the library reads at each get, so it has to be in
        // place before the URL is asked for.
        tr069_ipaddr_set(&addr);
        ASSERT_EQ(0, setParamValue_u(kPort, &c.port));
        ASSERT_EQ(0, setParamValue_s(kPath, c.path));
        std::string v;
        ASSERT_EQ(0, get_text(lib, kUrl, nullptr, v));
        EXPECT_EQ(c.url, v) << c.address;
    }
    // An all-zero record clears the address again, so later tests do not inherit the one from the
    // table.
    tr069_ipaddr_t none;
    memset(&none, 0, sizeof none);
    tr069_ipaddr_set(&none);
    mibtest::reset_store();
}

// Flash writes end in files below the state directory, and a reboot or reset leaves a log line
// only, which is why this process can go on after calling them.
TEST(SimDevlib, LibraryGroupRecordsAndNeverActs) {
    Library lib;
    auto flash_size = lib.fn<dev_void_func_t>("dev_sys_flash_size_get");
    auto init = lib.fn<dev_bufferinit_func_t>("dev_buffer_init");
    auto fill = lib.fn<dev_sendbuffer_func_t>("dev_send_buffer");
    auto parse = lib.fn<dev_parseimage_func_t>("dev_parse_image_data");
    auto flash = lib.fn<dev_flashimage_func_t>("dev_flash_image");
    auto stream = lib.fn<dev_writestream_func_t>("dev_write_stream_to_flash");
    auto reboot = lib.fn<dev_void_func_t>("dev_reboot");
    auto reset = lib.fn<dev_void_func_t>("dev_factory_reset");
    auto install = lib.fn<dev_void_func_t>("dev_first_install");
    auto upload = lib.fn<dev_upload_func_t>("dev_upload_config_file");
    auto wan_path = lib.fn<dev_buffer_func_t>("dev_tr069_wan_connection_path");
    auto ppp = lib.fn<dev_buffer_func_t>("dev_get_wan_pppUsernames");
    // The pointers are checked together before use, since calling a missing one would crash the
    // test program.
    ASSERT_TRUE(flash_size && init && fill && parse && flash && stream && reboot && reset && install &&
                upload && wan_path && ppp);

    // 32 * 1024 * 1024 bytes, the size reported without any seed.
    EXPECT_EQ(33554432, flash_size());
    // The announced size, 11, is the sum of the two pieces sent below, 5 and 6 bytes; the buffer
    // puts them together in the order they arrive.
    EXPECT_EQ(0, init(11, 1));
    char part1[] = "IMAGE", part2[] = "-BYTES";
    EXPECT_EQ(0, fill(part1, 5));
    EXPECT_EQ(0, fill(part2, 6));
    // No image data is passed here: the answer follows the requested kind, not the contents.
    EXPECT_EQ(DEV_IMAGE_FIRMWARE, parse(nullptr, 11, DEV_IMAGE_KIND_FIRMWARE));
    EXPECT_EQ(DEV_IMAGE_CONFIG, parse(nullptr, 11, DEV_IMAGE_KIND_CONFIG));
    EXPECT_EQ(0, flash(nullptr, 11));  // the image comes from the download buffer
    EXPECT_EQ("IMAGE-BYTES", testsupport::read_file(devlib::state("flash/image")));
    char config[] = "<cfg/>";
    // Unlike the firmware image, the configuration is written from the caller's buffer, and its
    // file name is recorded next to it.
    EXPECT_EQ(0, stream(config, 6, "backup.xml"));
    EXPECT_EQ("<cfg/>", testsupport::read_file(devlib::state("flash/config")));
    EXPECT_EQ("backup.xml", testsupport::read_file(devlib::state("flash/config.name")));

    EXPECT_EQ(0, reboot());
    EXPECT_EQ(0, reset());
    const std::string log = testsupport::calls_log();
    EXPECT_NE(std::string::npos, log.find("sarnic dev_reboot reboot result=0"));
    EXPECT_NE(std::string::npos, log.find("sarnic dev_factory_reset factory_reset result=0"));

    EXPECT_EQ(1, install());  // not a first installation unless seeded
    devlib::write_state("values/dev_first_install", "0");
    EXPECT_EQ(0, install());

    devlib::write_state("upload/config", "cfg-content");
    char buf[102400];
    // Starts at a value no upload could produce, so the 11 must have been written by the call.
    int len = -1;
    EXPECT_EQ(0, upload(buf, sizeof buf, &len));
    EXPECT_EQ(11, len);
    EXPECT_EQ("cfg-content", std::string(buf, 11));

    // The 150 characters are longer than the caller's buffer: 99 are copied and the last byte
    // holds the terminator.
    devlib::write_state("values/dev_tr069_wan_connection_path", std::string(150, 'p'));
    char wan[100];
    EXPECT_EQ(0, wan_path(wan));
    EXPECT_EQ(std::string(99, 'p'), wan);  // bounded by the caller's 100 bytes

    devlib::write_state("values/dev_get_wan_pppUsernames", "a.Username\nb.Username\n");
    // Each line of the state file goes into its own 256-byte slot, so the second name starts at
    // offset 256. Offset 512 stays zero from the memset, which shows that no third name was
    // written.
    char slots[2048];
    memset(slots, 0, sizeof slots);
    EXPECT_EQ(0, ppp(slots));
    EXPECT_STREQ("a.Username", slots);
    EXPECT_STREQ("b.Username", slots + 256);
    EXPECT_EQ('\0', slots[512]);
}

// Looking the names up in the loaded library proves that they are exported, and calling one
// through the test program's own link shows that both routes read the same state files.
TEST(SimDevlib, ExportsTheDirectlyLinkedFunctions) {
    Library lib;
    for (const char *name : {"dev_X_ZOL_AGENT_CfgSavePeriod", "dev_X_ZOL_AGENT_Tr069Enable",
                             "dev_X_ZOL_AGENT_ISPName", "dev_ProductClass", "dev_SerialNumber",
                             "dev_SoftwareVersion_Wrapper", "dev_HardwareVersion_Wrapper",
                             "dev_Services_DW_IPTV_STBMAC", "dev_account_webuser_info_super_password",
                             "dev_vane_userinfo_username", "dev_vane_userinfo_password",
                             "dev_X_UserInfo_UserName", "dev_X_UserInfo_UserId",
                             "dev_DHCP_server_config_IPInterface_IPInterfaceIPAddress"}) {
        EXPECT_NE(nullptr, lib.param(name)) << name;
    }
    // Internal symbols stay inside.
    EXPECT_EQ(nullptr, dlsym(dlopen(path("/qvrom/lib/libsarnic.so").c_str(), RTLD_NOW | RTLD_NOLOAD),
                             "sim_log_call"));
    // Linked directly, the same state is seen.
    devlib::write_state("values/dev_X_ZOL_AGENT_CfgSavePeriod", "17");
    uint32_t period = 0;
    EXPECT_EQ(0, dev_X_ZOL_AGENT_CfgSavePeriod(0, &period, nullptr));
    EXPECT_EQ(17u, period);
}

// A table's count is how many instances its list holds under the numbers
// of the objects above it, whatever the parent's count function is named.
TEST(SimDevlib, CountsAreCountedFromTheTables) {
    // Each row gives a count function, the instance list it depends on and the parent numbers. The
    // list's file name ends in those numbers; for the top-level LANDevice table there are none, so
    // it has no suffix.
    const struct {
        const char *count, *list_file, *list;
        int parent[4];
        uint32_t expected;
    } cases[] = {
        {"dev_LANDevice_LANWLANConfigurationNumberOfEntries", "dev_WLANConfiguration_inst.1", "1 2 5\n",
         {1, 0, 0, 0}, 3},
        {"dev_LANDevice_LANWLANConfigurationNumberOfEntries", "dev_WLANConfiguration_inst.2", "",
         {2, 0, 0, 0}, 0},
        {"dev_LANDevice_Hosts_HostNumberOfEntries", "dev_Host_inst.1", "4\n", {1, 0, 0, 0}, 1},
        {"dev_LANDeviceNumberOfEntries", "dev_LANDevice_inst", "1 2\n", {0, 0, 0, 0}, 2},
        {"dev_wanipconnection_portmappingnumberofentries", "dev_WANIPConnection_PortMapping_inst.1.2.1",
         "1 2 3 4\n", {1, 2, 1, 0}, 4},
    };
    Library lib;
    for (const auto &c : cases) {
        devlib::write_state(std::string("instances/") + c.list_file, c.list);
        // The function takes a pointer to non-const int, while the row is const, so the numbers
        // are copied.
        int parent[4] = {c.parent[0], c.parent[1], c.parent[2], c.parent[3]};
        // Starts at 99 so that the row with an empty list passes only if the call really writes
        // the 0.
        uint32_t n = 99;
        ASSERT_EQ(0, lib.param(c.count)(0, &n, parent)) << c.count;
        EXPECT_EQ(c.expected, n) << c.count << " " << c.list_file;
    }
    // Unlisted: the seed's list.
    devlib::write_state("defaults", "dev_Host_inst.3=1 2\n");
    int third[4] = {3, 0, 0, 0};
    uint32_t n = 0;
    ASSERT_EQ(0, lib.param("dev_LANDevice_Hosts_HostNumberOfEntries")(0, &n, third));
    EXPECT_EQ(2u, n);
    // An add moves it.
    auto add_del = lib.fn<dev_obj_func_t>("dev_Host_obj");
    int added = 0;
    ASSERT_EQ(0, add_del(0, &added, third, 32));
    ASSERT_EQ(0, lib.param("dev_LANDevice_Hosts_HostNumberOfEntries")(0, &n, third));
    EXPECT_EQ(3u, n);
}

// The agent's own settings, as the agent's snapshot, its value store and its
// periodic timer hold them; the library keeps no copy of its own.
class SimAgentSettings : public ::testing::Test {
protected:
    // The fixture is loaded before the value store is reset, and an assertion that fails here
    // keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(0, devlib::load_fixture());
        mibtest::reset_store();
    }
    void TearDown() override { mibtest::reset_store(); }

    // The result is checked here, so callers can compare the text directly; the function name in
    // the message tells which get failed.
    std::string text_of(const char *func) {
        char buf[2048] = "";
        EXPECT_EQ(0, lib_.param(func)(0, buf, nullptr)) << func;
        return buf;
    }
    uint32_t number_of(const char *func) {
        uint32_t n = 0;
        EXPECT_EQ(0, lib_.param(func)(0, &n, nullptr)) << func;
        return n;
    }
    // Reads the agent's value store directly, without the library. It gives "" when nothing is
    // written to the buffer.
    static std::string stored(const char *path) {
        char buf[1024] = "";
        getParamValue_s(path, buf);
        return buf;
    }
    const Library &lib() const { return lib_; }

    // Members are destroyed in reverse order of declaration, so the library is closed last, after
    // the members that look after the agent's globals and the signal.
    Library lib_;
    testsupport::Saved<agent_conf> conf_{global_agent_conf};
    testsupport::Saved<stun_conf> stun_{global_stun_conf};
    testsupport::Saved<int> interval_{g_period_iv};
    testsupport::Saved<int> enable_{g_period_enable};
    // The wake-up test changes what SIGUSR1 does for the whole process, so its disposition is
    // looked after here.
    testsupport::SavedSignal usr1_{SIGUSR1};
};

TEST_F(SimAgentSettings, GetsAnswerWhatTheAgentLoadedAndSetsChangeIt) {
    const char kMs[] = "InternetGatewayDevice.ManagementServer.";
    // The number flag decides whether a setting goes through the library as a uint32_t or as text.
    // The loaded and set values differ in each row, so a set without effect would be noticed.
    const struct {
        const char *func, *leaf;
        bool number;
        const char *loaded, *set;
    } cases[] = {
        {"dev_ManagementServer_URL", "URL", false, "http://acs.example:7548/a", "https://acs.example/b"},
        {"dev_ManagementServer_Username", "Username", false, "cpe", "cpe-2"},
        {"dev_ManagementServer_ConnectionRequestUsername", "ConnectionRequestUsername", false, "acs", "prov"},
        {"dev_ManagementServer_ConnectionRequestPassword", "ConnectionRequestPassword", false, "pw1", "pw2"},
        {"dev_ManagementServer_PeriodicInformInterval", "PeriodicInformInterval", true, "86400", "20"},
        {"dev_ManagementServer_PeriodicInformEnable", "PeriodicInformEnable", true, "1", "0"},
    };
    // The seed answers only while the value store holds nothing; then the
    // agent's settings do.
    std::string seed;
    // Every setting is seeded with 7, which is neither a loaded nor a set value in the table, so
    // an answer from the seed cannot be mistaken for one from the agent.
    for (const auto &c : cases) seed += std::string(c.func) + "=7\n";
    devlib::write_state("defaults", seed + "dev_X_ZOL_AGENT_X_ZOL_COM_connect_req_port=7547\n");
    EXPECT_EQ("7", text_of("dev_ManagementServer_URL"));
    // The values have to be in the store before init_agent_conf, which builds the snapshot from
    // it.
    for (const auto &c : cases) ASSERT_EQ(0, setParamValue_s((kMs + std::string(c.leaf)).c_str(), c.loaded));
    const char kPort[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
    ASSERT_EQ(0, setParamValue_s(kPort, "7549"));
    ASSERT_EQ(0, init_agent_conf());
    // The stored port, 7549, wins over the seeded 7547.
    EXPECT_EQ(7549u, number_of("dev_X_ZOL_AGENT_X_ZOL_COM_connect_req_port"));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.func);
        EXPECT_EQ(c.loaded, c.number ? std::to_string(number_of(c.func)) : text_of(c.func));
        if (c.number) {
            uint32_t v = static_cast<uint32_t>(std::stoul(c.set));
            ASSERT_EQ(0, lib().param(c.func)(1, &v, nullptr));
        } else {
            std::string v = c.set;
            // The function takes a writable char pointer, so the text is held in a local string,
            // whose data ends with a terminator.
            ASSERT_EQ(0, lib().param(c.func)(1, &v[0], nullptr));
        }
        // The value store the agent starts from, and the snapshot it runs on.
        EXPECT_EQ(c.set, stored((kMs + std::string(c.leaf)).c_str()));
        // Without this file the next get cannot be answered from the library's own state and has
        // to come from the agent's settings.
        testsupport::remove_file(devlib::state(std::string("values/") + c.func));
        EXPECT_EQ(c.set, c.number ? std::to_string(number_of(c.func)) : text_of(c.func));
    }
    // A copy of the snapshot, read once after the loop, shows that the later sets did not undo the
    // earlier ones.
    agent_conf now;
    get_agent_conf(&now);
    EXPECT_STREQ("https://acs.example/b", now.url);
    EXPECT_STREQ("prov", now.conn_req_ser_username);
    EXPECT_STREQ("pw2", now.conn_req_ser_password);
    EXPECT_EQ(20u, now.periodic_inform_interval);
    EXPECT_EQ(0, now.periodic_inform_enable);
    // The timer runs on the new settings.
    EXPECT_EQ(20u, get_g_period_iv());
    EXPECT_EQ(0, get_g_period_enable());
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find("pw2"));
}

TEST_F(SimAgentSettings, AValueTheSettingCannotHoldChangesNothing) {
    ASSERT_EQ(0, setParamValue_s("InternetGatewayDevice.ManagementServer.URL", "http://kept"));
    ASSERT_EQ(0, init_agent_conf());
    // As many characters as the array has bytes. The -2 must leave the store, the snapshot and the
    // state files alone; one character less fits exactly and is accepted.
    std::string too_long(sizeof(agent_conf::url), 'u');  // no room for the terminator
    EXPECT_EQ(-2, lib().param("dev_ManagementServer_URL")(1, &too_long[0], nullptr));
    EXPECT_EQ("http://kept", stored("InternetGatewayDevice.ManagementServer.URL"));
    EXPECT_EQ("http://kept", text_of("dev_ManagementServer_URL"));
    EXPECT_FALSE(testsupport::exists(devlib::state("values/dev_ManagementServer_URL")));
    too_long.pop_back();
    EXPECT_EQ(0, lib().param("dev_ManagementServer_URL")(1, &too_long[0], nullptr));
    EXPECT_EQ(too_long, text_of("dev_ManagementServer_URL"));
}

// A changed periodic setting ends the timer's current wait (a day, perhaps)
// through the agent's wake-up signal; an unchanged one does not, and where
// the agent's handler is not installed no signal is sent at all.
TEST_F(SimAgentSettings, AChangedPeriodicSettingWakesTheTimer) {
    ASSERT_EQ(0, setParamValue_s("InternetGatewayDevice.ManagementServer.PeriodicInformInterval", "86400"));
    ASSERT_EQ(0, init_agent_conf());
    auto interval = lib().param("dev_ManagementServer_PeriodicInformInterval");

    // The default action of SIGUSR1 ends the process, so simply surviving the change from 86400 to
    // 30 proves that nothing was sent.
    signal(SIGUSR1, SIG_DFL);  // would end this process
    uint32_t v = 30;
    ASSERT_EQ(0, interval(1, &v, nullptr));

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = periodic_wakeup_handler;
    sigaction(SIGUSR1, &sa, nullptr);
    periodic_wakeup_flag = 0;
    // The interval is already 30, so although the handler is now installed this set must not raise
    // the flag.
    ASSERT_EQ(0, interval(1, &v, nullptr));
    EXPECT_EQ(0, periodic_wakeup_flag);
    v = 20;
    ASSERT_EQ(0, interval(1, &v, nullptr));
    // The handler may run a little after the set returns, so the flag is polled for up to ten
    // seconds. The steady clock keeps that limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (periodic_wakeup_flag != 1 && std::chrono::steady_clock::now() < deadline) sched_yield();
    EXPECT_EQ(1, periodic_wakeup_flag);
    EXPECT_EQ(20u, get_g_period_iv());
}

TEST_F(SimAgentSettings, StunResultsAreTheClientsPublishedOnes) {
    // The seeded address would come back if the library looked at its own state before the
    // client's results.
    devlib::write_state("defaults", "dev_ManagementServer_UDPConnectionRequestAddress=seed:1\n");
    stun_conf c;
    // Reading the current record first means that only the two fields changed here differ when it
    // is published again.
    get_stun_conf(&c);
    snprintf(c.conn_req_addr, sizeof c.conn_req_addr, "%s", "198.51.100.7:50001");
    c.nat_detected = 1;
    set_stun_conf(&c);
    EXPECT_EQ("198.51.100.7:50001", text_of("dev_ManagementServer_UDPConnectionRequestAddress"));
    EXPECT_EQ(1u, number_of("dev_ManagementServer_NATDetected"));
}

}  // namespace
