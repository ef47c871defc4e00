// The configuration files at start-up: the check that param.xml and
// cpe_mib.xml are there (adopting upgraded versions), the fall-back copies of
// the value store and the two marker files.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 0, or ends the process with status 1 when the files are missing.
int new_configFileInitCheck(void);

int useLastOkCfgFile(void);
int use_last_param_vaild_cfgfile(void);
int useBackupCfgFile(void);
int useDefaultCfgFile(void);
int backup_last_error_config_file(void);
int backup_cpe_mib_vaild_by_param_xml(void);

int mark_last_ok_used(void);
int unmark_last_ok_used(void);
int mark_param_vaild_used(void);
int unmark_param_vaild_used(void);
int is_last_ok_used(void);
int is_param_vaild_used(void);

// The start-up load of the value store with its fall-backs (cpe_mib.xml,
// then _lastok, _last_param_vaild, backup and factory copies), with the log
// lines between the steps. 0, or -1 after " try all   cpe_mib.xml     failed
// , exit  \n" when no copy loads (the caller exits).
int load_cpe_mib_with_fallbacks(void);

// After the definition tree was loaded (loaded 1) or not (0): chooses the
// value store for the next start by the markers (logging which copy at level
// 0), or clears the markers and keeps the store as _last_param_vaild.
void select_cpe_mib_after_param_load(int loaded);

#ifdef __cplusplus
}
#endif
