// The changed-parameter list (paths the next Inform reports) and the
// notification rules for changes made outside an ACS session.
#pragma once
#include <pthread.h>

#define CHANGED_PARAM_NAME_SIZE 256  // at most 255 characters

#ifdef __cplusplus
extern "C" {
#endif

typedef struct param_list_node {
    char name[CHANGED_PARAM_NAME_SIZE];
    int sent_flag;  // 0 waiting, 1 put into the Inform in progress
    struct param_list_node *next;
    struct param_list_node *prev;
} param_list_node;
#if defined(__cplusplus) && defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(sizeof(param_list_node) == 268, "param_list_node on the 32-bit gateway");
#endif

// Circular list with a sentinel head, oldest first. Every read or change holds
// changed_param_name_list_lock, never together with event_list_lock.
extern param_list_node changed_param_name_list;
extern pthread_mutex_t changed_param_name_list_lock;

struct TRFParam;

// Empties the list and creates its mutex; 0, or -1.
int init_changed_param_name_list(void);
// Lists a path (cut to 255 characters) unless an unsent node holds it; 0, or
// -1 when memory runs out. Queues no event and posts nothing.
int add_changed_param(const char *path);
// Notification rules for count paths (null entries skipped): 0 none notifies,
// 1 passive ones only, 2 an active one (the caller posts SEM_INFORM), -1 a
// path without definition or a failure. Queues "4 VALUE CHANGE" through
// _add_event when anything was listed.
int val_changed(const char *const *paths, int count);
// The same for one parameter whose definition the caller looked up; posts
// SEM_INFORM itself for an active one. 0, or -1.
int val_change_notify(struct TRFParam *definition, const char *path, const char *value);
// A change of the ACS URL made outside the ACS: queues "0 BOOTSTRAP" through
// add_event (the caller must not hold process_inform_mutex_lock); 0 or -1.
int ACL_changed(void);
// Frees every node the Inform carried (sent flag 1); 0.
int flush_changed_param_list(void);

#ifdef __cplusplus
}
#endif
