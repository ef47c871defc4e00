// Value-store benchmark: the store holds a value for every parameter of the
// full-scale TR-098 model (instances as the simulated device lists them),
// once with the model's own seed of 3 instances per table (about 12,000
// values) and once with 5 instances per table (about 50,000 values). Each store is saved
// (with the check against param.xml) and loaded again, and after the last
// load every value must be the one that was set.
//
// Prints the times and the resident memory of each store, and the share of
// the param.xml check, and whether the save meets its goal of 150 ms. Exit
// status: 0 within the limits (save < 450 ms, three times the goal, so that
// only a regression fails on a busy machine; load < 100 ms for the smaller
// store, < 500 ms for the larger), 2 past them, 1 when a step fails or a
// value changed.
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "datamodel/TRF_param.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "datamodel/mib_xml_parse_to_objtree.h"
#include "runtime/utils.h"

namespace {

const int kRounds = 7;
const double kSaveGoalMs = 150.0;
const double kSaveLimitMs = 3 * kSaveGoalMs;
const char kEnable[] = "InternetGatewayDevice.X_ZOL_AGENT.Tr069Enable";

struct store_case {
    const char *label;
    std::string param;
    std::string defaults;  // the device seed; empty: made with instances per table
    int instances;
    size_t min_values;
    double load_budget_ms;
};

// A device seed listing n instances of every table of a param.xml (as many
// as the table may hold, when that is fewer).
bool write_seed(const std::string &param, int n, const std::string &out) {
    FILE *in = fopen(param.c_str(), "r");
    if (in == nullptr) return false;
    mxml_node_t *doc = mxmlLoadFile(nullptr, in, MXML_NO_CALLBACK);
    fclose(in);
    if (doc == nullptr) return false;
    std::string seed = "# " + std::to_string(n) + " instances per table\n";
    for (mxml_node_t *t = mxmlFindElement(doc, doc, "obj", "obj_instance_func", nullptr, MXML_DESCEND);
         t != nullptr; t = mxmlFindElement(t, doc, "obj", "obj_instance_func", nullptr, MXML_DESCEND)) {
        const char *max = mxmlElementGetAttr(t, "max");
        const int count = std::min(n, max != nullptr ? atoi(max) : 1);
        seed += mxmlElementGetAttr(t, "obj_instance_func") + std::string("=");
        for (int i = 1; i <= count; ++i) seed += std::to_string(i) + (i < count ? " " : "");
        seed += "\n";
    }
    seed += "dev_first_install=1\n";
    mxmlDelete(doc);
    std::ofstream(out) << seed;
    return true;
}

// A spread of what stores hold: numbers, words, now and then a line break or
// a tab (kept as character references) and a long value.
std::string value_for(size_t i) {
    if (i % 3 == 0) return std::to_string(i * 7919 % 100000);
    if (i % 97 == 0) return "line " + std::to_string(i) + "\nnext\tcolumn";
    if (i % 211 == 0) return std::string(600, static_cast<char>('a' + i % 26));
    return "value-" + std::to_string(i);
}

// Values that differ from what was set after the last load, reported by name.
size_t changed_values(const store_case &c, const std::vector<std::pair<std::string, std::string>> &stored) {
    size_t changed = 0;
    for (const auto &s : stored) {
        ParamNode *p = paramNode_search(s.first.c_str());
        const char *now = p == nullptr ? nullptr : p->ex_value != nullptr ? p->ex_value : p->value;
        if (now != nullptr && s.second == now) continue;
        if (changed++ < 5) fprintf(stderr, "mib_bench: %s: %s changed\n", c.label, s.first.c_str());
    }
    return changed;
}

int run(const store_case &c) {
    char tmpl[] = "/tmp/mb.XXXXXX";
    const std::string root = bench::make_root(tmpl);
    if (root.empty()) return 1;
    std::string defaults = c.defaults;
    if (defaults.empty()) {
        defaults = root + "/seed";
        if (!write_seed(c.param, c.instances, defaults)) {
            fprintf(stderr, "mib_bench: %s: no device seed from %s\n", c.label, c.param.c_str());
            return 1;
        }
    }
    if (!bench::load_model(root, c.param, defaults)) return 1;

    std::vector<std::string> paths;
    for (const TRFParam *p = param_root_obj.first_param; p != nullptr; p = p->next)
        paths.push_back(std::string("InternetGatewayDevice.") + p->name);
    bench::collect(param_root_obj.next_layer, "InternetGatewayDevice.", paths);
    strcpy_s(cpe_mib_root_node.name, "InternetGatewayDevice", sizeof cpe_mib_root_node.name);
    auto value_of_path = [&paths](size_t i) { return paths[i] == kEnable ? std::string("enable") : value_for(i); };
    for (size_t i = 0; i < paths.size(); ++i) setParamValue_s(paths[i].c_str(), value_of_path(i).c_str());
    // Listed once the store is built: between its nodes the list would spread
    // the store over the heap, and the figures would measure that.
    std::vector<std::pair<std::string, std::string>> stored;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Names too long for the store are refused; they are not counted.
        if (paramNode_search(paths[i].c_str()) != nullptr) stored.push_back({paths[i], value_of_path(i)});
    }

