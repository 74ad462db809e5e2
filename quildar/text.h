// Small text helpers: case-blind search, trimming, and messages built from UTF-8 literals.
// All texts handled here are CP437 bytes; only ASCII letters fold (platform/ascii.h).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quildar {

// Position of `needle` in `hay` at or behind `from`, case-blind (ASCII letters, as
// platform/ascii.h folds them); npos when absent.
std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from = 0);

// The C library's white space: blank, tab, line feed, vertical tab, form feed, return.
bool is_c_space(char c);
std::string_view skip_blanks_tabs(std::string_view s);  // leading blanks and tabs
std::string_view trim_blanks(std::string_view s);       // leading and trailing blanks
std::string_view trim_trailing_space(std::string_view s);
std::string_view trim_space(std::string_view s);

// A line of a text file made ready for looking at: leading blanks and tabs removed, then
// one trailing line feed, then one trailing carriage return.
std::string_view prepare_line(std::string_view line);

// A message: the UTF-8 literal turned into CP437, each "%s" replaced by the next argument
// (already CP437) in order.
std::string M(std::string_view utf8_pattern, std::initializer_list<std::string_view> args = {});

}  // namespace quildar
