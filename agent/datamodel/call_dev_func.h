// Calling a device function by name: the library at dev_lib_path is opened,
// the function looked up, called and the library closed again on every call,
// so a changed dev_lib_path takes effect at once.
#pragma once
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

// The device library's path; 50 bytes. Start-up sets the default and the
// library group of param.xml replaces it.
extern char dev_lib_path[50];
// Serialises every by-name device call; held while the device function runs.
extern pthread_mutex_t devfunc_lock2;

// Copies the rooted default /qvrom/lib/libsarnic.so into dev_lib_path.
void set_default_dev_lib_path(void);

// op 0 get, 1 set; value and locate as the device function takes them
// (locate may be null). The device function's result, or -1 when the library
// or the name cannot be found or the library cannot be closed. A set's value
// is not recorded for the crash log, since value may point to a number.
int call_dev_func(const char *name, int op, void *value, int *locate);

// As call_dev_func, told the parameter's type letter: a set of a text type
// (s, d, B) records its value for the crash log.
int call_dev_func_typed(const char *name, int op, void *value, int *locate, char type);

#ifdef __cplusplus
}

#include <string>

// One device function looked up by name in the library at dev_lib_path,
// opened for this call only and closed when the object goes. Callers take
// their own lock and log the failure in their own words.
struct devlib_symbol {
    void *lib = nullptr;
    void *fn = nullptr;
    std::string error;  // the loader's text when the library or the name is missing

    explicit devlib_symbol(const char *name);
    ~devlib_symbol();
    devlib_symbol(const devlib_symbol &) = delete;
    devlib_symbol &operator=(const devlib_symbol &) = delete;

    bool opened() const { return lib != nullptr; }
    bool found() const { return fn != nullptr; }
    // Closes the library now; 0, or dlclose's failure.
    int close();
};
#endif
