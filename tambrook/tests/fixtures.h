// Node records and index entries for the tests, built from their fields.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "address.h"
#include "tests/support/support.h"

namespace tambrook::testing {

// Bytes that differ from field to field and from record to record, so a byte that is
// not carried over from the template shows.
inline std::string pattern(std::size_t n, std::uint8_t seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed * 37 + static_cast<unsigned>(i) * 11 + 1);
    return s;
}

// A 388-byte node record. Name and passwords must fit their fields (35, 20).
inline std::string node_record(const Address& a, std::string_view name, std::string_view password,
                               std::uint8_t seed) {
    support::Bytes b;
    b.addr(a.zone, a.net, a.node, a.point)
        .counted(name)
        .raw(pattern(35 - name.size(), seed))
        .counted(password)
        .raw(pattern(20 - password.size(), static_cast<std::uint8_t>(seed + 1)))
        .raw(pattern(46, static_cast<std::uint8_t>(seed + 2)))
        .counted(password)
        .raw(pattern(20 - password.size(), static_cast<std::uint8_t>(seed + 3)))
        .raw(pattern(256, static_cast<std::uint8_t>(seed + 4)));
    return b;
}

inline std::string index_entry(const Address& a, std::uint16_t number) {
    return support::Bytes().addr(a.zone, a.net, a.node, a.point).u16(number);
}

// Binary contents compared with a short report: the first differing byte and the sizes.
inline ::testing::AssertionResult same_bytes(std::string_view got, std::string_view want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < std::min(got.size(), want.size()) && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << " (record " << at / 388 << ", byte " << at % 388
           << "; entry " << at / 10 << "); sizes " << got.size() << " and " << want.size();
}

}  // namespace tambrook::testing
