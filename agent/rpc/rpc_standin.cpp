// Stand-in for the method handlers' instance count until they are in place.
// Weak, so the real one replaces it; this file then goes.
#include "datamodel/TRF_param.h"
#include "runtime/startup_services.h"

extern "C" __attribute__((weak)) int check_trobj_instance_num(const char *obj_path) {
    if (obj_path == nullptr || param_search(obj_path) == nullptr) return -1;
    return 0;
}
