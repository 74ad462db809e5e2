// FidoNet addresses as ZELM reads them from its command line.
#pragma once

#include <string_view>

#include "fidonet/address.h"

namespace zelm {

using Address = fidonet::Address;
using fidonet::to_text;

// The part of an address that could not be read; None when all four are good.
enum class AddressPart { None, Zone, Net, Node, Point };

// Reads "zone:net/node.point". The parts are cut at the first ":", "/" and "." wherever
// these stand, so an address without ":" has zone 0 and one without "." has the whole
// text as its point (and fails there). Each part may have blanks around it, a leading
// "$" makes it hexadecimal, an empty part is 0, and a value must fit in 16 bits. The
// parts are checked zone first; the first bad one is returned and *out is then not set.
AddressPart parse_address(std::string_view text, Address* out);

}  // namespace zelm
