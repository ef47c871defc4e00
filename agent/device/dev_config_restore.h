// The configuration restore: at start-up, push what the value store keeps
// for the parameters of the restore tables into the device, area by area;
// with configType 1, write the tables' factory-reset defaults into the value
// store instead. The voice library calls back for the voice area once its own
// start-up is complete.
#pragma once
#include "datamodel/mib_operation.h"
#include "device/restore_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

// configType
#define RESTORE_KEPT_VALUES 0
#define RESTORE_FACTORY_DEFAULTS 1
// operation
#define RESTORE_READ_DEVICE 0
#define RESTORE_PUSH_TO_DEVICE 1

#define RESTORE_DEFAULT_SIZE 512
// Polls of the voice library, one second apart, before the voice area runs
// anyway.
#define RESTORE_VOICE_WAIT_POLLS 30

// Always 0; failures are logged and the walk goes on.
int dev_config_restore(int configType);

// Applies table to the parameters directly under the object at path (a
// trailing dot and empty pieces do not matter).
int config_objOnly_operation(const char *path, int operation, const config_restore_entry *table,
                             int configType);
int config_params_operation(ParamNode *first, int operation, const config_restore_entry *table,
                            int configType);

// 0 when a row has the name, else -1.
int is_param_in_restore_table(const char *name, const config_restore_entry *table);
// The default (value holds RESTORE_DEFAULT_SIZE bytes) and type letter of the
// first row of that name when a factory reset writes it; else -1.
int factoryreset_config_checker(const char *name, const config_restore_entry *table, char *value,
                                char *type);
// Stores a default by type letter: 0, 9007 for a text the type refuses, -1
// for a type letter it cannot store.
int datamodel_general_set(const char *path, const char *value, char type);

int voip_config_restore(int configType);
// Registered with the voice library; repeats the voice area alone.
void handleVoipIssueAfterInitComplete(void);

#ifdef __cplusplus
}
#endif
