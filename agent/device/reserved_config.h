// Settings that survive a factory reset: before the reset the gateway keeps a
// copy of the value store (/qvconf/reserve_cpe_mib.xml) and the reset path
// records its kind (/qvconf/factory_reset_type); at the next start the key
// paths of the edition and kind are moved from the copy into the live store.
#pragma once
#include "datamodel/mib_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RESTORE_KEY_PATH_COUNT 128
#define RESTORE_KEY_PATH_SIZE 200

// Kinds recorded in factory_reset_type.
#define FACTORY_RESET_LOCAL 0
#define FACTORY_RESET_PLATFORM 1
#define FACTORY_RESET_OTHER 2

extern char restoreKeyPathList[RESTORE_KEY_PATH_COUNT][RESTORE_KEY_PATH_SIZE];
// The kind a key-path list was built for in this start, or -1.
extern int reserve_restore_type;

int saveReservedConfigFile(void);
int SaveFactoryResetType(int kind);
int GetFactoryRestType(int *kind);
int isReservedConfigFileExist(void);
void removeFactoryResetTypeFile(void);
void removeReservedConfigFile(void);

void RestoreKeyPathInit(int kind);
int restoreReservedKeyConfig(void);
int restoreReservedKeyConfigPaths(ObjNode *side_root);
int restoreReservedKeyPath(const char *path, ObjNode *side_root);
int restoreReservedObjByPath(const char *path, ObjNode *side_root);
int restoreReservedParamByPath(const char *path, ObjNode *side_root);

// Node operations on the trees themselves; none marks the store for saving.
int ChangeObjNode(ObjNode *live, ObjNode *kept);
int RemoveObjNode(ObjNode *node);
int ChangeParamNode(ParamNode *live, const ParamNode *kept);
int freeParamNode(ParamNode *node);

// Raises the operator's bind event after a reserved restore on a line that
// has a logical serial number.
void raiseBindEvent(void);

#ifdef __cplusplus
}
#endif
