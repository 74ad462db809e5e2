// FASTECHO.CFG fixtures, built byte by byte independently of the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/support.h"

namespace morvane_test {

struct Addr {
    std::uint16_t zone, net, node, point;
};

struct Node {
    Addr address;
    Addr second;
    std::string pkt;
    std::string afix;
    std::string name;
    std::uint8_t fill;  // every opaque byte of the record
};

// One node record of `size` bytes (at least 95).
inline std::string node_record(std::size_t size, const Node& n) {
    support::Bytes b;
    b.addr(n.address.zone, n.address.net, n.address.node, n.address.point)
        .addr(n.second.zone, n.second.net, n.second.node, n.second.point)
        .fill(11, n.fill)
        .padded(n.pkt, 9)
        .padded(n.afix, 9)
        .fill(14, n.fill)
        .padded(n.name, 36)
        .fill(size - 95, n.fill);
    return b;
}

// Opaque bytes that differ from offset to offset, so a stretch put in the wrong place
// shows.
inline std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
    return s;
}

struct Config {
    std::uint16_t revision = 6;
    std::uint16_t record_size = 200;
    std::string extension;  // its length goes into the header
    std::vector<std::string> records;
    std::string rest;     // area definitions and whatever follows the node list
    int node_count = -1;  // -1: records.size()
    // the nodes the group defaults' bitmaps have room for (0: not kept), and the size of
    // one group default record
    std::uint16_t max_nodes = 0;
    std::uint16_t group_default_size = 0;
};

inline std::string header(const Config& c) {
    const auto count =
        static_cast<std::uint16_t>(c.node_count < 0 ? c.records.size() : c.node_count);
    support::Bytes b;
    b.u16(c.revision)
        .raw(pattern(4, 1))
        .u16(count)
        .raw(pattern(4624, 2))  // up to the sizes at 4,632
        .u16(c.group_default_size)
        .raw(pattern(2, 3))  // MaxAreas
        .u16(c.max_nodes)
        .u16(c.record_size)
        .u32(static_cast<std::uint32_t>(c.extension.size()));
    return b;
}

// One block of the extension data: type, length, bytes.
inline std::string block(std::uint16_t type, const std::string& data) {
    support::Bytes b;
    b.u16(type).u32(static_cast<std::uint32_t>(data.size())).raw(data);
    return b;
}

// A group default record of `size` bytes whose last `max_nodes` / 8 bytes are its node
// bitmap, with the bits of `nodes` set; the bytes in front of it are a pattern.
inline std::string group_default(std::size_t size, std::size_t max_nodes, unsigned seed,
                                 const std::vector<std::size_t>& nodes) {
    std::string r = pattern(size - max_nodes / 8, seed) + std::string(max_nodes / 8, '\0');
    for (std::size_t n : nodes) r[size - max_nodes / 8 + n / 8] |= static_cast<char>(1 << n % 8);
    return r;
}

inline std::string build(const Config& c) {
    std::string s = header(c) + c.extension;
    for (const auto& r : c.records) s += r;
    return s + c.rest;
}

// What the file must look like after `added` has been appended to the node list.
inline std::string with_added(const Config& c, const std::string& added) {
    Config after = c;
    after.node_count = static_cast<int>(c.records.size()) + 1;
    after.records.push_back(added);
    return build(after);
}

// Compares two files' bytes; on a difference tells where, not the whole content.
inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size()
                                         << ", first difference at offset " << i;
}

}  // namespace morvane_test
