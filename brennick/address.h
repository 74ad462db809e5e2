// FidoNet addresses as the control file gives them: "zone:net/node.point".
#pragma once

#include <string_view>

#include "fidonet/address.h"

namespace brennick {

using Address = fidonet::Address;
using fidonet::to_text;

// An address counts as given once zone, net and node are set; point 0 is a node.
inline bool complete(const Address& a) {
    return a.zone != 0 && a.net != 0 && a.node != 0;
}

// Reads "zone:net/node.point" into `addr` from the left. Each part is a decimal number
// (blanks before it and a "+" sign allowed) up to 65535; the reading stops at the first
// part that is missing, malformed or out of range, and the parts not reached keep the
// value they had. Anything behind the point part is ignored.
void read_address(std::string_view text, Address* addr);

}  // namespace brennick
