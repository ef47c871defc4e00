// Loads the full-scale TR-098 param.xml with its instances from the simulated
// device library and looks up every parameter path. Prints the load time, the
// mean lookup time and the resident memory; exits 1 when loading takes 100 ms
// or more or a lookup 20 microseconds or more on average.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/TRF_param.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"

namespace {

const double kLoadLimitMs = 100.0;
const double kLookupLimitUs = 20.0;

bool copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return -1;
}

// Every parameter path below obj, templates left out (they are not found by
// path).
void collect(const TRFObject *obj, const std::string &prefix, std::vector<std::string> &out) {
    for (; obj != nullptr; obj = obj->next) {
        if (obj->name[0] == '0' && obj->name[1] == '\0') continue;
        const std::string path = prefix + obj->name + ".";
        for (const TRFParam *p = obj->first_param; p != nullptr; p = p->next) out.push_back(path + p->name);
        collect(obj->next_layer, path, out);
    }
}

}  // namespace

int main() {
    const std::string lib = SIM_DEVLIB;
    const std::string dir = lib.substr(0, lib.rfind('/'));
    char root[] = "/tmp/pb.XXXXXX";
    if (mkdtemp(root) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    setenv("AGENT_ROOT", root, 1);
    const std::string r = root;
    for (const char *d : {"/qvconf", "/qvrom", "/qvrom/lib", "/sim", "/sim/device", "/var"})
        mkdir((r + d).c_str(), 0755);
    // The library the benchmark links already: the by-name calls reuse it, as
    // on the gateway where the path names the linked library.
    if (symlink(lib.c_str(), (r + "/qvrom/lib/libsarnic.so").c_str()) != 0 ||
        !copy_file(dir + "/tr098-param.xml", r + "/qvconf/param.xml") ||
        !copy_file(dir + "/tr098-device-defaults", r + "/sim/device/defaults")) {
        fprintf(stderr, "cannot set up the gateway root %s from %s\n", root, dir.c_str());
        return 2;
    }
    snprintf(param_conf_path, sizeof param_conf_path, "%s/qvconf/param.xml", root);
    def_level = 0;

    const long rss_before = rss_kib();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = init_object_tree();
    const auto t1 = std::chrono::steady_clock::now();
    const long rss_after = rss_kib();
    if (rc != 0) {
        fprintf(stderr, "init_object_tree failed\n");
        return 2;
    }

    std::vector<std::string> paths;
    collect(&param_root_obj, "", paths);
    const int rounds = 20;
    size_t missing = 0;
    const auto t2 = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; round++)
        for (const std::string &p : paths) missing += param_search(p.c_str()) == nullptr;
    const auto t3 = std::chrono::steady_clock::now();

    const double load_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double lookup_us = std::chrono::duration<double, std::micro>(t3 - t2).count() /
                             (static_cast<double>(paths.size()) * rounds);
    printf("param_tree_bench: %zu parameter paths\n", paths.size());
    printf("load time: %.2f ms (limit %.0f ms)\n", load_ms, kLoadLimitMs);
    printf("mean lookup time: %.3f us (limit %.0f us)\n", lookup_us, kLookupLimitUs);
    printf("resident memory: %ld KiB (tree %ld KiB)\n", rss_after, rss_after - rss_before);

    std::string cleanup = std::string("rm -rf '") + root + "'";
    if (system(cleanup.c_str()) != 0) fprintf(stderr, "could not remove %s\n", root);
    if (missing != 0) {
        fprintf(stderr, "%zu lookups found nothing\n", missing);
        return 1;
    }
    return load_ms < kLoadLimitMs && lookup_us < kLookupLimitUs ? 0 : 1;
}
