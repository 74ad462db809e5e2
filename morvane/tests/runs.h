// What the tests of MORVANE share: FASTECHO.CFG files from the product-fixture library (the
// sample configuration and the record a run makes), a byte comparison that says where two
// files differ, the sample control file, and running the built program in a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "examples/generator/fixtures.h"
#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "tests/support/support.h"

namespace morvane_test {

namespace fastecho = fixtures::fastecho;
using Config = fastecho::Config;
using Node = fastecho::Node;

inline std::string cp437(std::string_view utf8) {
    return platform::utf8_to_cp437(utf8);
}

inline const std::string kBanner =
    cp437("MORVANE v1.22\nTrägt einen neuen Point in die Konfiguration von FastEcho ein.");

inline std::vector<std::string> control_lines() {
    return {"; control file of a new point", "FastEcho.CFG=FASTECHO.CFG", "Pointnummer=2:240/5.17",
            "Default_Point=2:240/5",         "Name=Hans Muster",          "PKT_Passwort=PKTPASS1",
            "Afix_Passwort=AFIXPASS"};
}

inline std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Extension data of `length` bytes in all (0, or at least a block header's 6): one block of
// origin lines MORVANE only copies, its bytes a pattern of `seed`.
inline std::vector<fastecho::ExtensionBlock> extension_of(std::size_t length, std::uint32_t seed) {
    if (length == 0) return {};
    return {{fastecho::kOrigins, fixtures::pattern(length - fastecho::kBlockHeader, seed)}};
}

// The node's own entry, the default entry of the control file, and a point.
inline const Node kBoss{{2, 240, 5, 0}, std::nullopt, "Der Boss", "BOSSPKT",
                        "BOSSAF",       {0, 2, 5},    0x11};
inline const Node kPoint3{{2, 240, 5, 3}, std::nullopt, "Point 3", "P3", "A3", {1}, 0x12};

// FASTECHO.CFG as FastEcho's setup writes it, with node records of 200 bytes (MaxAreas 840),
// the two nodes above and six areas in two groups.
inline Config sample_config() {
    Config c;
    c.akas = {{2, 240, 5, 0}, {2, 240, 0, 0}};
    c.max_areas = (200 - fastecho::kNodeFixed) * 8;
    c.nodes = {kBoss, kPoint3};
    c.areas = {{"HAMBURG.LOCAL", 0, 21}, {"HAMBURG.TALK", 0, 22}, {"GER.FASTECHO", 1, 23},
               {"GER.SYSOP", 1, 24},     {"GER.TALK", 1, 25},     {"FIDO.SUPPORT", 0, 26}};
    c.seed = 5;
    return c;
}

// sample_config() with MaxNodes 16 and a group default for each entry of `linked`, its node
// bitmap linking the nodes the entry names. `nodes` replace the sample's node list when given.
inline Config structured_config(const std::vector<std::vector<std::size_t>>& linked,
                                const std::vector<Node>* nodes = nullptr) {
    Config c = sample_config();
    if (nodes) c.nodes = *nodes;
    c.max_nodes = 16;
    std::string defaults;
    for (std::size_t g = 0; g < linked.size(); ++g)
        defaults += fastecho::group_default(c, static_cast<std::uint8_t>(g), linked[g]);
    std::vector<fastecho::ExtensionBlock> blocks = fastecho::standard_extension(c);
    for (fastecho::ExtensionBlock& b : blocks)
        if (b.type == fastecho::kGroupDefaults) b.data = defaults;
    c.extension = blocks;
    return c;
}

// The entry a run with control_lines() appends to sample_config(): the default entry with
// the new address, name and passwords.
inline Node sample_added(std::uint16_t point = 17, const std::string& name = "Hans Muster",
                         const std::string& pkt = "PKTPASS1") {
    Node n = kBoss;
    n.address = {2, 240, 5, point};
    n.second = std::nullopt;
    n.name = name;
    n.packet_password = pkt;
    n.areafix_password = "AFIXPASS";
    return n;
}

// What the file must look like after `added` has been appended to the node list.
inline std::string with_added(Config c, const Node& added) {
    c.nodes.push_back(added);
    return fastecho::build(c);
}

// The record a run makes from the template record `tmpl`, written field by field at the
// offsets FastEcho keeps them: the new address as both addresses, the passwords in their 9
// bytes and the name in its 36, each NUL-padded; every other byte is the template's.
inline std::string record_from(std::string tmpl, const fixtures::Address& a,
                               const std::string& name, const std::string& pkt,
                               const std::string& afix) {
    const auto padded = [](const std::string& s, std::size_t n) {
        return support::Bytes().padded(s, n).str();
    };
    tmpl.replace(0, 8, fixtures::address_bytes(a));
    tmpl.replace(8, 8, fixtures::address_bytes(a));
    tmpl.replace(27, 9, padded(pkt, 9));
    tmpl.replace(36, 9, padded(afix, 9));
    tmpl.replace(59, 36, padded(name, 36));
    return tmpl;
}

// Compares two files' bytes; on a difference tells where, not the whole content.
inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size()
                                         << ", first difference at offset " << i;
}

inline support::RunResult morvane(const support::TempDir& dir, std::vector<std::string> args,
                                  support::RunOptions o = {}) {
    o.cwd = dir.path();
    o.unset_env.push_back("QUILDAR_IDEMPOTENT");  // a test that wants it sets it in o.env
    return support::run(support::program("morvane"), args, o);
}

using support::native;  // a name as the program writes it in its messages

// The folder's full path as the program names files in its messages, with a separator.
inline std::string full(const support::TempDir& dir) {
    return std::filesystem::canonical(dir.path()).string() + native("/");
}

inline std::set<std::string> names_in(const std::filesystem::path& p) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(p))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace morvane_test
