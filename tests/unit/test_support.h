// Helpers shared by the unit tests: the per-process gateway root and files.
#pragma once
#include <semaphore.h>
#include <signal.h>
#include <string.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace testsupport {

// Creates a fresh root under /tmp, exports it as AGENT_ROOT and creates the
// gateway's directories in it. Called once by main().
void make_root();
// Empties the root and makes its directories again: every test starts from
// the same files, whichever ran before it in this process.
void reset_root();
void remove_root();
// Puts the log settings (level 4, standard error, every module) and the
// edition (the boot file's values) back to the agent's start values: what a
// test logs and which edition's paths it takes depend on them.
void reset_settings();
// Empties the value store and clears its save mark: a stored value or
// notification attribute (which a definition load copies into the
// definitions) must not reach the tests that follow.
void reset_store();
// Stops a running STUN client and puts the settings records that sessions
// copy in and out (the agent's settings, the STUN settings, the management
// address) back to their start values: a URL or address one test set must
// not decide what another sends, and no client may read the next test's.
void reset_session_settings();
// Puts every function a test may replace (clocks, pauses, waits, the random
// source, file operations, transfer clients, refresh calls) back to the
// agent's own.
void reset_hooks();
const std::string &root();
// A directory of this process that outlives each test's root, for what is
// costly to make and never changes (test certificates).
const std::string &process_dir();
// Root-relative path of an absolute gateway path ("/var/cpe.log").
std::string path(const std::string &abs);

std::string read_file(const std::string &file);
void write_file(const std::string &file, const std::string &content);
bool exists(const std::string &file);
void remove_file(const std::string &file);
long file_size(const std::string &file);
// Creates dir and every missing directory above it.
void mkdirs(const std::string &dir);
// Writes a file at an absolute gateway path, creating its directories.
void put(const std::string &abs, const std::string &content);

// The call log of the simulated gateway (device library, platform library
// and stand-in tools).
std::string calls_log();
void clear_calls_log();

int sem_count(sem_t *sem);
// Threads of this process right now.
int count_threads();
// Waits up to ms for a post; false after the time-out.
bool sem_wait_ms(sem_t *sem, int ms);

// Runs fn in a forked child; returns its exit status, or 128 + signal.
int run_in_child(void (*fn)(void *), void *arg);

// Runs a test's body in a forked child and fails the test when the body
// failed there (the child prints its failures itself). For code that starts
// threads which run for ever: they end with the child instead of running on
// into the tests that follow.
void in_child(const std::function<void()> &body);

// Keeps a copy of a global (a plain value, record or array) and writes it
// back when it goes out of scope: a fixture member or a local puts back what
// the test changed, whichever way the test ends.
template <class T>
class Saved {
    static_assert(std::is_trivially_copyable<T>::value, "plain data only");

public:
    explicit Saved(T &global) : global_(global) { memcpy(&copy_, &global, sizeof(T)); }
    ~Saved() { memcpy(&global_, &copy_, sizeof(T)); }
    Saved(const Saved &) = delete;
    Saved &operator=(const Saved &) = delete;

private:
    T &global_;
    T copy_;
};

// The same for a signal's disposition.
class SavedSignal {
public:
    explicit SavedSignal(int signo) : signo_(signo) { sigaction(signo, nullptr, &old_); }
    ~SavedSignal() { sigaction(signo_, &old_, nullptr); }
    SavedSignal(const SavedSignal &) = delete;
    SavedSignal &operator=(const SavedSignal &) = delete;

private:
    int signo_;
    struct sigaction old_;
};

}  // namespace testsupport
