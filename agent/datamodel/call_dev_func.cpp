/*
 * Runs device functions by name from the shared library at dev_lib_path, which must be set before
 * the first call. Each call opens the library, resolves the symbol, runs it and closes the library
 * again under devfunc_lock2, so these calls run one at a time.
 */
#include "datamodel/call_dev_func.h"

#include <dlfcn.h>

#include "platform/devlib.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"

char dev_lib_path[50];
pthread_mutex_t devfunc_lock2 = PTHREAD_MUTEX_INITIALIZER;

namespace {

bool is_text_type(char type) { return type == 's' || type == 'd' || type == 'B'; }

}  // namespace

extern "C" void set_default_dev_lib_path(void) {
    gw_path(dev_lib_path, sizeof dev_lib_path, "/qvrom/lib/libsarnic.so");
}

devlib_symbol::devlib_symbol(const char *name) {
    lib = dlopen(dev_lib_path, RTLD_LAZY);
    if (lib == nullptr) {
        const char *err = dlerror();
        error = err != nullptr ? err : "dlopen failed";
        return;
    }
    // Clears any stale error, so the dlerror after the lookup reports on dlsym alone.
    dlerror();
    fn = name != nullptr && name[0] != '\0' ? dlsym(lib, name) : nullptr;
    const char *err = dlerror();
    if (err != nullptr || fn == nullptr) {
        error = err != nullptr ? err : "no such device function";
        fn = nullptr;
    }
}

devlib_symbol::~devlib_symbol() { close(); }

int devlib_symbol::close() {
    if (lib == nullptr) return 0;
    int rc = dlclose(lib);
    // Cleared even when dlclose fails, so the destructor does nothing after an explicit close.
    lib = nullptr;
    return rc;
}

extern "C" int call_dev_func_typed(const char *name, int op, void *value, int *locate,
                                   char type) {
    pthread_mutex_lock(&devfunc_lock2);
    devlib_symbol sym(name);
    if (!sym.opened()) {
        LOG("handler", 1, "dlopen dll failed\n");
        pthread_mutex_unlock(&devfunc_lock2);
        return -1;
    }
    if (!sym.found()) {
        LOG("handler", 0, "ERROR : %s   ,function is %s \n", sym.error.c_str(),
            name != nullptr ? name : "");
        // Closed by hand because the destructor runs only on return, after the mutex is released.
        sym.close();
        pthread_mutex_unlock(&devfunc_lock2);
        return -1;
    }
    auto fn = reinterpret_cast<dev_param_func_t>(sym.fn);

    // The value is recorded as text only for a non-zero op on type s, d or B; call_dev_func passes
    // type 0, so its values are recorded as null.
    dev_func_record_save(name, op,
                         op != 0 && is_text_type(type) ? static_cast<const char *>(value)
                                                       : nullptr,
                         locate);
    int result = fn(op, value, locate);
    dev_func_record_clear();

    // A failed close returns -1 even though the device function has already run.
    if (sym.close() != 0) {
        LOG("handler", 1, "Close handle failed\n");
        result = -1;
    }
    pthread_mutex_unlock(&devfunc_lock2);
    return result;
}

extern "C" int call_dev_func(const char *name, int op, void *value, int *locate) {
    return call_dev_func_typed(name, op, value, locate, 0);
}
