// Every unit-test process gets its own gateway root, set before anything in
// the agent reads AGENT_ROOT and emptied before each test, and, where it may, System V objects of its own:
// message-queue keys come from the root's inode, and two roots of parallel
// tests can share one.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>

#include "test_support.h"

namespace {
// ctest runs each test in a process of its own; run whole or shuffled, the
// program gives every test a fresh root, an empty value store, and the
// start-up settings, hooks, log settings and edition all the same.
class FreshRoot : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        testsupport::reset_root();
        testsupport::reset_settings();
        testsupport::reset_store();
        testsupport::reset_session_settings();
        testsupport::reset_hooks();
    }
};
}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRoot);
    (void)unshare(CLONE_NEWIPC);  // not permitted: the shared namespace will do
    testsupport::make_root();
    int rc = RUN_ALL_TESTS();
    testsupport::remove_root();
    return rc;
}
