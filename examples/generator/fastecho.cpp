// FastEcho's configuration FASTECHO.CFG, revision 6 (MORVANE adds a point to its node list).
//
// The fixed header, 4,644 bytes (numbers little-endian):
//      0     2  revision, 6
//      2     4  flags
//      6     2  number of node records
//      8     2  number of area records
//     12    80  the first of FastEcho's folders (netmail, message base, inbound, outbound),
//               each NUL-padded in 80 bytes; the rest of FastEcho's settings behind them
//   4630     2  size of one area record
//   4632     2  size of one group default record
//   4634     2  MaxAreas: the areas a node record has bits for (a multiple of 8)
//   4636     2  MaxNodes: the nodes a group default has bits for (a multiple of 8)
//   4638     2  size of one node record: 95 + MaxAreas / 8
//   4640     4  length of the extension data behind the header
// then the extension data, the node records one after the other, and the area records up to
// the end of the file.
//
// The extension data is a row of blocks, each a type (16 bits) and a length (32 bits)
// followed by that many bytes; the lengths add up to the header's extension length:
//   0x0007  the node's own addresses, 42 bytes each: address, domain (28, NUL-padded),
//           point net (16 bits), flags (32 bits)
//   0x0008  origin lines, 62 bytes each
//   0x0009  packers, 98 bytes each: tag (6), command (80), FastEcho's own (12)
//   0x000D  group names, 36 bytes each, from group A on
//   0x000C  group defaults, one per group: the group (1 byte), 15 bytes FastEcho's own, the
//           area record that a new area of the group starts from (128), then a bitmap of
//           MaxNodes / 8 bytes: bit n % 8 of byte n / 8 links node record n
//
// A node record:
//      0     8  address: zone, net, node, point
//      8     8  second address
//     16    11  FastEcho's own
//     27     9  packet password, NUL-padded (a password of 9 characters fills it)
//     36     9  Areafix password
//     45    14  FastEcho's own
//     59    36  the sysop's name
//     95     .  the areas bitmap, MaxAreas / 8 bytes: bit n % 8 of byte n / 8 links area n
//
// An area record, 128 bytes:
//      0    52  the area's tag, NUL-padded
//     52     1  its group (0 = A)
//     53    75  FastEcho's own

