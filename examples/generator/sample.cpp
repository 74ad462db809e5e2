// The sample node's files: every product's file of the node 2:2448/1000 with the points .1
// to .N, built by the product-fixture library and written record by record, so that files
// of a million records never stand whole in memory.

#include <algorithm>

#include "bytes.h"
#include "products.h"

namespace nodegen {
namespace {

// The seeds of the products' own bytes: one product number each, so no two files share them.
enum : std::uint32_t { kAllfix = 1, kFastEcho = 2, kFMail = 3, kIMail = 4, kFileScan = 5 };

const Address kOthernet{242, 4900, 1000, 0};

// FastEcho's areas: the node's own (group A), then FidoNet's German ones (group B).
const char* const kAreaTags[] = {"HH.ALLGEMEIN",  "HH.TECHNIK",   "HH.MARKT",      "FIDO.GER",
                                 "FIDO.GER.TECH", "FIDO.GER.OS2", "FIDO.GER.PROG", "FIDO.GER.FUN"};
// This is both the number of leading tags that go into group 0 and the index of FIDO.GER, which
// fastecho_node() links. Reordering kAreaTags or changing this number moves both meanings at once.
constexpr std::uint32_t kLocalAreas = 3;

fastecho::Config fastecho_config(const Options& o) {
    fastecho::Config c;
    c.akas = {kNode, kOthernet};
    c.max_nodes = static_cast<std::uint16_t>(fastecho_max_nodes(o));
    c.max_areas = static_cast<std::uint16_t>(fastecho_max_areas(o));
    // The nodes themselves are not put into the configuration, as write_fastecho() makes them one
    // at a time, so their number is handed over here. It has to fit 16 bits, because the cast
    // drops anything above.
    c.node_count = static_cast<std::uint16_t>(o.records);
    c.seed = seed(kFastEcho, 1);
    // Tags past the end of the table are made from the one-based number, so k = 8 gives
    // FIDO.AREA9. With fewer than eight areas only the first tags are used.
    for (std::uint32_t k = 0; k < o.areas; ++k) {
        const std::string tag =
            k < std::size(kAreaTags) ? kAreaTags[k] : "FIDO.AREA" + std::to_string(k + 1);
        c.areas.push_back(
            {tag, static_cast<std::uint8_t>(k < kLocalAreas ? 0 : 1), seed(kFastEcho, 3, k)});
    }
    return c;
}

// Every point reads the node's own areas; every other one FIDO.GER too.
fastecho::Node fastecho_node(const fastecho::Config& c, std::uint32_t i) {
    fastecho::Node n{point_address(i),
                     std::nullopt,
                     point_name(i),
                     point_password(i, Role::Packet),
                     point_password(i, Role::Areafix),
                     {},
                     seed(kFastEcho, 0, i)};
    // The links are zero-based indexes into c.areas, and the size test keeps them valid when fewer
    // than three areas were asked for.
    for (std::uint16_t a = 0; a < c.areas.size() && a < kLocalAreas; ++a) n.areas.push_back(a);
    // Index 3 is FIDO.GER. With the eight default tags point 1 gets areas 0, 1, 2 and 3, while
    // point 2 gets 0, 1 and 2; with three areas or fewer no point gets the extra link.
    if (i % 2 == 1 && c.areas.size() > kLocalAreas) n.areas.push_back(kLocalAreas);
    return n;
}

}  // namespace

std::uint32_t fastecho_max_nodes(const Options& o) {
    if (o.max_nodes) return *o.max_nodes;
    // Leaves room for 64 more nodes and rounds up to a multiple of 8, as the node bitmaps hold
    // eight nodes to a byte: 4 records give 75 / 8 * 8 = 72. The cap 65528 is the largest multiple
    // of 8 that a 16-bit field can hold.
    return std::min<std::uint32_t>((o.records + 64 + 7) / 8 * 8, 65528);
}

std::uint32_t fastecho_max_areas(const Options& o) {
    if (o.max_areas) return *o.max_areas;
    // Each byte behind the fixed part of a node record holds the bits of eight areas, so a record
    // of 1024 bytes with 95 fixed ones gives 929 * 8 = 7432. The subtraction is unsigned and needs
    // a record size no smaller than kNodeFixed.
    if (o.record_size) return (*o.record_size - fastecho::kNodeFixed) * 8;
    return 1024;
}

bool write_fastecho(const std::string& dir, const Options& o, std::string* error) {
    const fastecho::Config c = fastecho_config(o);
    const std::vector<fastecho::ExtensionBlock> blocks = fastecho::standard_extension(c);
    Writer out(in_dir(dir, "FASTECHO.CFG"));
    // The header goes out before what it describes, so it takes the same blocks that are written
    // next. The order is fixed: header, extension data, node records, area records.
    out.write(fastecho::header(c, blocks));
    out.write(fastecho::extension_bytes(blocks));
    for (std::uint32_t i = 1; i <= o.records; ++i)
        out.write(fastecho::node_record(c, fastecho_node(c, i)));
    for (const fastecho::Area& a : c.areas) out.write(fastecho::area_record(a));
    return out.finish(error);
}

bool write_fmail(const std::string& dir, const Options& o, std::string* error) {
    fmail::NodeFile f;
    // Set before header() and record() are called, as both take f and have to agree on the record
    // size.
    if (o.record_size) f.record_size = static_cast<std::uint16_t>(*o.record_size);
    Writer out(in_dir(dir, "FMAIL.NOD"));
    out.write(fmail::header(f, static_cast<std::uint16_t>(o.records)));
    // point_address() ascends with i: the records stand in FMail's order
    for (std::uint32_t i = 1; i <= o.records; ++i)
        out.write(
            fmail::record(f, {point_address(i), point_name(i), point_password(i, Role::Packet),
                              std::nullopt, seed(kFMail, 0, i)}));
    return out.finish(error);
}

// The file has neither header nor count, just one record per point, and it is the one product here
// that uses the Session password.
bool write_frontdoor(const std::string& dir, const Options& o, std::string* error) {
    Writer out(in_dir(dir, "PASSWORD.FD"));
    for (std::uint32_t i = 1; i <= o.records; ++i)
        out.write(frontdoor::record({point_address(i), point_password(i, Role::Session), "", 1}));
    return out.finish(error);
}

bool write_imail(const std::string& dir, const Options& o, std::string* error) {
    Writer config(in_dir(dir, "IMAIL.CFG"));
    config.write(imail::config_file());
    // A failure here returns before NODES.DAT is opened, so the error stays that of IMAIL.CFG.
    if (!config.finish(error)) return false;

    Writer out(in_dir(dir, "NODES.DAT"));
    out.write(imail::header(seed(kIMail, 1)));
    for (std::uint32_t i = 1; i <= o.records; ++i) {
        imail::Link l;
        l.address = point_address(i);
        l.name = point_name(i);
        l.arealink_password = point_password(i, Role::Areafix);
        l.packet_password = point_password(i, Role::Packet);
        l.tic_password = point_password(i, Role::Tic);
        l.seed = seed(kIMail, 0, i);
        out.write(imail::link_record(l));
    }
    return out.finish(error);
}

// Both files are written in one loop, so record and index entry of a point stay in step. The entry
// holds the zero-based record number, 0 for point 1, in 16 bits.
bool write_allfix(const std::string& dir, const Options& o, std::string* error) {
    Writer nodes(in_dir(dir, "NODEFILE.FIX"));
    Writer index(in_dir(dir, "NODEFILE.IDX"));
    for (std::uint32_t i = 1; i <= o.records; ++i) {
        const Address a = point_address(i);
        nodes.write(allfix::record(
            {a, point_name(i), point_password(i, Role::Tic), std::nullopt, seed(kAllfix, 0, i)}));
        // the records are in address order already, so the index follows them
        index.write(allfix::index_entry({a, static_cast<std::uint16_t>(i - 1)}));
    }
    return nodes.finish(error) && index.finish(error);
}

namespace {

constexpr int kAreasPerGroup = 3;
// each link takes part in two file echoes
const char* const kEchoes[] = {"SAMPLE.NEWS", "SAMPLE.PROGS"};

filescan::Link filescan_link(std::uint32_t i) {
    filescan::Link l;
    l.name = point_name(i);
    l.address = point_address(i);
    // 1.60 lists an address of the link in a second network before its FidoNet address
    Address other = point_address(i);
    // Only zone and net change, so point 1 is listed as 242:4900/1000.1 ahead of 2:2448/1000.1,
    // while l.address stays the FidoNet one.
    other.zone = kOthernet.zone;
    other.net = kOthernet.net;
    l.addresses = {other, point_address(i)};
    l.password = point_password(i, Role::Tic);
    l.comment = "Point " + to_text(point_address(i));
    l.echoes = {kEchoes[0], kEchoes[1]};
    l.seed = seed(kFileScan, 0, i);
    return l;
}

bool write_filescan(const std::string& dir, const Options& o, std::uint16_t revision,
                    std::string* error) {
    filescan::Config c;
    c.revision = revision;
    c.own = {kNode, kOthernet};
    c.entries48 = 3;
    c.entries86 = 2;
    c.entries91 = 3;
    // Each group gets three areas whose tags and paths carry both numbers, so none repeats: group
    // 2, area 3 is G2.FILES3 in D:\FILES\G2\3. With no groups asked for the list stays empty.
    for (std::uint32_t g = 1; g <= o.groups; ++g) {
        filescan::Group group{"Group " + std::to_string(g), {}};
        for (int k = 1; k <= kAreasPerGroup; ++k) {
            const std::string tag = "G" + std::to_string(g) + ".FILES" + std::to_string(k);
            group.areas.push_back({tag, static_cast<std::uint8_t>(k), "Files of area " + tag,
                                   "D:\\FILES\\G" + std::to_string(g) + "\\" + std::to_string(k)});
        }
        c.groups.push_back(group);
    }
    c.uplinks = {{{2, 2448, 0, 0}, "Uplink"}, {{242, 4900, 0, 0}, "Othernet hub"}};
    c.link_count = static_cast<std::uint16_t>(o.records);
    c.tail = revision == filescan::k158 ? 5120 : 2560;
    c.seed = kFileScan;
    // The configuration has to be complete by now, link count and tail size included. The links
    // are left out of it and written one by one between the head and tail made here, with the
    // 16-bit count directly before them.
    const filescan::Built parts = filescan::parts(c);

    Writer out(in_dir(dir, "FILESCAN.CFG"));
    out.write(parts.head);
    out.write(le16(parts.count));
    for (std::uint32_t i = 1; i <= o.records; ++i)
        out.write(filescan::link_bytes(c, filescan_link(i)));
    out.write(parts.tail);
    if (!out.finish(error)) return false;

    Writer res(in_dir(dir, "filescan.res"));
    res.write(filescan::resource_file());
    return res.finish(error);
}

}  // namespace

bool write_filescan158(const std::string& dir, const Options& o, std::string* error) {
    return write_filescan(dir, o, filescan::k158, error);
}

bool write_filescan160(const std::string& dir, const Options& o, std::string* error) {
    return write_filescan(dir, o, filescan::k160, error);
}

bool write_registry(const std::string& dir, const Options& o, std::string* error) {
    Writer out(in_dir(dir, "QUILDAR.TXT"));
    // Each call formats a list of one entry, which gives the same text as one call with all
    // points, without holding them all.
    for (std::uint32_t i = 1; i <= o.records; ++i) out.write(registry::file({{i, point_name(i)}}));
    return out.finish(error);
}

}  // namespace nodegen
