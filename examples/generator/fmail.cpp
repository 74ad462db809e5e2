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
//     48     2  record size: 256 (FMail 2.x refuses a node file with smaller records; the
//               older releases wrote 192)
// then the records, in ascending order of their addresses. A record:
//      0     2  record mark "ON"
//      2     2  FMail's own
//      4     8  address: zone, net, node, point
//     12    20  FMail's own
//     32    36  name, NUL-terminated
//     68    18  password, NUL-terminated
//     86     9  short password (the first 8 characters), NUL-terminated
//     95     .  FMail's own, up to the record size

#include <algorithm>

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::fmail {

std::string header(const NodeFile& f, std::uint16_t count) {
    Block h(std::max<std::size_t>(f.header_size, kHeader));
    h.pattern(kHeader, h.size() - kHeader, f.seed ^ 0x4EADu);
    h.text(0, 32, f.version_text);
    h.u16(32, f.revision).u16(34, f.data_type).u16(36, f.header_size);
    h.u32(38, f.created).u32(42, f.changed).u16(46, count).u16(48, f.record_size);
    return h.bytes().substr(0, std::max<std::size_t>(f.header_size, kHeader));
}

std::string record(const NodeFile& f, const Record& r) {
    const std::size_t size = f.record_size;
    Block b(std::max<std::size_t>(size, 95));
    b.pattern(0, b.size(), r.seed);
    b.text(0, 2, "ON").address(4, r.address);
    b.text(32, 36, r.name).text(68, 18, r.password);
    b.text(86, 9, r.short_password ? *r.short_password : r.password.substr(0, 8));
    return b.bytes().substr(0, size);
}

std::string build(const NodeFile& f) {
    std::vector<Record> records = f.records;
    if (f.sorted)
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.address < b.address; });
    std::string out = header(f, f.count ? *f.count : static_cast<std::uint16_t>(records.size()));
    for (const Record& r : records) out += record(f, r);
    return patched(std::move(out), f.patches);
}

}  // namespace fixtures::fmail
