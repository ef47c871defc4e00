/*
 * Counts one-shot timers down in a thread that wakes once a second and calls timer_tick. timerAdd
 * and timerDelete leave running_list alone: they put entries into add_list and del_list, and the
 * next tick applies them. The lock order is the main lock first, then one queue lock at a time.
 * Because timerAdd and timerDelete take only their queue lock, a callback may call them while the
 * tick holds the main lock; timerInit takes the main lock itself and must not be called from a
 * callback.
 */
#include "runtime/TimerList.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "runtime/logger.h"

pthread_mutex_t timerList_main_mutex_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t timerList_for_add_mutex_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t timerList_for_del_mutex_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char kModule[] = "timer";

// Guarded by the main lock, while the two queues below have a lock each. A node can be in one list
// at a time, since next and prev are its only links.
timer_list running_list;
timer_list add_list;
timer_list del_list;
bool thread_started;
bool main_lock_ready;

void list_append(timer_list *list, timer_node *node) {
    node->next = nullptr;
    node->prev = list->last;
    if (list->last != nullptr)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    list->count++;
}

// The node must be in this very list, whose ends and count are adjusted; freeing it is left to the
// caller.
void list_unlink(timer_list *list, timer_node *node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list->first = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    node->next = node->prev = nullptr;
    list->count--;
}

timer_node *list_take_first(timer_list *list) {
    timer_node *node = list->first;
    if (node != nullptr) list_unlink(list, node);
    return node;
}

timer_node *list_find(timer_list *list, int id) {
    for (timer_node *n = list->first; n != nullptr; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}

void list_free(timer_list *list) {
    while (timer_node *node = list_take_first(list)) free(node);
}

// An id that is not running is dropped silently, and its queue entry is freed all the same.
void apply_deletions() {
    pthread_mutex_lock(&timerList_for_del_mutex_lock);
    while (timer_node *entry = list_take_first(&del_list)) {
        if (timer_node *victim = list_find(&running_list, entry->id)) {
            list_unlink(&running_list, victim);
            free(victim);
        }
        free(entry);
    }
    pthread_mutex_unlock(&timerList_for_del_mutex_lock);
}

// With interval 3 the count goes 1, 2, 3 and the timer fires on the third tick after its merge;
// intervals 0 and 1 both fire on the first.
void run_expired() {
    timer_node *node = running_list.first;
    while (node != nullptr) {
        timer_node *following = node->next;
        node->count++;
        if (node->count >= node->interval) {
            LOG(kModule, 4, "  SCAN====> timer  id=%d     expire\n", node->id);
            // The node is gone before merge_additions runs, so a callback that queues its own id
            // again gets a fresh node in the same tick and repeats at the full interval. The data
            // pointer is valid only during the callback.
            list_unlink(&running_list, node);
            if (node->callback != nullptr) node->callback(node->data);
            free(node);
        }
        node = following;
    }
}

void merge_additions() {
    pthread_mutex_lock(&timerList_for_add_mutex_lock);
    while (timer_node *entry = list_take_first(&add_list)) {
        if (timer_node *same = list_find(&running_list, entry->id)) {
            // A restart keeps the running timer's data.
            same->count = 0;
            same->interval = entry->interval;
            same->callback = entry->callback;
            free(entry);
        } else {
            list_append(&running_list, entry);
        }
    }
    pthread_mutex_unlock(&timerList_for_add_mutex_lock);
}

void *timerThread(void *) {
    for (;;) {
        sleep(1);
        timer_tick();
    }
    return nullptr;
}

}  // namespace

// The order matters. With deletions before additions, timerDelete(5) and then timerAdd(5) between
// two ticks removes the old timer and keeps the new one. With additions last, a new timer is first
// counted on the following tick.
void timer_tick() {
    pthread_mutex_lock(&timerList_main_mutex_lock);
    apply_deletions();
    run_expired();
    merge_additions();
    pthread_mutex_unlock(&timerList_main_mutex_lock);
}

extern "C" int init_timerList_mutex_lock(void) {
    if (pthread_mutex_init(&timerList_main_mutex_lock, nullptr) != 0) {
        LOG(kModule, 0, "Init timerList_main_mutex_lock   failed.\n");
        return -1;
    }
    return 0;
}

extern "C" int timerInit(void) {
    // The running thread may hold the lock: it is set up only once.
    if (!main_lock_ready) {
        init_timerList_mutex_lock();
        main_lock_ready = true;
    }
    pthread_mutex_lock(&timerList_main_mutex_lock);
    list_free(&running_list);
    pthread_mutex_lock(&timerList_for_add_mutex_lock);
    list_free(&add_list);
    pthread_mutex_unlock(&timerList_for_add_mutex_lock);
    pthread_mutex_lock(&timerList_for_del_mutex_lock);
    list_free(&del_list);
    pthread_mutex_unlock(&timerList_for_del_mutex_lock);
    pthread_mutex_unlock(&timerList_main_mutex_lock);
    // Later calls only empty the lists. After a failed pthread_create the flag stays false, so the
    // next call tries again.
    if (thread_started) return 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, timerThread, nullptr) != 0) {
        LOG(kModule, 1, "CDP_SYNC_Pthread thread fail\n");
        return -1;
    }
    thread_started = true;
    return 0;
}

extern "C" int timerAdd(int id, unsigned int interval, timer_callback_t callback,
                        const void *data) {
    LOG(kModule, 4, " timerAdd  id=%d  \n", id);
    pthread_mutex_lock(&timerList_for_add_mutex_lock);
    // One entry per id waits in the queue. Null data leaves the bytes of the earlier call in
    // place, whereas a new node starts with zeros.
    if (timer_node *queued = list_find(&add_list, id)) {
        queued->count = 0;
        queued->interval = interval;
        queued->callback = callback;
        if (data != nullptr) memcpy(queued->data, data, TIMER_DATA_SIZE);
        pthread_mutex_unlock(&timerList_for_add_mutex_lock);
        LOG(kModule, 4, "   new  timer success id=%d \n", id);
        return 0;
    }
    timer_node *node = static_cast<timer_node *>(calloc(1, sizeof(timer_node)));
    if (node == nullptr) {
        pthread_mutex_unlock(&timerList_for_add_mutex_lock);
        LOG(kModule, 1, " malloc  failed \n");
        return -1;
    }
    node->id = id;
    node->interval = interval;
    node->callback = callback;
    if (data != nullptr) memcpy(node->data, data, TIMER_DATA_SIZE);
    list_append(&add_list, node);
    pthread_mutex_unlock(&timerList_for_add_mutex_lock);
    LOG(kModule, 4, "   new  timer success id=%d \n", id);
    return 0;
}

extern "C" int timerDelete(int id) {
    pthread_mutex_lock(&timerList_for_del_mutex_lock);
    // One queued removal per id is enough, as a second would find nothing left to remove.
    if (list_find(&del_list, id) != nullptr) {
        pthread_mutex_unlock(&timerList_for_del_mutex_lock);
        return 0;
    }
    timer_node *node = static_cast<timer_node *>(calloc(1, sizeof(timer_node)));
    if (node == nullptr) {
        pthread_mutex_unlock(&timerList_for_del_mutex_lock);
        LOG(kModule, 1, " malloc\tfailed \n");
        return -1;
    }
    node->id = id;
    list_append(&del_list, node);
    pthread_mutex_unlock(&timerList_for_del_mutex_lock);
    return 0;
}
