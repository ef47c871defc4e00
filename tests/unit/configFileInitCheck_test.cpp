// Configuration files at start-up: the check, the adoption of updates, the
// fall-back load order and the marker files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "datamodel/configFileInitCheck.h"
#include "mib_test_support.h"

namespace {

using testsupport::exists;
using testsupport::path;
using testsupport::read_file;
using testsupport::write_file;

// It lies below /qvconf, so clean_conf removes the factory copies together with the live ones.
const char *const kFactory = "/qvconf/tr069/qvconf";

// A store that loads, because it holds the Tr069Enable switch. The tag sits in ISPName, so the
// start can report which copy it loaded: good("lastok") comes back as "lastok".
std::string good(const std::string &tag) {
    return std::string(MIB_XML_DECLARATION) +
           "<obj name=\"InternetGatewayDevice\"><obj name=\"X_ZOL_AGENT\">"
           "<param name=\"Tr069Enable\">enable</param><param name=\"ISPName\">" +
           tag + "</param></obj></obj>\n";
}
// Well-formed XML, but without the Tr069Enable switch, so the load has to turn it down and go on
// to the next copy.
const std::string kBad = "<obj name=\"InternetGatewayDevice\"><param name=\"X\">no switch</param></obj>\n";

// Leaves an empty /qvconf behind. The test for a missing directory therefore has to remove it as
// well.
void clean_conf() {
    const std::string cmd = "rm -rf '" + path("/qvconf") + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
    mkdir(path("/qvconf").c_str(), 0755);
}

// Takes a path as the device sees it and creates the missing parents, which the factory files need
// because clean_conf leaves just /qvconf.
void put(const std::string &abs, const std::string &content) {
    const std::string dir = abs.substr(0, abs.rfind('/'));
    const std::string cmd = "mkdir -p '" + path(dir) + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
    write_file(path(abs), content);
    // The mode is set by hand so that the umask has no say. A file found as 0600 later was then
    // written by the code under test and not by this helper.
    chmod(path(abs).c_str(), 0644);
}

// Strips the file type bits and keeps the permission bits. A missing file gives -1, which no
// expected mode can equal.
int file_mode(const std::string &abs) {
    struct stat st;
    return stat(path(abs).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The start as main runs it: check, then load with fall-backs. The tag of
// the store that loaded goes to /var/loaded.
void start(void *) {
    mibtest::reset_store();  // a fresh process's store; a load adds to what it holds
    new_configFileInitCheck();
    // This function ends with 3 or 0 by itself, so a status of 1 in the layouts comes from inside
    // the calls it makes.
    if (load_cpe_mib_with_fallbacks() != 0) _exit(3);
    ParamNode *p = paramNode_search("InternetGatewayDevice.X_ZOL_AGENT.ISPName");
    write_file(path("/var/loaded"), p != nullptr ? p->value : "?");
    // Leaves without running exit handlers or flushing buffers that the child took over from the
    // test process.
    _exit(0);
}

// One arrangement of files and what the start makes of it. A null loaded marks a start that must
// fail, and then no tag is read. Files named in after may also be ones that have to stay as they
// were.
struct Layout {
    const char *what;
    std::map<std::string, std::string> files;  // before the start
    int status;
    const char *loaded;
    std::map<std::string, std::string> after;  // "" = must not exist
};

TEST(ConfigFileInitCheck, StartUpLayouts) {
    const std::string param = mibtest::definition_xml();
    const std::string F = kFactory;
    // The fall-back rows place a good copy later in the order beside the one expected, so a wrong
    // order shows up as a wrong tag: with a good last save and a good backup, "lastok" must win.
    // The order tested is last save, last valid, backup, factory. The update rows show adoption
    // before loading: the update becomes the live file, and the old one becomes its backup.
    const Layout layouts[] = {
        {"first install from the factory copy",
         {{F + "/param.xml", param}, {F + "/cpe_mib.xml", good("factory")}},
         0, "factory",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", good("factory")},
          {"/qvconf/cpe_mib.xml_lasterror", ""}}},
        {"definition present, store missing",
         {{"/qvconf/param.xml", param}, {F + "/param.xml", param}, {F + "/cpe_mib.xml", good("factory")}},
         0, "factory", {{"/qvconf/cpe_mib.xml", good("factory")}}},
        {"definition missing, store present",
         {{"/qvconf/cpe_mib.xml", good("current")}, {F + "/param.xml", param}, {F + "/cpe_mib.xml", good("factory")}},
         0, "current", {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", good("current")}}},
        {"no configuration directory at all", {}, 1, nullptr, {}},
        {"factory directory without param.xml", {{F + "/cpe_mib.xml", good("factory")}}, 1, nullptr, {}},
        {"factory directory without cpe_mib.xml", {{F + "/param.xml", param}}, 1, nullptr, {}},
        {"both files, no factory directory",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", good("current")}},
         0, "current", {}},
        {"corrupt store, last save good",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", kBad},
          {"/qvconf/cpe_mib.xml_lastok", good("lastok")}, {"/qvconf/backup_cpe_mib.xml", good("backup")}},
         0, "lastok",
         {{"/qvconf/cpe_mib.xml", good("lastok")}, {"/qvconf/cpe_mib.xml_lasterror", kBad}}},
        {"last-valid copy after a corrupt last save",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", kBad}, {"/qvconf/cpe_mib.xml_lastok", kBad},
          {"/qvconf/cpe_mib.xml_last_param_vaild", good("valid")}, {"/qvconf/backup_cpe_mib.xml", good("backup")}},
         0, "valid", {{"/qvconf/cpe_mib.xml", good("valid")}}},
        {"backup copy",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", "garbage"},
          {"/qvconf/backup_cpe_mib.xml", good("backup")}, {F + "/cpe_mib.xml", good("factory")}},
         0, "backup", {{"/qvconf/cpe_mib.xml", good("backup")}, {"/qvconf/cpe_mib.xml_lasterror", "garbage"}}},
        {"factory copy last",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", kBad}, {"/qvconf/backup_cpe_mib.xml", kBad},
          {F + "/param.xml", param}, {F + "/cpe_mib.xml", good("factory")}},
         0, "factory", {{"/qvconf/cpe_mib.xml", good("factory")}}},
        {"nothing loads",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", kBad}, {F + "/param.xml", param},
          {F + "/cpe_mib.xml", kBad}},
         3, nullptr, {}},
        {"updates delivered in the factory directory",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", good("current")}, {F + "/param.xml", param},
          {F + "/update_cpe_mib.xml", good("update")}, {F + "/update_param.xml", param + "<!-- new -->"}},
         0, "update",
         {{"/qvconf/cpe_mib.xml", good("update")}, {"/qvconf/backup_cpe_mib.xml", good("current")},
          {"/qvconf/param.xml", param + "<!-- new -->"}, {"/qvconf/backup_param.xml", param},
          {"/qvconf/update_cpe_mib.xml", ""}, {F + "/update_cpe_mib.xml", ""},
          {"/qvconf/update_param.xml", ""}, {F + "/update_param.xml", ""}}},
        {"update in the configuration directory",
         {{"/qvconf/param.xml", param}, {"/qvconf/cpe_mib.xml", good("current")},
          {"/qvconf/update_cpe_mib.xml", good("update")}},
         0, "update", {{"/qvconf/cpe_mib.xml", good("update")}, {"/qvconf/backup_cpe_mib.xml", good("current")}}},
        {"an update does not stand in for a missing store",
         {{"/qvconf/param.xml", param}, {"/qvconf/update_cpe_mib.xml", good("update")}},
         1, nullptr, {}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.what);
        clean_conf();
        if (l.files.empty()) {
            // rmdir works here because clean_conf has just left the directory empty.
            ASSERT_EQ(0, rmdir(path("/qvconf").c_str()));
        }
        for (const auto &f : l.files) put(f.first, f.second);
        // Without this, a start that writes no tag could pass on the one left by the row before.
        testsupport::remove_file(path("/var/loaded"));

        // The start ends its process and fills the store, so it has to run in a child.
        EXPECT_EQ(l.status, testsupport::run_in_child(start, nullptr));
        if (l.loaded != nullptr) {
            EXPECT_EQ(l.loaded, read_file(path("/var/loaded")));
        }
        for (const auto &f : l.after) {
            SCOPED_TRACE(f.first);
            if (f.second.empty()) {
                EXPECT_FALSE(exists(path(f.first)));
                continue;
            }
            EXPECT_EQ(f.second, read_file(path(f.first)));
            // Copies of the store that the start wrote are private.
            const auto before = l.files.find(f.first);
            // A file counts as written when it was absent before or had other content. The backup
            // made from "current" in an update row is checked for 0600, while a store that stays
            // "current" keeps the 0644 from put() and is passed over. Definition files are not
            // checked for their mode.
            const bool written = before == l.files.end() || before->second != f.second;
            if (written && f.first.find("cpe_mib") != std::string::npos) {
                EXPECT_EQ(0600, file_mode(f.first));
            }
        }
    }
    clean_conf();
}

