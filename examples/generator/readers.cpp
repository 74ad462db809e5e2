// What "nodegen show" reads: the entries with the wanted addresses, from each product's
// file as any installation holds it (the layouts are at the top of the library's sources).

#include <map>

#include "bytes.h"
#include "products.h"

namespace nodegen {
namespace {

// Spells out a 32-byte group bitmap, in which group n is bit n % 8 of byte n / 8, as ranges. A
// number opens a range only when the one before it is clear, and the inner loop then finds the
// end: bits 3, 4, 5 and 9 give "3-5,9".
std::string groups_text(std::string_view b, std::size_t at) {
    std::string text;
    for (unsigned g = 1; g < 256; ++g) {
        // The n < 256 test ends a run at 255; without it, has(256) would read the byte behind the
        // bitmap.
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

// Walks the parts with a bounds check on every step.
class Walker {
  public:
    explicit Walker(std::string_view b) : b_(b) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    void skip(std::size_t n) {
        // at_ never passes the end, so the subtraction cannot wrap, and a huge n cannot overflow
        // as it could in at_ + n. The first step that does not fit leaves at_ where it was and
        // turns every later step into nothing, so callers may chain steps and ask ok() afterwards.
        if (!ok_ || b_.size() - at_ < n)
            ok_ = false;
        else
            at_ += n;
    }
    std::uint16_t u16() {
        // skip() does the bounds check, so the value is read from the remembered place only after
        // it passed. A failed walk gives 0, which callers take as an empty list.
        const std::size_t here = at_;
        skip(2);
        return ok_ ? get_u16(b_, here) : 0;
    }
    void counted() {
        // The first byte is the length of the text behind it: a 5 moves the walk on by 6 bytes.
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
    // 0xFFFF is -1 when signed and gives 0; unsigned it stands for 65535 entries.
    return is_signed && raw >= 0x8000 ? 0 : raw;
}

}  // namespace

// ---- fastecho

bool show_fastecho(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error) {
    using namespace fixtures::fastecho;
    std::string b, path;
    if (!read_product(dir, "FASTECHO.CFG", &b, &path, error)) return false;
    if (b.size() < kHeader || get_u16(b, 0) != 6) {
        *error = path + " is no FASTECHO.CFG of revision 6";
        return false;
    }
    const std::size_t count = get_u16(b, kNodeCountAt);
    const std::size_t size = get_u16(b, kNodeRecordSizeAt);
    const std::size_t first = kHeader + get_u32(b, kExtensionLengthAt);
    // The lower limit on size matters further down: size - kNodeFixed is the bitmap's length and
    // would wrap for a shorter record. The second test keeps the records that pick_records() reads
    // inside the file.
    if (size < kNodeFixed || first + count * size > b.size()) {
        *error = path + " ends before the node records its header promises";
        return false;
    }
    // the areas a node is linked to: the tags of the area records behind the node list
    const std::size_t areas = get_u16(b, kAreaCountAt);
    const std::size_t area_size = get_u16(b, kAreaRecordSizeAt);
    const std::size_t area_list = first + count * size;
    // A short or missing area list is no error here: the node can still be shown, with area
    // numbers in place of tags.
    const bool tags = area_size >= 52 && area_list + areas * area_size <= b.size();
    pick_records(b, first, size, count, 0, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("node record", position(k, count));
                     e.add("address", to_text(a));
                     e.add("second address", to_text(get_address(b, at + 8)));
                     e.add("name", get_text(b, at + 59, 36));
                     e.add("packet password", masked(get_text(b, at + 27, 9)));
                     e.add("Areafix password", masked(get_text(b, at + 36, 9)));
                     std::string linked;
                     std::size_t n = 0;
                     for (std::size_t bit = 0; bit < (size - kNodeFixed) * 8; ++bit) {
                         if (!(get_u8(b, at + kNodeFixed + bit / 8) >> bit % 8 & 1)) continue;
                         ++n;
                         // Counting goes on after the fourth area so that the rest can be summed
                         // up: six links show four areas and "and 2 more".
                         if (n > 4) continue;
                         if (!linked.empty()) linked += " ";
                         // Bit 0 belongs to the first area record, so a bit without a usable tag
                         // is shown counted from 1: bit 9 becomes "#10".
                         linked += tags && bit < areas
                                       ? get_text(b, area_list + bit * area_size, 52)
                                       : "#" + std::to_string(bit + 1);
                     }
                     if (n > 4) linked += " and " + std::to_string(n - 4) + " more";
                     e.add("areas", n == 0 ? "none" : linked);
                     return e;
                 });
    return true;
}

// ---- fmail

bool show_fmail(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                std::string* error) {
    using namespace fixtures::fmail;
    std::string b, path;
    if (!read_product(dir, "FMAIL.NOD", &b, &path, error)) return false;
    // The tests stop at the first that fails, so the header fields are read only when all the
    // header's bytes are there. Only the first five characters of the version text count, which
    // lets other revisions through.
    if (b.size() < kHeader || b.compare(0, 5, "FMail") != 0 || get_u16(b, 34) != 0x0202 ||
        get_u16(b, 36) < kHeader || get_u16(b, 48) < kOldRecord) {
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
                     e.add("record", position(k, count) + ", " + std::to_string(size) + " bytes");
                     e.add("address", to_text(a));
                     e.add("name", get_text(b, at + 32, 36));
                     e.add("password", masked(get_text(b, at + 68, 18)));
                     e.add("short password", masked(get_text(b, at + 86, 9)));
                     return e;
                 });
    return true;
}

// ---- frontdoor

bool show_frontdoor(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                    std::string* error) {
    std::string b, path;
    if (!read_product(dir, "PASSWORD.FD", &b, &path, error)) return false;
    using fixtures::frontdoor::kRecord;
    // There is no header to check against: the division drops an incomplete record at the end, and
    // an empty file simply holds no entries.
    const std::size_t count = b.size() / kRecord;
    pick_records(b, 0, kRecord, count, 0, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("record", position(k, count));
                     e.add("address", to_text(a));
                     e.add("session password", masked(get_text(b, at + 8, 9)));
                     e.add("status", std::to_string(get_u8(b, at + 17)));
                     return e;
                 });
    return true;
}

// ---- filescan

bool show_filescan(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error) {
    std::string b, path;
    if (!read_product(dir, "FILESCAN.CFG", &b, &path, error)) return false;
    using namespace fixtures::filescan;
    // Lists and counted texts vary in length, so a part can be reached only by walking over all
    // those before it. The steps below must keep the file's order, with old picking the parts that
    // just one revision has.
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
    // w.ok() in the loop conditions ends the walk at once when the file runs out, instead of
    // counting on through a large promised number.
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
        // The start is kept because the walk must pass the whole link, its echoes and addresses
        // included, before it is known to be complete; the fields are then read from here.
        const std::size_t record = w.at();
        w.skip(kLink);
        // Mind the flag: this count is signed in 1.60 and unsigned in 1.58, the reverse of the
        // group and link counts.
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
            // 1.60 keeps a list of 10-byte address entries behind the echoes, and the last one is
            // compared: with three entries the walk moves 30 bytes and the address is read 20
            // bytes into the list. With none, the link matches nothing.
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
            e.add("address", to_text(*address));
            if (!old) e.add("address entries", std::to_string(addresses));
            e.add("name", get_counted(b, record, 36));
            e.add("password", masked(get_counted(b, record + 308, 9)));
            e.add("comment", get_counted(b, record + 317, 60));
            e.add("file echoes", std::to_string(echoes));
            (*found)[n] = std::move(e);
        }
    }
    // A file that breaks off fails as a whole, even when wanted links were found before the break.
    if (!w.ok()) {
        *error = path + " ends inside its parts";
        return false;
    }
    return true;
}

