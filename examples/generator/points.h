// The sample node 2:2448/1000 and its points. Names and passwords are made up from the
// point's number, so that every run of the generator writes the same files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fidonet/address.h"

namespace fixtures {

// Ordered zone, then net, node and point: the order of the products' sorted lists.
using Address = fidonet::Address;
using fidonet::to_text;

// "zone:net/node" with an optional ".point" and "@domain", each part a decimal number up to
// 65535.
std::optional<Address> parse_address(std::string_view text);

inline constexpr Address kNode{2, 2448, 1000, 0};

// Entry i (counted from 1) of every product file: the points .1 to .65535 of the node. A
// longer list goes on with the points of the next node numbers (2:2448/1001.1, ...), so the
// addresses stay unique and ascending. Entry 1, 2:2448/1000.1, is the default point that the
// companions copy.
Address point_address(std::uint32_t i);
inline constexpr std::uint32_t kPointsPerNode = 65535;

std::string point_name(std::uint32_t i);

// The four passwords QUILDAR hands out, in the roles the sample node gives them.
enum class Role { Session, Packet, Areafix, Tic };
std::string point_password(std::uint32_t i, Role role);  // 8 characters, 0-9 and A-Z

// One asterisk per character.
std::string masked(std::string_view password);

}  // namespace fixtures
