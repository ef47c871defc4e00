/*
 * Reads AGENT_ROOT once into a process-wide object and joins it to absolute paths, either into a
 * caller's buffer or as a std::string.
 */
#include "runtime/gw_root.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
struct Root {
    const char *prefix = "";
    int too_long = 0;
    Root() {
        const char *env = getenv("AGENT_ROOT");
        if (env != nullptr) {
            // Points into the environment without a copy, and an overlong value is still used as
            // the prefix; too_long only reports it.
            prefix = env;
            too_long = strlen(env) > GW_ROOT_MAX;
        }
    }
};

const Root &root() {
    static const Root r;
    return r;
}
}  // namespace

extern "C" const char *gw_root(void) { return root().prefix; }

extern "C" int gw_root_too_long(void) { return root().too_long; }

extern "C" int gw_path(char *out, size_t size, const char *abs_path) {
    if (out == nullptr || size == 0 || abs_path == nullptr) return -1;
    int n = snprintf(out, size, "%s%s", gw_root(), abs_path);
    // snprintf returns the length it needed, so n equal to size already means the terminator did
    // not fit.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

std::string gw_path(const char *abs_path) {
    return std::string(gw_root()) + (abs_path != nullptr ? abs_path : "");
}