// ---- imail

bool show_imail(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                std::string* error) {
    std::string b, path;
    if (!read_product(dir, "NODES.DAT", &b, &path, error)) return false;
    using fixtures::imail::kRecord;
    if (b.size() < kRecord) {
        *error = path + " is shorter than its header";
        return false;
    }
    // The header is as long as a record, so record number count, from 0, starts at kRecord *
    // (count + 1) and must end by kRecord * (count + 2) before its first byte is looked at. A file
    // of 3,072 bytes without an end mark holds 2 links.
    std::size_t count = 0;  // up to the end mark
    while (kRecord * (count + 2) <= b.size() && get_u8(b, kRecord * (count + 1)) != 0xFF) ++count;
    pick_records(b, kRecord, kRecord, count, 1, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("link record", position(k, count));
                     e.add("address", to_text(a));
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

// ---- allfix

bool show_allfix(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                 std::string* error) {
    using namespace fixtures::allfix;
    std::string b, path, idx, idx_path;
    // The index is looked for beside the data file that was found, which also works when dir names
    // the file itself. Both files must be readable.
    if (!read_product(dir, "NODEFILE.FIX", &b, &path, error) ||
        !read_product(folder_of(path), "NODEFILE.IDX", &idx, &idx_path, error))
        return false;
    std::map<Address, std::size_t> numbers;  // the first index entry of an address counts
    // emplace() does nothing for an address already present, which makes the first entry win;
    // assigning through operator[] would keep the last.
    for (std::size_t at = 0; at + kIndexEntry <= idx.size(); at += kIndexEntry)
        numbers.emplace(get_address(idx, at), get_u16(idx, at + 8));
    const std::size_t count = b.size() / kRecord;
    pick_records(b, 0, kRecord, count, 0, wanted, found,
                 [&](std::size_t k, std::size_t at, const Address& a) {
                     Entry e;
                     e.add("record", position(k, count));
                     e.add("address", to_text(a));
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

// ---- registry

bool show_registry(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error) {
    std::string b, path;
    if (!read_product(dir, "QUILDAR.TXT", &b, &path, error)) return false;
    found->assign(wanted.size(), std::nullopt);
    std::size_t line = 0;
    for (std::size_t start = 0; start < b.size();) {
        std::size_t end = b.find('\n', start);
        if (end == std::string::npos) end = b.size();
        std::string text = b.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Counted before the lines without a number are skipped, so it matches the line number in
        // an editor.
        ++line;
        start = end + 1;
        const std::size_t digits = text.find_first_not_of(' ');
        if (digits == std::string::npos) continue;
        unsigned long number = 0;
        std::size_t k = digits;
        // The number <= 65535 test stops long digit runs before they overflow; 70000 ends the loop
        // as 70000, which no 16-bit point equals.
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9' && number <= 65535; ++k)
            number = number * 10 + static_cast<unsigned long>(text[k] - '0');
        if (k == digits) continue;
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            // Only the point part is compared, since the list holds bare point numbers:
            // 2:2448/1000.7 and 2:2448/1001.7 both find the first line whose number is 7.
            if ((*found)[w] || number != wanted[w].point) continue;
            Entry e;
            e.add("line", std::to_string(line));
            e.add("point number", std::to_string(number));
            e.add("text", text);
            (*found)[w] = std::move(e);
        }
    }
    return true;
}

}  // namespace nodegen
