#include "node_index.h"

#include <algorithm>
#include <unordered_map>

namespace tambrook {

namespace {

std::uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

void put16(std::string& b, std::uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}

std::uint64_t key_of(const Address& a) {
    return static_cast<std::uint64_t>(a.zone) << 48 | static_cast<std::uint64_t>(a.net) << 32 |
           static_cast<std::uint64_t>(a.node) << 16 | a.point;
}

}  // namespace

std::vector<IndexEntry> parse_index(std::string_view bytes) {
    std::vector<IndexEntry> entries;
    entries.reserve(bytes.size() / kEntrySize);
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        IndexEntry e;
        e.address = Address{get16(bytes, at), get16(bytes, at + 2), get16(bytes, at + 4),
                            get16(bytes, at + 6)};
        e.number = get16(bytes, at + 8);
        entries.push_back(e);
    }
    return entries;
}

std::string encode_index(const std::vector<IndexEntry>& entries) {
    std::string out;
    out.reserve(entries.size() * kEntrySize);
    for (const IndexEntry& e : entries) {
        put16(out, e.address.zone);
        put16(out, e.address.net);
        put16(out, e.address.node);
        put16(out, e.address.point);
        put16(out, e.number);
    }
    return out;
}

std::vector<IndexEntry> build_index(const std::vector<Address>& records,
                                    const std::vector<IndexEntry>& old_index,
                                    std::size_t old_records) {
    // The old index is read once into a table of first numbers by address.
    std::unordered_map<std::uint64_t, std::uint16_t> first_number;
    first_number.reserve(old_index.size());
    std::uint16_t largest = 0;
    for (const IndexEntry& e : old_index) {
        if (e.number >= old_records) continue;
        first_number.emplace(key_of(e.address), e.number);
        largest = std::max(largest, e.number);
    }
    const bool by_place = first_number.empty();
    // Numbers below old_records fit in 16 bits, so largest + 1 does too.
    const auto next = static_cast<std::uint16_t>(largest + 1);

    std::vector<IndexEntry> table;
    table.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        IndexEntry e;
        e.address = records[i];
        if (by_place) {
            e.number = static_cast<std::uint16_t>(i);
        } else {
            auto found = first_number.find(key_of(records[i]));
            e.number = found != first_number.end() ? found->second : next;
        }
        table.push_back(e);
    }
    std::stable_sort(table.begin(), table.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.address < b.address;
    });
    return table;
}

}  // namespace tambrook
