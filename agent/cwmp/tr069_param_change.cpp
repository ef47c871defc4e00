/*
 * Collects the paths of parameters whose values changed, so that a later Inform can report them,
 * and queues the event that goes with them. A change comes in through val_changed, which looks up
 * the notification attribute of a path itself, or through val_change_notify, whose caller supplies
 * the definition; both store the path with add_changed_param and then queue the value-change
 * event. The list is a ring around a static sentinel. Nodes whose sent flag has become 1 leave it
 * through flush_changed_param_list.
 */
#include "cwmp/tr069_param_change.h"

#include <stdlib.h>
#include <string.h>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "datamodel/TRF_param.h"
#include "runtime/ring_list.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

// The sentinel starts out pointing at itself, which is the empty ring. Walks therefore end on
// reaching its address again, not on null, and it must never be passed to free.
param_list_node changed_param_name_list = {"", 0, &changed_param_name_list,
                                           &changed_param_name_list};
pthread_mutex_t changed_param_name_list_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr int kNoDefinition = -1;

// The notification attribute of a parameter path, or kNoDefinition. An object
// path names no parameter: its record has no attribute to read.
int notification_of(const char *path) {
    size_t len = strlen(path);
    // The empty path is tested first, because path[len - 1] would otherwise read before the
    // string.
    if (len == 0 || path[len - 1] == '.') return kNoDefinition;
    param_tree_rdlock();
    const TRFParam *param = static_cast<const TRFParam *>(param_search(path));
    // noti is copied while the read lock is held. Deleting an instance frees its parameter records
    // under the write lock, so param must not be used after the unlock.
    int noti = param != nullptr ? param->noti : kNoDefinition;
    param_tree_unlock();
    return noti;
}

int queue_value_change(void) {
    if (_add_event(event_code(EVENT_VALUE_CHANGE), "") != 0) {
        LOG("3", 1, "Add VALUE CHANGED node in event_list failed\n");
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int init_changed_param_name_list(void) {
    // On a first call the sentinel points at itself and nothing is freed; on a later one the old
    // nodes go. The list lock is not taken here, so no other thread may be using the list.
    param_list_node *n = changed_param_name_list.next;
    while (n != &changed_param_name_list) {
        param_list_node *next = n->next;
        free(n);
        n = next;
    }
    changed_param_name_list.next = changed_param_name_list.prev = &changed_param_name_list;
    if (pthread_mutex_init(&changed_param_name_list_lock, nullptr) != 0) {
        LOG("init", 1, "Mutex changed_param_name_list_lock initialization failed.\n");
        return -1;
    }
    return 0;
}

extern "C" int add_changed_param(const char *path) {
    if (path == nullptr) return -1;
    char name[CHANGED_PARAM_NAME_SIZE];
    // The path is cut before the comparison, so that an overlong path matches its own stored form
    // and is not listed twice.
    strcpy_s(name, path, sizeof name);
    pthread_mutex_lock(&changed_param_name_list_lock);
    for (param_list_node *n = changed_param_name_list.next; n != &changed_param_name_list;
         n = n->next) {
        // A node with flag 1 already belongs to an Inform and will be flushed. A change that comes
        // after that needs a node of its own, or it would vanish with the flushed one.
        if (n->sent_flag == 0 && strcmp(n->name, name) == 0) {
            pthread_mutex_unlock(&changed_param_name_list_lock);
            LOG("3", 4, "node %s already exists in changed_param_name_list\n", name);
            return 0;
        }
    }
    param_list_node *node = static_cast<param_list_node *>(calloc(1, sizeof *node));
    if (node == nullptr) {
        pthread_mutex_unlock(&changed_param_name_list_lock);
        LOG("3", 1, "malloc for param_list_node failed\n");
        return -1;
    }
    memcpy(node->name, name, sizeof node->name);
    node->sent_flag = 0;
    // Inserting before the sentinel means appending at the tail, which keeps the oldest path
    // first.
    ring_insert_before(&changed_param_name_list, node);
    pthread_mutex_unlock(&changed_param_name_list_lock);
    LOG("3", 4, "Add node %s into changed_param_name_list success\n", name);
    return 0;
}

extern "C" int val_changed(const char *const *paths, int count) {
    int result = 0;
    bool added = false;
    for (int i = 0; paths != nullptr && i < count; ++i) {
        const char *path = paths[i];
        if (path == nullptr) continue;
        int noti = notification_of(path);
        switch (noti) {
        case kNoDefinition:
            LOG("3", 1, "Not find %s.\n", path);
            return -1;
        case 0:
            LOG("3", 4, "Parameter's notification is 0.Agent willnot notify acs.\n");
            break;
        case 1:
        case 2:
            if (add_changed_param(path) != 0) return -1;
            added = true;
            // The result only rises: attributes 1, 2, 1 give 1, then 2, and stay at 2, because a
            // passive parameter writes only over 0.
            if (noti == 2)
                result = 2;
            else if (result == 0)
                result = 1;
            break;
        default:
            LOG("3", 1, "Wrong notification value(%d) of %s\n", noti, path);
            break;
        }
    }
    // One event covers the whole batch. add_changed_param has released the list lock by now, so it
    // is not held together with the event list's lock.
    if (added && queue_value_change() != 0) return -1;
    return result;
}

extern "C" int val_change_notify(struct TRFParam *definition, const char *path,
                                 const char *value) {
    (void)value;  // values may be secrets: never logged
    if (definition == nullptr || path == nullptr) return -1;
    int noti = definition->noti;
    if (noti != 1 && noti != 2) {
        if (noti != 0) LOG("3", 4, "Wrong notification value(%d) of %s\n", noti, path);
        return 0;
    }
    if (add_changed_param(path) != 0) return -1;
    if (queue_value_change() != 0) return -1;
    // Posted last, so that whoever waits on SEM_INFORM finds both the path and the event in place.
    // A passive change (1) posts nothing.
    if (noti == 2) sem_post(&SEM_INFORM);
    return 0;
}

extern "C" int ACL_changed(void) {
    if (add_event(event_code(EVENT_BOOTSTRAP), "") != 0) {
        LOG("3", 1, "Add BOOTSTRAP node in event_list failed\n");
        return -1;
    }
    return 0;
}

extern "C" int flush_changed_param_list(void) {
    pthread_mutex_lock(&changed_param_name_list_lock);
    param_list_node *n = changed_param_name_list.next;
    while (n != &changed_param_name_list) {
        param_list_node *next = n->next;
        // Nodes still waiting (flag 0) stay, including those added while the Inform was under way.
        if (n->sent_flag == 1) {
            ring_unlink(n);
            free(n);
        }
        n = next;
    }
    pthread_mutex_unlock(&changed_param_name_list_lock);
    return 0;
}
