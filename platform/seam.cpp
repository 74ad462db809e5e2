// The fault seam of a test build (see seam.h). The trace it writes for the power-loss model:
// one byte for the step, then the step's fields, each a 64-bit number (little-endian) or a
// byte string behind its 64-bit length:
//   'O' fd name how        an open (how: kOpenCreate | kOpenTruncate | kOpenAppend)
//   'W' fd offset bytes    a write at an offset
//   'T' fd length          a truncation
//   'S' fd                 a sync (fsync, FlushFileBuffers) of a file or a folder
//   'C' fd                 a close
//   'R' from to            a rename that stands once its folder is synced
//   'D' from to            a rename that stands once the call returned
//   'L' from to            a hard link
//   'U' name               a removal
// Names are full, with "/" between their parts. Only steps that succeeded are written.
#ifdef SUITE_FAULT_SEAM

#include "platform/seam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/system.h"

namespace platform::seam {
namespace {

constexpr const char* kNames[] = {"open", "read",   "write",     "fsync", "rename",
                                  "link", "unlink", "ftruncate", "close", "lock"};
constexpr std::size_t kSteps = sizeof kNames / sizeof kNames[0];

struct State {
    bool counted[kSteps] = {};
    long fault_at = 0;
    long steps = 0;
    int error = EIO;
    bool crash = false;
    std::string count_file;
    std::FILE* trace = nullptr;
    std::set<int> appending;
    bool turn_by_file = false;
    std::mutex guard;

    State() {
        const char* which = std::getenv("FAULT_CALLS");
        for (std::size_t i = 0; i < kSteps; ++i) {
            if (which == nullptr || *which == '\0') {
                counted[i] = true;
                continue;
            }
            const std::string list = std::string(",") + which + ",";
            counted[i] = list.find(std::string(",") + kNames[i] + ",") != std::string::npos;
        }
        if (const char* at = std::getenv("FAULT_AT")) fault_at = std::atol(at);
        if (const char* e = std::getenv("FAULT_ERRNO")) {
            if (std::strcmp(e, "ENOSPC") == 0) error = ENOSPC;
            if (std::strcmp(e, "EACCES") == 0) error = EACCES;
        }
        const char* c = std::getenv("FAULT_CRASH");
        crash = c != nullptr && std::strcmp(c, "1") == 0;
        if (const char* f = std::getenv("FAULT_COUNT_FILE")) count_file = f;
        if (const char* t = std::getenv("POWERLOG_FILE")) trace = std::fopen(t, "ab");
        const char* turn = std::getenv("SUITE_TURN");
        turn_by_file = turn != nullptr && std::strcmp(turn, "file") == 0;
        for (const char* name : {"FAULT_CALLS", "FAULT_AT", "FAULT_ERRNO", "FAULT_CRASH",
                                 "FAULT_COUNT_FILE", "POWERLOG_FILE", "SUITE_TURN"})
            sys::seam_forget(name);
        if (!count_file.empty()) std::atexit(write_count);
    }

    static void write_count();
};

// never destroyed: the count is written at exit, after the statics are gone
State& state() {
    static State* s = new State;
    return *s;
}

// made at start, before the program could start another one with these variables
[[maybe_unused]] const bool kReadAtStart = (state(), true);

void State::write_count() {
    State& s = state();
    std::FILE* f = std::fopen(s.count_file.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "%ld\n", s.steps);
    std::fclose(f);
}

void put(const void* p, std::size_t n) {
    if (n > 0) std::fwrite(p, 1, n, state().trace);
}
void put_num(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    put(b, sizeof b);
}
void put_bytes(const void* p, std::size_t n) {
    put_num(n);
    put(p, n);
}
void put_name(const std::string& native) {
    const std::string full = sys::seam_full_name(native);
    put_bytes(full.data(), full.size());
}

// Writes one record, when tracing: the step's letter, then what `fields` puts. Every record
// reaches the file at once: a crash may come at the next step.
template <typename Fields>
void record(char op, Fields fields) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.guard);
    if (!s.trace) return;
    put(&op, 1);
    fields();
    std::fflush(s.trace);
}

}  // namespace

bool fails(Step step) {
    State& s = state();
    const auto i = static_cast<std::size_t>(step);
    std::lock_guard<std::mutex> hold(s.guard);
    if (!s.counted[i]) return false;
    ++s.steps;
    if (s.fault_at == 0 || s.steps != s.fault_at) return false;
    if (s.crash) sys::seam_end_process();
    sys::seam_set_error(s.error);
    return true;
}

bool tracing() {
    return state().trace != nullptr;
}

void opened(int fd, const std::string& native, unsigned how) {
    {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.guard);
        if (how & kOpenAppend)
            s.appending.insert(fd);
        else
            s.appending.erase(fd);
    }
    record('O', [&] {
        put_num(static_cast<std::uint64_t>(fd));
        put_name(native);
        put_num(how);
    });
}

bool appends(int fd) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.guard);
    return s.appending.count(fd) != 0;
}

void wrote(int fd, std::uint64_t at, const void* bytes, std::size_t n) {
    if (n == 0) return;
    record('W', [&] {
        put_num(static_cast<std::uint64_t>(fd));
        put_num(at);
        put_bytes(bytes, n);
    });
}

void truncated(int fd, std::uint64_t length) {
    record('T', [&] {
        put_num(static_cast<std::uint64_t>(fd));
        put_num(length);
    });
}

void synced(int fd) {
    record('S', [&] { put_num(static_cast<std::uint64_t>(fd)); });
}

void closed(int fd) {
    {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.guard);
        s.appending.erase(fd);
    }
    record('C', [&] { put_num(static_cast<std::uint64_t>(fd)); });
}

void renamed(const std::string& from, const std::string& to, bool durable) {
    record(durable ? 'D' : 'R', [&] {
        put_name(from);
        put_name(to);
    });
}

void linked(const std::string& from, const std::string& to) {
    record('L', [&] {
        put_name(from);
        put_name(to);
    });
}

void removed(const std::string& native) {
    record('U', [&] { put_name(native); });
}

bool turn_by_file() {
    return state().turn_by_file;
}

}  // namespace platform::seam

#endif
