// What the tests that run the built program share: the sample control file and
// configuration, and running the program in a folder.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "platform/cp437.h"
#include "tests/support/support.h"

namespace morvane_test {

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

inline Config sample_config() {
    Config c;
    c.record_size = 200;
    c.extension = pattern(5000, 5);
    c.records = {
        node_record(200,
                    Node{{2, 240, 5, 0}, {2, 240, 5, 0}, "BOSSPKT", "BOSSAF", "Der Boss", 0x11}),
        node_record(200, Node{{2, 240, 5, 3}, {2, 240, 5, 3}, "P3", "A3", "Point 3", 0x12})};
    c.rest = pattern(7000, 6);
    return c;
}

// sample_config() as FastEcho's setup writes it: the extension data a row of blocks, among
// them two group defaults whose node bitmaps (room for 16 nodes) link the nodes `linked`
// names. `records` replace the sample's node list when given.
inline Config structured_config(const std::vector<std::vector<std::size_t>>& linked,
                                const std::vector<std::string>* records = nullptr) {
    Config c = sample_config();
    if (records) c.records = *records;
    c.max_nodes = 16;
    c.group_default_size = 30 + 16 / 8;
    std::string defaults;
    for (std::size_t g = 0; g < linked.size(); ++g)
        defaults += group_default(c.group_default_size, c.max_nodes, static_cast<unsigned>(g + 40),
                                  linked[g]);
    c.extension =
        block(0x0007, pattern(84, 41)) + block(0x000D, pattern(72, 42)) + block(0x000C, defaults);
    return c;
}

// The record a run with control_lines() appends to sample_config().
inline std::string sample_added(std::uint16_t point = 17, const std::string& name = "Hans Muster",
                                const std::string& pkt = "PKTPASS1") {
    return node_record(200,
                       Node{{2, 240, 5, point}, {2, 240, 5, point}, pkt, "AFIXPASS", name, 0x11});
}

inline support::RunResult morvane(const support::TempDir& dir, std::vector<std::string> args,
                                  support::RunOptions o = {}) {
    o.cwd = dir.path();
    return support::run(support::program("morvane"), args, o);
}

// The folder's full path as the program names files in its messages, with a "/".
inline std::string full(const support::TempDir& dir) {
    return std::filesystem::canonical(dir.path()).string() + "/";
}

inline std::set<std::string> names_in(const std::filesystem::path& p) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(p))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace morvane_test
