// GetParameterValues benchmark: what goes on the wire. Each request runs as
// a session does it, from the received SOAP text through the dispatcher to the
// whole HTTP message in a free message buffer, for two answers:
//   - the whole tree of the simulated gateway's default model;
//   - the largest answer of the full-scale TR-098 model that still fits the
//     message buffer (a larger one would go out as fault 9004 instead).
// Next to each time: the sizes, the simulated device library's share (the
// same device functions called directly), the same document built and
// serialised with Mini-XML alone, and the heap in use once the answer is
// built (mallinfo2: allocated chunks plus mapped blocks, so that an
// emulator's own memory is left out).
//
// Exit status: 0 within limits, 2 past a limit, 1 when a step fails.
// --emulated (the armhf run under qemu) keeps the size and heap limits and
// leaves out the time limits.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "cwmp/global_res.h"
#include "cwmp/httparser.h"
#include "cwmp/httpgen.h"
#include "cwmp/qbuf.h"
#include "cwmp/soapgen.h"
#include "cwmp/soaparser.h"
#include "datamodel/TRF_param.h"
#include "platform/devlib.h"
#include "rpc/get_param_val.h"
#include "rpc/param_walk.h"
#include "runtime/global_res.h"
#include "runtime/utils.h"

namespace {

const char kRoot[] = "InternetGatewayDevice.";
const int kRounds = 15;

// What one answer may cost. Times are medians; the heap is what is in use
// once the answer is built, the definition tree and message buffers included.
// The library's share is 40 to 45% here and was 58 to 68% while every call
// opened its files; the bound leaves room for a busy machine.
struct limits {
    size_t min_values;     // fewer means the model did not load as it should
    double ms;             // request text to message
    double library_share;  // the device library's part of that time
    double mxml_times;     // that time over Mini-XML's alone
    size_t heap_kib;
};

const limits kDefaultModel = {100, 20.0, 0.6, 8.0, 8 * 1024};
const limits kFullScale = {500, 100.0, 0.6, 8.0, 16 * 1024};

bool time_limits = true;

std::string request_for(const std::string &name) {
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\">\n"
           "  <soap:Header><cwmp:ID soap:mustUnderstand=\"1\">bench</cwmp:ID></soap:Header>\n"
           "  <soap:Body>\n    <cwmp:GetParameterValues>\n"
           "      <ParameterNames soapenc:arrayType=\"xsd:string[1]\">\n"
           "        <string>" +
           name +
           "</string>\n"
           "      </ParameterNames>\n    </cwmp:GetParameterValues>\n  </soap:Body>\n</soap:Envelope>\n";
}

void drop_request() {
    mxmlDelete(xmltop);
    xmltop = nullptr;
}

void drop_answer() {
    mxmlDelete(xmlroot);
    xmlroot = nullptr;
}

// The received request parsed and answered under xmlroot, as the session's
// handler does it; false when there is no answer.
bool answer(const std::string &request) {
    if (get_head_method(request.c_str()) != 0 || p[0].method == nullptr) return false;
    if (gen_xml_header() == nullptr) return false;
    process_soap_head(p[0].head);
    return process_method(p[0].method) == 0;
}

// ---- the same document with Mini-XML alone ----

// A node of the answer, parent first, so that the copy is made in one pass.
struct node_copy {
    int parent;  // index in the copy, -1 for the root
    mxml_type_t type;
    std::string text;  // element name, opaque or text
    std::vector<std::pair<std::string, std::string>> attrs;
    int number;
    int whitespace;
};

void copy_nodes(mxml_node_t *node, int parent, std::vector<node_copy> &out) {
    for (; node != nullptr; node = mxmlGetNextSibling(node)) {
        node_copy c{parent, mxmlGetType(node), "", {}, 0, 0};
        switch (c.type) {
        case MXML_ELEMENT:
            c.text = mxmlGetElement(node);
            for (int i = 0; i < mxmlElementGetAttrCount(node); ++i) {
                const char *name = nullptr;
                const char *value = mxmlElementGetAttrByIndex(node, i, &name);
                c.attrs.emplace_back(name, value != nullptr ? value : "");
            }
            break;
        case MXML_OPAQUE:
            c.text = mxmlGetOpaque(node) != nullptr ? mxmlGetOpaque(node) : "";
            break;
        case MXML_INTEGER:
            c.number = mxmlGetInteger(node);
            break;
        case MXML_TEXT:
            c.text = mxmlGetText(node, &c.whitespace);
            break;
        default:
            break;
        }
        out.push_back(c);
        copy_nodes(mxmlGetFirstChild(node), static_cast<int>(out.size()) - 1, out);
    }
}

mxml_node_t *build_copy(const std::vector<node_copy> &nodes) {
    std::vector<mxml_node_t *> made(nodes.size(), nullptr);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const node_copy &c = nodes[i];
        mxml_node_t *parent = c.parent < 0 ? MXML_NO_PARENT : made[static_cast<size_t>(c.parent)];
        switch (c.type) {
        case MXML_ELEMENT:
            made[i] = mxmlNewElement(parent, c.text.c_str());
            for (const auto &a : c.attrs) mxmlElementSetAttr(made[i], a.first.c_str(), a.second.c_str());
            break;
        case MXML_OPAQUE:
            made[i] = mxmlNewOpaque(parent, c.text.c_str());
            break;
        case MXML_INTEGER:
            made[i] = mxmlNewInteger(parent, c.number);
            break;
        case MXML_TEXT:
            made[i] = mxmlNewText(parent, c.whitespace, c.text.c_str());
            break;
        default:
            break;
        }
    }
    return made.empty() ? nullptr : made[0];
}

