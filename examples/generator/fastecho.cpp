// FastEcho's configuration FASTECHO.CFG, revision 6 (MORVANE adds a point to its node list).
//
// The fixed header, 4,644 bytes (numbers little-endian):
//      0     2  revision, 6
//      2     4  flags
//      6     2  NodeCnt: number of node records
//      8     2  AreaCnt: number of area records
//     12    80  the first of FastEcho's folders (netmail, message base, inbound, outbound),
//               each NUL-padded in 80 bytes; the rest of FastEcho's settings behind them
//   4614    16  the counts of the extension blocks' records, 16 bits each: GDCnt, AkaCnt,
//               OriginCnt, RouteCnt, PackerCnt, UnpackerCnt, GroupCnt, FWACnt. The layout this
//               file follows names these counts but not where the header keeps them: they
//               stand here, one place to move them (fixtures.h)
//   4630     2  AreaRecSize: size of one area record, 190
//   4632     2  GrpDefRecSize: size of one group default record, 16 + 190 + MaxNodes / 8
//   4634     2  MaxAreas: the areas a node record has bits for (a multiple of 8)
//   4636     2  MaxNodes: the nodes a group default has bits for (a multiple of 8)
//   4638     2  NodeRecSize: size of one node record, 95 + MaxAreas / 8
//   4640     4  offset: length of the extension data behind the header
// then the extension data, the node records one after the other (NodeCnt x NodeRecSize), and
// the area records (AreaCnt x AreaRecSize) up to the end of the file.
//
// The extension data is a row of blocks, each a type (16 bits) and a length (32 bits)
// followed by that many bytes; the lengths add up to the header's extension length. Each
// block of a type the header counts holds that count of records:
//   0x0006  group defaults, GDCnt records of GrpDefRecSize: the group (1 byte), 15 bytes
//           FastEcho's own, the area record that a new area of the group starts from
//           (AreaRecSize), then a bitmap of MaxNodes / 8 bytes: bit n % 8 of byte n / 8 links
//           node record n
//   0x0007  the node's own addresses, AkaCnt records of 42 bytes: address, domain (28,
//           NUL-padded), point net (16 bits), flags (32 bits)
//   0x0008  origin lines, OriginCnt records of 62 bytes
//   0x0009  pack routes, RouteCnt records: a destination and its route addresses (no fixed
//           size; this library writes none)
//   0x000A  packers for DOS (0x100A for OS/2), PackerCnt records of 74 bytes: tag (6),
//           command (56), list (4), ratio (1), 7 bytes FastEcho's own
//   0x000B  unpackers for DOS (0x100B for OS/2), UnpackerCnt records of 64 bytes: command
//           (56), calling convention (1), 7 bytes FastEcho's own
//   0x000C  group names, GroupCnt records of 36 bytes, from group A on
//   0x000D  forward areafix entries, FWACnt records of 160 bytes
// Any other type (the blocks a BBS keeps there, 0x01xx and so on) is passed over by its length.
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
// FastEcho's own bytes of a node hold its settings, among them the packer its mail is packed
// with, as the number of an entry in the packer table. Where among them it lies is not in the
// layout this file follows, so this library writes them all 0: every node names the first
// packer, which the standard blocks hold.
//
// An area record, 190 bytes:
//      0    52  the area's tag, NUL-padded
//     52     1  its group (0 = A)
//     53   137  FastEcho's own

