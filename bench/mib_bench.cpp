// Value-store benchmark: a store of at least 10,000 values taken from the
// full-scale TR-098 model (instances as the simulated device lists them) is
// saved (with the check against param.xml) and loaded again.
//
// Prints the times and the resident memory. Exit status: 0 within budget
// (load < 100 ms, save < 150 ms), 2 over budget, 1 when a step fails.
#include <ftw.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const size_t kTargetValues = 10200;
const int kRounds = 7;
const double kLoadBudgetMs = 100.0;
const double kSaveBudgetMs = 150.0;

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

bool copy(const std::string &from, const std::string &to) {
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
        if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
    return -1;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// Every parameter path of the definition tree, instances included and
// templates skipped, in tree order, until enough are collected.
void collect(const TRFObject *obj, const std::string &prefix, std::vector<std::string> &out) {
    for (; obj != nullptr && out.size() < kTargetValues; obj = obj->next) {
        if (strcmp(obj->name, "0") == 0) continue;
        const std::string path = prefix + obj->name + ".";
        for (const TRFParam *p = obj->first_param; p != nullptr && out.size() < kTargetValues; p = p->next)
            out.push_back(path + p->name);
        collect(obj->next_layer, path, out);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/mb.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string root = tmpl;
    setenv("AGENT_ROOT", root.c_str(), 1);
    for (const char *d : {"/qvconf", "/qvrom", "/qvrom/lib", "/sim", "/sim/device", "/var", "/etc"})
        mkdir((root + d).c_str(), 0755);

    // The full-scale model is generated beside the simulated device library.
    char devlib[512];
    strcpy_s(devlib, SIM_DEVLIB, sizeof devlib);
    const std::string dir = dirname(devlib);
    std::string param = dir + "/tr098-param.xml";
    std::string defaults = dir + "/tr098-device-defaults";
    const char *model = "full-scale TR-098";
    if (access(param.c_str(), R_OK) != 0) {
        param = std::string(SOURCE_DIR) + "/sim/fixtures/param.xml";
        defaults = std::string(SOURCE_DIR) + "/sim/fixtures/device-defaults";
        model = "small fixture (full-scale model not generated)";
    }
    if (!copy(param, root + "/qvconf/param.xml") || !copy(defaults, root + "/sim/device/defaults") ||
        symlink(SIM_DEVLIB, (root + "/qvrom/lib/libsarnic.so").c_str()) != 0) {
        fprintf(stderr, "cannot prepare the gateway root %s\n", root.c_str());
        return 1;
    }

    def_level = -2;  // timing, not logging
    set_default_dev_lib_path();
    strcpy_s(param_conf_path, (root + "/qvconf/param.xml").c_str(), sizeof param_conf_path);
    if (init_object_tree() != 0) {
        fprintf(stderr, "the definition tree did not load\n");
        return 1;
    }

    std::vector<std::string> paths;
    collect(param_root_obj.next_layer, "InternetGatewayDevice.", paths);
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
        double t0 = now_ms();
        const int saved = save_cpe_mib_xml();
        saves.push_back(now_ms() - t0);
        if (saved != 0) {
            fprintf(stderr, "save failed\n");
            return 1;
        }
        freeObjTree(&cpe_mib_root_node);
        t0 = now_ms();
        const int loaded = load_main_cpe_xml_mib();
        loads.push_back(now_ms() - t0);
        if (loaded != 0) {
            fprintf(stderr, "load failed\n");
            return 1;
        }
    }

    struct stat st;
    stat((root + "/qvconf/cpe_mib.xml").c_str(), &st);
    const double load_ms = median(loads);
    const double save_ms = median(saves);
    printf("mib_bench: model %s, %zu values stored, cpe_mib.xml %lld bytes\n", model, stored,
           static_cast<long long>(st.st_size));
    printf("mib_bench: load %.2f ms (median of %d, limit %.0f ms)\n", load_ms, kRounds, kLoadBudgetMs);
    printf("mib_bench: save with check %.2f ms (median of %d, limit %.0f ms)\n", save_ms, kRounds, kSaveBudgetMs);
    printf("mib_bench: resident memory %ld KiB\n", rss_kib());

    nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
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
