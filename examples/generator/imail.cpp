// IMail's configuration IMAIL.CFG (only read) and node file NODES.DAT (PARLO adds a link).
//
// IMAIL.CFG, 13,312 bytes; the fields the suite reads:
//      2     1  version, 7
//    548  50 x 171  zone table: entry k holds up to ten zone numbers (16 bits each); a 0 ends it
//   9797    80  semaphore directory, NUL-padded (empty: the IMail directory)
//  10743, 10757, 10758 (1 byte), 10763, 10773 (16 bits), 12400 (1 byte): settings a new link
//               starts with
//  12376     1  version, 2
// Every other byte is IMail's own and zero here.
//
// NODES.DAT: a header of 1,024 bytes, then one record of 1,024 bytes per link. A record
// whose first byte is 0xFF would end the list; this file has none. A link record:
//      0     1  0 (0xFF: end of the list)
//      1     8  address: zone, net, node, point
//      9    37  name, NUL-padded (37 characters fill it)
//     46    21  arealink password, NUL-padded
//     67     9  packet password
//     76    11  "IMAIL", NUL-padded
//     87     3  settings bits 0x06 0x18 0x22
//     92     1  a setting (from IMAIL.CFG)
//     96     1  1
//     97     1  zone table index
//     98     2  settings (from IMAIL.CFG)
//    102     2  security level
//    104     4  settings (from IMAIL.CFG)
//    112     2  1
//    114     4  created: DOS date (high word) and time (low word)
//    294     8  second address
//    302    32  mail groups: group n (1 to 255) is bit n % 8 of byte n / 8
//    398    32  file groups, the same
//    671     1  a setting (from IMAIL.CFG)
//    672    21  TIC password, NUL-padded
//    700    11  "IFILE", NUL-padded
// The stretches between the fields are IMail's own.

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::imail {
namespace {

void set_groups(Block& r, std::size_t at, const std::vector<unsigned>& groups) {
    for (unsigned g : groups)
        if (g < 256)
            r.u8(at + g / 8, static_cast<std::uint8_t>(r.bytes()[at + g / 8] | 1 << g % 8));
}

}  // namespace

std::string config_file(const Settings& s) {
    Block cfg(kConfig);
    cfg.u8(2, s.version).u8(12376, s.version2);
    for (std::size_t k = 0; k < s.zones.size() && k < 50; ++k)
        for (std::size_t j = 0; j < s.zones[k].size() && j < 10; ++j)
            cfg.u16(548 + 171 * k + 2 * j, s.zones[k][j]);
    cfg.text(9797, 80, s.semaphore_dir);
    cfg.u8(10743, s.at10743).u8(10757, s.at10757).u8(10758, s.at10758);
    cfg.u16(10763, s.at10763).u16(10773, s.at10773).u8(12400, s.at12400);
    return cfg.bytes();
}

std::string header(std::uint32_t seed) {
    return pattern(kRecord, seed);
}

std::string link_record(const Link& l) {
    Block r(kRecord);
    r.pattern(0, kRecord, l.seed);
    r.u8(0, l.end_mark ? 0xFF : 0).address(1, l.address).text(9, 37, l.name);
    r.text(46, 21, l.arealink_password).text(67, 9, l.packet_password);
    r.text(76, 11, "IMAIL").u8(87, 0x06).u8(88, 0x18).u8(89, 0x22).u8(92, 3).u8(96, 1);
    r.u8(97, 0).u8(98, 2).u8(99, 1).u16(102, l.security).u16(104, 30).u16(106, 100);
    r.u16(112, 1).u32(114, l.created).address(294, l.address);
    r.text(302, 32, "").text(398, 32, "");
    set_groups(r, 302, l.mail_groups);
    set_groups(r, 398, l.file_groups);
    r.u8(671, 5).text(672, 21, l.tic_password).text(700, 11, "IFILE");
    return r.bytes();
}

std::string nodes_file(const std::vector<Link>& links, std::uint32_t header_seed) {
    std::string out = header(header_seed);
    for (const Link& l : links) out += link_record(l);
    return out;
}

}  // namespace fixtures::imail
