#include "filescan_cfg.h"

#include <algorithm>

namespace brennick {

const std::string_view kLinkComment = "Created by Brennick v2.01";

namespace {

// Sizes of the parts between the revision and the link list.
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

std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

Address get_address(const std::uint8_t* p) {
    return Address{get_u16(p), get_u16(p + 2), get_u16(p + 4), get_u16(p + 6)};
}

void put_address(std::uint8_t* p, const Address& a) {
    put_u16(p, a.zone);
    put_u16(p + 2, a.net);
    put_u16(p + 4, a.node);
    put_u16(p + 6, a.point);
}

bool write_u16(CopyStream& cfg, std::uint16_t v) {
    std::uint8_t b[2];
    put_u16(b, v);
    return cfg.write(b, 2);
}

bool copy_u16(CopyStream& cfg, std::uint16_t* v) {
    std::uint8_t b[2];
    if (!cfg.read(b, 2)) return false;
    *v = get_u16(b);
    return cfg.write(b, 2);
}

// A count that the file keeps as a signed word: a negative one means no entries.
std::uint16_t entries_of(std::uint16_t raw, bool is_signed) {
    if (is_signed && static_cast<std::int16_t>(raw) < 0) return 0;
    return raw;
}

bool copy_counted(CopyStream& cfg) {
    std::uint8_t length = 0;
    return cfg.read(&length, 1) && cfg.write(&length, 1) && cfg.copy(length);
}

// A count, then that many entries of `size` bytes, copied as one stretch.
bool copy_fixed_list(CopyStream& cfg, std::uint64_t size) {
    std::uint16_t count = 0;
    return copy_u16(cfg, &count) && cfg.copy(count * size);
}

// A count, then that many entries of a counted string preceded by `before` bytes and
// followed by `after` bytes.
bool copy_counted_list(CopyStream& cfg, bool is_signed, std::uint64_t before, std::uint64_t after) {
    std::uint16_t count = 0;
    if (!copy_u16(cfg, &count)) return false;
    for (std::uint16_t i = 0, n = entries_of(count, is_signed); i < n; ++i)
        if (!cfg.copy(before) || !copy_counted(cfg) || !cfg.copy(after)) return false;
    return true;
}

bool copy_groups(CopyStream& cfg, Revision rev) {
    const bool is_signed = rev == Revision::V158;
    std::uint16_t groups = 0;
    if (!copy_u16(cfg, &groups)) return false;
    for (std::uint16_t g = 0, n = entries_of(groups, is_signed); g < n; ++g) {
        std::uint16_t entries = 0;
        if (!cfg.copy(kGroupHead1 + kGroupHead2) || !copy_u16(cfg, &entries)) return false;
        for (std::uint16_t e = 0, m = entries_of(entries, is_signed); e < m; ++e) {
            // CS, 1 byte, CS, CS, 3 bytes
            if (!copy_counted(cfg) || !cfg.copy(1) || !copy_counted(cfg) || !copy_counted(cfg) ||
                !cfg.copy(3))
                return false;
        }
        if (rev == Revision::V160 && !cfg.copy(kGroupTrailer)) return false;
    }
    return true;
}

// Writes a counted string into a field, cut to what the field holds, NULs behind it.
void put_counted(std::uint8_t* field, std::size_t width, std::string_view text) {
    std::size_t length = std::min(text.size(), width - 1);
    std::fill(field, field + width, std::uint8_t{0});
    field[0] = static_cast<std::uint8_t>(length);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), field + 1);
}

bool copy_head(CopyStream& cfg, Revision rev) {
    cfg.set_part("header");
    if (!cfg.copy(kHeadOpaque1 + kHeadOpaque2) || !copy_fixed_list(cfg, kHeadEntry8)) return false;
    if (rev == Revision::V158) {
        if (!copy_fixed_list(cfg, kHeadEntry48) || !cfg.copy(kHeadOpaque3)) return false;
    } else {
        if (!cfg.copy(kHeadOpaque3 + kHeadOpaque4) || !copy_fixed_list(cfg, kHeadEntry86))
            return false;
    }
    cfg.set_part("group list");
    if (!copy_groups(cfg, rev)) return false;
    cfg.set_part("lists behind the groups");
    return copy_fixed_list(cfg, kListEntry91) && copy_counted_list(cfg, false, 8, 2);
}

