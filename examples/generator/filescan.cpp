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
#include "products.h"

namespace nodegen {
namespace {

constexpr std::uint16_t k158 = 0x0158;
constexpr std::uint16_t k160 = 0x0160;
constexpr std::size_t kLink = 429;
constexpr std::uint32_t kProduct = 5;
constexpr int kAreasPerGroup = 3;
// each link takes part in two file echoes
const char* const kEchoes[] = {"SAMPLE.NEWS", "SAMPLE.PROGS"};

// 1.60 lists an address of the link in a second network before its FidoNet address
Address othernet(std::uint32_t i) {
    Address a = point_address(i);
    a.zone = 242;
    a.net = 4900;
    return a;
}

Block link(std::uint32_t i, std::uint16_t revision) {
    Block r(kLink);
    r.pattern(0, kLink, seed(kProduct, 0, i));
    const std::string name = point_name(i);
    r.text(0, 36, "").counted(0, 36, name);
    r.address(36, point_address(i));
    r.text(308, 9, "").counted(308, 9, point_password(i, Role::Tic));
    r.text(317, 60, "").counted(317, 60, "Point " + format(point_address(i)));

    Block b;
    b.add(r);
    b.add_u16(2);  // the file echoes it is linked to
    for (std::uint32_t e = 0; e < 2; ++e)
        b.add_counted(kEchoes[e]).add_pattern(2, seed(kProduct, 10 + e, i));
    if (revision == k160) {
        b.add_u16(2);
        b.add_address(othernet(i)).add_pattern(2, seed(kProduct, 20, i));
        b.add_address(point_address(i)).add_pattern(2, seed(kProduct, 21, i));
    }
    return b;
}

bool write_filescan(const std::string& dir, const Options& o, std::uint16_t revision,
                    std::string* error) {
    Writer out(in_dir(dir, "FILESCAN.CFG"));
    Block head;
    head.add_u16(revision);
    head.add_pattern(2, seed(kProduct, 1)).add_pattern(36, seed(kProduct, 2));
    head.add_u16(2).add_address(kNode).add_address({242, 4900, 1000, 0});  // 4: own addresses
    if (revision == k158) head.add_u16(3).add_pattern(3 * 48, seed(kProduct, 5));
    head.add_pattern(1106, seed(kProduct, 6));
    if (revision == k160) {
        head.add_pattern(164, seed(kProduct, 7));
        head.add_u16(2).add_pattern(2 * 86, seed(kProduct, 8));
    }
    out.write(head);

    out.write(Block().add_u16(static_cast<std::uint16_t>(o.groups)));  // 9: the file area groups
    for (std::uint32_t g = 1; g <= o.groups; ++g) {
        Block groups;
        Block name(51);
        name.pattern(0, 51, seed(kProduct, 30, g))
            .text(0, 51, "")
            .counted(0, 51, "Group " + std::to_string(g));
        groups.add(name).add_pattern(36, seed(kProduct, 31, g));
        groups.add_u16(kAreasPerGroup);
        for (int k = 1; k <= kAreasPerGroup; ++k) {
            const std::string tag = "G" + std::to_string(g) + ".FILES" + std::to_string(k);
            groups.add_counted(tag).add_u8(static_cast<std::uint8_t>(k));
            groups.add_counted("Files of area " + tag);
            groups.add_counted("D:\\FILES\\G" + std::to_string(g) + "\\" + std::to_string(k));
            groups.add_pattern(3, seed(kProduct, 32 + static_cast<std::uint32_t>(k), g));
        }
        if (revision == k160) groups.add_pattern(36, seed(kProduct, 36, g));
        out.write(groups);
    }

    Block rest;
    rest.add_u16(3).add_pattern(3 * 91, seed(kProduct, 10));  // 10
    rest.add_u16(2);                                          // 11
    rest.add_address({2, 2448, 0, 0}).add_counted("Uplink").add_pattern(2, seed(kProduct, 11));
    rest.add_address({242, 4900, 0, 0})
        .add_counted("Othernet hub")
        .add_pattern(2, seed(kProduct, 12));
    rest.add_u16(static_cast<std::uint16_t>(o.records));  // 12: the links
    out.write(rest);
    for (std::uint32_t i = 1; i <= o.records; ++i) out.write(link(i, revision));
    out.write_pattern(revision == k158 ? 5120 : 2560, seed(kProduct, 13));  // 13: the tail
    if (!out.finish(error)) return false;

    // FileScan holds its resource file while it runs; the contents are its own
    Writer res(in_dir(dir, "filescan.res"));
    res.write("FileScan resources\x1A");
    res.write_pattern(1024, seed(kProduct, 14));
    return res.finish(error);
}

// Walks the parts with a bounds check on every step.
class Walker {
  public:
    explicit Walker(std::string_view b) : b_(b) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    void skip(std::size_t n) {
        if (!ok_ || b_.size() - at_ < n)
            ok_ = false;
        else
            at_ += n;
    }
    std::uint16_t u16() {
        const std::size_t here = at_;
        skip(2);
        return ok_ ? get_u16(b_, here) : 0;
    }
    void counted() {
        const std::size_t here = at_;
        skip(1);
        if (ok_) skip(get_u8(b_, here));
    }
    // a list of fixed-size entries behind a count
    void list(std::size_t size) { skip(u16() * size); }

