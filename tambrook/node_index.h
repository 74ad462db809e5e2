// Allfix's index NODEFILE.IDX: 10-byte entries of address and record number, in
// ascending order of address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"

namespace tambrook {

inline constexpr std::size_t kEntrySize = 10;

struct IndexEntry {
    Address address;
    std::uint16_t number = 0;  // the record's place in NODEFILE.FIX (offset = number * 388)

    bool operator==(const IndexEntry&) const = default;
};

// The complete entries of an index file; bytes behind the last complete entry of a
// damaged file are ignored.
std::vector<IndexEntry> parse_index(std::string_view bytes);

std::string encode_index(const std::vector<IndexEntry>& entries);

// The index of a node file whose records carry `records` (file order). Allfix finds a
// record at number x 388, so each record's number is its 0-based place in the file: every
// number is given once, a record the old index numbered right keeps its number, and a
// record the old index lacks (or numbered wrong) gets its own place. Sorted by address;
// records with equal addresses keep their file order. At most 65,536 records.
std::vector<IndexEntry> build_index(const std::vector<Address>& records);

}  // namespace tambrook
