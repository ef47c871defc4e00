// GetParameterValues benchmark: "InternetGatewayDevice." on the full-scale
// TR-098 model (instances as the simulated device lists them), from the
// received request text to the serialised response.
//
// Prints the time and the resident memory. Exit status: 0 within budget
// (< 500 ms, < 32 MiB resident), 2 over budget, 1 when a step fails.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "cwmp/soapgen.h"
#include "cwmp/soaparser.h"
#include "datamodel/TRF_param.h"
#include "datamodel/call_dev_func.h"
#include "rpc/get_param_val.h"
#include "rpc/param_walk.h"
#include "runtime/global_res.h"

namespace {

const size_t kMinValues = 10000;
const int kRounds = 5;
const double kBudgetMs = 500.0;
const long kBudgetKib = 32 * 1024;

const char kRequest[] =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\">\n"
    "  <soap:Header><cwmp:ID soap:mustUnderstand=\"1\">bench</cwmp:ID></soap:Header>\n"
    "  <soap:Body>\n    <cwmp:GetParameterValues>\n"
    "      <ParameterNames soapenc:arrayType=\"xsd:string[1]\">\n"
    "        <string>InternetGatewayDevice.</string>\n"
    "      </ParameterNames>\n    </cwmp:GetParameterValues>\n  </soap:Body>\n</soap:Envelope>\n";

size_t count_of(const std::string &text, const char *what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// The device library's share: the same reads without building anything.
int read_only(void *, TRFParam *param, const char *) {
    char buf[GPV_TEXT_SIZE];
    memset(buf, 0, sizeof buf);
    call_dev_func(param->dev_func, 0, buf, param->owner->locate);
    return 0;
}

double device_only_ms() {
    const param_walk_ops ops = {1, nullptr, read_only};
    const double t0 = bench::now_ms();
    param_walk_params(&param_root_obj, "InternetGatewayDevice.", &ops, nullptr);
    param_walk_subtree(param_root_obj.next_layer, "InternetGatewayDevice.", &ops, nullptr);
    return bench::now_ms() - t0;
}

}  // namespace

int run(const std::string &root) {
    const std::string dir = bench::model_dir();
    const std::string param = dir + "/tr098-param.xml";
    const std::string defaults = dir + "/tr098-device-defaults";
    if (access(param.c_str(), R_OK) != 0) {
        fprintf(stderr, "param_values_bench: the full-scale model %s was not generated\n", param.c_str());
        return 1;
    }
    if (!bench::load_model(root, param, defaults)) return 1;

    std::vector<double> times;
    std::string answer;
    for (int round = 0; round < kRounds; ++round) {
        const double t0 = bench::now_ms();
        if (get_head_method(kRequest) != 0 || p[0].method == nullptr) {
            fprintf(stderr, "the request did not parse\n");
            return 1;
        }
        process_soap_head(p[0].head);
        gen_xml_header();
        if (process_get_param_val(p[0].method) != 0) {
            fprintf(stderr, "no answer\n");
            return 1;
        }
        char *text = mxmlSaveAllocString(xmlroot, MXML_NO_CALLBACK);
        times.push_back(bench::now_ms() - t0);
        if (text == nullptr) {
            fprintf(stderr, "the answer did not serialise\n");
            return 1;
        }
        answer = text;
        free(text);
        mxmlDelete(xmlroot);
        xmlroot = nullptr;
        mxmlDelete(xmltop);
        xmltop = nullptr;
    }

    const size_t values = count_of(answer, "<ParameterValueStruct>");
    const double ms = bench::median(times);
    std::vector<double> device;
    for (int round = 0; round < kRounds; ++round) device.push_back(device_only_ms());
    const double device_ms = bench::median(device);
    const long rss = bench::status_kib("VmRSS:");
    const long peak = bench::status_kib("VmHWM:");
    printf("param_values_bench: %zu values, response %zu bytes\n", values, answer.size());
    printf("param_values_bench: request to serialised response %.2f ms (median of %d, limit %.0f ms)\n", ms,
           kRounds, kBudgetMs);
    printf("param_values_bench: of which the simulated device library %.2f ms, the agent %.2f ms\n", device_ms,
           ms - device_ms);
    printf("param_values_bench: resident memory %ld KiB, peak %ld KiB (limit %ld KiB)\n", rss, peak, kBudgetKib);

    if (answer.find("cwmp:Fault") != std::string::npos || values < kMinValues) {
        fprintf(stderr, "param_values_bench: a fault or only %zu values\n", values);
        return 1;
    }
    if (ms >= kBudgetMs || peak >= kBudgetKib) {
        printf("param_values_bench: over budget\n");
        return 2;
    }
    return 0;
}

int main() {
    char tmpl[] = "/tmp/pv.XXXXXX";
    const std::string root = bench::make_root(tmpl);
    if (root.empty()) return 1;
    const int rc = run(root);
    bench::remove_root(root);
    return rc;
}