// Follows the store through repeated failures to load the definitions. The copies all exist at
// first, so the tag found after each step tells which one was taken.
TEST(ConfigFileInitCheck, DefinitionFailuresWalkThroughTheCopies) {
    clean_conf();
    put("/qvconf/cpe_mib.xml", good("current"));
    put("/qvconf/cpe_mib.xml_lastok", good("lastok"));
    put("/qvconf/cpe_mib.xml_last_param_vaild", good("valid"));
    put(std::string(kFactory) + "/cpe_mib.xml", good("factory"));

    // Last save and last valid copy are tried once each, as their markers record. From then on the
    // factory copy is used, however often the load fails.
    const char *expected[] = {"lastok", "valid", "factory", "factory"};
    for (const char *tag : expected) {
        SCOPED_TRACE(tag);
        // The argument is the outcome of the definition load: 0 for failed, 1 for loaded.
        select_cpe_mib_after_param_load(0);
        EXPECT_EQ(good(tag), read_file(path("/qvconf/cpe_mib.xml")));
        EXPECT_EQ(0600, file_mode("/qvconf/cpe_mib.xml"));
    }
    // The markers stay set while the factory copy is in use, which is what keeps the walk from
    // starting over.
    EXPECT_EQ(1, is_last_ok_used());
    EXPECT_EQ(1, is_param_vaild_used());

    put("/qvconf/cpe_mib.xml", good("works"));
    // A successful load clears both markers and saves the present store as the new last valid
    // copy, so a later failure starts again with the last save.
    select_cpe_mib_after_param_load(1);
    EXPECT_EQ(0, is_last_ok_used());
    EXPECT_EQ(0, is_param_vaild_used());
    EXPECT_EQ(good("works"), read_file(path("/qvconf/cpe_mib.xml_last_param_vaild")));
    EXPECT_EQ(0600, file_mode("/qvconf/cpe_mib.xml_last_param_vaild"));

    // The marker is set even when its copy is missing.
    testsupport::remove_file(path("/qvconf/cpe_mib.xml_lastok"));
    // The store keeps its content, since there is nothing to copy over it.
    select_cpe_mib_after_param_load(0);
    EXPECT_EQ(1, is_last_ok_used());
    EXPECT_EQ(good("works"), read_file(path("/qvconf/cpe_mib.xml")));
    clean_conf();
}

