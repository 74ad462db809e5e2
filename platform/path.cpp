/*
 * Splits and joins names at either separator and matches names against DOS wildcards. dir_part and
 * base_part scan back from the end and cut at the same place, so their results put together give
 * the name again. wildcard_match tries the whole pattern first and only then the rule for a
 * trailing ".*".
 */
#include "platform/path.h"

#include "platform/ascii.h"
#include "platform/system.h"

namespace platform {
namespace {

bool match_here(std::string_view p, std::string_view n) {
    // iterative wildcard match with one back-tracking point per "*"
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || ascii_lower(p[pi]) == ascii_lower(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // The last "*" takes one character more and the pattern restarts behind it. With "*ab"
            // against "aab", "b" fails on the second "a"; mark becomes 1 and the rest matches from
            // there. Earlier stars need no second try.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

std::string dir_part(std::string_view name) {
    for (std::size_t i = name.size(); i > 0; --i)
        if (is_separator(name[i - 1])) return std::string(name.substr(0, i));
    return {};
}

std::string base_part(std::string_view name) {
    for (std::size_t i = name.size(); i > 0; --i)
        if (is_separator(name[i - 1])) return std::string(name.substr(i));
    return std::string(name);
}

std::string join_path(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    if (!is_separator(out.back())) out += sys::kSeparator;
    out += name;
    return out;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (match_here(pattern, name)) return true;
    // as on DOS, "NAME.*" (and "*.*") also matches a name without an extension
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return match_here(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

}  // namespace platform
