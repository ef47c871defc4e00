/*
 * Circulates a fixed stock of message buffers between three circular lists, each with its own
 * mutex and count. init_qbuf_queues has to run first: it prepares the queues and then fills the
 * empty one. From then on a buffer leaves a queue through buf_queue_get, belongs to the caller
 * alone, and goes back into a queue through buf_queue_put, oldest out first. Between sessions
 * buf_queue_reset renews the locks and moves what waits in the send and receive queues back to the
 * empty one. The two list helpers take no lock, so their callers hold it or run before other
 * threads exist.
 */
#include "cwmp/qbuf.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/logger.h"

buf_queue empty_qbuf_head;
buf_queue send_qbuf_head;
buf_queue recv_qbuf_head;

namespace {

char *qbuf_data_op(qbuf *self) { return self->data; }

// Text longer than QBUF_SIZE - 1 bytes is cut, which keeps the last byte free for the terminator.
// The text pointer must not be null.
void qbuf_set_text_op(qbuf *self, const char *text) {
    size_t n = strnlen(text, QBUF_SIZE - 1);
    memcpy(self->data, text, n);
    self->data[n] = '\0';
}

// With size 8, at most 7 characters are copied before the terminator. A null dst or a zero size
// writes nothing.
void qbuf_get_text_op(qbuf *self, char *dst, unsigned size) {
    if (dst == nullptr || size == 0) return;
    size_t n = strnlen(self->data, size - 1);
    memcpy(dst, self->data, n);
    dst[n] = '\0';
}

qbuf *list_take_first(buf_queue *q) {
    qbuf *b = q->head;
    if (b == nullptr) return nullptr;
    // A lone buffer links to itself, so unlinking it the usual way would leave head pointing at
    // it.
    if (b->next == b) {
        q->head = nullptr;
    } else {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        q->head = b->next;
    }
    // A detached buffer keeps no links into the list it came from.
    b->next = b->prev = nullptr;
    return b;
}

// The tail is reached as head->prev, so appending needs no walk. With A and B queued, adding C
// sets C.prev = B and C.next = A, then B.next = C and A.prev = C; head stays at A, the oldest.
void list_append(buf_queue *q, qbuf *b) {
    if (q->head == nullptr) {
        b->next = b->prev = b;
        q->head = b;
        return;
    }
    b->prev = q->head->prev;
    b->next = q->head;
    // Has to come before the next assignment, because it still finds the old tail through
    // head->prev.
    q->head->prev->next = b;
    q->head->prev = b;
}

}  // namespace

// Leaves the queue empty but usable; buffers are added separately. When the mutex cannot be made,
// it returns before setting any other field.
extern "C" int buf_queue_init(buf_queue *q) {
    if (pthread_mutex_init(&q->mutex, nullptr) != 0) return -1;
    q->head = nullptr;
    q->count = 0;
    q->buf_queue_alloc = buf_queue_alloc;
    q->buf_queue_destroy = buf_queue_destroy;
    q->buf_queue_lock_reset = buf_queue_lock_reset;
    q->buf_queue_get = buf_queue_get;
    q->buf_queue_put = buf_queue_put;
    q->buf_queue_count = buf_queue_count;
    q->buf_queue_move = buf_queue_move;
    q->buf_queue_display = buf_queue_display;
    return 0;
}

// Start-up only: no other thread sees the queue yet.
extern "C" int buf_queue_alloc(buf_queue *q, int n) {
    for (int i = 0; i < n; i++) {
        qbuf *b = static_cast<qbuf *>(malloc(sizeof(qbuf)));
        // Buffers made before the failure stay linked and counted, so buf_queue_destroy can still
        // free them.
        if (b == nullptr) return -1;
        b->qbuf_data = qbuf_data_op;
        b->qbuf_set_text = qbuf_set_text_op;
        b->qbuf_get_text = qbuf_get_text_op;
        b->qbuf_set_text(b, "");
        list_append(q, b);
        q->count++;
    }
    return 0;
}

// Frees only what is in the queue now; a buffer taken out earlier remains with its holder. The
// queue needs buf_queue_init before it can be used again.
extern "C" int buf_queue_destroy(buf_queue *q) {
    pthread_mutex_lock(&q->mutex);
    while (q->count > 0) {
        qbuf *b = list_take_first(q);
        if (b == nullptr) break;
        free(b);
        q->count--;
    }
    q->count = 0;
    pthread_mutex_unlock(&q->mutex);
    // The mutex is released first, since destroying a locked mutex is undefined.
    pthread_mutex_destroy(&q->mutex);
    return 0;
}

// Called only between sessions, when no session thread uses the queue any
// more. Taking the lock first (instead of unlocking blindly) never releases
// a lock that another thread holds.
extern "C" int buf_queue_lock_reset(buf_queue *q) {
    pthread_mutex_lock(&q->mutex);
    pthread_mutex_unlock(&q->mutex);
    // Only the mutex is renewed; the list and the count keep their contents.
    pthread_mutex_destroy(&q->mutex);
    return pthread_mutex_init(&q->mutex, nullptr) == 0 ? 0 : -1;
}

