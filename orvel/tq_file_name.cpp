/*
 * Turns a name into a full path and takes that path apart on demand. Assigning a name resolves it
 * at once, decides whether it means a directory and marks the parts of the previous name as out of
 * date. The first accessor that asks for a part cuts all three from the full path, and they are
 * kept until the next assignment.
 */
#include "tq_file_name.h"

#include <climits>

#include "platform/path.h"

namespace orvel {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The system's separator: "/", on Windows "\\" (what a "/" becomes for the system).
std::string separator() {
    return platform::native_path("/");
}

bool names_directory(std::string_view name) {
    if (name.empty()) return false;
    if (platform::is_separator(name.back())) return true;
    if (name == "." || ends_with(name, "..")) return true;
    return name.size() >= 2 && name.back() == '.' && platform::is_separator(name[name.size() - 2]);
}

}  // namespace

std::size_t path_limit() {
#ifdef PATH_MAX
    return PATH_MAX;
#else
    return 4096;
#endif
}

std::string join_name(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && !platform::is_separator(out.back()) && out.back() != ':')
        out += separator();
    out += name;
    return out;
}

tqFileName::tqFileName(std::string_view name, bool directory) {
    assign(name, directory);
}

tqFileName tqFileName::joined(std::string_view dir, std::string_view name) {
    return tqFileName(join_name(dir, name), name.empty());
}

void tqFileName::assign(std::string_view name, bool directory) {
    name_ = std::string(name);
    full_.clear();
    parts_done_ = false;
    dir_flag_ = directory || names_directory(name);
    if (name.empty()) return;
    std::string full = platform::full_path(name);
    if (!full.empty() && platform::is_separator(full.back())) dir_flag_ = true;
    // Added before the length check below, so the separator counts: with a limit of 4096, a
    // directory path of 4095 characters without one grows to 4096 and stays unresolved, as its
    // terminator would no longer fit.
    if (dir_flag_ && (full.empty() || !platform::is_separator(full.back()))) full += separator();
    // a path the system cannot take stays unresolved
    if (full.size() >= path_limit()) return;
    full_ = std::move(full);
}

void tqFileName::split() const {
    if (parts_done_) return;
    parts_done_ = true;
    const std::string& f = full_;
    // For \\host\dir\f the search starts behind the two backslashes and drive_ becomes \\host;
    // from 0 it would stop at once and leave drive_ empty.
    std::size_t from = f.size() >= 2 && f[0] == '\\' && f[1] == '\\' ? 2 : 0;
    std::size_t first = from;
    while (first < f.size() && !platform::is_separator(f[first])) ++first;
    drive_ = f.substr(0, first);
    dir_ = dir_flag_ ? f : platform::dir_part(f);
    std::string last = platform::base_part(f);
    std::size_t dot = last.rfind('.');
    // Only the last dot cuts: "x.tar.gz" gives "x.tar", while ".rc" stays whole.
    base_ = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
}

const std::string& tqFileName::drive() const {
    split();
    return drive_;
}

const std::string& tqFileName::dir() const {
    split();
    return dir_;
}

const std::string& tqFileName::base() const {
    split();
    return base_;
}

}  // namespace orvel
