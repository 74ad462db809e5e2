/*
 * Searches and trims text and fills message patterns; the trimmers copy nothing but return views
 * into the caller's buffer, which must outlive them.
 */
#include "text.h"

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace quildar {

std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from) {
    // An empty needle matches at `from` itself, even at the very end: in a text of three bytes, 3
    // gives 3 and 4 gives npos.
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size()) return std::string_view::npos;
    const char first = platform::ascii_lower(needle[0]);
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (platform::ascii_lower(hay[i]) != first) continue;
        if (platform::ascii_iequals(hay.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

bool is_c_space(char c) {
    // With the set spelled out, the result does not hang on the locale, and bytes above 127 need
    // no cast as they would for isspace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skip_blanks_tabs(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string_view trim_blanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

std::string_view trim_trailing_space(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && is_c_space(s[e - 1])) --e;
    return s.substr(0, e);
}

std::string_view trim_space(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && is_c_space(s[b])) ++b;
    return trim_trailing_space(s.substr(b));
}

std::string_view prepare_line(std::string_view line) {
    line = skip_blanks_tabs(line);
    // The line feed must go first, or the return before it would not be last: "\tx \r\n" becomes
    // "x ", its trailing blank kept.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string M(std::string_view utf8_pattern, std::initializer_list<std::string_view> args) {
    const std::string pattern = platform::T(utf8_pattern);
    std::string out;
    out.reserve(pattern.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Inserted arguments are not scanned again, so a "%s" inside one stays as text. Once the
        // arguments run out, each further "%s" is copied as it stands.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
            arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace quildar
