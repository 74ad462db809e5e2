// Allfix's node file NODEFILE.FIX: a headerless sequence of 388-byte node records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "platform/file.h"
#include "platform/status.h"

namespace tambrook {

inline constexpr std::size_t kRecordSize = 388;

// Field places inside a record. Strings are a length byte and up to `max` characters.
inline constexpr std::size_t kAddressAt = 0;
inline constexpr std::size_t kNameAt = 8;
inline constexpr std::size_t kNameMax = 35;
inline constexpr std::size_t kPasswordAt = 44;
inline constexpr std::size_t kSecondPasswordAt = 111;
inline constexpr std::size_t kPasswordMax = 20;

// Record numbers in the index are 16 bits wide, so a node file can hold this many.
inline constexpr std::uint64_t kMaxRecords = 65536;

Address record_address(std::string_view record);
// A counted string field of a record (its length byte says how many characters, at most
// `max`).
std::string record_text(std::string_view record, std::size_t at, std::size_t max);

// The record of a new point: the template with address, name and both passwords set.
// Only a string's length byte and its characters are written; the rest of each field
// keeps the template's bytes. Longer values are cut to their fields.
std::string make_point_record(std::string_view template_record, const Address& address,
                              std::string_view name, std::string_view password);

struct NodeFileScan {
    std::vector<Address> addresses;             // of every record, in file order
    std::optional<std::uint64_t> default_at;    // the first record carrying the default
    std::optional<std::string> default_record;  // its bytes
    std::optional<std::uint64_t> point_at;      // the first record carrying the point
    std::optional<std::string> point_record;    // its bytes
};

// Reads the first `records` records of `file` in large blocks, at their offsets (the
// file position is not used).
platform::Status scan_node_file(platform::File& file, std::uint64_t records,
                                const Address& default_point, const Address& point,
                                NodeFileScan* out);

}  // namespace tambrook
