// Stand-in for the reserved-configuration module's record of the reset kind
// until that module is in place: writes the kind as decimal text and a
// newline into /qvconf/factory_reset_type, and for an ACS-ordered reset on
// sub-editions 303 and 104 the marker file the gateway's other processes
// read. Weak, so the real one replaces it; this file then goes.
#include <stdio.h>

#include "device/boot_version_control.h"
#include "runtime/gw_root.h"

namespace {

int write_text(const char *abs, const char *text) {
    FILE *fp = fopen(gw_path(abs).c_str(), "w");
    if (fp == nullptr) return -1;
    int rc = fputs(text, fp) < 0 ? -1 : 0;
    if (fclose(fp) != 0) rc = -1;
    return rc;
}

}  // namespace

extern "C" __attribute__((weak)) int SaveFactoryResetType(int kind) {
    char text[16];
    snprintf(text, sizeof text, "%d\n", kind);
    int rc = write_text("/qvconf/factory_reset_type", text);
    if (kind == 1 && (U_ISP_MINOR_NAME == 303 || U_ISP_MINOR_NAME == 104))
        write_text("/qvconf/rqds_factoryreset_mark", "\n");
    return rc;
}
