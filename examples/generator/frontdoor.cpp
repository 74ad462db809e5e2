// FrontDoor's session password file PASSWORD.FD (ZELM adds or deletes an entry).
//
// No header; records of 18 bytes, in no particular order:
//      0     8  address: zone, net, node, point
//      8     9  session password, NUL-terminated; FrontDoor may leave bytes behind the NUL
//     17     1  status (1)

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::frontdoor {

std::string record(const Record& r) {
    Block b(kRecord);
    b.address(0, r.address).text(8, 9, r.password);
    if (r.password.size() < 9) b.text(8 + r.password.size() + 1, 8 - r.password.size(), r.behind);
    return b.u8(17, r.status).bytes();
}

std::string build(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) out += record(r);
    return out;
}

}  // namespace fixtures::frontdoor
