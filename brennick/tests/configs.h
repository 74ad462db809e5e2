// The FILESCAN.CFG contents the tests start from, built by the product-fixture library, and
// the link a correct run adds behind the last one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"

namespace brennick_test {

namespace filescan = fixtures::filescan;

// A link of the file: `address` is the record's own address field (the link's address in
// 1.58), `addresses` the address list of 1.60. Behind the texts of its counted fields stand
// dots, which a new link made from it must not take over.
inline filescan::Link link(const std::string& name, const std::string& password,
                           const fixtures::Address& address, std::vector<std::string> echoes,
                           std::vector<fixtures::Address> addresses, std::uint32_t seed) {
    filescan::Link l;
    l.name = name;
    l.password = password;
    l.address = address;
    l.echoes = std::move(echoes);
    l.addresses = std::move(addresses);
    l.seed = seed;
    l.pad = '.';
    return l;
}

// A configuration of the revision with two own addresses; two file area groups, one with
// two areas (the first with a tag of 200 characters) and one empty; two uplinks, the second
// with a text of 255 characters. The links are the caller's.
inline filescan::Config config(std::uint16_t revision) {
    filescan::Config c;
    c.revision = revision;
    c.own = {{2, 240, 1, 0}, {2, 240, 0, 0}};
    c.groups = {
        {"Gruppe A", {{std::string(200, 'G'), 0x11, "area", ""}, {"X", 0x22, "desc", "ZZ"}}},
        {"Gruppe B", {}}};
    c.uplinks = {{{2, 240, 0, 0}, "first"}, {{2, 2, 2, 0}, std::string(255, 'L')}};
    c.seed = 7;
    return c;
}

// What the new link must look like behind the last one: the template's record with the
// name cut to 35 characters, the password to 8, BRENNICK's comment and NULs behind the
// texts; no list of counted strings; in 1.60 an address list of the new address alone, with
// the two bytes behind the template's last entry (the record's address field stays the
// template's), in 1.58 the new address in the record.
inline std::string new_link_bytes(const filescan::Config& c, const filescan::Link& tmpl,
                                  const std::string& name, const std::string& password,
                                  const fixtures::Address& address) {
    filescan::Link l = tmpl;
    l.name = name.substr(0, 35);
    l.password = password.substr(0, 8);
    l.comment = "Created by Brennick v2.01";
    l.pad = '\0';
    l.echoes = {};
    l.addresses = {address};
    l.extras = {filescan::entry_extra(tmpl, tmpl.addresses.size() - 1)};
    if (c.revision == filescan::k158) l.address = address;
    return filescan::link_bytes(c, l);
}

}  // namespace brennick_test
