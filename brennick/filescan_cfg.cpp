#include "filescan_cfg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/file.h"

namespace brennick {

const std::string_view kLinkComment = "Created by Brennick v2.01";

namespace {

// Sizes of the parts between the revision and the link list.
constexpr std::uint64_t kRevisionSize = 2;
constexpr std::uint64_t kHeadOpaque1 = 2;
constexpr std::uint64_t kHeadOpaque2 = 36;
constexpr std::uint64_t kHeadEntry8 = 8;
constexpr std::uint64_t kHeadEntry48 = 48;  // 1.58 only
constexpr std::uint64_t kHeadOpaque3 = 1106;
constexpr std::uint64_t kHeadOpaque4 = 164;  // 1.60 only
constexpr std::uint64_t kHeadEntry86 = 86;   // 1.60 only
constexpr std::uint64_t kGroupHead1 = 51;
constexpr std::uint64_t kGroupHead2 = 36;
constexpr std::uint64_t kGroupTrailer = 36;  // 1.60 only
constexpr std::uint64_t kListEntry91 = 91;

// The scan reads many small fields: through a buffer, so that they cost no call each.
constexpr std::size_t kReadBuffer = 64 * 1024;

Address get_address(const std::uint8_t* p) {
    return Address{platform::get_le16(p), platform::get_le16(p + 2), platform::get_le16(p + 4),
                   platform::get_le16(p + 6)};
}

void put_address(std::uint8_t* p, const Address& a) {
    platform::put_le16(p, a.zone);
    platform::put_le16(p + 2, a.net);
    platform::put_le16(p + 4, a.node);
    platform::put_le16(p + 6, a.point);
}

std::string le16(std::uint16_t v) {
    char b[2];
    platform::put_le16(b, v);
    return std::string(b, 2);
}

// A count that the file keeps as a signed word: a negative one means no entries.
std::uint16_t entries_of(std::uint16_t raw, bool is_signed) {
    if (is_signed && static_cast<std::int16_t>(raw) < 0) return 0;
    return raw;
}

// The old file from an offset on, read forward; the first fault is recorded and ends
// every later call.
class Reader {
  public:
    Reader(const ReadAt& read_at, std::uint64_t size, std::uint64_t start, ScanFault* fault)
        : read_at_(read_at), size_(size), off_(start), fault_(fault) {}

    void set_part(const char* part) { part_ = part; }
    std::uint64_t offset() const { return off_; }

    bool read(void* buf, std::size_t n) {
        // the common case, a small field inside the buffer, without a call
        const std::uint64_t held_end = buf_off_ + buf_len_;
        if (!failed_ && buf_len_ != 0 && off_ >= buf_off_ && off_ <= held_end &&
            n <= held_end - off_) {
            std::memcpy(buf, buf_.data() + (off_ - buf_off_), n);
            off_ += n;
            return true;
        }
        return read_on(buf, n);
    }

    // the rest of read(): a field that crosses the buffer's end, or the first one
    [[gnu::noinline]] bool read_on(void* buf, std::size_t n) {
        if (failed_) return false;
        if (n > size_ - std::min(off_, size_)) return fail_short();
        auto* p = static_cast<std::uint8_t*>(buf);
        while (n > 0) {
            if (off_ < buf_off_ || off_ >= buf_off_ + buf_len_) {
                if (!fill()) return false;
            }
            const std::size_t at = static_cast<std::size_t>(off_ - buf_off_);
            const std::size_t take = std::min(n, buf_len_ - at);
            std::memcpy(p, buf_.data() + at, take);
            p += take;
            n -= take;
            off_ += take;
        }
        return true;
    }

    bool skip(std::uint64_t n) {
        if (failed_) return false;
        if (n > size_ - std::min(off_, size_)) return fail_short();
        off_ += n;
        return true;
    }

    bool u16(std::uint16_t* v) {
        std::uint8_t b[2];
        if (!read(b, 2)) return false;
        *v = platform::get_le16(b);
        return true;
    }

    bool counted() {
        std::uint8_t length = 0;
        return read(&length, 1) && skip(length);
    }

    // A count, then that many entries of `size` bytes.
    bool fixed_list(std::uint64_t entry_size) {
        std::uint16_t count = 0;
        return u16(&count) && skip(count * entry_size);
    }

    // A count, then that many entries of a counted string preceded by `before` bytes and
    // followed by `after` bytes.
    bool counted_list(bool is_signed, std::uint64_t before, std::uint64_t after) {
        std::uint16_t count = 0;
        if (!u16(&count)) return false;
        for (std::uint16_t i = 0, n = entries_of(count, is_signed); i < n; ++i)
            if (!skip(before) || !counted() || !skip(after)) return false;
        return true;
    }

