// State of the simulated platform under $AGENT_ROOT/sim: the answers file,
// per-function result overrides and sequences, the call log, and paths kept
// inside the gateway root.
#pragma once
#include <string>

namespace gwsim {

// Value of key in platform.conf (read anew on every call), or fallback when
// the file or the key is missing. A key present with an empty value gives "".
std::string conf(const char *key, const char *fallback);
long conf_long(const char *key, long fallback);
// Stores key=value in platform.conf (the platform remembers what it is told).
bool set_conf(const char *key, const std::string &value);

// What a test asked a function to answer, from result/<func>: lines of the
// form "RESULT [TEXT]"; each line answers one call, the last one every call
// after.
struct Answer {
    bool given = false;
    int result = 0;
    bool has_text = false;
    std::string text;
};
Answer pick(const char *func);
// The result a function returns: the test's, else dflt.
inline int result_of(const Answer &a, int dflt) {
    return a.given ? a.result : dflt;
}
// The text a function answers: the test's, else the answers file's.
std::string text_of(const Answer &a, const char *key, const char *fallback);

// Copies text into out (size bytes, always terminated).
void copy_text(char *out, size_t size, const std::string &text);

// path inside the gateway root: a path that does not already start with the
// root gets it in front. "" when there is no root or the path leaves it.
std::string rooted(const char *path);

// Replaces the file with content, mode 0600 (through a temporary file and a
// rename).
bool write_private(const std::string &path, const std::string &content);

// Whole-state lock for read-modify-write of the state files.
class StateLock {
public:
    StateLock();
    ~StateLock();
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;

private:
    int fd_;
};

// One call-log line: "plat <func> name=value ... -> <result>". Values whose
// name marks a secret are written as "***".
class Call {
public:
    explicit Call(const char *func);
    Call &arg(const char *name, const char *value);
    Call &arg(const char *name, const std::string &value) { return arg(name, value.c_str()); }
    Call &arg(const char *name, long value);
    // A value logged under name but masked by the secrecy of key.
    Call &arg_of(const char *key, const char *name, const char *value);
    Call &locate(const int *locate);
    // Writes the line and returns result.
    int done(int result);
    void done_text(const std::string &result);

private:
    std::string line_;
};

}  // namespace gwsim
