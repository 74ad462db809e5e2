// FILESCAN.CFG fixtures for both revisions, built from the byte builders, and the bytes a
// correct run must produce from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"

namespace fixture {

struct Addr {
    std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// Bytes in a recognisable pattern, so that a stretch copied to the wrong place shows.
inline std::string pattern(std::size_t n, std::uint8_t seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((seed + i * 7 + i / 251) & 0xFF);
    return s;
}

inline support::Bytes& put_addr(support::Bytes& b, const Addr& a) {
    return b.addr(a.zone, a.net, a.node, a.point);
}

// A counted string in a field of `width` bytes, `pad` behind the text.
inline std::string counted_field(std::string_view text, std::size_t width, char pad) {
    return support::Bytes()
        .u8(static_cast<std::uint8_t>(text.size()))
        .padded(text, width - 1, pad)
        .str();
}

// A 429-byte link record; its opaque stretches follow from `seed`.
inline std::string link_record(std::string_view name, const Addr& address,
                               std::string_view password, std::string_view comment,
                               std::uint8_t seed, char pad = '\0') {
    support::Bytes b;
    b.raw(counted_field(name, 36, pad));
    put_addr(b, address);
    b.raw(pattern(264, seed));
    b.raw(counted_field(password, 9, pad));
    b.raw(counted_field(comment, 60, pad));
    b.raw(pattern(52, static_cast<std::uint8_t>(seed + 1)));
    return b.str();
}

struct Link {
    std::string name;
    std::string password;
    Addr record_address;            // the record's own address field
    std::vector<std::string> list;  // the link's list of counted strings (with 2 bytes each)
    std::vector<Addr> addresses;    // 1.60: the link's address list
    std::uint8_t seed = 0;          // its opaque bytes
    char pad = '.';                 // what stands behind the texts of its fields
    std::string comment = "old comment";

    // The two bytes that follow address entry i.
    std::string entry_extra(std::size_t i) const {
        return pattern(2, static_cast<std::uint8_t>(seed + 100 + i));
    }
};

struct Config {
    std::uint16_t revision = 0x0158;
    std::size_t entries8 = 2;   // the list of 8-byte entries in the header
    std::size_t entries48 = 1;  // 1.58: the list of 48-byte entries
    std::size_t entries86 = 1;  // 1.60: the list of 86-byte entries
    std::size_t entries91 = 1;  // the list of 91-byte entries behind the groups
    std::vector<Link> links;
    std::size_t tail = 0;  // 0: the least the revision allows
    bool v160() const { return revision == 0x0160; }
};

// The file cut into the pieces a run treats differently.
struct Built {
    std::string head;   // revision up to the link count
    std::string links;  // every link with its lists, without the count
    std::string tail;
    std::uint16_t count = 0;

    std::string file() const { return head + support::Bytes().u16(count).str() + links + tail; }
};

inline std::string link_bytes(const Config& c, const Link& l) {
    support::Bytes b;
    b.raw(link_record(l.name, l.record_address, l.password, l.comment, l.seed, l.pad));
    b.u16(static_cast<std::uint16_t>(l.list.size()));
    for (std::size_t i = 0; i < l.list.size(); ++i)
        b.counted(l.list[i]).raw(pattern(2, static_cast<std::uint8_t>(l.seed + i)));
    if (c.v160()) {
        b.u16(static_cast<std::uint16_t>(l.addresses.size()));
        for (std::size_t i = 0; i < l.addresses.size(); ++i)
            put_addr(b, l.addresses[i]).raw(l.entry_extra(i));
    }
    return b.str();
}

inline Built build(const Config& c) {
    support::Bytes h;
    h.u16(c.revision).raw(pattern(2, 1)).raw(pattern(36, 2));
    h.u16(static_cast<std::uint16_t>(c.entries8)).raw(pattern(c.entries8 * 8, 3));
    if (!c.v160()) h.u16(static_cast<std::uint16_t>(c.entries48)).raw(pattern(c.entries48 * 48, 4));
    h.raw(pattern(1106, 5));
    if (c.v160()) {
        h.raw(pattern(164, 6));
        h.u16(static_cast<std::uint16_t>(c.entries86)).raw(pattern(c.entries86 * 86, 7));
    }
    // two groups: one with two entries (the first holds a text of 200 characters), one empty
    h.u16(2);
    h.raw(pattern(51, 8)).raw(pattern(36, 9)).u16(2);
    h.counted(std::string(200, 'G')).u8(0x11).counted("area").counted("").raw(pattern(3, 10));
    h.counted("X").u8(0x22).counted("desc").counted("ZZ").raw(pattern(3, 11));
    if (c.v160()) h.raw(pattern(36, 12));
    h.raw(pattern(51, 13)).raw(pattern(36, 14)).u16(0);
    if (c.v160()) h.raw(pattern(36, 15));
    h.u16(static_cast<std::uint16_t>(c.entries91)).raw(pattern(c.entries91 * 91, 16));
    h.u16(2);
    h.raw(pattern(8, 17)).counted("first").raw(pattern(2, 18));
    h.raw(pattern(8, 19)).counted(std::string(255, 'L')).raw(pattern(2, 20));

    Built b;
    b.head = h.str();
    for (const Link& l : c.links) b.links += link_bytes(c, l);
    b.count = static_cast<std::uint16_t>(c.links.size());
    b.tail = pattern(c.tail ? c.tail : (c.v160() ? 2052 : 5001), 21);
    return b;
}

// What the new link must look like behind the last one.
inline std::string new_link_bytes(const Config& c, const Link& tmpl, std::string_view name,
                                  std::string_view password, const Addr& address) {
    support::Bytes b;
    const Addr record_address = c.v160() ? tmpl.record_address : address;
    b.raw(link_record(name.substr(0, 35), record_address, password.substr(0, 8),
                      "Created by Brennick v2.01", tmpl.seed));
    b.u16(0);
    if (c.v160()) {
        b.u16(1);
        put_addr(b, address).raw(tmpl.entry_extra(tmpl.addresses.size() - 1));
    }
    return b.str();
}

}  // namespace fixture
