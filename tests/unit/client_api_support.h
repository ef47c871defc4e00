// Client wrapper tests: a stand-in agent that keeps values in a map, answers
// reads with them (1007 for a name it lacks) and stores what a set sends,
// and helpers to look at the requests it received.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "localmsg_test_support.h"

namespace clienttest {

class MapAgent {
public:
    std::map<std::string, std::string> values;
    int fixed_result = 0;  // result of requests that are not reads or sets

    MapAgent() : agent_([this](const tr069_msgbuf &req) { return answer(req); }) {}
    std::vector<tr069_msgbuf> requests() { return agent_.requests(); }

private:
    std::vector<tr069_msgbuf> answer(const tr069_msgbuf &req) {
        tr069_msgbuf reply = lmtest::reply_to(req, fixed_result);
        bool read = req.msgclass == MSG_CLASS_READ;
        bool write = req.msgclass == MSG_CLASS_WRITE &&
                     (req.cmd == CMD_OPT_CPESET || req.cmd == CMD_OPT_PRIVATE_PARAM_SET);
        if (read || write) {
            reply.result = 0;
            reply.num = 0;
            for (int i = 0; i < req.num; ++i) {
                std::string name = lmtest::name_of(req, i);
                std::string value = "0";
                if (read) {
                    auto it = values.find(name);
                    value = it != values.end() ? it->second : "1007";
                    if (it == values.end()) reply.result = -1;
                } else {
                    values[name] = lmtest::value_of(req, i);
                }
                lmtest::add_pair(&reply, name, value);
            }
        }
        return {reply};
    }
    lmtest::FakeAgent agent_;
};

inline std::vector<std::string> names_of(const tr069_msgbuf &msg) {
    std::vector<std::string> out;
    for (int i = 0; i < msg.num; ++i) out.push_back(lmtest::name_of(msg, i));
    return out;
}

inline std::vector<std::string> values_of(const tr069_msgbuf &msg) {
    std::vector<std::string> out;
    for (int i = 0; i < msg.num; ++i) out.push_back(lmtest::value_of(msg, i));
    return out;
}

}  // namespace clienttest
