// FidoNet addresses as ZELM reads them from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelm {

struct Address {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;

    friend bool operator==(const Address&, const Address&) = default;
};

// The part of an address that could not be read; None when all four are good.
enum class AddressPart { None, Zone, Net, Node, Point };

// Reads "zone:net/node.point". The parts are cut at the first ":", "/" and "." wherever
// these stand, so an address without ":" has zone 0 and one without "." has the whole
// text as its point (and fails there). Each part may have blanks around it, a leading
// "$" makes it hexadecimal, an empty part is 0, and a value must fit in 16 bits. The
// parts are checked zone first; the first bad one is returned and *out is then not set.
AddressPart parse_address(std::string_view text, Address* out);

// "zone:net/node.point" in decimal.
std::string format_address(const Address& address);

}  // namespace zelm
