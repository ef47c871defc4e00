// One-shot timers on a one-second tick: any thread queues a timer by id with
// timerAdd; the timer thread counts the running timers down once a second and
// runs each expired callback in that thread.
#pragma once
#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIMER_DATA_SIZE 64

// Called in the timer thread with a pointer to the timer's 64 data bytes; the
// result is not used.
typedef int (*timer_callback_t)(void *data);

typedef struct timer_node {
    struct timer_node *next;
    struct timer_node *prev;
    int32_t id;
    uint32_t count;     // ticks since the timer joined the running list
    uint32_t interval;  // ticks before it expires
    timer_callback_t callback;
    unsigned char data[TIMER_DATA_SIZE];
} timer_node;

typedef struct timer_list {
    timer_node *first;
    timer_node *last;
    int count;
} timer_list;

// Taken only by the timer thread (and timerInit); callbacks run under it.
extern pthread_mutex_t timerList_main_mutex_lock;
extern pthread_mutex_t timerList_for_add_mutex_lock;
extern pthread_mutex_t timerList_for_del_mutex_lock;

int init_timerList_mutex_lock(void);
// Empties the lists and starts the timer thread once. 0, or -1 when the
// thread cannot be created.
int timerInit(void);
// Queues (or, for an id already queued, updates) a one-shot timer. data points
// to 64 bytes to copy, or is null. 0, or -1.
int timerAdd(int id, unsigned int interval, timer_callback_t callback, const void *data);
// Queues the removal of the running timer with that id. 0, or -1.
int timerDelete(int id);

#ifdef __cplusplus
}

// One tick of the timer thread without its sleep: deletions, expiries,
// additions.
void timer_tick();
#endif
