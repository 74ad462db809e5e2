/*
 * Formats messages and hands them to the file objects in the target list. print() delivers to the
 * list as it stands; print_error() puts standard error in front for the length of one delivery.
 * The list, the console objects and the delivery depth live in one shared state. Until
 * console_init() has run, print_error() has no standard error to add.
 */
#include "tq_targets.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orvel {
namespace {

constexpr std::size_t kMessageLimit = 2048;

struct Target {
    tqFile* file;
    bool enabled;
};

struct State {
    std::vector<Target> list;  // the front is index 0
    tqFile* out = nullptr;
    tqFile* err = nullptr;
    int depth = 0;  // messages being delivered right now
};

State& state() {
    static State s;
    return s;
}

std::string vformat(const char* format, va_list ap, std::size_t limit) {
    // vsnprintf uses up the list it is given, so the first pass runs on a copy and ap stays fresh
    // for the second.
    va_list copy;
    va_copy(copy, ap);
    char small[kMessageLimit + 1];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    std::size_t len = static_cast<std::size_t>(n);
    // With a limit of 2048, a 3000-byte message is cut straight from the small buffer;
    // text_format() passes the largest size_t and gets a second pass into 3001 bytes.
    if (len < sizeof small || limit <= kMessageLimit)
        return std::string(small, std::min(len, limit));
    std::string big(len + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, ap);
    big.resize(std::min(len, limit));
    return big;
}

// A message cut to the limit keeps its line end, so that every line on the console and in
// the log ends.
void keep_line_end(std::string& text, const char* format) {
    const std::size_t n = std::strlen(format);
    if (text.size() == kMessageLimit && n > 0 && format[n - 1] == '\n') text.back() = '\n';
}

void deliver(const std::string& text) {
    State& s = state();
    if (s.list.empty()) return;
    // a report about a failing target comes back here; it then goes to the console only,
    // so that a broken log cannot feed its own error reports
    bool nested = s.depth > 0;
    ++s.depth;
    bool console_done = false;
    // The loop runs over a copy: a failing write can print an error report, and print_error() then
    // changes the list meanwhile.
    std::vector<Target> list = s.list;
    for (const Target& t : list) {
        if (!t.enabled) continue;
        if (t.file->is_console()) {
            // During print_error() standard error is in front, so standard output is skipped and
            // the console shows the message once.
            if (console_done) continue;
            console_done = true;
        } else if (nested) {
            continue;
        }
        t.file->write(text);
    }
    --s.depth;
}

}  // namespace

void console_init() {
    State& s = state();
    if (s.out != nullptr) return;
    s.out = tqFile::create_console(platform::Stream::Out);
    s.err = tqFile::create_console(platform::Stream::Err);
    targets_add(s.out);
}

tqFile* console_out() {
    return state().out;
}
tqFile* console_err() {
    return state().err;
}

void targets_add(tqFile* target) {
    if (target != nullptr) state().list.insert(state().list.begin(), Target{target, true});
}

void targets_remove(tqFile* target) {
    auto& list = state().list;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const Target& t) { return t.file == target; });
    // Erases one entry only, the one nearest the front, so nested print_error() calls each take
    // back a single entry.
    if (it != list.end()) list.erase(it);
}

bool targets_enable(tqFile* target, bool on) {
    for (Target& t : state().list) {
        if (t.file == target) {
            bool was = t.enabled;
            t.enabled = on;
            return was;
        }
    }
    return false;
}

void targets_remove_all() {
    state().list.clear();
}

void print(const char* format, ...) {
    if (state().list.empty()) return;
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap, kMessageLimit);
    va_end(ap);
    keep_line_end(text, format);
    deliver(text);
}

void print_error(const char* format, ...) {
    State& s = state();
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap, kMessageLimit);
    va_end(ap);
    keep_line_end(text, format);
    // Earlier normal output is committed before the error text is written, which keeps the two in
    // order.
    if (s.out != nullptr) s.out->commit();
    targets_add(s.err);
    deliver(text);
    targets_remove(s.err);
    if (s.err != nullptr) s.err->commit();
}

std::string text_format(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap, static_cast<std::size_t>(-1));
    va_end(ap);
    return text;
}

}  // namespace orvel
