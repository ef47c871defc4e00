// Runs the CWMP schema validator on a SOAP text written to a file of the
// test's root. Tests use EXPECT_CWMP_VALID, which checks nothing when the
// schema (CWMP_SCHEMA_DIR, a build setting) or xmllint is absent; the rest of
// the test still runs.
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

inline bool have_validator() {
    return access(CWMP_SCHEMA_DIR "/validate", X_OK) == 0 &&
           system("command -v xmllint >/dev/null 2>&1") == 0;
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
        if (soaptest::have_validator()) {                                               \
            soaptest::validation v_ = soaptest::validate_text(xml);                     \
            EXPECT_EQ(v_.status, 0) << v_.output << "\n" << (xml);                      \
        }                                                                               \
    } while (0)
