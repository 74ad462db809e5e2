#include "address.h"

namespace brennick {

namespace {

// One part: blanks, an optional "+", then digits. Fails without touching `out` when
// there are no digits or the value does not fit 16 bits.
bool read_number(std::string_view text, std::size_t* pos, std::uint16_t* out) {
    std::size_t i = *pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    if (i < text.size() && text[i] == '+') ++i;
    std::size_t start = i;
    std::uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (value > 0xFFFF) return false;
        ++i;
    }
    if (i == start) return false;
    *out = static_cast<std::uint16_t>(value);
    *pos = i;
    return true;
}

}  // namespace

void read_address(std::string_view text, Address* addr) {
    std::uint16_t* parts[] = {&addr->zone, &addr->net, &addr->node, &addr->point};
    const char separators[] = {':', '/', '.'};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != separators[i - 1]) return;
            ++pos;
        }
        if (!read_number(text, &pos, parts[i])) return;
    }
}

}  // namespace brennick
