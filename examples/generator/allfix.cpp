// Allfix's node file NODEFILE.FIX and its index NODEFILE.IDX (TAMBROOK appends a point and
// rebuilds the index).
//
// NODEFILE.FIX: no header; records of 388 bytes. Texts are counted: a length byte, then the
// characters; the bytes behind them up to the field's end are left over from earlier texts
// (here the record's pattern).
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

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::allfix {

std::string record(const Record& r) {
    Block b(kRecord);
    b.pattern(0, kRecord, r.seed);
    b.address(0, r.address).counted(8, 36, r.name).counted(44, 21, r.password);
    b.counted(111, 21, r.second_password ? *r.second_password : r.password);
    return b.bytes();
}

std::string node_file(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) out += record(r);
    return out;
}

std::string index_entry(const IndexEntry& e) {
    return address_bytes(e.address) + le16(e.number);
}

std::string index_file(const std::vector<IndexEntry>& entries) {
    std::string out;
    for (const IndexEntry& e : entries) out += index_entry(e);
    return out;
}

std::vector<IndexEntry> index_of(const std::vector<Record>& records) {
    std::vector<IndexEntry> entries;
    for (std::size_t k = 0; k < records.size(); ++k)
        entries.push_back({records[k].address, static_cast<std::uint16_t>(k)});
    std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.address < b.address;
    });
    return entries;
}

}  // namespace fixtures::allfix