enum class LinkScan { Ok, Failed, Full };

LinkScan copy_links(CopyStream& cfg, Revision rev, const Address& wanted, LinkTemplate* tmpl,
                    const std::function<void()>& on_match) {
    cfg.set_part("link list");
    std::uint8_t b[2];
    if (!cfg.read(b, 2)) return LinkScan::Failed;
    const std::uint16_t count = get_u16(b);
    const bool is_signed = rev == Revision::V158;
    // one more must still be a count the file can hold
    if (count == (is_signed ? 0x7FFF : 0xFFFF)) return LinkScan::Full;
    if (!write_u16(cfg, static_cast<std::uint16_t>(count + 1))) return LinkScan::Failed;

    LinkRecord record;
    AddressEntry entry{};
    for (std::uint16_t i = 0, n = entries_of(count, is_signed); i < n; ++i) {
        if (!cfg.read(record.data(), record.size()) || !cfg.write(record.data(), record.size()))
            return LinkScan::Failed;
        std::optional<Address> address;
        if (rev == Revision::V158) {
            if (!copy_counted_list(cfg, false, 0, 2)) return LinkScan::Failed;
            address = get_address(record.data() + kLinkAddressOffset);
        } else {
            if (!copy_counted_list(cfg, true, 0, 2)) return LinkScan::Failed;
            std::uint16_t entries = 0;
            if (!copy_u16(cfg, &entries)) return LinkScan::Failed;
            // the last entry is the link's address; a link without entries has none
            for (std::uint16_t e = 0, m = entries_of(entries, true); e < m; ++e) {
                if (!cfg.read(entry.data(), entry.size()) || !cfg.write(entry.data(), entry.size()))
                    return LinkScan::Failed;
                address = get_address(entry.data());
            }
        }
        if (address && *address == wanted) {
            if (on_match) on_match();
            tmpl->found = true;
            tmpl->record = record;
            tmpl->address_entry = entry;
        }
    }
    return LinkScan::Ok;
}

bool write_new_link(CopyStream& cfg, Revision rev, const LinkRecord& record,
                    const LinkTemplate& tmpl, const Address& address) {
    if (!cfg.write(record.data(), record.size()) || !write_u16(cfg, 0)) return false;
    if (rev == Revision::V158) return true;
    AddressEntry entry = tmpl.address_entry;
    put_address(entry.data(), address);
    return write_u16(cfg, 1) && cfg.write(entry.data(), entry.size());
}

bool copy_tail(CopyStream& cfg, Revision rev) {
    cfg.set_part("tail");
    std::uint64_t copied = 0;
    if (!cfg.copy_rest(&copied)) return false;
    if (copied < (rev == Revision::V158 ? kMinTail158 : kMinTail160)) {
        cfg.fail_short();
        return false;
    }
    return true;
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

LinkRecord new_link_record(const LinkTemplate& tmpl, Revision rev, const NewLink& link) {
    LinkRecord record = tmpl.record;
    put_counted(record.data() + kNameOffset, kNameWidth, link.name);
    if (rev == Revision::V158) put_address(record.data() + kLinkAddressOffset, link.address);
    put_counted(record.data() + kPasswordOffset, kPasswordWidth, link.password);
    put_counted(record.data() + kCommentOffset, kCommentWidth, kLinkComment);
    return record;
}

WalkResult add_link(CopyStream& cfg, Revision rev, const Address& wanted, const NewLink& link,
                    const WalkListener& listener) {
    cfg.set_part("revision");
    if (!write_u16(cfg, rev == Revision::V158 ? kRevision158 : kRevision160) ||
        !copy_head(cfg, rev))
        return WalkResult::Failed;
    LinkTemplate tmpl;
    switch (copy_links(cfg, rev, wanted, &tmpl, listener.on_match)) {
        case LinkScan::Ok:
            break;
        case LinkScan::Failed:
            return WalkResult::Failed;
        case LinkScan::Full:
            return WalkResult::Full;
    }
    if (!tmpl.found) return WalkResult::NoDefault;
    if (listener.on_template) listener.on_template(tmpl);
    const LinkRecord record = new_link_record(tmpl, rev, link);
    if (!write_new_link(cfg, rev, record, tmpl, link.address) || !copy_tail(cfg, rev) ||
        !cfg.flush())
        return WalkResult::Failed;
    return WalkResult::Added;
}

}  // namespace brennick