// Built and serialised as the request builder writes a body: every child of
// the root, one after the other; the body's length, or -1.
int mxml_alone(const std::vector<node_copy> &nodes, char *buf, size_t size) {
    mxml_node_t *root = build_copy(nodes);
    size_t used = 0;
    int rc = 0;
    for (mxml_node_t *n = mxmlGetFirstChild(root); n != nullptr && rc == 0; n = mxmlGetNextSibling(n)) {
        int len = mxmlSaveString(n, buf + used, static_cast<int>(size - used), MXML_NO_CALLBACK);
        if (len < 0 || static_cast<size_t>(len) >= size - used) rc = -1;
        else used += static_cast<size_t>(len);
    }
    mxmlDelete(root);
    return rc == 0 ? static_cast<int>(used) : -1;
}

// ---- the device library on its own ----

struct device_call {
    dev_param_func_t fn;
    char type;
    int locate[4];
};

struct call_list {
    void *lib;
    std::vector<device_call> calls;
    bool ok;
};

int add_call(void *ctx, TRFParam *param, const char *path) {
    call_list &list = *static_cast<call_list *>(ctx);
    device_call c{reinterpret_cast<dev_param_func_t>(dlsym(list.lib, param->dev_func)), param->type,
                  {0, 0, 0, 0}};
    path_locate(path, c.locate);
    if (c.fn == nullptr) list.ok = false;
    list.calls.push_back(c);
    return 0;
}

// The device functions that answering name calls, in the same order and with
// the same instance numbers; empty when one cannot be found.
std::vector<device_call> calls_for(const std::string &name) {
    call_list list{dlopen(dev_lib_path, RTLD_LAZY), {}, true};
    TRFObject *obj = static_cast<TRFObject *>(param_search(name.c_str()));
    if (list.lib == nullptr || obj == nullptr) return {};
    const param_walk_ops ops = {1, nullptr, add_call};
    param_walk_params(obj, name.c_str(), &ops, &list);
    param_walk_subtree(obj->next_layer, name.c_str(), &ops, &list);
    dlclose(list.lib);
    return list.ok ? list.calls : std::vector<device_call>();
}

// The buffers are the agent's to clear; only the calls are timed.
double library_ms(std::vector<device_call> &calls) {
    char text[GPV_TEXT_SIZE] = "";
    int32_t number = 0;
    const double t0 = bench::now_ms();
    for (device_call &c : calls) {
        const bool is_text = c.type == 's' || c.type == 'd' || c.type == 'B';
        c.fn(0, is_text ? static_cast<void *>(text) : static_cast<void *>(&number), c.locate);
    }
    return bench::now_ms() - t0;
}

// ---- one answer, measured ----

struct measured {
    size_t values = 0;
    size_t body = 0;
    size_t message = 0;
    double ms = 0, library = 0, mxml = 0;
    size_t heap_before = 0, heap_answer = 0;
};

// The body of a whole HTTP message: what follows the header's blank line.
const char *body_of(const char *message) {
    const char *end = strstr(message, "\r\n\r\n");
    return end != nullptr ? end + 4 : message + strlen(message);
}

size_t count_of(const char *text, const char *what) {
    size_t n = 0;
    for (const char *at = strstr(text, what); at != nullptr; at = strstr(at + 1, what)) ++n;
    return n;
}

// The request answered into the message buffer; the message's length or -1.
int message_for(const std::string &request, qbuf *buf) {
    const bool ok = answer(request);
    drop_request();
    if (!ok) {
        drop_answer();
        return -1;
    }
    return gen_http_message(xmlroot, buf->data);
}

