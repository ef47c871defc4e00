// The operator's pre-configuration patch applied at start-up: which versions
// run, in what order, what they may create, and what is left of the files.
#include "device/pre_config_patch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mib_test_support.h"

namespace {

using testsupport::exists;
using testsupport::path;
using testsupport::write_file;

// Device paths; the tests pass them through path() before touching a file. The run reads the
// stored version from the name ending in _old, and kSaved appears only when the store has been
// saved.
const char kPatch[] = "/qvconf/tr069/qvconf/tr069_pre_config_sp.xml";
const char kVersionOld[] = "/qvconf/tr069/qvconf/tr069_pre_config_sp_version_old";
const char kVersion[] = "/qvconf/tr069/qvconf/tr069_pre_config_sp_version";
const char kUrl[] = "InternetGatewayDevice.ManagementServer.URL";
const char kSaved[] = "/qvconf/cpe_mib.xml";

// One version setting the ACS URL to "v<text>".
std::string url_version(const std::string &text) {
    // The text serves both as version number and as part of the URL, so the URL left in the store
    // tells which version was applied last.
    return "<version value=\"" + text +
           "\"><obj name=\"InternetGatewayDevice\"><obj name=\"ManagementServer\">"
           "<param name=\"URL\">v" + text + "</param></obj></obj></version>";
}

// Versions are written in the order given, not sorted, so a test can set document order against
// numeric order.
std::string patch_of(const std::vector<std::string> &versions) {
    std::string body;
    for (const std::string &v : versions) body += url_version(v) + "\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<patch>\n" + body + "</patch>\n";
}

class PreConfigPatch : public ::testing::Test {
protected:
    // The definitions are loaded before the store is reset. The URL gets a known value to detect
    // changes, and the WAN connection is made here because a patch does not create one itself.
    void SetUp() override {
        mibtest::load_definitions();
        mibtest::reset_store();
        std::filesystem::create_directories(path("/qvconf/tr069/qvconf"));
        ParamNode *url = paramNode_get(kUrl);
        ASSERT_NE(nullptr, url);
        // Written straight into the node, so the starting value does not depend on the setter.
        strcpy(url->value, "original");
        ASSERT_NE(nullptr,
                  getObject("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1."));
        tr069mib_saved(0);
    }
    static void stored_version(const char *text) {
        write_file(path(kVersionOld), text);
    }
};

// One patch run. The applied flag drives several checks at once: whether the store was saved and
// which version file remains.
struct VersionCase {
    const char *what;
    const char *version_file;  // nullptr: no file
    std::vector<std::string> versions;
    const char *url;           // the URL afterwards
    bool applied;              // saved, files removed
};

// GoogleTest finds this by argument lookup and prints the description in failure messages in place
// of the raw bytes of the struct.
void PrintTo(const VersionCase &c, std::ostream *os) { *os << c.what; }

// Inherits the fixture, so each case starts from a fresh store and the "original" URL.
class PreConfigPatchVersions : public PreConfigPatch,
                               public ::testing::WithParamInterface<VersionCase> {};

// The stored number only picks the starting point. With 3 stored and versions 1 to 5, the run
// starts at 4, goes on to 5 and leaves "v5". With 5 before 4, it starts at 5 and 4 follows, so
// "v4" is the last value written.
TEST_P(PreConfigPatchVersions, AppliesFromTheFirstNewerVersionOn) {
    const VersionCase &c = GetParam();
    // Without a version file the run starts from 0, which makes version 1 the first newer one.
    if (c.version_file != nullptr) stored_version(c.version_file);
    write_file(path(kPatch), patch_of(c.versions));

    load_cpe_xml_patch_mib();

    EXPECT_EQ(c.url, mibtest::value_of(kUrl));
    EXPECT_FALSE(exists(path(kPatch))) << "the patch is always discarded";
    // Having nothing newer is still a success: the store is saved although the URL stays as it
    // was.
    EXPECT_EQ(c.applied, exists(path(kSaved)));
    EXPECT_FALSE(exists(path(kVersionOld)));
    // Two conditions must hold: the run failed and there was a file to rename. A stored -1 meets
    // both, while the case without a file expects no version file under either name.
    EXPECT_EQ(!c.applied && c.version_file != nullptr, exists(path(kVersion)))
        << "a failed run gives the version file its plain name back";
}

// Some rows look newer by number but must not run. "007" would be 7 and the 15-digit text is far
// above 3, yet the URL stays and the run still counts as applied. An empty first line in the
// version file, on the other hand, makes the whole run fail, although 2 is newer than the 1 stored
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreConfigPatchVersions,
    ::testing::Values(
        VersionCase{"newer versions in order, the last wins", "PRE_CONFIG_SP_VERSION=3\n",
                    {"1", "2", "3", "4", "5"}, "v5", true},
        VersionCase{"nothing newer still saves", "PRE_CONFIG_SP_VERSION=3\n", {"1", "2", "3"},
                    "original", true},
        VersionCase{"document order after the start", "PRE_CONFIG_SP_VERSION=3\n", {"5", "4"}, "v4",
                    true},
        VersionCase{"a number not written plainly is passed over", "PRE_CONFIG_SP_VERSION=3\n",
                    {"007", "2"}, "original", true},
        VersionCase{"a text over 14 characters is passed over", "PRE_CONFIG_SP_VERSION=3\n",
                    {"123456789012345", "2"}, "original", true},
        VersionCase{"no version file starts above 0", nullptr, {"1", "2"}, "v2", true},
        VersionCase{"other keys are read past", "OTHER=9\nPRE_CONFIG_SP_VERSION=1\n", {"1", "2"},
                    "v2", true},
        VersionCase{"a stored -1 applies nothing", "PRE_CONFIG_SP_VERSION=-1\n", {"1"}, "original",
                    false},
        VersionCase{"an empty line in the version file", "\nPRE_CONFIG_SP_VERSION=1\n", {"2"},
                    "original", false}),
    [](const ::testing::TestParamInfo<VersionCase> &info) {
        // Test names may hold only letters, digits and underscores, so the descriptions with their
        // spaces and commas cannot be used.
        return "case" + std::to_string(info.index);
    });

