// Session file records for the tests.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/support.h"

namespace zelm_test {

inline const char kFile[] = "PASSWORD.FD";

// A record as FrontDoor may have left it: bytes behind the password's NUL and a status
// other than 1, which a move must carry over unchanged. Passwords up to 7 characters.
inline std::string old_record(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                              std::uint16_t point, const std::string& password) {
    return support::Bytes()
        .addr(zone, net, node, point)
        .raw(password)
        .u8(0)
        .padded("junk", 8 - password.size(), '#')
        .u8(0x20)
        .str();
}

// A record as ZELM writes it.
inline std::string new_record(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                              std::uint16_t point, const std::string& password) {
    return support::Bytes().addr(zone, net, node, point).padded(password, 9).u8(1).str();
}

}  // namespace zelm_test
