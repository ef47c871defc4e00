// Message buffers of the ACS session: six whole-message buffers made once at
// start-up that circulate between three queues (free, to send, received), so
// that a session allocates no message memory.
#pragma once
#include <pthread.h>

#define QBUF_SIZE 358400   // one whole HTTP message, terminator included
#define QBUF_COUNT 6

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qbuf {
    char data[QBUF_SIZE];
    struct qbuf *next;
    struct qbuf *prev;
    char *(*qbuf_data)(struct qbuf *self);
    void (*qbuf_set_text)(struct qbuf *self, const char *text);
    // Copies data into dst (size bytes, always terminated).
    void (*qbuf_get_text)(struct qbuf *self, char *dst, unsigned size);
} qbuf;

typedef struct buf_queue buf_queue;

struct buf_queue {
    int count;
    qbuf *head;  // oldest buffer of a circular list, null when empty
    pthread_mutex_t mutex;
    int (*buf_queue_alloc)(buf_queue *self, int n);
    int (*buf_queue_destroy)(buf_queue *self);
    int (*buf_queue_lock_reset)(buf_queue *self);
    qbuf *(*buf_queue_get)(buf_queue *self);
    void (*buf_queue_put)(buf_queue *self, qbuf *buf);
    int (*buf_queue_count)(buf_queue *self);
    int (*buf_queue_move)(buf_queue *from, buf_queue *to);
    void (*buf_queue_display)(buf_queue *self);
};

extern buf_queue empty_qbuf_head;
extern buf_queue send_qbuf_head;
extern buf_queue recv_qbuf_head;

// The operations; the queue objects point at these.
int buf_queue_init(buf_queue *q);
int buf_queue_alloc(buf_queue *q, int n);
int buf_queue_destroy(buf_queue *q);
int buf_queue_lock_reset(buf_queue *q);
qbuf *buf_queue_get(buf_queue *q);
void buf_queue_put(buf_queue *q, qbuf *buf);
int buf_queue_count(buf_queue *q);
int buf_queue_move(buf_queue *from, buf_queue *to);
void buf_queue_display(buf_queue *q);

// Start-up: the three queues and QBUF_COUNT buffers on the free queue; 0 or -1.
int init_qbuf_queues(void);
// Before every connection: fresh queue locks and every buffer back on the
// free queue; 0 or -1.
int buf_queue_reset(void);

#ifdef __cplusplus
}
#endif
