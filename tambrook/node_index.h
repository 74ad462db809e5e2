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

// The new index for a node file whose records carry `records` (file order), of which the
// first `old_records` were there when `old_index` was written.
//
// A record takes the number of the first old entry with its address; a record that has
// none takes the largest old number plus 1. Old entries that point at or behind the end
// of the old node file are stale and take no part. When no old entry is left (no index,
// an empty one, or only stale entries), every record takes its own place in the file.
//
// The result is sorted by address; records with equal addresses keep their file order.
// `records` holds at most 65,536 addresses, so every number fits in 16 bits.
std::vector<IndexEntry> build_index(const std::vector<Address>& records,
                                    const std::vector<IndexEntry>& old_index,
                                    std::size_t old_records);

}  // namespace tambrook
