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

}  // namespace

Address parse_address(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!is_blank(c)) s += c;
    // Dropping the last character while an "@" is left ends the text right before the
    // first "@".
    if (std::size_t at = s.find('@'); at != std::string::npos) s.resize(at);

    Address a;
    a.zone = number_at(s);
    a.net = number_after(s, ':');
    a.node = number_after(s, '/');
    a.point = number_after(s, '.');
    return a;
}

std::string to_text(const Address& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
}

}  // namespace tambrook
