// Value-store benchmark: a store of at least 10,000 values taken from the
// full-scale TR-098 model (instances as the simulated device lists them) is
// saved (with the check against param.xml) and loaded again.
//
// Prints the times and the resident memory. Exit status: 0 within budget
// (load < 100 ms, save < 150 ms), 2 over budget, 1 when a step fails.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "datamodel/TRF_param.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "runtime/utils.h"

namespace {

const size_t kTargetValues = 10200;
const int kRounds = 7;
const double kLoadBudgetMs = 100.0;
const double kSaveBudgetMs = 150.0;

}  // namespace

int main() {
    char tmpl[] = "/tmp/mb.XXXXXX";
    const std::string root = bench::make_root(tmpl);
    if (root.empty()) return 1;

    // The full-scale model is generated beside the simulated device library.
    const std::string dir = bench::model_dir();
    std::string param = dir + "/tr098-param.xml";
    std::string defaults = dir + "/tr098-device-defaults";
    const char *model = "full-scale TR-098";
    if (access(param.c_str(), R_OK) != 0) {
        param = std::string(SOURCE_DIR) + "/sim/fixtures/param.xml";
        defaults = std::string(SOURCE_DIR) + "/sim/fixtures/device-defaults";
        model = "small fixture (full-scale model not generated)";
    }
    if (!bench::load_model(root, param, defaults)) return 1;

    std::vector<std::string> paths;
    bench::collect(param_root_obj.next_layer, "InternetGatewayDevice.", paths, kTargetValues);
    for (const TRFParam *p = param_root_obj.first_param; p != nullptr; p = p->next)
        paths.push_back(std::string("InternetGatewayDevice.") + p->name);
    strcpy_s(cpe_mib_root_node.name, "InternetGatewayDevice", sizeof cpe_mib_root_node.name);
    size_t stored = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string value = i % 3 == 0 ? std::to_string(i * 7919 % 100000) : "value-" + std::to_string(i);
        if (setParamValue_s(paths[i].c_str(), value.c_str()) == 0 && paramNode_search(paths[i].c_str()) != nullptr)
            ++stored;
    }
    setParamValue_s("InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable", "enable");

    std::vector<double> saves, loads;
    for (int round = 0; round < kRounds; ++round) {
        tr069mib_need_save();
        double t0 = bench::now_ms();
        const int saved = save_cpe_mib_xml();
        saves.push_back(bench::now_ms() - t0);
        if (saved != 0) {
            fprintf(stderr, "save failed\n");
            return 1;
        }
        freeObjTree(&cpe_mib_root_node);
        t0 = bench::now_ms();
        const int loaded = load_main_cpe_xml_mib();
        loads.push_back(bench::now_ms() - t0);
        if (loaded != 0) {
            fprintf(stderr, "load failed\n");
            return 1;
        }
    }

    struct stat st;
    stat((root + "/qvconf/cpe_mib.xml").c_str(), &st);
    const double load_ms = bench::median(loads);
    const double save_ms = bench::median(saves);
    printf("mib_bench: model %s, %zu values stored, cpe_mib.xml %lld bytes\n", model, stored,
           static_cast<long long>(st.st_size));
    printf("mib_bench: load %.2f ms (median of %d, limit %.0f ms)\n", load_ms, kRounds, kLoadBudgetMs);
    printf("mib_bench: save with check %.2f ms (median of %d, limit %.0f ms)\n", save_ms, kRounds, kSaveBudgetMs);
    printf("mib_bench: resident memory %ld KiB\n", bench::rss_kib());

    bench::remove_root(root);
    if (stored < 10000) {
        fprintf(stderr, "mib_bench: only %zu values\n", stored);
        return 1;
    }
    if (load_ms >= kLoadBudgetMs || save_ms >= kSaveBudgetMs) {
        printf("mib_bench: over budget\n");
        return 2;
    }
    return 0;
}
