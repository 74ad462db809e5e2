/*
 * Converts between the bytes of an index and a vector of entries, and builds that vector from a
 * node file's addresses. An entry is five little-endian 16-bit words: zone, net, node, point and
 * number. For a new index, build_index() must come before encode_index(), which keeps the order it
 * is given.
 */
#include "node_index.h"

#include <algorithm>

#include "platform/bytes.h"

namespace tambrook {

namespace {

// Packs the four parts into one integer, zone highest, so that a single compare orders whole
// addresses: 2:240/1.0 gives 0x000200F000010000.
std::uint64_t key_of(const Address& a) {
    return static_cast<std::uint64_t>(a.zone) << 48 | static_cast<std::uint64_t>(a.net) << 32 |
           static_cast<std::uint64_t>(a.node) << 16 | a.point;
}

}  // namespace

std::vector<IndexEntry> parse_index(std::string_view bytes) {
    std::vector<IndexEntry> entries;
    entries.reserve(bytes.size() / kEntrySize);
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const char* p = bytes.data() + at;
        IndexEntry e;
        e.address = Address{platform::get_le16(p), platform::get_le16(p + 2),
                            platform::get_le16(p + 4), platform::get_le16(p + 6)};
        e.number = platform::get_le16(p + 8);
        entries.push_back(e);
    }
    return entries;
}

std::string encode_index(const std::vector<IndexEntry>& entries) {
    std::string out(entries.size() * kEntrySize, '\0');
    char* p = out.data();
    for (const IndexEntry& e : entries) {
        platform::put_le16(p, e.address.zone);
        platform::put_le16(p + 2, e.address.net);
        platform::put_le16(p + 4, e.address.node);
        platform::put_le16(p + 6, e.address.point);
        platform::put_le16(p + 8, e.number);
        p += kEntrySize;
    }
    return out;
}

std::vector<IndexEntry> build_index(const std::vector<Address>& records) {
    std::vector<IndexEntry> table;
    table.reserve(records.size());
    // The number is fixed before sorting, so it still tells the place in the file after the entry
    // has moved.
    for (std::size_t i = 0; i < records.size(); ++i)
        table.push_back({records[i], static_cast<std::uint16_t>(i)});
    // A node file kept in address order needs no sorting at all.
    const auto by_address = [](const IndexEntry& a, const IndexEntry& b) {
        return key_of(a.address) < key_of(b.address);
    };
    if (!std::is_sorted(table.begin(), table.end(), by_address))
        std::stable_sort(table.begin(), table.end(), by_address);
    return table;
}

}  // namespace tambrook