    bool fail_short() {
        failed_ = true;
        *fault_ = ScanFault{true, part_, size_, platform::Status::Ok()};
        return false;
    }

  private:
    bool fill() {
        if (buf_.empty()) buf_.resize(kReadBuffer);
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buf_.size(), size_ - std::min(off_, size_)));
        platform::Status s = read_at_(off_, buf_.data(), want);
        if (!s.ok()) {
            // the file changed its length under the walk, or the disk failed
            failed_ = true;
            *fault_ = ScanFault{s.is_short(), part_, off_, s};
            return false;
        }
        buf_off_ = off_;
        buf_len_ = want;
        return true;
    }

    const ReadAt& read_at_;
    const std::uint64_t size_;
    std::uint64_t off_;
    ScanFault* fault_;
    const char* part_ = "";
    bool failed_ = false;
    std::vector<std::uint8_t> buf_;
    std::uint64_t buf_off_ = 0;
    std::size_t buf_len_ = 0;
};

bool skip_groups(Reader& r, Revision rev) {
    const bool is_signed = rev == Revision::V158;
    std::uint16_t groups = 0;
    if (!r.u16(&groups)) return false;
    for (std::uint16_t g = 0, n = entries_of(groups, is_signed); g < n; ++g) {
        std::uint16_t entries = 0;
        if (!r.skip(kGroupHead1 + kGroupHead2) || !r.u16(&entries)) return false;
        for (std::uint16_t e = 0, m = entries_of(entries, is_signed); e < m; ++e) {
            // CS, 1 byte, CS, CS, 3 bytes
            if (!r.counted() || !r.skip(1) || !r.counted() || !r.counted() || !r.skip(3))
                return false;
        }
        if (rev == Revision::V160 && !r.skip(kGroupTrailer)) return false;
    }
    return true;
}

// Everything between the revision and the link list.
bool skip_head(Reader& r, Revision rev) {
    r.set_part("header");
    if (!r.skip(kHeadOpaque1 + kHeadOpaque2) || !r.fixed_list(kHeadEntry8)) return false;
    if (rev == Revision::V158) {
        if (!r.fixed_list(kHeadEntry48) || !r.skip(kHeadOpaque3)) return false;
    } else {
        if (!r.skip(kHeadOpaque3 + kHeadOpaque4) || !r.fixed_list(kHeadEntry86)) return false;
    }
    r.set_part("group list");
    if (!skip_groups(r, rev)) return false;
    r.set_part("lists behind the groups");
    return r.fixed_list(kListEntry91) && r.counted_list(false, 8, 2);
}

// One link with its lists; `address` is set when the link has one.
// Walks one link: where it starts, its size, its address (in 1.60 the last entry's, whose
// bytes stay in link->address_entry). The record itself is stepped over: only the one
// that is kept is read, once the walk is done (keep_record).
bool read_link(Reader& r, Revision rev, FoundLink* link, std::optional<Address>* address) {
    link->at = r.offset();
    if (rev == Revision::V158) {
        std::uint8_t field[8];
        if (!r.skip(kLinkAddressOffset) || !r.read(field, sizeof field) ||
            !r.skip(kLinkRecordSize - kLinkAddressOffset - sizeof field))
            return false;
        if (!r.counted_list(false, 0, 2)) return false;
        *address = get_address(field);
    } else {
        std::uint16_t entries = 0;
        if (!r.skip(kLinkRecordSize) || !r.counted_list(true, 0, 2) || !r.u16(&entries))
            return false;
        // the last entry is the link's address; a link without entries has none
        for (std::uint16_t e = 0, m = entries_of(entries, true); e < m; ++e) {
            if (!r.read(link->address_entry.data(), link->address_entry.size())) return false;
            *address = get_address(link->address_entry.data());
        }
    }
    link->size = r.offset() - link->at;
    return true;
}

// Writes a counted string into a field, cut to what the field holds, NULs behind it.
void put_counted(std::uint8_t* field, std::size_t width, std::string_view text) {
    std::size_t length = std::min(text.size(), width - 1);
    std::fill(field, field + width, std::uint8_t{0});
    field[0] = static_cast<std::uint8_t>(length);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), field + 1);
}

}  // namespace

std::optional<Revision> revision_from(std::uint16_t value) {
    if (value == kRevision158) return Revision::V158;
    if (value == kRevision160) return Revision::V160;
    return std::nullopt;
}

