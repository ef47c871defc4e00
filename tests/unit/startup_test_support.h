// Shared by the start-up tests: the agent's log file, the simulated
// gateway's answers and stand-in tools, and what its call log holds.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "runtime/logger.h"
#include "test_support.h"

namespace startuptest {

// Sends the log to /var/cpe.log only and empties it.
inline void log_to_file() {
    ASSERT_EQ(0, set_logger(4, 1, 1024, "all"));
    testsupport::remove_file(testsupport::path("/var/cpe.log"));
}

inline std::string log_text() { return testsupport::read_file(testsupport::path("/var/cpe.log")); }

inline bool logged(const std::string &text) { return log_text().find(text) != std::string::npos; }

inline void remove_tree(const std::string &abs) {
    std::filesystem::remove_all(testsupport::path(abs));
}

inline void platform_conf(const std::string &content) { testsupport::put("/sim/platform.conf", content); }
inline void platform_result(const std::string &func, const std::string &content) {
    testsupport::put("/sim/result/" + func, content);
}
inline void device_result(const std::string &func, const std::string &content) {
    testsupport::put("/sim/device/result/" + func, content);
}
inline void device_value(const std::string &key, const std::string &content) {
    testsupport::put("/sim/device/values/" + key, content);
}

// Puts the stand-in of a tool into the root's sim/bin, where the command
// runner takes every program from in a simulated gateway.
inline void standin_tool(const std::string &name) {
    testsupport::put("/sim/bin/.keep", "");
    const std::string link = testsupport::path("/sim/bin/" + name);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(std::string(SOURCE_DIR) + "/sim/bin/" + name, link);
}

inline bool called(const std::string &line) { return testsupport::calls_log().find(line) != std::string::npos; }

inline int mode_of(const std::string &file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace startuptest
