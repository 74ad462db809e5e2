#include "address.h"

namespace tambrook {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the start of `text`; reading stops at the first non-digit, so
// "234/56" gives 234. No digit at all, or a value beyond 16 bits, gives 0.
std::uint16_t number_at(std::string_view text) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (value > 0xFFFF) return 0;
    }
    return static_cast<std::uint16_t>(value);
}

// The number right behind the first `sep`, or 0 when there is no `sep`.
std::uint16_t number_after(std::string_view text, char sep) {
    std::size_t at = text.find(sep);
    return at == std::string_view::npos ? 0 : number_at(text.substr(at + 1));
}

// The text without blanks and without a domain. Dropping the last character while an
// "@" is left ends the text right before the first "@".
std::string bare(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!is_blank(c)) s += c;
    if (std::size_t at = s.find('@'); at != std::string::npos) s.resize(at);
    return s;
}

// A whole part: digits only, at least one, at most 65535.
bool whole_number(std::string_view text, std::uint16_t* out) {
    if (text.empty()) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return false;
    }
    *out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::optional<Address> read_address(std::string_view text) {
    const std::string s = bare(text);
    const std::size_t colon = s.find(':');
    const std::size_t slash = s.find('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon)
        return std::nullopt;
    std::size_t dot = s.find('.', slash);
    const std::string_view v(s);
    Address a;
    if (!whole_number(v.substr(0, colon), &a.zone) ||
        !whole_number(v.substr(colon + 1, slash - colon - 1), &a.net))
        return std::nullopt;
    if (dot == std::string::npos) {
        if (!whole_number(v.substr(slash + 1), &a.node)) return std::nullopt;
    } else if (!whole_number(v.substr(slash + 1, dot - slash - 1), &a.node) ||
               !whole_number(v.substr(dot + 1), &a.point)) {
        return std::nullopt;
    }
    return a;
}

Address parse_address(std::string_view text) {
    const std::string s = bare(text);
    Address a;
    a.zone = number_at(s);
    a.net = number_after(s, ':');
    a.node = number_after(s, '/');
    a.point = number_after(s, '.');
    return a;
}

}  // namespace tambrook
