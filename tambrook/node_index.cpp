#include "node_index.h"

#include <algorithm>
#include <utility>

namespace tambrook {

namespace {

std::uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

char* put16(char* at, std::uint16_t v) {
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
    return at + 2;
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
    std::string out(entries.size() * kEntrySize, '\0');
    char* at = out.data();
    for (const IndexEntry& e : entries) {
        at = put16(at, e.address.zone);
        at = put16(at, e.address.net);
        at = put16(at, e.address.node);
        at = put16(at, e.address.point);
        at = put16(at, e.number);
    }
    return out;
}

std::vector<IndexEntry> build_index(const std::vector<Address>& records,
                                    const std::vector<IndexEntry>& old_index,
                                    std::size_t old_records) {
    // The old index is read once into a table of numbers by address, sorted by address
    // with equal addresses in index order, so that the first entry of an address is the
    // first one found.
    using Numbered = std::pair<std::uint64_t, std::uint16_t>;
    std::vector<Numbered> old_numbers;
    old_numbers.reserve(old_index.size());
    std::uint16_t largest = 0;
    for (const IndexEntry& e : old_index) {
        if (e.number >= old_records) continue;
        old_numbers.emplace_back(key_of(e.address), e.number);
        largest = std::max(largest, e.number);
    }
    const auto by_key = [](const Numbered& a, const Numbered& b) { return a.first < b.first; };
    if (!std::is_sorted(old_numbers.begin(), old_numbers.end(), by_key))
        std::stable_sort(old_numbers.begin(), old_numbers.end(), by_key);
    const bool by_place = old_numbers.empty();
    // Numbers below old_records fit in 16 bits, so largest + 1 does too.
    const auto next = static_cast<std::uint16_t>(largest + 1);

    std::vector<IndexEntry> table;
    table.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        table.push_back({records[i], by_place ? static_cast<std::uint16_t>(i) : next});
    // A node file kept in address order needs no sorting at all.
    const auto by_address = [](const IndexEntry& a, const IndexEntry& b) {
        return key_of(a.address) < key_of(b.address);
    };
    if (!std::is_sorted(table.begin(), table.end(), by_address))
        std::stable_sort(table.begin(), table.end(), by_address);
    if (by_place) return table;

    // Both tables in address order: one walk gives each record the first old number of
    // its address, or the next one when the old index has none.
    auto old = old_numbers.begin();
    for (IndexEntry& e : table) {
        const std::uint64_t key = key_of(e.address);
        while (old != old_numbers.end() && old->first < key) ++old;
        if (old != old_numbers.end() && old->first == key) e.number = old->second;
    }
    return table;
}

}  // namespace tambrook
