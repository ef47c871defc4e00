// Client wrapper tests: a stand-in agent that keeps values in a map, answers
// reads with them (1007 for a name it lacks) and stores what a set sends,
// and helpers to look at the requests it received.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "localmsg_test_support.h"

namespace clienttest {

// The values are shared with the stand-in's thread, which answers while the
// test reads and seeds them: every access takes the lock.
class MapAgent {
public:
    using Values = std::map<std::string, std::string>;
    std::atomic<int> fixed_result{0};  // result of requests that are not reads or sets

    MapAgent() : agent_([this](const tr069_msgbuf &req) { return answer(req); }) {}
    std::vector<tr069_msgbuf> requests() { return agent_.requests(); }

    void set_values(Values v) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_ = std::move(v);
    }
    void set(const std::string &name, const std::string &value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[name] = value;
    }
    void erase(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.erase(name);
    }
    // "" for a name never stored.
    std::string value(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = values_.find(name);
        return it != values_.end() ? it->second : std::string();
    }

private:
    std::vector<tr069_msgbuf> answer(const tr069_msgbuf &req) {
        tr069_msgbuf reply = lmtest::reply_to(req, fixed_result);
        bool read = req.msgclass == MSG_CLASS_READ;
        bool write = req.msgclass == MSG_CLASS_WRITE &&
                     (req.cmd == CMD_OPT_CPESET || req.cmd == CMD_OPT_PRIVATE_PARAM_SET);
        if (read || write) {
            std::lock_guard<std::mutex> lock(mutex_);
            reply.result = 0;
            reply.num = 0;
            for (int i = 0; i < req.num; ++i) {
                std::string name = lmtest::name_of(req, i);
                std::string value = "0";
                if (read) {
                    auto it = values_.find(name);
                    value = it != values_.end() ? it->second : "1007";
                    if (it == values_.end()) reply.result = -1;
                } else {
                    values_[name] = lmtest::value_of(req, i);
                }
                lmtest::add_pair(&reply, name, value);
            }
        }
        return {reply};
    }
    std::mutex mutex_;
    Values values_;
    lmtest::FakeAgent agent_;  // last: its thread stops before the values go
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
