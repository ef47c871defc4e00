// The restore tables as data: every row well formed, every table listed once,
// the voice plans and edition maps complete, and which factory-reset
// defaults the type conversion accepts.
#include "device/restore_tables.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "device/dev_config_restore.h"
#include "mib_test_support.h"

namespace {

// Rows a factory reset cannot store: their defaults do not fit their types.
const std::set<std::string> kRefusedDefaults = {
    "LAN-DHCP.DHCPServerEnable",  // "1 "
    "LAN-IPIF.Enable",            // blanks before 86400
};

// Compares addresses and not contents: a table with equal rows that is not the listed one does not
// count. The catalogue ends at the entry with a null label.
bool in_catalogue(const config_restore_entry *rows) {
    for (const restore_table_info *t = restore_table_catalogue; t->label != nullptr; ++t)
        if (t->rows == rows) return true;
    return false;
}

// Labels and table addresses must be unique across the catalogue, but row names only within their
// own table, so the set of names starts afresh for each one.
TEST(RestoreTables, EveryRowIsWellFormed) {
    std::set<std::string> labels;
    std::set<const config_restore_entry *> tables;
    int rows = 0;
    for (const restore_table_info *t = restore_table_catalogue; t->label != nullptr; ++t) {
        EXPECT_TRUE(labels.insert(t->label).second) << t->label;
        EXPECT_TRUE(tables.insert(t->rows).second) << t->label;
        ASSERT_NE(nullptr, t->rows) << t->label;
        EXPECT_NE(nullptr, t->rows[0].name) << t->label << " is empty";
        std::set<std::string> names;
        for (const config_restore_entry *r = t->rows; r->name != nullptr; ++r, ++rows) {
            const std::string where = std::string(t->label) + "." + r->name;
            EXPECT_TRUE(names.insert(r->name).second) << where << " twice";
            EXPECT_NE(nullptr, strchr("bisud", r->type)) << where;
            EXPECT_EQ(1, r->reset_flag) << where;
            ASSERT_NE(nullptr, r->default_value) << where;
            // Strictly less leaves room for the terminator in RESTORE_DEFAULT_SIZE bytes.
            EXPECT_LT(strlen(r->default_value), static_cast<size_t>(RESTORE_DEFAULT_SIZE)) << where;
            EXPECT_EQ(nullptr, strchr(r->name, '.')) << where << ": a leaf name";
        }
    }
    // The totals are fixed on purpose: adding or dropping a table or a row fails here until the
    // numbers are changed with it.
    EXPECT_EQ(37u, labels.size());
    EXPECT_EQ(167, rows);
}

TEST(RestoreTables, FactoryResetDefaultsFitTheirTypesButForTheKnownRows) {
    mibtest::load_definitions();
    mibtest::reset_store();
    // A path no definition holds: the conversion runs, nothing is stored.
    const char *path = "InternetGatewayDevice.NoSuchObject.Value";
    for (const restore_table_info *t = restore_table_catalogue; t->label != nullptr; ++t) {
        for (const config_restore_entry *r = t->rows; r->name != nullptr; ++r) {
            const std::string where = std::string(t->label) + "." + r->name;
            // 0 means the default converts to its type. Type 'd' always gives -1. An empty default
            // is fine for 's' but gives 9007 for 'u', 'i' and 'b', as do the known rows: "1 " is
            // refused for its trailing blank.
            int expected = 0;
            if (r->type == 'd')
                expected = -1;
            else if (kRefusedDefaults.count(where) != 0 ||
                     (r->default_value[0] == '\0' && strchr("uib", r->type) != nullptr))
                expected = 9007;
            EXPECT_EQ(expected, datamodel_general_set(path, r->default_value, r->type)) << where;
        }
    }
}

TEST(RestoreTables, VoicePlansUseCataloguedTablesInLineLoops) {
    for (const voice_restore_step *plan : {restore_sip_steps, restore_h248_steps}) {
        // Remembers the scope of the step before. It starts again at VOICE_ONCE for each plan, so
        // a plan cannot open with a step that joins a line loop not yet begun.
        voice_step_scope before = VOICE_ONCE;
        for (const voice_restore_step *s = plan; s->table != nullptr; ++s) {
            EXPECT_TRUE(in_catalogue(s->table));
            // The separate table for edition 916 is optional, but where a step names one it must
            // be in the catalogue too.
            if (s->table_916 != nullptr) {
                EXPECT_TRUE(in_catalogue(s->table_916));
            }
            ASSERT_NE(nullptr, s->before);
            // 46 is the length of the prefix with its final dot, so every path must lie under the
            // first voice service.
            EXPECT_EQ(0, strncmp(s->before, "InternetGatewayDevice.Services.VoiceService.1.", 46)) << s->before;
            if (s->scope != VOICE_ONCE) {
                // A step repeated for each line needs the part of the path that follows the line
                // number as well as the part before it.
                EXPECT_NE(nullptr, s->after) << s->before;
            }
            if (s->scope == VOICE_SAME_LINE) {
                EXPECT_TRUE(before == VOICE_PER_LINE || before == VOICE_SAME_LINE) << "a line loop to join";
            }
            before = s->scope;
        }
    }
}

TEST(RestoreTables, EditionMapsEndWithTheirFallback) {
    for (const edition_object *map : {restore_alg_objects, restore_iptv_objects}) {
        const edition_object *e = map;
        while (e->edition != -1) ++e;
        // These maps end at the entry with edition -1, and that entry still needs a path because
        // it serves every edition not listed. The loop above relies on it being there, as nothing
        // else stops it.
        EXPECT_NE(nullptr, e->path);
    }
    for (const edition_restore *list :
         {restore_alg_sip_by_edition, restore_daylight_by_edition, restore_userinfo_by_edition,
          restore_firewall_by_edition}) {
        // These lists have no fallback: they end at edition 0, and that closing entry is not
        // checked. 22 is the length of the root prefix with its dot.
        for (const edition_restore *e = list; e->edition != 0; ++e) {
            EXPECT_TRUE(in_catalogue(e->table)) << e->path;
            EXPECT_EQ(0, strncmp(e->path, "InternetGatewayDevice.", 22)) << e->path;
        }
    }
    for (const restore_rule_activation *r = restore_rule_activations; r->name != nullptr; ++r)
        EXPECT_NE(nullptr, r->activate) << r->name;
}

}  // namespace
