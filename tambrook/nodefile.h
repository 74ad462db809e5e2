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

// The record of a new point: the template with address, name and both passwords set.
// Only a string's length byte and its characters are written; the rest of each field
// keeps the template's bytes.
std::string make_point_record(std::string_view template_record, const Address& address,
                              std::string_view name, std::string_view password);

struct NodeFileScan {
    std::vector<Address> addresses;             // of every record, in file order
    std::optional<std::string> default_record;  // the first record carrying the default
};

// Reads `records` records from the start of `file`, in large blocks.
platform::Status scan_node_file(platform::File& file, std::uint64_t records,
                                const Address& default_point, NodeFileScan* out);

}  // namespace tambrook
