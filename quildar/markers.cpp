/*
 * Decides by case-blind comparison whether a line begins with a marker or a text, and cuts texts
 * out of a line. Where a whole word is asked for, one shared test looks at what follows the match.
 */
#include "markers.h"

#include "platform/ascii.h"
#include "text.h"

namespace quildar {
namespace {

bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

// The text at `at` in `s` ends a word: nothing follows, a blank or tab follows, or the
// text's own last character is one.
bool ends_word(std::string_view s, std::size_t at, std::string_view text) {
    // `text` must already have matched at `at`, so `behind` is at most the size of `s`.
    const std::size_t behind = at + text.size();
    return behind == s.size() || is_blank_or_tab(s[behind]) ||
           (!text.empty() && is_blank_or_tab(text.back()));
}

}  // namespace

bool is_marker_line(std::string_view text, std::string_view marker) {
    return platform::ascii_istarts_with(text, marker);
}

bool begins_with_word(std::string_view line, std::string_view text) {
    return platform::ascii_istarts_with(line, text) && ends_word(line, 0, text);
}

bool is_blank_line(std::string_view text) {
    for (char c : text)
        if (!is_blank_or_tab(c)) return false;
    return true;
}

std::string without_words(std::string_view rest, std::string_view text, std::size_t* removed) {
    *removed = 0;
    std::string out;
    // An empty text would match at each position; the line is returned unchanged with a count of
    // 0.
    if (text.empty()) return std::string(rest);
    std::size_t from = 0;
    // The search goes on one character further, not behind the hit, because a refused hit may
    // overlap a good one. With "aaa" and the text "aa", the hit at 0 does not end a word, the one
    // at 1 does, and "a" remains.
    for (std::size_t at = ifind(rest, text); at != std::string_view::npos;
         at = ifind(rest, text, at + 1)) {
        if (at < from || !ends_word(rest, at, text)) continue;
        out.append(rest.substr(from, at - from));
        from = at + text.size();
        ++*removed;
    }
    out.append(rest.substr(from));
    return out;
}

}  // namespace quildar
