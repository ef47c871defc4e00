/*
 * Checks the shared memory segments that carry the OMCI mode and the agent's published structure
 * from publisher to reader. Each test runs LMTEST_ENTER_IPC_NAMESPACE first, because its
 * assertions depend on which segments already exist. Attaching never creates a segment here;
 * publishing or a direct shmget does.
 */
#include "localmsg/client/client_shm.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/shm.h>

#include "device/device_classify.h"
#include "localmsg/block_for_get_basic_info.h"
#include "localmsg_test_support.h"

namespace {

int32_t *segment(int id) {
    void *mem = nullptr;
    if (client_shareMemory_attach(&mem, TR069_IPC_PATH, id) != 0) return nullptr;
    return static_cast<int32_t *>(mem);
}

TEST(ClientShm, OmciModeSegmentIsClearedOnEveryPublish) {
    LMTEST_ENTER_IPC_NAMESPACE();
    EXPECT_EQ(nullptr, segment(OMCI_MODE_SHM_ID));  // never created by a reader
    ASSERT_EQ(0, notify_omci_mode_when_boot(2));
    int32_t *words = segment(OMCI_MODE_SHM_ID);
    ASSERT_NE(nullptr, words);
    EXPECT_EQ(2, words[0]);
    // Word 10 lies beyond the mode in word 0, so a surviving 77 would show that the second publish
    // overwrote only the mode. The pointer stays attached across both publishes, so the existing
    // segment itself has to be cleared.
    words[10] = 77;
    ASSERT_EQ(0, notify_omci_mode_when_boot(1));
    EXPECT_EQ(1, words[0]);
    EXPECT_EQ(0, words[10]);
    // Size 0 without IPC_CREAT only looks up the segment, so the size and mode checked below are
    // the publisher's own.
    int shmid = shmget(lmtest::key(OMCI_MODE_SHM_ID), 0, 0);
    struct shmid_ds ds;
    ASSERT_EQ(0, shmctl(shmid, IPC_STAT, &ds));
    EXPECT_EQ(static_cast<size_t>(TR069_SHM_SIZE), ds.shm_segsz);
    EXPECT_EQ(0666u, ds.shm_perm.mode & 0777u);
}

TEST(ClientShm, FinalAppCaseNeedsAPublisher) {
    LMTEST_ENTER_IPC_NAMESPACE();
    // The value -7 marks the output as untouched: a failed read must not write to it.
    int appcase = -7;
    char copy[TR069_PUBLISH_COPY_SIZE];
    EXPECT_EQ(-1, getTR069_final_appcase(&appcase));
    EXPECT_EQ(-7, appcase);
    EXPECT_EQ(-1, get_tr069agent_publish_struct(copy));
    EXPECT_EQ(-1, getTR069_final_appcase(nullptr));

    ASSERT_EQ(0, publish_tr069agent_struct());
    ASSERT_EQ(0, getTR069_final_appcase(&appcase));
    EXPECT_EQ(get_application_case(), appcase);
    ASSERT_EQ(0, get_tr069agent_publish_struct(copy));
    int32_t words[2];
    memcpy(words, copy, sizeof words);
    EXPECT_EQ(0, words[0]);
}

// A segment left by an older, smaller publisher is neither cleared past its
// end nor copied past it.
TEST(ClientShm, SmallerSegmentIsRefused) {
    LMTEST_ENTER_IPC_NAMESPACE();
    ASSERT_GE(shmget(lmtest::key(TR069_PUBLISH_SHM_ID), 16, IPC_CREAT | 0666), 0);
    void *mem = nullptr;
    EXPECT_EQ(-1, shareMemoryInit(&mem, TR069_IPC_PATH, TR069_PUBLISH_SHM_ID, TR069_SHM_SIZE));
    int appcase = -7;
    EXPECT_EQ(-1, getTR069_final_appcase(&appcase));
    EXPECT_EQ(-7, appcase);
}

TEST(ClientShm, AgentAdoptsThePublishedOmciMode) {
    LMTEST_ENTER_IPC_NAMESPACE();
    ASSERT_EQ(0, notify_omci_mode_when_boot(1));
    block_for_get_basic_info();
    EXPECT_EQ(1, get_omci_mode());
}

}  // namespace
