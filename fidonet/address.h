// A FidoNet address: zone, net, node and point, each an unsigned 16-bit number, and its
// text form. How an address is read from text is each program's own rule (where a reading
// stops, which parts may be missing, what is refused), so no reader lives here.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace fidonet {

struct Address {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;

    // Zone, then net, node and point: the order of the products' sorted lists.
    auto operator<=>(const Address&) const = default;
};

// "zone:net/node.point" in decimal; the point is always written ("2:2448/1000.0").
std::string to_text(const Address& a);

}  // namespace fidonet
