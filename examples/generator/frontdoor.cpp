// FrontDoor's session password file PASSWORD.FD (ZELM adds or deletes an entry).
//
// No header; records of 18 bytes, in no particular order:
//      0     8  address: zone, net, node, point
//      8     9  session password, NUL-terminated and NUL-padded
//     17     1  status (1)

#include "bytes.h"
#include "products.h"

namespace nodegen {
namespace {

constexpr std::size_t kRecord = 18;

}  // namespace

bool write_frontdoor(const std::string& dir, const Options& o, std::string* error) {
    Writer out(in_dir(dir, "PASSWORD.FD"));
    for (std::uint32_t i = 1; i <= o.records; ++i) {
        Block r(kRecord);
        r.address(0, point_address(i)).text(8, 9, point_password(i, Role::Session)).u8(17, 1);
        out.write(r);
    }
    return out.finish(error);
}

bool show_frontdoor(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                    std::string* error) {
    const std::string path = in_dir(dir, "PASSWORD.FD");
    std::string b;
    if (!read_file(path, &b, error)) return false;
    const std::size_t count = b.size() / kRecord;
    pick_records(b, 0, kRecord, count, 0, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("record", position(k, count));
                     e.add("address", format(a));
                     e.add("session password", masked(get_text(b, at + 8, 9)));
                     e.add("status", std::to_string(get_u8(b, at + 17)));
                     return e;
                 });
    return true;
}

}  // namespace nodegen
