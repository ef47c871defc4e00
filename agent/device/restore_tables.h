// What the configuration restore pushes into the device: the restore tables
// (rows of parameters with their factory-reset defaults), the objects some
// editions keep them under, the order of the voice restore and the rule sets
// re-applied afterwards. Constant data only; restore_areas.cpp walks it.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One row of a restore table. A table ends with a row whose name is null.
typedef struct config_restore_entry {
    const char *name;           // leaf name under the object the table is applied to
    char type;                  // 'b', 'i', 's', 'u' or 'd', as in param.xml
    const char *default_value;  // factory-reset default (may be empty)
    uint8_t reset_flag;         // 1: written by a factory-reset restore
} config_restore_entry;

extern const config_restore_entry restore_wan_conn[];
extern const config_restore_entry restore_wan_default[];
extern const config_restore_entry restore_alg[];
extern const config_restore_entry restore_alg_sip[];
extern const config_restore_entry restore_iptv[];
extern const config_restore_entry restore_sip[];
extern const config_restore_entry restore_sip_916[];
extern const config_restore_entry restore_fax[];
extern const config_restore_entry restore_line[];
extern const config_restore_entry restore_line_916[];
extern const config_restore_entry restore_ims[];
extern const config_restore_entry restore_extend[];
extern const config_restore_entry restore_callfeat[];
extern const config_restore_entry restore_sip_profile[];
extern const config_restore_entry restore_sip_profile_916[];
extern const config_restore_entry restore_line_sip[];
extern const config_restore_entry restore_codec[];
extern const config_restore_entry restore_processing[];
extern const config_restore_entry restore_redundancy[];
extern const config_restore_entry restore_rtp[];
extern const config_restore_entry restore_transfer[];
extern const config_restore_entry restore_h248_profile[];
extern const config_restore_entry restore_g711fax[];
extern const config_restore_entry restore_codec_h248[];
extern const config_restore_entry restore_h248[];
extern const config_restore_entry restore_line_h248[];
extern const config_restore_entry restore_time[];
extern const config_restore_entry restore_daylight[];
extern const config_restore_entry restore_lan_dhcp[];
extern const config_restore_entry restore_lan_ipif[];
extern const config_restore_entry restore_user[];
extern const config_restore_entry restore_account[];
extern const config_restore_entry restore_ping[];
extern const config_restore_entry restore_ping_config[];
extern const config_restore_entry restore_fw_916[];
extern const config_restore_entry restore_fw_895[];
extern const config_restore_entry restore_catv[];

// Every table under its label, for listings and checks; ends with a null
// label.
typedef struct restore_table_info {
    const char *label;
    const config_restore_entry *rows;
} restore_table_info;
extern const restore_table_info restore_table_catalogue[];

// An object path chosen by edition (U_ISP_NAME); the row with edition -1
// ends a list and holds the path of every other edition.
typedef struct edition_object {
    int edition;
    const char *path;
} edition_object;
extern const edition_object restore_alg_objects[];
extern const edition_object restore_iptv_objects[];

// A table that only some editions apply, in order; ends with edition 0.
typedef struct edition_restore {
    int edition;
    const config_restore_entry *table;
    const char *path;
} edition_restore;
extern const edition_restore restore_alg_sip_by_edition[];
extern const edition_restore restore_daylight_by_edition[];
extern const edition_restore restore_userinfo_by_edition[];
extern const edition_restore restore_firewall_by_edition[];

// One step of a voice restore: a table applied to one object, to one object
// per voice line, or to every codec of every line. The path is before + the
// line number + after, and for codecs + the codec number.
typedef enum voice_step_scope {
    VOICE_ONCE = 0,   // path is before alone
    VOICE_PER_LINE,   // runs in one line loop with the following VOICE_SAME_LINE steps
    VOICE_SAME_LINE,  // continues the line loop of the step before it
    VOICE_PER_CODEC,
} voice_step_scope;

typedef struct voice_restore_step {
    voice_step_scope scope;
    const char *before;
    const char *after;
    const config_restore_entry *table;
    const config_restore_entry *table_916;  // applied next to the same object on edition 916
} voice_restore_step;

// Both end with a step whose table is null.
extern const voice_restore_step restore_sip_steps[];
extern const voice_restore_step restore_h248_steps[];

// A rule set re-applied after every start-up restore. editions lists where it
// runs (0-terminated); with except set it runs everywhere but there.
typedef struct restore_rule_activation {
    const char *name;
    int (*activate)(void);
    int editions[5];
    uint8_t except;
    uint8_t not_after_sfu_to_hgu;
} restore_rule_activation;
extern const restore_rule_activation restore_rule_activations[];  // ends with a null name

#ifdef __cplusplus
}
#endif
