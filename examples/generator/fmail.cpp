// FMail's node file FMAIL.NOD (ORVEL inserts a point in address order).
//
// The header, 50 bytes:
//      0    32  "FMail Node File rev. 1.1", a 0x1A byte, NUL-padded
//     32     2  revision, 0x0110
//     34     2  data type, 0x0202 for the node file
//     36     2  header size: where the first record begins (50)
//     38     4  created, seconds since 1970
//     42     4  last changed, seconds since 1970
//     46     2  number of records
//     48     2  record size (192)
// then the records, sorted by address. A record:
//      0     2  record mark "ON"
//      2     2  FMail's own
//      4     8  address: zone, net, node, point
//     12    20  FMail's own
//     32    36  name, NUL-terminated
//     68    18  password, NUL-terminated
//     86     9  short password (the first 8 characters), NUL-terminated
//     95    97  FMail's own

#include "bytes.h"
#include "products.h"

namespace nodegen {
namespace {

constexpr std::size_t kHeader = 50;
constexpr std::size_t kRecord = 192;
constexpr std::uint32_t kCreated = 946684800;  // 1 January 2000
constexpr std::uint32_t kProduct = 3;

}  // namespace

bool write_fmail(const std::string& dir, const Options& o, std::string* error) {
    Writer out(in_dir(dir, "FMAIL.NOD"));
    Block header(kHeader);
    header.text(0, 32, "FMail Node File rev. 1.1\x1A");
    header.u16(32, 0x0110).u16(34, 0x0202).u16(36, kHeader);
    header.u32(38, kCreated).u32(42, kCreated + 86400);
    header.u16(46, static_cast<std::uint16_t>(o.records)).u16(48, kRecord);
    out.write(header);
    for (std::uint32_t i = 1; i <= o.records; ++i) {
        Block r(kRecord);
        r.pattern(0, kRecord, seed(kProduct, 0, i));
        r.text(0, 2, "ON").address(4, point_address(i));
        r.text(32, 36, point_name(i));
        const std::string password = point_password(i, Role::Packet);
        r.text(68, 18, password).text(86, 9, password.substr(0, 8));
        out.write(r);
    }
    return out.finish(error);
}

bool show_fmail(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                std::string* error) {
    const std::string path = in_dir(dir, "FMAIL.NOD");
    std::string b;
    if (!read_file(path, &b, error)) return false;
    if (b.size() < kHeader || b.compare(0, 5, "FMail") != 0 || get_u16(b, 34) != 0x0202 ||
        get_u16(b, 36) < kHeader || get_u16(b, 48) < kRecord) {
        *error = path + " is no FMail node file";
        return false;
    }
    const std::size_t first = get_u16(b, 36);
    const std::size_t count = get_u16(b, 46);
    const std::size_t size = get_u16(b, 48);
    if (first + count * size > b.size()) {
        *error = path + " ends before the records its header promises";
        return false;
    }
    pick_records(b, first, size, count, 4, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("record", position(k, count));
                     e.add("address", format(a));
                     e.add("name", get_text(b, at + 32, 36));
                     e.add("password", masked(get_text(b, at + 68, 18)));
                     e.add("short password", masked(get_text(b, at + 86, 9)));
                     return e;
                 });
    return true;
}

}  // namespace nodegen