    std::vector<double> saves, loads, checks;
    for (int round = 0; round < kRounds; ++round) {
        double t0 = bench::now_ms();
        check_cpe_mib_by_param();
        checks.push_back(bench::now_ms() - t0);
        tr069mib_need_save();
        t0 = bench::now_ms();
        const int saved = save_cpe_mib_xml();
        saves.push_back(bench::now_ms() - t0);
        if (saved != 0) {
            fprintf(stderr, "mib_bench: %s: save failed\n", c.label);
            return 1;
        }
        freeObjTree(&cpe_mib_root_node);
        t0 = bench::now_ms();
        const int loaded = load_main_cpe_xml_mib();
        loads.push_back(bench::now_ms() - t0);
        if (loaded != 0) {
            fprintf(stderr, "mib_bench: %s: load failed\n", c.label);
            return 1;
        }
    }
    const size_t changed = changed_values(c, stored);

    struct stat st;
    stat((root + "/qvconf/cpe_mib.xml").c_str(), &st);
    const double load_ms = bench::median(loads);
    const double save_ms = bench::median(saves);
    printf("mib_bench: %s: %zu values stored, cpe_mib.xml %lld bytes, %zu changed after reload\n", c.label,
           stored.size(), static_cast<long long>(st.st_size), changed);
    printf("mib_bench: %s: save with check %.2f ms (median of %d, goal %.0f ms %s, limit %.0f ms; the check "
           "alone %.2f ms)\n",
           c.label, save_ms, kRounds, kSaveGoalMs, save_ms < kSaveGoalMs ? "met" : "not met", kSaveLimitMs,
           bench::median(checks));
    printf("mib_bench: %s: load %.2f ms (median of %d, limit %.0f ms)\n", c.label, load_ms, kRounds,
           c.load_budget_ms);
    printf("mib_bench: %s: resident memory %ld KiB\n", c.label, bench::rss_kib());

    bench::remove_root(root);
    if (stored.size() < c.min_values) {
        fprintf(stderr, "mib_bench: %s: only %zu values\n", c.label, stored.size());
        return 1;
    }
    if (changed != 0) return 1;
    if (load_ms >= c.load_budget_ms || save_ms >= kSaveLimitMs) {
        printf("mib_bench: %s: over budget\n", c.label);
        return 2;
    }
    return 0;
}

}  // namespace

int main() {
    // The full-scale model lies beside the simulated device library with a
    // seed of 3 instances per table; the seed of 5 is made from its tables.
    const std::string dir = bench::model_dir();
    std::vector<store_case> cases;
    if (access((dir + "/tr098-param.xml").c_str(), R_OK) == 0) {
        cases.push_back({"full-scale TR-098, 3 instances per table", dir + "/tr098-param.xml",
                         dir + "/tr098-device-defaults", 3, 12000, 100.0});
        cases.push_back({"full-scale TR-098, 5 instances per table", dir + "/tr098-param.xml", "", 5, 45000, 500.0});
    } else {
        cases.push_back({"small fixture (full-scale model not generated)",
                         std::string(SOURCE_DIR) + "/sim/fixtures/param.xml",
                         std::string(SOURCE_DIR) + "/sim/fixtures/device-defaults", 0, 1, 100.0});
    }

    // One process per store: each loads a definition tree of its own.
    int worst = 0;
    for (const store_case &c : cases) {
        fflush(stdout);
        const pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            const int rc = run(c);
            fflush(stdout);
            _exit(rc);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
        const int rc = WEXITSTATUS(status);
        if (rc == 1) return 1;
        if (rc > worst) worst = rc;
    }
    return worst;
}
