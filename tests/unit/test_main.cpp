// Every unit-test process gets its own gateway root, set before anything in
// the agent reads AGENT_ROOT, and, where it may, System V objects of its own:
// message-queue keys come from the root's inode, and two roots of parallel
// tests can share one.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>

#include "test_support.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    (void)unshare(CLONE_NEWIPC);  // not permitted: the shared namespace will do
    testsupport::make_root();
    int rc = RUN_ALL_TESTS();
    testsupport::remove_root();
    return rc;
}
