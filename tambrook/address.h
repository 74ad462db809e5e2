// Node addresses as the control file writes them and as Allfix stores them.
#pragma once

#include <optional>
#include <string_view>

#include "fidonet/address.h"

namespace tambrook {

// Ordered zone, then net, node and point: the order of the index.
using Address = fidonet::Address;
using fidonet::to_text;

// Reads "zone:net/node.point". Blanks anywhere are dropped and a domain ending
// ("@fidonet") is cut. A part that is missing, does not start with a digit or does not
// fit in 16 bits counts as 0; without a "." the point is 0.
Address parse_address(std::string_view text);

// The same reading, strict, for the addresses a run depends on: after the blanks and the
// domain are dropped, the text must be zone:net/node or zone:net/node.point, each a
// decimal number from 0 to 65535. Anything else is unreadable (nothing).
std::optional<Address> read_address(std::string_view text);

}  // namespace tambrook
