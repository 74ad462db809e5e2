// FASTECHO.CFG, revision 6: the few fields this program reads or changes. Everything else
// in the file is FastEcho's and is carried over byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fidonet/address.h"

namespace morvane {

// A FidoNet address as FastEcho stores it: zone, net, node, point, 16-bit little-endian.
using Address = fidonet::Address;
using fidonet::to_text;

// Zone, net and node given; point 0 is a node's own address.
inline bool complete(const Address& a) {
    return a.zone != 0 && a.net != 0 && a.node != 0;
}

inline constexpr std::uint16_t kRevision = 6;

// The fixed header: 4,644 bytes, of which only these offsets are looked at.
inline constexpr std::size_t kHeaderSize = 4644;
inline constexpr std::size_t kNodeCountAt = 6;
inline constexpr std::size_t kAreaRecordSizeAt = 4630;    // one area record
inline constexpr std::size_t kGroupDefaultSizeAt = 4632;  // one group default record
inline constexpr std::size_t kMaxNodesAt = 4636;          // nodes the bitmaps have room for
inline constexpr std::size_t kRecordSizeAt = 4638;
inline constexpr std::size_t kExtensionLengthAt = 4640;

// The extension data behind the header is a row of blocks: a type (16 bits) and a length
// (32 bits), then that many bytes. The group defaults are the blocks of type 6, records of
// the header's group default size: the group (1 byte), 15 bytes, an area record of the
// header's area record size, then a bitmap of MaxNodes / 8 bytes: bit n % 8 of byte n / 8
// stands for node record n. Every other block (AKAs, packers, group names, a BBS's own) is
// copied as it stands.
inline constexpr std::size_t kBlockHeaderSize = 6;
inline constexpr std::uint16_t kGroupDefaultsBlock = 0x0006;
inline constexpr std::size_t kGroupDefaultAreaAt = 16;  // the area record in a group default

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
// FastEcho's readers take the text fields as C strings: each keeps its terminating NUL.
inline constexpr std::size_t kMaxPassword = kPasswordWidth - 1;
inline constexpr std::size_t kMaxName = kNameWidth - 1;

struct Header {
    std::uint16_t revision = 0;
    std::uint16_t node_count = 0;
    std::uint16_t area_record_size = 0;
    std::uint16_t group_default_size = 0;
    std::uint16_t max_nodes = 0;  // 0: the file does not keep it
    std::uint16_t record_size = 0;
    std::uint32_t extension_length = 0;

    std::uint64_t node_list_at() const { return kHeaderSize + std::uint64_t{extension_length}; }
    std::uint64_t node_list_end() const {
        return node_list_at() + std::uint64_t{node_count} * record_size;
    }
};

// `bytes` holds the kHeaderSize bytes of the header.
Header parse_header(const char* bytes);
void set_node_count(char* header_bytes, std::uint16_t count);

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

// Takes node `index` out of a group default's node bitmap of `bytes` bytes, in a list of
// `count` nodes: the bits of the nodes behind it move down by one, and the bit that no
// node stands for any more is cleared. Bits beyond the list stay as they are.
void remove_node_bit(char* bitmap, std::size_t bytes, std::size_t index, std::size_t count);

}  // namespace morvane
