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
#include "products.h"

namespace nodegen {
namespace {

constexpr std::size_t kConfig = 13312;
constexpr std::size_t kRecord = 1024;
constexpr std::uint32_t kProduct = 4;
constexpr std::uint32_t kCreated = (20u << 25 | 3u << 21 | 15u << 16) | (10u << 11 | 30u << 5);
constexpr std::uint16_t kSecurity = 20;

void set_groups(Block& r, std::size_t at, unsigned first, unsigned last) {
    std::string map(32, '\0');
    for (unsigned g = first; g <= last; ++g)
        map[g / 8] = static_cast<char>(map[g / 8] | 1 << g % 8);
    for (std::size_t k = 0; k < 32; ++k) r.u8(at + k, static_cast<std::uint8_t>(map[k]));
}

std::string groups_text(std::string_view b, std::size_t at) {
    std::string text;
    for (unsigned g = 1; g < 256; ++g) {
        const auto has = [&](unsigned n) {
            return n < 256 && (get_u8(b, at + n / 8) >> n % 8 & 1);
        };
        if (!has(g) || has(g - 1)) continue;
        unsigned last = g;
        while (has(last + 1)) ++last;
        if (!text.empty()) text += ",";
        text += std::to_string(g);
        if (last > g) text += "-" + std::to_string(last);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

bool write_imail(const std::string& dir, const Options& o, std::string* error) {
    Block cfg(kConfig);
    cfg.u8(2, 7).u8(12376, 2);
    cfg.u16(548, 2);                              // zone table entry 0: zone 2
    cfg.u16(548 + 171, 1).u16(548 + 171 + 2, 3);  // entry 1: zones 1 and 3
    cfg.u16(548 + 2 * 171, 242);                  // entry 2: the second network
    cfg.u8(10743, 3).u8(10757, 1).u8(10758, 2).u16(10763, 100).u16(10773, 30).u8(12400, 5);
    Writer config(in_dir(dir, "IMAIL.CFG"));
    config.write(cfg);
    if (!config.finish(error)) return false;

    Writer out(in_dir(dir, "NODES.DAT"));
    Block header(kRecord);
    header.pattern(0, kRecord, seed(kProduct, 1));
    out.write(header);
    for (std::uint32_t i = 1; i <= o.records; ++i) {
        const Address a = point_address(i);
        Block r(kRecord);
        r.pattern(0, kRecord, seed(kProduct, 0, i));
        r.u8(0, 0).address(1, a).text(9, 37, point_name(i));
        r.text(46, 21, point_password(i, Role::Areafix))
            .text(67, 9, point_password(i, Role::Packet));
        r.text(76, 11, "IMAIL").u8(87, 0x06).u8(88, 0x18).u8(89, 0x22).u8(92, 3).u8(96, 1);
        r.u8(97, 0).u8(98, 2).u8(99, 1).u16(102, kSecurity).u16(104, 30).u16(106, 100);
        r.u16(112, 1).u32(114, kCreated).address(294, a);
        set_groups(r, 302, 1, 3);
        set_groups(r, 398, 1, 2);
        r.u8(671, 5).text(672, 21, point_password(i, Role::Tic)).text(700, 11, "IFILE");
        out.write(r);
    }
    return out.finish(error);
}

bool show_imail(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                std::string* error) {
    const std::string path = in_dir(dir, "NODES.DAT");
    std::string b;
    if (!read_file(path, &b, error)) return false;
    if (b.size() < kRecord) {
        *error = path + " is shorter than its header";
        return false;
    }
    std::size_t count = 0;  // up to the end mark
    while (kRecord * (count + 2) <= b.size() && get_u8(b, kRecord * (count + 1)) != 0xFF) ++count;
    pick_records(b, kRecord, kRecord, count, 1, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("link record", position(k, count));
                     e.add("address", format(a));
                     e.add("name", get_text(b, at + 9, 37));
                     e.add("arealink password", masked(get_text(b, at + 46, 21)));
                     e.add("packet password", masked(get_text(b, at + 67, 9)));
                     e.add("TIC password", masked(get_text(b, at + 672, 21)));
                     e.add("security", std::to_string(get_u16(b, at + 102)));
                     e.add("mail groups", groups_text(b, at + 302));
                     e.add("file groups", groups_text(b, at + 398));
                     return e;
                 });
    return true;
}

}  // namespace nodegen
