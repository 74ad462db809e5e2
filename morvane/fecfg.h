// FASTECHO.CFG, revision 6: the few fields this program reads or changes, and the walk
// that copies the file from front to back. Everything else in the file is FastEcho's and
// is carried over byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace morvane {

// A FidoNet address as FastEcho stores it: zone, net, node, point, 16-bit little-endian.
struct Address {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;

    // zone, net and node given; point 0 is a node's own address
    bool complete() const { return zone != 0 && net != 0 && node != 0; }
    bool operator==(const Address&) const = default;
};

inline constexpr std::uint16_t kRevision = 6;

// The fixed header: 4,644 bytes, of which only these offsets are looked at.
inline constexpr std::size_t kHeaderSize = 4644;
inline constexpr std::size_t kNodeCountAt = 6;
inline constexpr std::size_t kRecordSizeAt = 4638;
inline constexpr std::size_t kExtensionLengthAt = 4640;

// One node record is held in memory at a time; larger records are refused.
inline constexpr std::size_t kMaxRecordSize = 1024;

// Fields of a node record.
inline constexpr std::size_t kAddressAt = 0;
inline constexpr std::size_t kSecondAddressAt = 8;
inline constexpr std::size_t kPktPasswordAt = 27;
inline constexpr std::size_t kAreafixPasswordAt = 36;
inline constexpr std::size_t kPasswordWidth = 9;
inline constexpr std::size_t kNameAt = 59;
inline constexpr std::size_t kNameWidth = 36;

struct Header {
    std::uint16_t revision = 0;
    std::uint16_t node_count = 0;  // as read; the copy holds one more
    std::uint16_t record_size = 0;
    std::uint32_t extension_length = 0;
};

// One node record in a zeroed buffer of kMaxRecordSize bytes. Only the first size()
// bytes belong to the record; a field that lies beyond them in a short record is kept in
// the buffer but never written out.
class NodeRecord {
  public:
    NodeRecord() = default;

    void assign(const char* bytes, std::size_t size);  // size <= kMaxRecordSize
    std::size_t size() const { return size_; }
    const char* data() const { return bytes_; }

    Address address() const { return address_at(kAddressAt); }
    void set_address(const Address& a) { put_address(kAddressAt, a); }
    Address second_address() const { return address_at(kSecondAddressAt); }
    void set_second_address(const Address& a) { put_address(kSecondAddressAt, a); }

    std::string pkt_password() const { return text_at(kPktPasswordAt, kPasswordWidth); }
    void set_pkt_password(std::string_view v) { put_text(kPktPasswordAt, kPasswordWidth, v); }
    std::string areafix_password() const { return text_at(kAreafixPasswordAt, kPasswordWidth); }
    void set_areafix_password(std::string_view v) {
        put_text(kAreafixPasswordAt, kPasswordWidth, v);
    }
    std::string name() const { return text_at(kNameAt, kNameWidth); }
    void set_name(std::string_view v) { put_text(kNameAt, kNameWidth, v); }

  private:
    Address address_at(std::size_t at) const;
    void put_address(std::size_t at, const Address& a);
    std::string text_at(std::size_t at, std::size_t width) const;
    void put_text(std::size_t at, std::size_t width, std::string_view v);

    char bytes_[kMaxRecordSize] = {};
    std::size_t size_ = 0;
};

// The first address of a record as it lies in the file. Bytes that a record shorter than
// eight bytes does not have count as zero.
Address record_address(const char* record, std::size_t size);

// What stopped a step of the walk.
enum class Fault {
    kNone,
    kShort,        // the configuration ends before a length its header promises
    kReadFailed,   // reading the configuration failed
    kWriteFailed,  // writing the new file failed
    kCopyFailed,   // a block copy between the two failed (either side)
};

struct StepResult {
    Fault fault = Fault::kNone;
    platform::Status status;
    bool ok() const { return fault == Fault::kNone; }
};

// The steps, in the order in which a run uses them. `in` is the configuration opened
// for reading, `out` the new file opened for writing.

// Reads the revision (the first two bytes); nothing is written.
StepResult read_revision(platform::File& in, std::uint16_t* revision);

// Writes the revision already read, copies the rest of the fixed header with the node
// count raised by one, then the extension data. `header` receives the values as read.
StepResult copy_header(platform::File& in, platform::File& out, std::uint16_t revision,
                       Header* header);

// Copies the node list unchanged and keeps the last record whose first address equals
// `wanted` in `found` (calling on_match for every match). `header.record_size` must lie
// in 1..kMaxRecordSize.
StepResult copy_node_list(platform::File& in, platform::File& out, const Header& header,
                          const Address& wanted, NodeRecord* found, int* matches,
                          const std::function<void()>& on_match);

// Writes one record of record.size() bytes.
StepResult append_record(platform::File& out, const NodeRecord& record);

// Copies everything from the current position of `in` to its end.
StepResult copy_tail(platform::File& in, platform::File& out);

}  // namespace morvane
