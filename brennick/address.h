// FidoNet addresses as the control file gives them: "zone:net/node.point".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brennick {

struct Address {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;

    // An address counts as given once zone, net and node are set; point 0 is a node.
    bool complete() const { return zone != 0 && net != 0 && node != 0; }
    bool operator==(const Address&) const = default;
};

// Reads "zone:net/node.point" into `addr` from the left. Each part is a decimal number
// (blanks before it and a "+" sign allowed) up to 65535; the reading stops at the first
// part that is missing, malformed or out of range, and the parts not reached keep the
// value they had. Anything behind the point part is ignored.
void read_address(std::string_view text, Address* addr);

// "zone:net/node.point".
std::string to_string(const Address& addr);

}  // namespace brennick
