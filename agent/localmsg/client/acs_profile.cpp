/*
 * Tells which of two ACS profiles is in use and writes a chosen one to the agent, one request per
 * field. Each value comes from acs_profile_value, which looks in the settings file first and falls
 * back to the built-in table. Both detection and writing use that lookup, so an overridden URL is
 * recognised as well as written.
 */
#include "localmsg/client/acs_profile.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/account_vlan_client.h"
#include "localmsg/client/client_pairs.h"
#include "runtime/gw_root.h"

namespace {

const char kManagementServer[] = "InternetGatewayDevice.ManagementServer.";
const char kPreconfPath[] = "get_preconf_path";
const int kUrlField = 2;

// In the order of writing; the ACS password goes last.
const char *const kFields[ACS_PROFILE_FIELDS] = {
    "ConnectionRequestUsername", "ConnectionRequestPassword", "URL",
    "PeriodicInformInterval",    "Username",                  "Password"};

// What the library ships; the settings file may replace any of them. The
// secrets are never printed.
const char *const tr069_acs_profile[ACS_PROFILE_COUNT][ACS_PROFILE_FIELDS] = {
    {"admin", "Rq7Lm2Xc9Vb4Nt6Kp3Wd8Hs5", "http://acs.operator.example:7547/ACS-server/ACS",
     "60", "acsuser1", "acsuser1"},
    {"cpereq925", "cpereq925", "http://192.0.2.10:7547/service/cwmp", "120", "acsuser1",
     "acsuser1"},
};

// The settings file's value for key, when it has one.
bool settings_value(const char *key, char *out, size_t size) {
    char path[128];
    if (gw_path(path, sizeof path, ACS_PROFILE_SETTINGS) != 0) return false;
    FILE *f = fopen(path, "re");
    if (f == nullptr) return false;
    bool found = false;
    size_t key_len = strlen(key);
    char line[CLIENT_TEXT_SIZE];
    while (!found && fgets(line, sizeof line, f) != nullptr) {
        // Once strncmp matches, line has at least key_len characters, so line[key_len] is at worst
        // the terminator. Requiring '=' there stops a key from matching a longer name and allows
        // no space before the sign.
        if (strncmp(line, key, key_len) != 0 || line[key_len] != '=') continue;
        char *value = line + key_len + 1;
        // fgets keeps the line end, which would otherwise become part of the value. An empty value
        // still counts as found and replaces the default.
        value[strcspn(value, "\r\n")] = '\0';
        palomet::copy_out(out, size, value);
        found = true;
    }
    fclose(f);
    return found;
}

int write_field(int caller_type, int row, int field) {
    char path[TR069_PARAM_NAME_SIZE];
    snprintf(path, sizeof path, "%s%s", kManagementServer, kFields[field]);
    char value[ACS_PROFILE_VALUE_SIZE];
    palomet::acs_profile_value(row, field, value, sizeof value);
    return tr069_gerenal_get_set_one_param_vlaue(caller_type, 1, path, value, sizeof value);
}

}  // namespace

namespace palomet {

void acs_profile_value(int row, int field, char *out, size_t size) {
    char key[64];
    // Row 1 with field 2 looks up the key 1.URL.
    snprintf(key, sizeof key, "%d.%s", row, kFields[field]);
    if (!settings_value(key, out, size)) copy_out(out, size, tr069_acs_profile[row][field]);
}

}  // namespace palomet

extern "C" int modify_tr069_config_file(int caller_type, int operation, int *profile) {
    if (profile == nullptr) return -1;
    if (operation == 0) {
        char path[TR069_PARAM_NAME_SIZE];
        snprintf(path, sizeof path, "%s%s", kManagementServer, kFields[kUrlField]);
        char url[ACS_PROFILE_VALUE_SIZE] = "";
        int rc = tr069_gerenal_get_set_one_param_vlaue(caller_type, 0, path, url, sizeof url);
        if (rc != 0) {
            printf("set  tr069_gerenal_get_set_one_param_vlaue is FAIL: result =%d\n", rc);
            return -1;
        }
        char second[ACS_PROFILE_VALUE_SIZE];
        // Only profile 1's URL is compared, so 0 means any other URL, not necessarily profile 0's.
        palomet::acs_profile_value(1, kUrlField, second, sizeof second);
        *profile = strcmp(url, second) == 0 ? 1 : 0;
        return 0;
    }
    // *profile indexes the table, so it must be 0 or 1 before write_field sees it.
    if (operation != 1 || *profile < 0 || *profile >= ACS_PROFILE_COUNT) return -1;
    int rc = 0;
    // Every setting is tried; only the last one decides.
    for (int field = 0; field < ACS_PROFILE_FIELDS; ++field)
        rc = write_field(caller_type, *profile, field);
    if (rc != 0) {
        printf("set  tr069_gerenal_get_set_one_param_vlaue is FAIL: result =%d\n", rc);
        return -1;
    }
    return 0;
}

// Passes on the request's own code, unlike the profile function, and leaves buf alone on failure.
extern "C" int show_TR069_preconf_path(int caller_type, char *buf) {
    if (buf == nullptr) return -1;
    palomet::Pairs p;
    p.add(kPreconfPath);
    int rc = getCommonParamVaules_fromTr069(caller_type, MSG_CLASS_READ, CMD_OPT_PRIVATE_PARAM_GET,
                                            p.name_list, p.value_list, 1);
    if (rc != 0) {
        printf("show tr069 path : result =%d \n", rc);
        return rc;
    }
    palomet::copy_out(buf, CLIENT_TEXT_SIZE - 1, p.value(0));
    return 0;
}
