// Every unit-test process gets its own gateway root, set before anything in
// the agent reads AGENT_ROOT.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "test_support.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::make_root();
    int rc = RUN_ALL_TESTS();
    testsupport::remove_root();
    return rc;
}
