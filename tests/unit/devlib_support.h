// Helpers for tests that run against the simulated device library: a private
// copy of libsarnic.so at the gateway's library path, its state files, and
// loading a param.xml into the definition tree.
#pragma once
#include <stdio.h>

#include <string>

#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "runtime/global_res.h"
#include "test_support.h"

namespace devlib {

// Root-relative path of a state file of the simulated device.
inline std::string state(const std::string &rel) {
    return testsupport::path("/sim/device/" + rel);
}

inline void write_state(const std::string &rel, const std::string &content) {
    testsupport::put("/sim/device/" + rel, content);
}

// Copies the built library to /qvrom/lib/libsarnic.so (a copy, so that it
// loads and unloads on its own) and points dev_lib_path at it.
inline void install_library() {
    const std::string dst = testsupport::path("/qvrom/lib/libsarnic.so");
    if (!testsupport::exists(dst)) {
        testsupport::mkdirs(testsupport::path("/qvrom/lib"));
        testsupport::write_file(dst, testsupport::read_file(SIM_DEVLIB));
    }
    set_default_dev_lib_path();
}

inline std::string fixture(const std::string &rel) { return std::string(SOURCE_DIR) + "/sim/fixtures/" + rel; }

// Writes xml as /qvconf/param.xml and loads it into the definition tree,
// with the device library as it is.
inline int load_param_xml(const std::string &xml) {
    const std::string file = testsupport::path("/qvconf/param.xml");
    testsupport::write_file(file, xml);
    snprintf(param_conf_path, sizeof param_conf_path, "%s", file.c_str());
    return init_object_tree();
}

// The same with the library installed first: the library group of the file
// points dev_lib_path at the installed copy.
inline int load_tree(const std::string &xml) {
    install_library();
    return load_param_xml(xml);
}

// A fixture file's text.
inline std::string fixture_text(const std::string &rel) { return testsupport::read_file(fixture(rel)); }

// Puts a copy of a fixture file at an absolute gateway path.
inline void copy_fixture(const std::string &rel, const std::string &abs) {
    testsupport::put(abs, fixture_text(rel));
}

// The fixture param.xml with its device seed.
inline int load_fixture() {
    write_state("defaults", fixture_text("device-defaults"));
    return load_tree(fixture_text("param.xml"));
}

// A library group that names only the library, for small hand-written files.
inline std::string lib_group() { return "<devlib><lib name=\"/qvrom/lib/libsarnic.so\"/></devlib>"; }

inline TRFObject *obj(const char *path) { return static_cast<TRFObject *>(param_search(path)); }
inline TRFParam *par(const char *path) { return static_cast<TRFParam *>(param_search(path)); }

// Names of an object's children, in list order ("0,1,3").
inline std::string children(const TRFObject *o) {
    std::string s;
    for (const TRFObject *c = o != nullptr ? o->next_layer : nullptr; c != nullptr; c = c->next)
        s += (s.empty() ? "" : ",") + std::string(c->name);
    return s;
}

inline std::string param_names(const TRFObject *o) {
    std::string s;
    for (const TRFParam *p = o != nullptr ? o->first_param : nullptr; p != nullptr; p = p->next)
        s += (s.empty() ? "" : ",") + std::string(p->name);
    return s;
}

}  // namespace devlib