TEST_F(PreConfigPatch, InvalidFilesAreDiscardedWithoutTouchingTheStore) {
    // Each body breaks one rule, such as a tag in the wrong case, a version without a value, an
    // empty object name or an instance without an id. In the last one the string is split after
    // \x1c because the following "e" is a hex digit and would be read as part of the escape.
    const char *const bodies[] = {
        "<patch><version value=\"1\"><obj name=\"InternetGatewayDevice\"><Param name=\"URL\">x</Param>"
        "</obj></version></patch>",
        "<patch><comment/>" "</patch>",
        "<patch><version><obj name=\"InternetGatewayDevice\"/></version></patch>",
        "<patch><version value=\"1\"><obj name=\"\"/></version></patch>",
        "<patch><version value=\"1\"><obj name=\"InternetGatewayDevice\"><instance/></obj></version></patch>",
        "<patch></patch>",  // no version at all
        "<patch><version value=\"1\">",  // not XML
        // Refused by the XML library halfway: what it built is freed.
        "<patch><version value=\"1\"><obj name=\"Int\x1c" "ev\"><obj name=\"X\"></obj></obj></version></patch>",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        // Written anew for each body, since the run renames it. With 0 stored, version 1 would be
        // due, so a refusal comes from the content and not from the number.
        stored_version("PRE_CONFIG_SP_VERSION=0\n");
        write_file(path(kPatch), body);
        load_cpe_xml_patch_mib();
        EXPECT_EQ("original", mibtest::value_of(kUrl));
        EXPECT_FALSE(exists(path(kPatch)));
        EXPECT_FALSE(exists(path(kSaved)));
        EXPECT_TRUE(exists(path(kVersion)));
        // Removed so that the next round has to produce the file itself; a leftover would satisfy
        // the check above.
        testsupport::remove_file(path(kVersion));
    }
}

TEST_F(PreConfigPatch, MissingObjectsAreCreatedExceptUnderAMissingWanConnection) {
    // One patch covers three outcomes: a value under DeviceInfo is set, connection device 1 exists
    // from the set-up and takes its name, and device 3 does not exist and is skipped with all it
    // contains. The second top-level object would change the URL if it were read.
    write_file(path(kPatch), R"(<?xml version="1.0"?>
<patch><version value="1"><obj name="InternetGatewayDevice">
  <obj name="DeviceInfo"><param name="ProvisioningCode">PC1</param></obj>
  <obj name="WANDevice"><instance id="1"><obj name="WANConnectionDevice">
    <instance id="1"><obj name="WANIPConnection"><instance id="1"><param name="Name">kept</param></instance></obj></instance>
    <instance id="3"><obj name="WANIPConnection"><instance id="1"><param name="Name">dropped</param></instance></obj></instance>
  </obj></instance></obj>
</obj>
<obj name="InternetGatewayDevice"><obj name="ManagementServer"><param name="URL">second obj</param></obj></obj>
</version></patch>
)");
    load_cpe_xml_patch_mib();
    EXPECT_EQ("PC1", mibtest::value_of("InternetGatewayDevice.DeviceInfo.ProvisioningCode"));
    // A WAN connection is never created for a patch.
    EXPECT_EQ("kept", mibtest::value_of(
                          "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1.Name"));
    // Not even the parent of the missing connection may be left behind.
    EXPECT_EQ(nullptr, objNode_search("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.3."));
    EXPECT_EQ("original", mibtest::value_of(kUrl)) << "only the first obj of a version counts";
}

TEST_F(PreConfigPatch, OnlyTheValueChangesAndLongValuesAreKeptWhole) {
    const std::string long_value(700, 'a');
    // The long text goes in through the setter, so the node already holds a 700-character value
    // when the patch replaces it with a short one. The patch then gives Username the same long
    // text, which covers the opposite direction.
    ASSERT_EQ(0, setParamValue_s(kUrl, long_value.c_str()));
    // An attribute other than the value. It must still be 2 after the patch, which shows that the
    // node was updated and not rebuilt.
    paramNode_search(kUrl)->noti = 2;
    write_file(path(kPatch), "<patch><version value=\"1\"><obj name=\"InternetGatewayDevice\">"
                             "<obj name=\"ManagementServer\"><param name=\"URL\">short</param>"
                             "<param name=\"Username\">" + long_value +
                                 "</param></obj></obj></version></patch>");
    load_cpe_xml_patch_mib();
    EXPECT_EQ("short", mibtest::value_of(kUrl)) << "a long live value must not hide the patch's";
    EXPECT_EQ(2, paramNode_search(kUrl)->noti);
    // The full 700 characters are compared, so a value cut anywhere on the way from file to store
    // would be noticed.
    EXPECT_EQ(long_value, mibtest::value_of("InternetGatewayDevice.ManagementServer.Username"));
}

}  // namespace
