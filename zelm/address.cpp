/*
 * Turns the text of an address into four 16-bit numbers. parse_address finds the three separators,
 * slice cuts out the parts between them and read_number converts each one. The result is built in
 * a local Address and copied out only when all parts are good.
 */
#include "address.h"

namespace zelm {
namespace {

// The point part is read as a 255-character string, the longest the old text type held.
constexpr std::size_t kMaxPointText = 255;

// Positions are counted from 1, 0 standing for a character that is absent; a range that
// ends before it starts is empty.
std::string_view slice(std::string_view text, long from, long to) {
    // An absent ":" gives slice(text, 1, -1), which ends here as an empty part.
    if (to < from) return {};
    return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

long position_of(std::string_view text, char c) {
    std::size_t at = text.find(c);
    return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

int digit_value(char c, unsigned base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    // Rejects a digit too large for the base: "A" is 10, good in base 16 but not in base 10.
    return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

bool read_number(std::string_view text, std::uint16_t* out) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        *out = 0;
        return true;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    unsigned base = 10;
    if (text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
        // A "$" with no digits is an error, unlike an empty part, which reads as 0.
        if (text.empty()) return false;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        int d = digit_value(c, base);
        if (d < 0) return false;
        value = value * base + static_cast<std::uint32_t>(d);
        // Checking after every digit also keeps the 32-bit value from wrapping on long input.
        if (value > 0xFFFF) return false;
    }
    *out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

AddressPart parse_address(std::string_view text, Address* out) {
    const long colon = position_of(text, ':');
    const long slash = position_of(text, '/');
    const long dot = position_of(text, '.');
    // For "2:240/5.7" the positions are 2, 6 and 8, giving "2", "240", "5" and "7".
    Address a;
    if (!read_number(slice(text, 1, colon - 1), &a.zone)) return AddressPart::Zone;
    if (!read_number(slice(text, colon + 1, slash - 1), &a.net)) return AddressPart::Net;
    if (!read_number(slice(text, slash + 1, dot - 1), &a.node)) return AddressPart::Node;
    if (!read_number(text.substr(static_cast<std::size_t>(dot)).substr(0, kMaxPointText), &a.point))
        return AddressPart::Point;
    *out = a;
    return AddressPart::None;
}

}  // namespace zelm
