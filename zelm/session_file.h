// FrontDoor's session password file: 18-byte records without a header, changed in place.
//
//   offset 0  zone, net, node, point   four little-endian 16-bit words
//   offset 8  password                 up to 8 characters, NUL-terminated, NUL-padded to 9
//   offset 17 status                   1 in every record written here
//
// A record is known by its address. New records go to the end; a deleted record's place
// is closed up by moving the records behind it forward and cutting the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "address.h"
#include "platform/file.h"
#include "platform/status.h"

namespace zelm {

inline constexpr std::size_t kRecordSize = 18;
inline constexpr std::size_t kPasswordField = 9;
inline constexpr std::size_t kMaxPassword = kPasswordField - 1;
inline constexpr std::uint8_t kStatusActive = 1;

// The 18 bytes of a new record. The password must not be longer than kMaxPassword.
std::string encode_record(const Address& address, std::string_view password);
// The address held in the first 8 bytes of a record.
Address record_address(const char* record);

// What went wrong in a change, and whether the file could be put back as it was.
enum class Step { Read, Write, Shorten };
struct Failure {
    Step step = Step::Write;
    bool restored = false;
};

class SessionFile {
  public:
    // Opens an existing file for reading and writing; other programs keep every access.
    platform::Status open(std::string_view name);
    // The same, creating an empty file when none is there. An existing file is never
    // emptied.
    platform::Status create(std::string_view name);

    // Waits for the exclusive lock that serializes every run that searches and changes the
    // file. Programs that only read the file are not held up by it.
    platform::Status lock();

    // Reads the file's length: *records whole records and *rest bytes behind them.
    platform::Status measure(std::uint64_t* records, std::uint64_t* rest);

    // The index of the first record with this address, or nothing. Needs measure().
    platform::Status find(const Address& address, std::optional<std::uint64_t>* index);

    // Writes the record behind the last one and commits it to disk. When that fails the
    // file is cut back to its old length, as far as that still works. Needs measure().
    platform::Status append(std::string_view record, Failure* failure);

    // Deletes the record at `index`: the records behind it move one place forward in
    // blocks, in file order, and the file is cut by one record. `moved` hears how many
    // records each block carried. When a step fails, the records are moved back and the
    // deleted one is written again, as far as that still works. Needs measure().
    platform::Status remove(std::uint64_t index, const std::function<void(std::uint64_t)>& moved,
                            Failure* failure);

    platform::Status close() { return file_.close(); }

  private:
    bool undo_remove(std::uint64_t index, std::uint64_t from, const char* deleted,
                     const char* block, std::uint64_t block_records);

    platform::File file_;
    std::uint64_t records_ = 0;
};

}  // namespace zelm
