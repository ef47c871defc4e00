// Runs the CWMP schema validator on a SOAP text written to a file of the
// test's root. Tests use EXPECT_CWMP_VALID. Where the schema (CWMP_SCHEMA_DIR,
// a build setting) or xmllint is absent it checks nothing, the rest of the
// test still runs, and the test is reported as skipped unless it fails.
#pragma once
#include <gtest/gtest.h>
#include <mxml.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace soaptest {

// Empty when the validator can run, else what is missing.
inline std::string missing_validator() {
    if (access(CWMP_SCHEMA_DIR "/validate", X_OK) != 0) return "no CWMP schema in " CWMP_SCHEMA_DIR;
    if (system("command -v xmllint >/dev/null 2>&1") != 0) return "no xmllint on PATH";
    return "";
}

inline bool have_validator() { return missing_validator().empty(); }

// For a schema check: true when it can run. Otherwise the test is marked
// skipped (once) without leaving it, so its other assertions still count; a
// failure among them still fails it.
inline bool validator_or_skip() {
    std::string missing = missing_validator();
    if (missing.empty()) return true;
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    if (t == nullptr || !t->result()->Skipped())
        [&missing] { GTEST_SKIP() << "schema check not run: " << missing; }();
    return false;
}

struct validation {
    int status;
    std::string output;
};

inline validation validate_text(const std::string &xml) {
    static int seq = 0;
    std::string file = testsupport::root() + "/soap" + std::to_string(getpid()) + "_" +
                       std::to_string(++seq) + ".xml";
    testsupport::write_file(file, xml);
    std::string cmd = std::string(CWMP_SCHEMA_DIR "/validate ") + file + " 2>&1";
    validation v{-1, ""};
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr) return v;
    char buf[512];
    while (fgets(buf, sizeof buf, f) != nullptr) v.output += buf;
    int rc = pclose(f);
    v.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return v;
}

// The serialised form of one node, as the request writer produces it.
inline std::string save_node(mxml_node_t *node) {
    char *s = mxmlSaveAllocString(node, MXML_NO_CALLBACK);
    std::string out = s != nullptr ? s : "";
    free(s);
    return out;
}

}  // namespace soaptest

#define EXPECT_CWMP_VALID(xml)                                                          \
    do {                                                                                \
        if (soaptest::validator_or_skip()) {                                            \
            soaptest::validation v_ = soaptest::validate_text(xml);                     \
            EXPECT_EQ(v_.status, 0) << v_.output << "\n" << (xml);                      \
        }                                                                               \
    } while (0)