#include <algorithm>
#include <set>

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::fastecho {
namespace {

const char* const kFolders[] = {"C:\\FE\\NETMAIL\\", "C:\\FE\\MSGBASE\\", "C:\\FE\\IN\\",
                                "C:\\FE\\OUT\\"};
// tag, packing command, unpacking command
const char* const kPackerCommands[][3] = {{"ZIP", "PKZIP.EXE -a", "PKUNZIP.EXE -o"},
                                          {"ARJ", "ARJ.EXE a -e -y", "ARJ.EXE e -y"},
                                          {"LHA", "LHA.EXE a /m", "LHA.EXE e /m"}};

// The types the header counts, one for each count, in the order the counts stand there (the
// OS/2 packers and unpackers share the count of the DOS ones).
constexpr std::uint16_t kCounted[] = {kGroupDefaults, kAkas,      kOrigins, kRoutes,
                                      kPackers,       kUnpackers, kGroups,  kForwards};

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

std::string type_name(std::uint16_t type) {
    static const char* const digits = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[type >> shift & 0xF];
    return s;
}

}  // namespace

std::size_t count_at(std::uint16_t type) {
    switch (type) {
        case kGroupDefaults:
            return kGroupDefaultCountAt;
        case kAkas:
            return kAkaCountAt;
        case kOrigins:
            return kOriginCountAt;
        case kRoutes:
            return kRouteCountAt;
        case kPackers:
        case kOs2Packers:
            return kPackerCountAt;
        case kUnpackers:
        case kOs2Unpackers:
            return kUnpackerCountAt;
        case kGroups:
            return kGroupCountAt;
        case kForwards:
            return kForwardCountAt;
        default:
            return 0;
    }
}

std::size_t entry_size(std::uint16_t type) {
    switch (type) {
        case kAkas:
            return kAkaEntry;
        case kOrigins:
            return kOriginEntry;
        case kPackers:
        case kOs2Packers:
            return kPackerEntry;
        case kUnpackers:
        case kOs2Unpackers:
            return kUnpackerEntry;
        case kGroups:
            return kGroupEntry;
        case kForwards:
            return kForwardEntry;
        default:  // the group defaults' size is the header's; pack routes have none
            return 0;
    }
}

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
    Block akas, origins, packers, unpackers, groups;
    std::string defaults;
    for (const Address& a : c.akas) {
        Block e(kAkaEntry);
        e.address(0, a).text(8, 28, a.zone == 242 ? "othernet" : "fidonet");
        akas.add(e);
        Block o(kOriginEntry);
        o.text(0, kOriginEntry, "Hamburger Punkte - " + to_text(a));
        origins.add(o);
    }
    for (const auto& p : kPackerCommands) {
        Block e(kPackerEntry);
        e.text(0, 6, p[0]).text(6, 56, p[1]);
        packers.add(e);
        Block u(kUnpackerEntry);
        u.text(0, 56, p[2]);
        unpackers.add(u);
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
    return {{kAkas, akas.bytes()},       {kOrigins, origins.bytes()},
            {kPackers, packers.bytes()}, {kUnpackers, unpackers.bytes()},
            {kGroups, groups.bytes()},   {kGroupDefaults, defaults}};
}

std::vector<ExtensionBlock> extension_of(const Config& c) {
    return c.extension ? *c.extension : standard_extension(c);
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

std::uint16_t block_count(const Config& c, const std::vector<ExtensionBlock>& blocks,
                          std::uint16_t type) {
    const std::size_t counted_at = count_at(type);
    if (counted_at == 0) return 0;
    for (const ExtensionBlock& b : blocks) {
        if (b.headless || count_at(b.type) != counted_at) continue;
        if (b.records) return *b.records;
        const std::size_t size =
            b.type == kGroupDefaults ? group_default_size(c) : entry_size(b.type);
        return static_cast<std::uint16_t>(size == 0 ? 0 : b.data.size() / size);
    }
    return 0;
}

std::string header(const Config& c, const std::vector<ExtensionBlock>& blocks) {
    Block h(kHeader);
    h.u16(0, c.revision).u16(kNodeCountAt, node_count(c)).u16(kAreaCountAt, area_count(c));
    for (std::size_t k = 0; k < std::size(kFolders); ++k) h.text(12 + 80 * k, 80, kFolders[k]);
    for (std::uint16_t type : kCounted) h.u16(count_at(type), block_count(c, blocks, type));
    const std::uint32_t extension_length =
        c.extension_length ? *c.extension_length
                           : static_cast<std::uint32_t>(extension_bytes(blocks).size());
    h.u16(kAreaRecordSizeAt, kAreaRecord)
        .u16(kGroupDefaultSizeAt, static_cast<std::uint16_t>(group_default_size(c)))
        .u16(kMaxAreasAt, c.max_areas)
        .u16(kMaxNodesAt, c.max_nodes)
        .u16(kNodeRecordSizeAt, static_cast<std::uint16_t>(node_record_size(c)))
        .u32(kExtensionLengthAt, extension_length);
    return h.bytes();
}

std::string node_record(const Config& c, const Node& n) {
    const std::size_t size = node_record_size(c);
    // FastEcho's own bytes around the fields stay 0: the node names the first packer
    Block r(std::max(size, kNodeFixed));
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
    l.extension_length = extension_bytes(extension_of(c)).size();
    l.node_list = kHeader + l.extension_length;
    l.record_size = node_record_size(c);
    l.areas = l.node_list + c.nodes.size() * l.record_size;
    l.end = l.areas + c.areas.size() * kAreaRecord + c.trailing.size();
    return l;
}

std::string build(const Config& c) {
    const std::vector<ExtensionBlock> blocks = extension_of(c);
    std::string out = header(c, blocks) + extension_bytes(blocks);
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

    // the blocks, one after the other, exactly filling the extension data; each block of a
    // type the header counts holds as many records as its count says
    const std::size_t end = kHeader + ext;
    std::vector<std::pair<std::size_t, std::size_t>> defaults;  // offset, count
    std::set<std::uint16_t> seen;
    std::set<std::size_t> counted;  // the counts that have a block
    for (std::size_t p = kHeader; p < end;) {
        if (end - p < kBlockHeader) return "block header at " + n(p) + " crosses the end";
        const std::uint16_t type = get_u16(b, p);
        const std::size_t length = get_u32(b, p + 2);
        p += kBlockHeader;
        if (end - p < length)
            return "block " + type_name(type) + " of " + n(length) + " bytes crosses the end";
        const std::size_t count_offset = count_at(type);
        if (count_offset == 0) {  // a block FastEcho does not count: passed over
            p += length;
            continue;
        }
        if (!seen.insert(type).second) return "block " + type_name(type) + " twice";
        counted.insert(count_offset);
        const std::size_t count = at(count_offset);
        if (type == kRoutes) {
            // no fixed size: the records share the length evenly, and none take no bytes
            if ((count == 0) != (length == 0) || (count != 0 && length % count != 0))
                return "block " + type_name(type) + " of " + n(length) + " bytes for " + n(count) +
                       " routes";
        } else {
            const std::size_t entry = type == kGroupDefaults ? default_size : entry_size(type);
            if (length != count * entry)
                return "block " + type_name(type) + " of " + n(length) +
                       " bytes, the header counts " + n(count) + " records of " + n(entry);
        }
        if (type == kGroupDefaults) defaults.emplace_back(p, count);
        p += length;
    }
    for (std::uint16_t type : kCounted) {
        const std::size_t count = at(count_at(type));
        if (count != 0 && !counted.count(count_at(type)))
            return "the header counts " + n(count) + " records of block " + type_name(type) +
                   ", the file holds no such block";
    }
    // FastEcho packs a node's mail with the packer the node names, the first one here
    if (nodes > 0 && at(kPackerCountAt) == 0) return n(nodes) + " nodes and no packer";
    if (b.size() != end + nodes * record_size + areas * area_size)
        return "file of " + n(b.size()) + " bytes, its counts say " +
               n(end + nodes * record_size + areas * area_size);
    const std::size_t groups = at(kGroupCountAt);
    for (const auto& [first, count] : defaults) {
        for (std::size_t d = 0; d < count; ++d) {
            const std::size_t rec = first + d * default_size;
            if (get_u8(b, rec) >= groups) return "group default " + n(d) + " of no group";
            const std::size_t bit = first_bit(b, rec + 16 + area_size, nodes, max_nodes);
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
