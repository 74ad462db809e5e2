// FrontDoor's session password file: 18-byte records without a header.
//
//   offset 0  zone, net, node, point   four little-endian 16-bit words
//   offset 8  password                 up to 8 characters, NUL-terminated, NUL-padded to 9
//   offset 17 status                   1 in every record written here
//
// A record is known by its address. New records go to the end; a deleted record's place
// is closed up. Every change writes the whole file anew beside the old one and puts it in
// place in one step (platform::Rewrite), so the file is always the old one or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address.h"
#include "platform/file.h"
#include "platform/rewrite.h"
#include "platform/status.h"

namespace zelm {

inline constexpr std::size_t kRecordSize = 18;
inline constexpr std::size_t kPasswordAt = 8;
inline constexpr std::size_t kPasswordField = 9;
inline constexpr std::size_t kMaxPassword = kPasswordField - 1;
inline constexpr std::uint8_t kStatusActive = 1;

// The temporary file beside the session file while a change is written.
inline constexpr const char kTempName[] = "zelm.$$$";

// The 18 bytes of a new record. The password must not be longer than kMaxPassword.
std::string encode_record(const Address& address, std::string_view password);
// The address held in the first 8 bytes of a record.
Address record_address(const char* record);
// The password of a record: the field up to its first NUL (all 9 bytes when there is none).
std::string record_password(const char* record);

// The first record with this address in the first `records` records of `file`, read in
// blocks at their offsets (the file position is not used). *index and *record are set
// when one is found.
platform::Status find_record(platform::File& file, std::uint64_t records, const Address& address,
                             std::optional<std::uint64_t>* index, std::string* record);

// The new file through the rewrite's stream: the old records, then the new one.
bool write_appended(platform::Rewrite& rw, std::string_view record);
// The new file through the rewrite's stream: the old records without the one at `index`.
bool write_without(platform::Rewrite& rw, std::uint64_t index);

}  // namespace zelm
