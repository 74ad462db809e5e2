/*
 * Converts between the little-endian bytes of a header or node record and plain values, and closes
 * the gap a removed node leaves in a bitmap. It works only on memory the caller hands in and does
 * no file access. The field accessors of NodeRecord all go through four offset-based helpers,
 * which do not check the offset against size().
 */
#include "fecfg.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace morvane {

using platform::get_le16;
using platform::get_le32;
using platform::put_le16;

Header parse_header(const char* b) {
    Header h;
    h.revision = get_le16(b);
    h.node_count = get_le16(b + kNodeCountAt);
    h.area_record_size = get_le16(b + kAreaRecordSizeAt);
    h.group_default_size = get_le16(b + kGroupDefaultSizeAt);
    h.max_nodes = get_le16(b + kMaxNodesAt);
    h.record_size = get_le16(b + kRecordSizeAt);
    h.extension_length = get_le32(b + kExtensionLengthAt);
    return h;
}

void set_node_count(char* header_bytes, std::uint16_t count) {
    put_le16(header_bytes + kNodeCountAt, count);
}

void NodeRecord::assign(const char* bytes, std::size_t size) {
    size_ = std::min(size, kMaxRecordSize);
    std::memcpy(bytes_, bytes, size_);
}

Address NodeRecord::address_at(std::size_t at) const {
    const char* p = bytes_ + at;
    return {get_le16(p), get_le16(p + 2), get_le16(p + 4), get_le16(p + 6)};
}

void NodeRecord::put_address(std::size_t at, const Address& a) {
    char* p = bytes_ + at;
    put_le16(p, a.zone);
    put_le16(p + 2, a.net);
    put_le16(p + 4, a.node);
    put_le16(p + 6, a.point);
}

std::string NodeRecord::text_at(std::size_t at, std::size_t width) const {
    const char* p = bytes_ + at;
    // A field without a NUL is read at its full width, never into the next field.
    const void* nul = std::memchr(p, '\0', width);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : width);
}

void NodeRecord::put_text(std::size_t at, std::size_t width, std::string_view v) {
    // the last byte of the field is always its terminating NUL
    std::size_t n = std::min(v.size(), width - 1);
    std::memcpy(bytes_ + at, v.data(), n);
    // Zeroes the whole rest, so no tail of a longer old value survives: "abc" in 9 bytes gets 6
    // zeros.
    std::memset(bytes_ + at + n, 0, width - n);
}

Address record_address(const char* record, std::size_t size) {
    char a[8] = {};
    std::memcpy(a, record, std::min<std::size_t>(size, sizeof a));
    return {get_le16(a), get_le16(a + 2), get_le16(a + 4), get_le16(a + 6)};
}

void remove_node_bit(char* bitmap, std::size_t bytes, std::size_t index, std::size_t count) {
    // The bitmap may have room for fewer nodes than the list holds.
    const std::size_t bits = std::min(count, bytes * 8);
    if (index >= bits) return;
    auto bit = [&](std::size_t n) {
        return (static_cast<unsigned char>(bitmap[n / 8]) >> n % 8) & 1;
    };
    auto set = [&](std::size_t n, unsigned v) {
        const auto mask = static_cast<unsigned char>(1u << n % 8);
        auto& byte = reinterpret_cast<unsigned char&>(bitmap[n / 8]);
        byte = static_cast<unsigned char>(v ? byte | mask : byte & ~mask);
    };
    // Going upward reads each bit before it is overwritten: with index 1 and count 4, bits 1,0,1,1
    // (node 0 first) become 1,1,1,0.
    for (std::size_t n = index; n + 1 < bits; ++n) set(n, bit(n + 1));
    set(bits - 1, 0);
}

}  // namespace morvane
