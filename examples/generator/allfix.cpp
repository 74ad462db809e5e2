// Allfix's node file NODEFILE.FIX and its index NODEFILE.IDX (TAMBROOK appends a point and
// rebuilds the index).
//
// NODEFILE.FIX: no header; records of 388 bytes. Texts are counted: a length byte, then the
// characters; the bytes behind them up to the field's end are left over from earlier texts
// (here a pattern).
//      0     8  address: zone, net, node, point
//      8    36  name, at most 35 characters
//     44    21  first password, at most 20 characters
//     65    46  Allfix's own
//    111    21  second password, at most 20 characters
//    132   256  Allfix's own
//
// NODEFILE.IDX: entries of 10 bytes, sorted by address: the address (8 bytes), then the
// record's number (16 bits): Allfix finds the record at number x 388 in NODEFILE.FIX.

#include <algorithm>
#include <map>

#include "bytes.h"
#include "products.h"

namespace nodegen {
namespace {

constexpr std::size_t kRecord = 388;
constexpr std::size_t kIndexEntry = 10;
constexpr std::uint32_t kProduct = 1;

}  // namespace

bool write_allfix(const std::string& dir, const Options& o, std::string* error) {
    Writer nodes(in_dir(dir, "NODEFILE.FIX"));
    Writer index(in_dir(dir, "NODEFILE.IDX"));
    for (std::uint32_t i = 1; i <= o.records; ++i) {
        const std::string password = point_password(i, Role::Tic);
        Block r(kRecord);
        r.pattern(0, kRecord, seed(kProduct, 0, i));
        r.address(0, point_address(i)).counted(8, 36, point_name(i));
        r.counted(44, 21, password).counted(111, 21, password);
        nodes.write(r);
        // the records are in address order already, so the index follows them
        Block entry(kIndexEntry);
        entry.address(0, point_address(i)).u16(8, static_cast<std::uint16_t>(i - 1));
        index.write(entry);
    }
    return nodes.finish(error) && index.finish(error);
}

bool show_allfix(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                 std::string* error) {
    const std::string path = in_dir(dir, "NODEFILE.FIX");
    std::string b;
    std::string idx;
    if (!read_file(path, &b, error) || !read_file(in_dir(dir, "NODEFILE.IDX"), &idx, error))
        return false;
    std::map<Address, std::size_t> numbers;  // the first index entry of an address counts
    for (std::size_t at = 0; at + kIndexEntry <= idx.size(); at += kIndexEntry)
        numbers.emplace(get_address(idx, at), get_u16(idx, at + 8));
    const std::size_t count = b.size() / kRecord;
    pick_records(b, 0, kRecord, count, 0, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("record", position(k, count));
                     e.add("address", format(a));
                     e.add("name", get_counted(b, at + 8, 36));
                     e.add("first password", masked(get_counted(b, at + 44, 21)));
                     e.add("second password", masked(get_counted(b, at + 111, 21)));
                     auto n = numbers.find(a);
                     e.add("index number",
                           n == numbers.end() ? "not indexed" : std::to_string(n->second));
                     return e;
                 });
    return true;
}

}  // namespace nodegen
