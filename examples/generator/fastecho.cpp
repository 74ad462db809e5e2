// FastEcho's configuration FASTECHO.CFG, revision 6 (MORVANE adds a point to its node list).
//
// The fixed header, 4,644 bytes:
//      0     2  revision, 6
//      2     4  FastEcho's own
//      6     2  number of node records
//      8  4630  FastEcho's own settings
//   4638     2  size of one node record
//   4640     4  length of the extension data behind the header
// then the extension data, the node records one after the other, and the area definitions
// up to the end of the file.
//
// A node record:
//      0     8  address: zone, net, node, point
//      8     8  second address (the same here)
//     16    11  FastEcho's own
//     27     9  packet password, NUL-padded (a password of 9 characters fills it)
//     36     9  Areafix password
//     45    14  FastEcho's own
//     59    36  the sysop's name
//     95     .  FastEcho's own, up to the record size

#include "bytes.h"
#include "products.h"

namespace nodegen {
namespace {

constexpr std::size_t kHeader = 4644;
constexpr std::size_t kCountAt = 6;
constexpr std::size_t kRecordSizeAt = 4638;
constexpr std::size_t kExtensionAt = 4640;
constexpr std::uint32_t kProduct = 2;
constexpr int kAreas = 8;
constexpr std::size_t kAreaSize = 200;

Block node_record(std::uint32_t i, std::size_t size) {
    Block r(size);
    const Address a = point_address(i);
    r.pattern(0, size, seed(kProduct, 0, i));  // FastEcho's own bytes around the fields
    r.address(0, a).address(8, a);
    r.text(27, 9, point_password(i, Role::Packet));
    r.text(36, 9, point_password(i, Role::Areafix));
    r.text(59, 36, point_name(i));
    return r;
}

}  // namespace

bool write_fastecho(const std::string& dir, const Options& o, std::string* error) {
    Writer out(in_dir(dir, "FASTECHO.CFG"));
    Block header(kHeader);
    header.pattern(0, kHeader, seed(kProduct, 1));
    header.u16(0, 6);
    header.u16(kCountAt, static_cast<std::uint16_t>(o.records));
    header.u16(kRecordSizeAt, static_cast<std::uint16_t>(o.record_size));
    header.u32(kExtensionAt, static_cast<std::uint32_t>(o.extension));
    out.write(header);
    out.write_pattern(o.extension, seed(kProduct, 2));
    for (std::uint32_t i = 1; i <= o.records; ++i) out.write(node_record(i, o.record_size));
    // the area definitions: made up, each with its tag up front
    for (int k = 0; k < kAreas; ++k) {
        Block area(kAreaSize);
        area.pattern(0, kAreaSize, seed(kProduct, 3, static_cast<std::uint32_t>(k)));
        area.text(0, 36, "SAMPLE.AREA" + std::to_string(k + 1));
        out.write(area);
    }
    return out.finish(error);
}

bool show_fastecho(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error) {
    const std::string path = in_dir(dir, "FASTECHO.CFG");
    std::string b;
    if (!read_file(path, &b, error)) return false;
    if (b.size() < kHeader || get_u16(b, 0) != 6) {
        *error = path + " is no FASTECHO.CFG of revision 6";
        return false;
    }
    const std::size_t count = get_u16(b, kCountAt);
    const std::size_t size = get_u16(b, kRecordSizeAt);
    const std::size_t first = kHeader + get_u32(b, kExtensionAt);
    if (size < 95 || first + count * size > b.size()) {
        *error = path + " ends before the node records its header promises";
        return false;
    }
    pick_records(b, first, size, count, 0, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("node record", position(k, count));
                     e.add("address", format(a));
                     e.add("second address", format(get_address(b, at + 8)));
                     e.add("name", get_text(b, at + 59, 36));
                     e.add("packet password", masked(get_text(b, at + 27, 9)));
                     e.add("Areafix password", masked(get_text(b, at + 36, 9)));
                     return e;
                 });
    return true;
}

}  // namespace nodegen