bool measure(const std::string &name, qbuf *buf, measured &m) {
    const std::string request = request_for(name);
    // Once untimed: the heap with the answer built, the document for Mini-XML
    // to build again, the device calls it made and the message it gives.
    m.heap_before = bench::heap_in_use();
    if (!answer(request)) {
        fprintf(stderr, "no answer to %s\n", name.c_str());
        return false;
    }
    m.heap_answer = bench::heap_in_use();
    std::vector<node_copy> nodes;
    copy_nodes(xmlroot, -1, nodes);
    drop_answer();
    drop_request();
    const int len = message_for(request, buf);
    if (len < 0) {
        fprintf(stderr, "no message for %s\n", name.c_str());
        return false;
    }
    m.message = static_cast<size_t>(len);
    const std::string body = body_of(buf->data);
    m.body = body.size();
    m.values = count_of(body.c_str(), "<ParameterValueStruct>");
    if (body.find("<cwmp:Fault>") != std::string::npos) {
        fprintf(stderr, "%s is answered with a fault\n", name.c_str());
        return false;
    }
    std::vector<char> alone(HTTP_MSG_BUF_SIZE);
    const int alone_len = mxml_alone(nodes, alone.data(), alone.size());
    if (alone_len < 0 || std::string(alone.data(), static_cast<size_t>(alone_len)) != body) {
        fprintf(stderr, "Mini-XML alone did not write the same body for %s\n", name.c_str());
        return false;
    }
    std::vector<device_call> calls = calls_for(name);
    if (calls.size() != m.values) {
        fprintf(stderr, "%zu device functions for %zu values of %s\n", calls.size(), m.values, name.c_str());
        return false;
    }

    // The three timed in turn, so that a busy moment of the machine weighs
    // on each alike.
    std::vector<double> whole, library, mxml;
    for (int round = 0; round < kRounds; ++round) {
        double t0 = bench::now_ms();
        if (message_for(request, buf) != len) {
            fprintf(stderr, "another message for %s\n", name.c_str());
            return false;
        }
        whole.push_back(bench::now_ms() - t0);
        library.push_back(library_ms(calls));
        t0 = bench::now_ms();
        mxml_alone(nodes, alone.data(), alone.size());
        mxml.push_back(bench::now_ms() - t0);
    }
    m.ms = bench::median(whole);
    m.library = bench::median(library);
    m.mxml = bench::median(mxml);
    return true;
}

int report(const char *label, const std::string &name, const measured &m, const limits &lim) {
    const double share = m.library / m.ms;
    printf("param_values_bench: %s, %s\n", label, name.c_str());
    printf("  %zu values, body %zu bytes, message %zu bytes (buffer %d)\n", m.values, m.body, m.message,
           HTTP_MSG_BUF_SIZE);
    printf("  request text to message %.2f ms (median of %d, limit %.0f ms%s)\n", m.ms, kRounds, lim.ms,
           time_limits ? "" : ", not applied");
    printf("  device library alone %.2f ms, %.0f%% of it (limit %.0f%%%s)\n", m.library, share * 100,
           lim.library_share * 100, time_limits ? "" : ", not applied");
    printf("  Mini-XML alone, same document built and serialised %.2f ms: the agent takes %.1f times that "
           "(limit %.0f%s)\n",
           m.mxml, m.ms / m.mxml, lim.mxml_times, time_limits ? "" : ", not applied");
    printf("  heap in use %zu KiB before the request, %zu KiB once the answer is built (limit %zu KiB)\n",
           m.heap_before / 1024, m.heap_answer / 1024, lim.heap_kib);
    if (m.values < lim.min_values) {
        fprintf(stderr, "param_values_bench: only %zu values\n", m.values);
        return 1;
    }
    bool over = m.heap_answer / 1024 >= lim.heap_kib;
    if (time_limits)
        over = over || m.ms >= lim.ms || share >= lim.library_share || m.ms >= lim.mxml_times * m.mxml;
    if (over) printf("param_values_bench: %s over a limit\n", label);
    return over ? 2 : 0;
}

// ---- which answer of the full-scale model is the largest that fits ----

