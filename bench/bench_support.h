// Shared by the benchmarks: a gateway root of their own with the model in
// it, the clock, resident memory, medians and the parameter paths of the
// definition tree. A header, as every .cpp here becomes a program.
#pragma once
#include <ftw.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace bench {

inline double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

inline bool copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

// A figure of /proc/self/status in KiB: "VmRSS:" now, "VmHWM:" the peak.
inline long status_kib(const char *key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return atol(line.c_str() + strlen(key));
    return -1;
}

inline long rss_kib() { return status_kib("VmRSS:"); }

// Bytes of heap in use: allocated chunks plus blocks mapped on their own.
// Only what the program allocated, also under an emulator.
inline size_t heap_in_use() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every parameter path below obj, instances included and templates skipped
// (they are not found by path), in tree order, until limit are collected.
inline void collect(const TRFObject *obj, const std::string &prefix, std::vector<std::string> &out,
                    size_t limit = SIZE_MAX) {
    for (; obj != nullptr && out.size() < limit; obj = obj->next) {
        if (strcmp(obj->name, "0") == 0) continue;
        const std::string path = prefix + obj->name + ".";
        for (const TRFParam *p = obj->first_param; p != nullptr && out.size() < limit; p = p->next)
            out.push_back(path + p->name);
        collect(obj->next_layer, path, out, limit);
    }
}

// Where the build generates the full-scale model: beside the simulated
// device library.
inline std::string model_dir() {
    const std::string lib = SIM_DEVLIB;
    return lib.substr(0, lib.rfind('/'));
}

// A fresh root from the mkdtemp pattern tmpl (keep it short: the prefix goes
// into fixed buffers), named in AGENT_ROOT, with the directories the modules
// write to. Empty when it cannot be made.
inline std::string make_root(char *tmpl) {
    if (mkdtemp(tmpl) == nullptr) return "";
    const std::string root = tmpl;
    setenv("AGENT_ROOT", root.c_str(), 1);
    for (const char *d : {"/qvconf", "/qvrom", "/qvrom/lib", "/sim", "/sim/device", "/var", "/etc"})
        mkdir((root + d).c_str(), 0755);
    return root;
}

// param.xml and the device seed in the root, and the device library the
// benchmark links already at the library path: every by-name call finds it
// loaded, as on the gateway where the path names the linked library.
inline bool install_model(const std::string &root, const std::string &param, const std::string &defaults) {
    return copy_file(param, root + "/qvconf/param.xml") && copy_file(defaults, root + "/sim/device/defaults") &&
           symlink(SIM_DEVLIB, (root + "/qvrom/lib/libsarnic.so").c_str()) == 0;
}

// The model installed and its definition tree loaded, quietly: the
// benchmarks time, they do not log. false, said on stderr, when a step fails.
inline bool load_model(const std::string &root, const std::string &param, const std::string &defaults) {
    if (!install_model(root, param, defaults)) {
        fprintf(stderr, "cannot prepare the gateway root %s\n", root.c_str());
        return false;
    }
    def_level = -2;
    set_default_dev_lib_path();
    strcpy_s(param_conf_path, (root + "/qvconf/param.xml").c_str(), sizeof param_conf_path);
    if (init_object_tree() != 0) {
        fprintf(stderr, "the definition tree did not load\n");
        return false;
    }
    return true;
}

inline int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

inline bool remove_root(const std::string &root) {
    return nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace bench