  private:
    std::string_view b_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A signed count of 1.58 (and of a 1.60 link's lists): negative means no entries.
std::size_t count_of(std::uint16_t raw, bool is_signed) {
    return is_signed && raw >= 0x8000 ? 0 : raw;
}

}  // namespace

bool write_filescan158(const std::string& dir, const Options& o, std::string* error) {
    return write_filescan(dir, o, k158, error);
}

bool write_filescan160(const std::string& dir, const Options& o, std::string* error) {
    return write_filescan(dir, o, k160, error);
}

bool show_filescan(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error) {
    const std::string path = in_dir(dir, "FILESCAN.CFG");
    std::string b;
    if (!read_file(path, &b, error)) return false;
    Walker w(b);
    const std::uint16_t revision = w.u16();
    if (revision != k158 && revision != k160) {
        *error = path + " is no FILESCAN.CFG of FileScan 1.58 or 1.60";
        return false;
    }
    const bool old = revision == k158;
    w.skip(2 + 36);
    w.list(8);
    if (old) w.list(48);
    w.skip(1106);
    if (!old) {
        w.skip(164);
        w.list(86);
    }
    const std::size_t groups = count_of(w.u16(), old);
    for (std::size_t g = 0; g < groups && w.ok(); ++g) {
        w.skip(51 + 36);
        const std::size_t entries = count_of(w.u16(), old);
        for (std::size_t k = 0; k < entries && w.ok(); ++k) {
            w.counted();
            w.skip(1);
            w.counted();
            w.counted();
            w.skip(3);
        }
        if (!old) w.skip(36);
    }
    w.list(91);
    const std::size_t entries = w.u16();
    for (std::size_t k = 0; k < entries && w.ok(); ++k) {
        w.skip(8);
        w.counted();
        w.skip(2);
    }
    const std::size_t links = count_of(w.u16(), old);
    found->assign(wanted.size(), std::nullopt);
    for (std::size_t k = 0; k < links && w.ok(); ++k) {
        const std::size_t record = w.at();
        w.skip(kLink);
        const std::size_t echoes = count_of(w.u16(), !old);
        for (std::size_t e = 0; e < echoes && w.ok(); ++e) {
            w.counted();
            w.skip(2);
        }
        std::optional<Address> address;
        std::size_t addresses = 0;
        if (old) {
            if (w.ok()) address = get_address(b, record + 36);
        } else {
            addresses = count_of(w.u16(), true);
            w.skip(addresses * 10);
            if (w.ok() && addresses > 0) address = get_address(b, w.at() - 10);
        }
        if (!w.ok()) break;
        for (std::size_t n = 0; n < wanted.size(); ++n) {
            if ((*found)[n] || !address || *address != wanted[n]) continue;
            Entry e;
            e.add("link", position(k, links));
            e.add("revision", old ? "FileScan 1.58" : "FileScan 1.60");
            e.add("address", format(*address));
            if (!old) e.add("address entries", std::to_string(addresses));
            e.add("name", get_counted(b, record, 36));
            e.add("password", masked(get_counted(b, record + 308, 9)));
            e.add("comment", get_counted(b, record + 317, 60));
            e.add("file echoes", std::to_string(echoes));
            (*found)[n] = std::move(e);
        }
    }
    if (!w.ok()) {
        *error = path + " ends inside its parts";
        return false;
    }
    return true;
}

}  // namespace nodegen
