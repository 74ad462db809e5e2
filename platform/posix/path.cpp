/*
 * Turns user names into paths that exist on a case-sensitive file system, builds full paths and
 * finds files by wildcard. resolve walks the path from the left and asks find_in_dir for each
 * component whose spelling is not on disk. Names are CP437 on the caller's side and go through
 * to_edge and from_edge at the system calls.
 */
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/system.h"

namespace platform {

namespace sys {
const char kSeparator = '/';
}  // namespace sys

namespace {

bool present(const std::string& native) {
    struct stat st;
    // lstat does not follow links, so a link without a target still counts as present.
    return lstat(native.c_str(), &st) == 0;
}

// The spelling on disk of `component` inside the native directory `dir` ("" = current),
// matched case-blind; the first in byte order when several match.
std::string find_in_dir(const std::string& dir, const std::string& component) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return {};
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        // readdir gives no fixed order; keeping the smallest name makes the choice the same on
        // every run.
        if (ascii_iequals(n, component) && (best.empty() || n < best)) best = n;
    }
    closedir(d);
    return best;
}

std::string join_native(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string native_path(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return to_edge(s);
}

std::string resolve(std::string_view name) {
    std::string native = native_path(name);
    // The exact spelling wins without any folder being read.
    if (native.empty() || present(native)) return native;
    std::string cur = native[0] == '/' ? "/" : "";
    std::size_t pos = native[0] == '/' ? 1 : 0;
    bool lost = false;  // once a component is missing, the rest is taken as given
    while (pos <= native.size()) {
        std::size_t end = native.find('/', pos);
        if (end == std::string::npos) end = native.size();
        std::string comp = native.substr(pos, end - pos);
        bool last = end == native.size();
        pos = end + 1;
        if (comp.empty()) {
            if (!last && !cur.empty() && cur.back() != '/') cur += '/';
            continue;
        }
        // With "Docs/read.me" on disk, "docs/READ.me" first makes cur "Docs/", then find_in_dir
        // searches that folder and the result is "Docs/read.me".
        std::string candidate = join_native(cur, comp);
        if (!lost && !present(candidate) && comp != "." && comp != "..") {
            std::string found = find_in_dir(cur, comp);
            if (!found.empty())
                candidate = join_native(cur, found);
            else
                lost = true;
        }
        cur = candidate;
        // The slash is left off after the last component only; a slash that ends the name is kept,
        // as an empty component follows it.
        if (!last) cur += '/';
    }
    return cur;
}

std::string full_path(std::string_view name) {
    std::string whole;
    // Only a name without a leading separator is put behind the current directory.
    if (name.empty() || !is_separator(name[0])) {
        std::vector<char> buf(4096);
        // getcwd fails when the buffer is too small, so it doubles from 4096 bytes up to 1 MiB.
        while (getcwd(buf.data(), buf.size()) == nullptr && buf.size() < (1u << 20))
            buf.resize(buf.size() * 2);
        whole = from_edge(buf.data());
        whole += '/';
    }
    whole += name;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= whole.size()) {
        std::size_t end = pos;
        while (end < whole.size() && !is_separator(whole[end])) ++end;
        std::string comp = whole.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            // ".." at the root has no effect: "/a/../../b" gives "/b".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(comp);
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    if (out.empty()) out = "/";
    // a name that ended in a separator still names a directory
    if (!name.empty() && is_separator(name.back()) && out != "/") out += '/';
    return out;
}

std::optional<std::string> find_first(std::string_view pattern) {
    std::string dir = dir_part(pattern);
    std::string pat = base_part(pattern);
    std::string native_dir = dir.empty() ? "." : resolve(dir);
    DIR* d = opendir(native_dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = readdir(d)) {
        // Skips "." and ".." along with the dot files.
        if (e->d_name[0] == '.') continue;
        std::string name = from_edge(e->d_name);
        if (!wildcard_match(pat, name)) continue;
        // A name that cannot win is dropped before stat, which costs a system call.
        if (best && !(name < *best)) continue;
        struct stat st;
        // The path is built from the raw d_name, since the CP437 name need not be the spelling on
        // disk. stat follows links, so a link to an ordinary file counts.
        if (stat(join_native(native_dir, e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        best = name;
    }
    closedir(d);
    return best;
}

}  // namespace platform