std::string counted_text(const std::uint8_t* field, std::size_t width) {
    std::size_t length = std::min<std::size_t>(field[0], width - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

ReadAt read_from_file(platform::File& file) {
    return [&file](std::uint64_t offset, void* buf, std::size_t n) {
        return file.pread_exact(buf, n, offset);
    };
}

ReadAt read_from_bytes(std::string_view bytes) {
    return [bytes](std::uint64_t offset, void* buf, std::size_t n) {
        if (offset > bytes.size() || n > bytes.size() - offset)
            return platform::Status::Error(ENODATA, "read");
        std::memcpy(buf, bytes.data() + offset, n);
        return platform::Status::Ok();
    };
}

ScanResult scan(const ReadAt& read_at, std::uint64_t size, Revision rev, Change change,
                const Address& wanted, LinkList* list, ScanFault* fault,
                const std::optional<Address>& added) {
    *list = LinkList{};
    *fault = ScanFault{};
    list->rev = rev;
    Reader r(read_at, size, kRevisionSize, fault);
    if (!skip_head(r, rev)) return ScanResult::Failed;

    r.set_part("link list");
    list->count_at = r.offset();
    if (!r.u16(&list->count)) return ScanResult::Failed;
    const bool is_signed = rev == Revision::V158;
    // one more must still be a count the file can hold
    if (change == Change::Add && list->count == (is_signed ? 0x7FFF : 0xFFFF))
        return ScanResult::Full;
    // one link walked over and over: every field that counts is written anew for each
    FoundLink link;
    bool already_there = false;
    for (std::uint16_t i = 0, n = entries_of(list->count, is_signed); i < n; ++i) {
        std::optional<Address> address;
        if (!read_link(r, rev, &link, &address)) return ScanResult::Failed;
        if (address && *address == wanted) {
            ++list->matches;
            list->last_match = link;
        }
        if (change == Change::Add && address && added && *address == *added) already_there = true;
    }
    list->end = r.offset();
    if (change == Change::Add && list->matches == 0) return ScanResult::NotFound;
    if (list->matches > 0) {
        // the record of the link that is kept
        Reader kept(read_at, size, list->last_match.at, fault);
        kept.set_part("link list");
        if (!kept.read(list->last_match.record.data(), list->last_match.record.size()))
            return ScanResult::Failed;
    }

    r.set_part("tail");
    if (size - list->end < (rev == Revision::V158 ? kMinTail158 : kMinTail160)) {
        r.fail_short();
        return ScanResult::Failed;
    }
    if (list->matches == 0) return ScanResult::NotFound;
    if (already_there) return ScanResult::AlreadyThere;
    return ScanResult::Ok;
}

LinkRecord new_link_record(const FoundLink& tmpl, Revision rev, const NewLink& link) {
    LinkRecord record = tmpl.record;
    put_counted(record.data() + kNameOffset, kNameWidth, link.name);
    if (rev == Revision::V158) put_address(record.data() + kLinkAddressOffset, link.address);
    put_counted(record.data() + kPasswordOffset, kPasswordWidth, link.password);
    put_counted(record.data() + kCommentOffset, kCommentWidth, kLinkComment);
    return record;
}

Splice add_splice(const LinkList& list, const NewLink& link) {
    Splice s;
    s.count_at = list.count_at;
    s.count = static_cast<std::uint16_t>(list.count + 1);
    s.at = list.end;
    const LinkRecord record = new_link_record(list.last_match, list.rev, link);
    s.insert.assign(reinterpret_cast<const char*>(record.data()), record.size());
    s.insert += le16(0);  // the new link's list is empty
    if (list.rev == Revision::V160) {
        AddressEntry entry = list.last_match.address_entry;
        put_address(entry.data(), link.address);
        s.insert += le16(1);
        s.insert.append(reinterpret_cast<const char*>(entry.data()), entry.size());
    }
    return s;
}

Splice remove_splice(const LinkList& list) {
    Splice s;
    s.count_at = list.count_at;
    s.count = static_cast<std::uint16_t>(list.count - 1);
    s.at = list.last_match.at;
    s.drop = list.last_match.size;
    return s;
}

bool apply_splice(platform::Rewrite& rw, const Splice& s) {
    const std::string count = le16(s.count);
    return rw.copy(s.count_at) && rw.skip(2) && rw.write(count) && rw.copy(s.at - s.count_at - 2) &&
           rw.skip(s.drop) && (s.insert.empty() || rw.write(s.insert)) && rw.copy_rest();
}

std::string apply_splice(std::string_view old, const Splice& s) {
    std::string out(old.substr(0, s.count_at));
    out += le16(s.count);
    out += old.substr(s.count_at + 2, s.at - s.count_at - 2);
    out += s.insert;
    out += old.substr(s.at + s.drop);
    return out;
}

}  // namespace brennick
