// Platform helpers that a target may lack are declared weak in the platform
// headers. A step that needs an absent one is skipped, and the skip is logged
// with the helper's name so that it never passes unnoticed.
#pragma once
#include "runtime/logger.h"

template <typename F>
bool platform_helper_present(F *helper, const char *module, const char *name) {
    if (helper != nullptr) return true;
    LOG(module, 1, "%s is not available\n", name);
    return false;
}

// PLATFORM_HELPER(module, helper): true when helper is there.
#define PLATFORM_HELPER(module, helper) platform_helper_present(helper, module, #helper)