// Returns null at once when the queue is empty instead of waiting. The list and the count change
// under one lock, so other threads see them agree.
extern "C" qbuf *buf_queue_get(buf_queue *q) {
    qbuf *b = nullptr;
    pthread_mutex_lock(&q->mutex);
    if (q->count > 0) {
        b = list_take_first(q);
        if (b != nullptr) q->count--;
    }
    pthread_mutex_unlock(&q->mutex);
    return b;
}

// The buffer must not be in any list, because list_append overwrites its links. Its text is left
// as it is.
extern "C" void buf_queue_put(buf_queue *q, qbuf *buf) {
    if (buf == nullptr) return;
    pthread_mutex_lock(&q->mutex);
    list_append(q, buf);
    q->count++;
    pthread_mutex_unlock(&q->mutex);
}

// The number is a snapshot; another thread may change the queue as soon as the lock is released.
extern "C" int buf_queue_count(buf_queue *q) {
    pthread_mutex_lock(&q->mutex);
    int n = q->count;
    pthread_mutex_unlock(&q->mutex);
    return n;
}

// The two locks are taken one after the other, never together, so moves in opposite directions
// cannot deadlock. In between, the buffer is counted in neither queue. An empty source gives -1.
extern "C" int buf_queue_move(buf_queue *from, buf_queue *to) {
    qbuf *b = buf_queue_get(from);
    if (b == nullptr) return -1;
    buf_queue_put(to, b);
    return 0;
}

// Counts by walking the list, so that a count field out of step shows. The
// session handler calls it while the I/O threads still move buffers, so the
// walk holds the queue's lock.
extern "C" void buf_queue_display(buf_queue *q) {
    int n = 0;
    pthread_mutex_lock(&q->mutex);
    if (q->head != nullptr) {
        qbuf *b = q->head;
        // The first buffer is also the stop mark, so the test has to come after the first step;
        // tested up front, the count would be 0.
        do {
            n++;
            b = b->next;
        } while (b != nullptr && b != q->head);
    }
    pthread_mutex_unlock(&q->mutex);
    // Logging waits until the lock is free, so that it does not hold up threads moving buffers.
    LOG("qbuf", 4, "\n******Nodes in list begin******\n");
    LOG("qbuf", 4, "node count : %d\n", n);
    LOG("qbuf", 4, "****** Nodes in list end ******\n");
}

extern "C" int init_qbuf_queues(void) {
    if (buf_queue_init(&empty_qbuf_head) != 0) {
        LOG("init", 1, "Initialize empty_qbuf_head failed\n");
        return -1;
    }
    if (buf_queue_init(&send_qbuf_head) != 0) {
        LOG("init", 1, "Initialize send_qbuf_head failed\n");
        return -1;
    }
    if (buf_queue_init(&recv_qbuf_head) != 0) {
        LOG("init", 1, "Initialize recv_qbuf_head failed\n");
        return -1;
    }
    // Called through the pointer that buf_queue_init has just set, so it cannot come earlier.
    if (empty_qbuf_head.buf_queue_alloc(&empty_qbuf_head, QBUF_COUNT) != 0) {
        LOG("init", 1, "Initialize empty_qbuf_head failed.\n");
        return -1;
    }
    return 0;
}

extern "C" int buf_queue_reset(void) {
    // All three locks are renewed before any buffer moves, because every count and move below
    // locks them.
    if (buf_queue_lock_reset(&empty_qbuf_head) != 0) {
        LOG("qbuf", 1, "empty qbuf list lock reset failed\n");
        return -1;
    }
    if (buf_queue_lock_reset(&send_qbuf_head) != 0) {
        LOG("qbuf", 1, "send qbuf list lock reset failed\n");
        return -1;
    }
    if (buf_queue_lock_reset(&recv_qbuf_head) != 0) {
        LOG("qbuf", 1, "recv qbuf list lock reset failed\n");
        return -1;
    }
    // Each pass moves one buffer: two waiting to be sent and one received take three moves over
    // both loops.
    while (buf_queue_count(&send_qbuf_head) != 0) {
        if (buf_queue_move(&send_qbuf_head, &empty_qbuf_head) != 0) {
            LOG("qbuf", 1, "qbuf reset failed\n");
            return -1;
        }
    }
    while (buf_queue_count(&recv_qbuf_head) != 0) {
        if (buf_queue_move(&recv_qbuf_head, &empty_qbuf_head) != 0) {
            LOG("qbuf", 1, "qbuf reset failed\n");
            return -1;
        }
    }
    LOG("qbuf", 4, "buf_queue_reset() ok.\n");
    buf_queue_display(&empty_qbuf_head);
    buf_queue_display(&send_qbuf_head);
    buf_queue_display(&recv_qbuf_head);
    return 0;
}