// The whole tree's answer, built but never sent, tells each value's share of
// a body: a partial path's answer holds exactly the values whose names begin
// with it, plus the frame around them. The partial path whose body is the
// largest below room, and that body's size.
std::pair<std::string, size_t> largest_fitting(size_t room) {
    if (!answer(request_for(kRoot))) return {};
    drop_request();
    mxml_node_t *list = mxmlFindElement(xmlroot, xmlroot, "ParameterList", nullptr, nullptr, MXML_DESCEND);
    char *text = nullptr;
    for (mxml_node_t *n = mxmlGetFirstChild(xmlroot); n != nullptr && text == nullptr;
         n = mxmlGetNextSibling(n))
        text = mxmlSaveAllocString(n, MXML_NO_CALLBACK);
    if (list == nullptr || text == nullptr) {
        free(text);
        drop_answer();
        return {};
    }
    struct share {
        size_t bytes = 0, values = 0;
    };
    std::map<std::string, share> by_path;
    const char *open = "<ParameterValueStruct>";
    const char *close = "</ParameterValueStruct>";
    const char *at = text;
    size_t values_bytes = 0, values = 0;
    for (mxml_node_t *pvs = mxmlGetFirstChild(list); pvs != nullptr; pvs = mxmlGetNextSibling(pvs)) {
        mxml_node_t *name = mxmlFindElement(pvs, pvs, "Name", nullptr, nullptr, MXML_DESCEND_FIRST);
        const char *path = name != nullptr ? mxmlGetOpaque(name) : nullptr;
        const char *start = strstr(at, open);
        const char *end = start != nullptr ? strstr(start, close) : nullptr;
        if (path == nullptr || end == nullptr) break;
        at = end + strlen(close);
        const size_t bytes = static_cast<size_t>(at - start);
        values_bytes += bytes;
        ++values;
        const std::string p = path;
        for (size_t dot = p.find('.'); dot != std::string::npos; dot = p.find('.', dot + 1)) {
            share &s = by_path[p.substr(0, dot + 1)];
            s.bytes += bytes;
            ++s.values;
        }
    }
    const size_t frame = strlen(text) - values_bytes - std::to_string(values).size();
    free(text);
    drop_answer();
    std::pair<std::string, size_t> best;
    for (const auto &e : by_path) {
        const size_t body = frame + std::to_string(e.second.values).size() + e.second.bytes;
        if (body < room && body > best.second) best = {e.first, body};
    }
    return best;
}

// ---- the two answers, each in a process of its own ----

int default_model(qbuf *buf) {
    measured m;
    return measure(kRoot, buf, m) ? report("default model, whole tree", kRoot, m, kDefaultModel) : 1;
}

int full_scale(qbuf *buf) {
    int rc = 1;
    const int header = gen_http_header(buf->data);
    const auto best = header > 0 ? largest_fitting(HTTP_MSG_BUF_SIZE - static_cast<size_t>(header))
                                 : std::pair<std::string, size_t>();
    measured m;
    if (best.first.empty()) {
        fprintf(stderr, "no answer of the full-scale model fits\n");
    } else if (measure(best.first, buf, m)) {
        if (m.body == best.second)
            rc = report("full-scale model, largest answer that fits", best.first, m, kFullScale);
        else
            fprintf(stderr, "the answer to %s has %zu bytes, not %zu\n", best.first.c_str(), m.body,
                    best.second);
    }
    return rc;
}

struct model {
    std::string param, defaults;
    int (*run)(qbuf *);
};

// A root of its own with the model loaded, the session's ACS and a message
// buffer from the free queue, as a session has them.
int in_child(const model &with) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        char tmpl[] = "/tmp/pv.XXXXXX";
        const std::string root = bench::make_root(tmpl);
        if (root.empty()) _exit(1);
        int rc = 1;
        strcpy_s(acs_path, "/acs", sizeof acs_path);
        strcpy_s(acs_ip, "127.0.0.1", sizeof acs_ip);
        strcpy_s(http_port, "7547", sizeof http_port);
        qbuf *buf = init_qbuf_queues() == 0 ? buf_queue_get(&empty_qbuf_head) : nullptr;
        if (buf != nullptr && bench::load_model(root, with.param, with.defaults)) rc = with.run(buf);
        bench::remove_root(root);
        fflush(stdout);
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--emulated") == 0) {
            time_limits = false;
        } else {
            fprintf(stderr, "usage: %s [--emulated]\n", argv[0]);
            return 1;
        }
    }
    const std::string fixtures = std::string(SOURCE_DIR) + "/sim/fixtures/";
    const std::string built = bench::model_dir() + "/";
    const model models[] = {
        {fixtures + "param.xml", fixtures + "device-defaults", default_model},
        {built + "tr098-param.xml", built + "tr098-device-defaults", full_scale},
    };
    int rc = 0;
    for (const model &m : models) {
        const int one = in_child(m);
        if (one == 1 || rc == 0) rc = one;
    }
    return rc;
}
