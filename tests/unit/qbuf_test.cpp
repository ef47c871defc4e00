// The six session buffers and their three queues.
#include <gtest/gtest.h>

#include <set>

#include "cwmp/qbuf.h"
#include "session_test_support.h"

namespace {

class Qbuf : public ::testing::Test {
protected:
    // The queues are globals shared by the whole program, so each test gets them rebuilt here.
    // Without this, a buffer left on the send or receive queue by one test would change the counts
    // the next one checks.
    void SetUp() override { sessiontest::fresh_qbuf_queues(); }
};

TEST_F(Qbuf, StartUpPutsEveryBufferOnTheFreeQueue) {
    EXPECT_EQ(QBUF_COUNT, buf_queue_count(&empty_qbuf_head));
    EXPECT_EQ(0, buf_queue_count(&send_qbuf_head));
    EXPECT_EQ(0, buf_queue_count(&recv_qbuf_head));
    qbuf *b = buf_queue_get(&empty_qbuf_head);
    ASSERT_NE(nullptr, b);
    // A buffer on the free queue reads as empty text. The function pointers live in the buffer
    // itself, which is why it is also passed as the first argument.
    EXPECT_STREQ("", b->qbuf_data(b));
    buf_queue_put(&empty_qbuf_head, b);
}

TEST_F(Qbuf, EmptyQueueGivesNothingAndStaysEmpty) {
    EXPECT_EQ(nullptr, send_qbuf_head.buf_queue_get(&send_qbuf_head));
    EXPECT_EQ(0, buf_queue_count(&send_qbuf_head));
    // A move takes one buffer from the head of the first queue to the second. With nothing to take
    // it answers -1 and leaves the destination as it was.
    EXPECT_EQ(-1, buf_queue_move(&send_qbuf_head, &recv_qbuf_head));
    EXPECT_EQ(0, buf_queue_count(&recv_qbuf_head));
}

TEST_F(Qbuf, QueuesAreFirstInFirstOut) {
    qbuf *a = buf_queue_get(&empty_qbuf_head);
    qbuf *b = buf_queue_get(&empty_qbuf_head);
    a->qbuf_set_text(a, "first");
    b->qbuf_set_text(b, "second");
    buf_queue_put(&send_qbuf_head, a);
    buf_queue_put(&send_qbuf_head, b);
    qbuf *out = buf_queue_get(&send_qbuf_head);
    // Four bytes hold three characters and the terminator, so "first" comes out as "fir".
    char copy[4];
    out->qbuf_get_text(out, copy, sizeof copy);
    EXPECT_STREQ("fir", copy);  // bounded by the destination
    EXPECT_EQ(a, out);
    EXPECT_EQ(b, buf_queue_get(&send_qbuf_head));
    buf_queue_put(&empty_qbuf_head, a);
    buf_queue_put(&empty_qbuf_head, b);
}

TEST_F(Qbuf, ResetBringsBackWhatASessionLeftBehind) {
    EXPECT_EQ(0, buf_queue_move(&empty_qbuf_head, &send_qbuf_head));
    EXPECT_EQ(0, buf_queue_move(&empty_qbuf_head, &recv_qbuf_head));
    EXPECT_EQ(0, buf_queue_move(&empty_qbuf_head, &recv_qbuf_head));
    EXPECT_EQ(QBUF_COUNT - 3, buf_queue_count(&empty_qbuf_head));
    ASSERT_EQ(0, buf_queue_reset());
    EXPECT_EQ(QBUF_COUNT, buf_queue_count(&empty_qbuf_head));
    EXPECT_EQ(0, buf_queue_count(&send_qbuf_head) + buf_queue_count(&recv_qbuf_head));
    // Six distinct buffers, none lost or doubled.
    std::set<qbuf *> seen;
    // Exactly QBUF_COUNT draws are made. A doubled buffer would shrink the set, but five buffers
    // and one null would still give six entries, hence the separate check for null.
    for (int i = 0; i < QBUF_COUNT; i++) seen.insert(buf_queue_get(&empty_qbuf_head));
    EXPECT_EQ(static_cast<size_t>(QBUF_COUNT), seen.size());
    EXPECT_EQ(0u, seen.count(nullptr));
    for (qbuf *b : seen) buf_queue_put(&empty_qbuf_head, b);
}

}  // namespace
