// FidoNet addresses as ORVEL reads, prints and orders them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fidonet/address.h"

namespace orvel {

// The address itself, with the domain and the wildcards of ORVEL's own forms.
struct NodeAddress : fidonet::Address {
    std::string domain;  // the part behind "@", empty if none
    // 0: none; 1: point given as "*"; 2: node; 3: net; 4: zone. A part given as "*"
    // and every part behind it hold 65535.
    int wildcard = 0;

    // Reads an address from the start of `text`. Returns the count of characters taken;
    // text that is no address leaves the value all zero and takes nothing.
    std::size_t parse(std::string_view text);

    // zone:net/node.point; the point is always written, the domain never.
    std::string format() const;

    // Zone and net set: what a default point or an AKA must have.
    bool valid() const { return zone != 0 && net != 0; }
};

// Order of zone, net, node and point; domain and wildcard level take no part.
bool less(const NodeAddress& a, const NodeAddress& b);
bool equal(const NodeAddress& a, const NodeAddress& b);

}  // namespace orvel