#include <algorithm>
#include <set>

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::fastecho {
namespace {

const char* const kFolders[] = {"C:\\FE\\NETMAIL\\", "C:\\FE\\MSGBASE\\", "C:\\FE\\IN\\",
                                "C:\\FE\\OUT\\"};
const char* const kPackerCommands[][2] = {
    {"ZIP", "PKZIP.EXE -a"}, {"ARJ", "ARJ.EXE a -e -y"}, {"LHA", "LHA.EXE a /m"}};

std::size_t groups_used(const Config& c) {
    std::size_t n = 1;  // group A is always there
    for (const Area& a : c.areas) n = std::max<std::size_t>(n, a.group + 1u);
    return n;
}

void set_bit(Block& b, std::size_t at, std::size_t bytes, std::size_t n) {
    if (n / 8 >= bytes) return;  // no room: the bitmap is as wide as its maximum says
    b.u8(at + n / 8, static_cast<std::uint8_t>(b.bytes()[at + n / 8] | 1 << n % 8));
}

// The first bit set from `from` on in a bitmap of `bits` bits at `at`; `bits` when none is.
std::size_t first_bit(std::string_view b, std::size_t at, std::size_t from, std::size_t bits) {
    for (std::size_t bit = from; bit < bits;) {
        if (bit % 8 == 0 && get_u8(b, at + bit / 8) == 0) {
            bit += 8;
            continue;
        }
        if (get_u8(b, at + bit / 8) >> bit % 8 & 1) return bit;
        ++bit;
    }
    return bits;
}

}  // namespace

std::size_t node_record_size(const Config& c) {
    return c.node_record_size ? *c.node_record_size : kNodeFixed + c.max_areas / 8;
}

std::size_t group_default_size(const Config& c) {
    return kGroupDefaultFixed + c.max_nodes / 8;
}

std::uint16_t node_count(const Config& c) {
    return c.node_count ? *c.node_count : static_cast<std::uint16_t>(c.nodes.size());
}

std::uint16_t area_count(const Config& c) {
    return c.area_count ? *c.area_count : static_cast<std::uint16_t>(c.areas.size());
}

std::vector<ExtensionBlock> standard_extension(const Config& c) {
    Block akas, origins, packers, groups;
    std::string defaults;
    for (const Address& a : c.akas) {
        Block e(kAkaEntry);
        e.address(0, a).text(8, 28, a.zone == 242 ? "othernet" : "fidonet");
        akas.add(e);
        Block o(kOriginEntry);
        o.text(0, kOriginEntry, "Hamburger Punkte - " + format(a));
        origins.add(o);
    }
    for (const auto& p : kPackerCommands) {
        Block e(kPackerEntry);
        e.text(0, 6, p[0]).text(6, 80, p[1]);
        packers.add(e);
    }
    const std::size_t n = groups_used(c);
    for (std::size_t g = 0; g < n; ++g) {
        Block name(kGroupEntry);
        name.text(0, kGroupEntry, "Gruppe " + std::string(1, static_cast<char>('A' + g)));
        groups.add(name);
        // a new area of the group is linked to the first node
        defaults += group_default(
            c, static_cast<std::uint8_t>(g),
            node_count(c) > 0 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    }
    return {{kAkas, akas.bytes()},
            {kOrigins, origins.bytes()},
            {kPackers, packers.bytes()},
            {kGroups, groups.bytes()},
            {kGroupDefaults, defaults}};
}

std::string group_default(const Config& c, std::uint8_t group,
                          const std::vector<std::size_t>& nodes) {
    // a new area of the group starts from this record
    Block d(group_default_size(c));
    d.u8(0, group);
    const std::string area =
        area_record({"", group, c.seed ^ static_cast<std::uint32_t>(0x6D0u + group)});
    for (std::size_t k = 0; k < kAreaRecord; ++k) d.u8(16 + k, static_cast<std::uint8_t>(area[k]));
    for (std::size_t n : nodes) set_bit(d, kGroupDefaultFixed, c.max_nodes / 8, n);
    return d.bytes();
}

std::string extension_bytes(const std::vector<ExtensionBlock>& blocks) {
    std::string out;
    for (const ExtensionBlock& b : blocks) {
        if (!b.headless)
            out += le16(b.type) +
                   le32(b.length ? *b.length : static_cast<std::uint32_t>(b.data.size()));
        out += b.data;
    }
    return out;
}

std::string header(const Config& c, std::uint32_t extension_length) {
    Block h(kHeader);
    h.u16(0, c.revision).u16(kNodeCountAt, node_count(c)).u16(kAreaCountAt, area_count(c));
    for (std::size_t k = 0; k < std::size(kFolders); ++k) h.text(12 + 80 * k, 80, kFolders[k]);
    h.u16(kAreaRecordSizeAt, kAreaRecord)
        .u16(kGroupDefaultSizeAt, static_cast<std::uint16_t>(group_default_size(c)))
        .u16(kMaxAreasAt, c.max_areas)
        .u16(kMaxNodesAt, c.max_nodes)
        .u16(kNodeRecordSizeAt, static_cast<std::uint16_t>(node_record_size(c)))
        .u32(kExtensionLengthAt, c.extension_length ? *c.extension_length : extension_length);
    return h.bytes();
}

std::string node_record(const Config& c, const Node& n) {
    const std::size_t size = node_record_size(c);
    Block r(std::max(size, kNodeFixed));
    r.pattern(0, kNodeFixed, n.seed);  // FastEcho's own bytes around the fields
    r.address(0, n.address).address(8, n.second ? *n.second : n.address);
    r.text(27, 9, n.packet_password).text(36, 9, n.areafix_password).text(59, 36, n.name);
    for (std::uint16_t a : n.areas) set_bit(r, kNodeFixed, size - std::min(size, kNodeFixed), a);
    return r.bytes().substr(0, size);
}

std::string area_record(const Area& a) {
    Block r(kAreaRecord);
    r.pattern(0, kAreaRecord, a.seed).text(0, 52, a.tag).u8(52, a.group);
    return r.bytes();
}

Layout layout(const Config& c) {
    Layout l;
    l.extension_length = extension_bytes(c.extension ? *c.extension : standard_extension(c)).size();
    l.node_list = kHeader + l.extension_length;
    l.record_size = node_record_size(c);
    l.areas = l.node_list + c.nodes.size() * l.record_size;
    l.end = l.areas + c.areas.size() * kAreaRecord + c.trailing.size();
    return l;
}

std::string build(const Config& c) {
    const std::string ext = extension_bytes(c.extension ? *c.extension : standard_extension(c));
    std::string out = header(c, static_cast<std::uint32_t>(ext.size())) + ext;
    for (const Node& n : c.nodes) out += node_record(c, n);
    for (const Area& a : c.areas) out += area_record(a);
    return patched(std::move(out) + c.trailing, c.patches);
}

std::string check(std::string_view b) {
    if (b.size() < kHeader) return "shorter than the header";
    const auto at = [&](std::size_t o) { return static_cast<std::size_t>(get_u16(b, o)); };
    if (at(0) != 6) return "revision " + std::to_string(at(0));
    const std::size_t nodes = at(kNodeCountAt), areas = at(kAreaCountAt);
    const std::size_t max_nodes = at(kMaxNodesAt), max_areas = at(kMaxAreasAt);
    const std::size_t area_size = at(kAreaRecordSizeAt), default_size = at(kGroupDefaultSizeAt);
    const std::size_t record_size = at(kNodeRecordSizeAt);
    const std::size_t ext = get_u32(b, kExtensionLengthAt);
    const auto n = [](std::size_t v) { return std::to_string(v); };
    if (max_nodes % 8 || max_areas % 8)
        return "MaxNodes " + n(max_nodes) + " or MaxAreas " + n(max_areas) + " not a multiple of 8";
    if (nodes > max_nodes) return n(nodes) + " nodes, MaxNodes " + n(max_nodes);
    if (areas > max_areas) return n(areas) + " areas, MaxAreas " + n(max_areas);
    if (record_size != kNodeFixed + max_areas / 8)
        return "node record size " + n(record_size) + " for MaxAreas " + n(max_areas);
    if (area_size != kAreaRecord) return "area record size " + n(area_size);
    if (default_size != kGroupDefaultFixed + max_nodes / 8)
        return "group default size " + n(default_size) + " for MaxNodes " + n(max_nodes);
    if (b.size() - kHeader < ext) return "extension length " + n(ext) + " past the file's end";

    // the blocks, one after the other, exactly filling the extension data
    const std::size_t end = kHeader + ext;
    std::size_t groups = 0;
    std::vector<std::pair<std::size_t, std::size_t>> defaults;  // offset, count
    std::set<std::uint16_t> seen;
    for (std::size_t p = kHeader; p < end;) {
        if (end - p < kBlockHeader) return "block header at " + n(p) + " crosses the end";
        const std::uint16_t type = get_u16(b, p);
        const std::size_t length = get_u32(b, p + 2);
        p += kBlockHeader;
        if (end - p < length)
            return "block " + n(type) + " of " + n(length) + " bytes crosses the end";
        if (!seen.insert(type).second) return "block " + n(type) + " twice";
        std::size_t entry = 0;
        switch (type) {
            case kAkas:
                entry = kAkaEntry;
                break;
            case kOrigins:
                entry = kOriginEntry;
                break;
            case kPackers:
                entry = kPackerEntry;
                break;
            case kGroups:
                entry = kGroupEntry;
                break;
            case kGroupDefaults:
                entry = default_size;
                break;
            default:
                return "block of unknown type " + n(type);
        }
        if (entry == 0 || length % entry)
            return "block " + n(type) + " of " + n(length) + " bytes, entries of " + n(entry);
        if (type == kGroups) groups = length / entry;
        if (type == kGroupDefaults) defaults.emplace_back(p, length / entry);
        p += length;
    }
    if (b.size() != end + nodes * record_size + areas * area_size)
        return "file of " + n(b.size()) + " bytes, its counts say " +
               n(end + nodes * record_size + areas * area_size);
    for (const auto& [first, count] : defaults) {
        for (std::size_t d = 0; d < count; ++d) {
            const std::size_t rec = first + d * default_size;
            if (get_u8(b, rec) >= groups) return "group default " + n(d) + " of no group";
            const std::size_t bit = first_bit(b, rec + kGroupDefaultFixed, nodes, max_nodes);
            if (bit < max_nodes)
                return "group default " + n(d) + " links node " + n(bit) + " of " + n(nodes);
        }
    }
    for (std::size_t k = 0; k < nodes; ++k) {
        const std::size_t bit = first_bit(b, end + k * record_size + kNodeFixed, areas, max_areas);
        if (bit < max_areas)
            return "node " + n(k) + " linked to area " + n(bit) + " of " + n(areas);
    }
    for (std::size_t k = 0; k < areas; ++k) {
        const std::size_t rec = end + nodes * record_size + k * area_size;
        if (get_u8(b, rec + 52) >= groups) return "area " + n(k) + " in no group";
    }
    return {};
}

}  // namespace fixtures::fastecho
