// Loads the full-scale TR-098 param.xml with its instances from the simulated
// device library and looks up every parameter path. Prints the load time, the
// mean lookup time and the resident memory; exits 1 when loading takes 100 ms
// or more or a lookup 20 microseconds or more on average.
#include <stdio.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "datamodel/TRF_param.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"

namespace {

const double kLoadLimitMs = 100.0;
const double kLookupLimitUs = 20.0;

}  // namespace

int main() {
    const std::string dir = bench::model_dir();
    char tmpl[] = "/tmp/pb.XXXXXX";
    const std::string root = bench::make_root(tmpl);
    if (root.empty()) {
        perror("mkdtemp");
        return 2;
    }
    if (!bench::install_model(root, dir + "/tr098-param.xml", dir + "/tr098-device-defaults")) {
        fprintf(stderr, "cannot set up the gateway root %s from %s\n", root.c_str(), dir.c_str());
        return 2;
    }
    snprintf(param_conf_path, sizeof param_conf_path, "%s/qvconf/param.xml", root.c_str());
    def_level = 0;

    const long rss_before = bench::rss_kib();
    const double t0 = bench::now_ms();
    const int rc = init_object_tree();
    const double t1 = bench::now_ms();
    const long rss_after = bench::rss_kib();
    if (rc != 0) {
        fprintf(stderr, "init_object_tree failed\n");
        return 2;
    }

    std::vector<std::string> paths;
    bench::collect(&param_root_obj, "", paths);
    const int rounds = 20;
    size_t missing = 0;
    const double t2 = bench::now_ms();
    for (int round = 0; round < rounds; round++)
        for (const std::string &p : paths) missing += param_search(p.c_str()) == nullptr;
    const double t3 = bench::now_ms();

    const double load_ms = t1 - t0;
    const double lookup_us = (t3 - t2) * 1000.0 / (static_cast<double>(paths.size()) * rounds);
    printf("param_tree_bench: %zu parameter paths\n", paths.size());
    printf("load time: %.2f ms (limit %.0f ms)\n", load_ms, kLoadLimitMs);
    printf("mean lookup time: %.3f us (limit %.0f us)\n", lookup_us, kLookupLimitUs);
    printf("resident memory: %ld KiB (tree %ld KiB)\n", rss_after, rss_after - rss_before);

    if (!bench::remove_root(root)) fprintf(stderr, "could not remove %s\n", root.c_str());
    if (missing != 0) {
        fprintf(stderr, "%zu lookups found nothing\n", missing);
        return 1;
    }
    return load_ms < kLoadLimitMs && lookup_us < kLookupLimitUs ? 0 : 1;
}
