// FileScan's configuration FILESCAN.CFG, of FileScan 1.58 (revision 0x0158) or 1.60
// (revision 0x0160), and its resource file filescan.res (BRENNICK adds a link).
//
// The file is a row of parts; numbers are 16-bit, "CS" is a counted string (a length byte,
// then the characters), and a count gives the number of entries that follow it:
//
//   part                 1.58                               1.60
//    1 revision          0x0158                             0x0160
//    2                   2 bytes FileScan's own             the same
//    3                   36 bytes FileScan's own            the same
//    4 addresses         count, count x 8 bytes             the same
//    5                   count, count x 48 bytes            -
//    6                   1,106 bytes FileScan's own         the same
//    7                   -                                  164 bytes FileScan's own
//    8                   -                                  count, count x 86 bytes
//    9 file area groups  count, per group: 51 bytes name,   the same, and 36 bytes behind
//                        36 bytes, entry count, entries     each group's entries
//   10                   count, count x 91 bytes            the same
//   11                   count, per entry: 8, CS, 2 bytes   the same
//   12 links             count, per link: link record,      count, per link: link record,
//                        count, count x (CS, 2 bytes)       count, count x (CS, 2 bytes),
//                                                           address count, address entries
//   13 tail              the rest, at least 5,001 bytes     the rest, at least 2,052 bytes
//
// A group entry (a file area): CS tag, 1 byte, CS description, CS path, 3 bytes.
//
// A link record, 429 bytes:
//      0    36  name: CS of at most 35 characters
//     36     8  address (1.60 keeps the link's addresses in the list behind the record,
//               the last entry being the link's own; the field is left as 1.58 had it)
//     44   264  FileScan's own
//    308     9  password: CS of at most 8 characters
//    317    60  comment: CS of at most 59 characters
//    377    52  FileScan's own
// An address entry (1.60), 10 bytes: zone, net, node, point, then 2 bytes of FileScan's own.

#include "bytes.h"
#include "fixtures.h"

namespace fixtures::filescan {
namespace {

// A counted string in its field, with `pad` (or the record's own bytes) behind the text.
void counted_field(Block& r, std::size_t at, std::size_t width, std::string_view text,
                   std::optional<char> pad) {
    if (pad)
        for (std::size_t k = 0; k < width; ++k) r.u8(at + k, static_cast<std::uint8_t>(*pad));
    r.counted(at, width, text);
}

}  // namespace

std::string entry_extra(const Link& l, std::size_t i) {
    if (i < l.extras.size()) return l.extras[i];
    return pattern(2, seed(l.seed, 20 + static_cast<std::uint32_t>(i)));
}

std::string link_record(const Link& l, std::uint16_t /*revision*/) {
    Block r(kLink);
    r.pattern(0, kLink, l.seed);
    counted_field(r, 0, 36, l.name, l.pad);
    r.address(36, l.address);
    counted_field(r, 308, 9, l.password, l.pad);
    counted_field(r, 317, 60, l.comment, l.pad);
    return r.bytes();
}

std::string link_bytes(const Config& c, const Link& l) {
    std::string out = link_record(l, c.revision);
    out += le16(static_cast<std::uint16_t>(l.echoes.size()));
    for (std::size_t e = 0; e < l.echoes.size(); ++e)
        out += Block().add_counted(l.echoes[e]).bytes() +
               pattern(2, seed(l.seed, 10 + static_cast<std::uint32_t>(e)));
    if (c.revision == k160) {
        out += le16(static_cast<std::uint16_t>(l.addresses.size()));
        for (std::size_t i = 0; i < l.addresses.size(); ++i)
            out += address_bytes(l.addresses[i]) + entry_extra(l, i);
    }
    return out;
}

std::string Built::file() const {
    return patched(head + le16(count) + links + tail, patches);
}

Built parts(const Config& c) {
    const bool v160 = c.revision == k160;
    const auto part = [&](std::uint32_t n, std::uint32_t k = 0) { return seed(c.seed, n, k); };
    Block h;
    h.add_u16(c.revision).add_pattern(2, part(2)).add_pattern(36, part(3));
    h.add_u16(static_cast<std::uint16_t>(c.own.size()));
    for (const Address& a : c.own) h.add_address(a);
    if (!v160)
        h.add_u16(static_cast<std::uint16_t>(c.entries48)).add_pattern(c.entries48 * 48, part(5));
    h.add_pattern(1106, part(6));
    if (v160) {
        h.add_pattern(164, part(7));
        h.add_u16(static_cast<std::uint16_t>(c.entries86)).add_pattern(c.entries86 * 86, part(8));
    }
    h.add_u16(static_cast<std::uint16_t>(c.groups.size()));
    for (std::uint32_t g = 0; g < c.groups.size(); ++g) {
        const Group& group = c.groups[g];
        Block name(51);
        name.counted(0, 51, group.name);
        h.add(name).add_pattern(36, part(31, g));
        h.add_u16(static_cast<std::uint16_t>(group.areas.size()));
        for (std::uint32_t k = 0; k < group.areas.size(); ++k) {
            const GroupArea& a = group.areas[k];
            h.add_counted(a.tag).add_u8(a.flags).add_counted(a.description).add_counted(a.path);
            h.add_pattern(3, part(32 + k, g));
        }
        if (v160) h.add_pattern(36, part(36, g));
    }
    h.add_u16(static_cast<std::uint16_t>(c.entries91)).add_pattern(c.entries91 * 91, part(10));
    h.add_u16(static_cast<std::uint16_t>(c.uplinks.size()));
    for (std::uint32_t k = 0; k < c.uplinks.size(); ++k)
        h.add_address(c.uplinks[k].first)
            .add_counted(c.uplinks[k].second)
            .add_pattern(2, part(11, k));

    Built b;
    b.head = h.bytes();
    b.count = c.link_count ? *c.link_count : static_cast<std::uint16_t>(c.links.size());
    for (const Link& l : c.links) b.links += link_bytes(c, l);
    b.tail = pattern(c.tail ? c.tail : (v160 ? 2052 : 5001), part(13));
    b.patches = c.patches;
    return b;
}

std::string build(const Config& c) {
    return parts(c).file();
}

std::string resource_file() {
    return "FileScan resources\x1A" + pattern(1024, seed(5, 14));
}

}  // namespace fixtures::filescan