TEST(ConfigFileInitCheck, CopiesNeedTheirSource) {
    clean_conf();
    put("/qvconf/cpe_mib.xml", good("current"));
    // With no source file each of the four copies reports -1 and must leave the live store as it
    // was, not empty or cut short.
    EXPECT_EQ(-1, useLastOkCfgFile());
    EXPECT_EQ(-1, use_last_param_vaild_cfgfile());
    EXPECT_EQ(-1, useBackupCfgFile());
    EXPECT_EQ(-1, useDefaultCfgFile());
    EXPECT_EQ(good("current"), read_file(path("/qvconf/cpe_mib.xml")));
    EXPECT_EQ(0, backup_last_error_config_file());
    EXPECT_EQ(good("current"), read_file(path("/qvconf/cpe_mib.xml_lasterror")));
    testsupport::remove_file(path("/qvconf/cpe_mib.xml"));
    // Here the live store is itself the source, so its absence makes the same call fail that has
    // just succeeded.
    EXPECT_EQ(-1, backup_last_error_config_file());
    // This one answers 0 even with no store to copy and creates nothing, so its result does not
    // prove that a copy exists.
    EXPECT_EQ(0, backup_cpe_mib_vaild_by_param_xml());
    EXPECT_FALSE(exists(path("/qvconf/cpe_mib.xml_last_param_vaild")));
    clean_conf();
}

}  // namespace
