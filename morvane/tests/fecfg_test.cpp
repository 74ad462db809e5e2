// The FASTECHO.CFG layer and the walk over the file, on files from the product-fixture
// library.
#include "fecfg.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file.h"
#include "runs.h"
#include "tests/support/support.h"
#include "walk.h"

namespace {

using morvane::Address;
using morvane::NodeRecord;
using morvane::WalkEnd;
using morvane_test::Config;
using morvane_test::Node;
using morvane_test::same_bytes;
namespace fastecho = fixtures::fastecho;

TEST(NodeRecordFields, TextsAreCutAndPaddedAndKeepTheirNul) {
    struct Case {
        std::string value;
        std::string pkt_bytes;   // the 9 bytes at offset 27
        std::string name_bytes;  // the 36 bytes at offset 59
    } cases[] = {
        {"", std::string(9, '\0'), std::string(36, '\0')},
        {"ABCDEFGH", "ABCDEFGH" + std::string(1, '\0'), "ABCDEFGH" + std::string(28, '\0')},
        // FastEcho's readers take the fields as C strings: the last byte stays NUL
        {"ABCDEFGHI", "ABCDEFGH" + std::string(1, '\0'), "ABCDEFGHI" + std::string(27, '\0')},
        {std::string(35, 'n'), "nnnnnnnn" + std::string(1, '\0'), std::string(35, 'n') + '\0'},
        {std::string(36, 'n'), "nnnnnnnn" + std::string(1, '\0'), std::string(35, 'n') + '\0'},
        {std::string(40, 'x'), "xxxxxxxx" + std::string(1, '\0'), std::string(35, 'x') + '\0'},
    };
    for (const auto& c : cases) {
        NodeRecord r;
        // a record whose bytes are all 0xEE, so no field can lean on a NUL behind it
        r.assign(std::string(300, '\xee').data(), 300);
        r.set_pkt_password(c.value);
        r.set_areafix_password(c.value);
        r.set_name(c.value);
        std::string bytes(r.data(), r.size());
        EXPECT_EQ(bytes.substr(27, 9), c.pkt_bytes) << c.value;
        EXPECT_EQ(bytes.substr(36, 9), c.pkt_bytes) << c.value;
        EXPECT_EQ(bytes.substr(59, 36), c.name_bytes) << c.value;
        // the neighbours of the fields are untouched
        EXPECT_EQ(bytes.substr(16, 11), std::string(11, '\xee'));
        EXPECT_EQ(bytes.substr(45, 14), std::string(14, '\xee'));
        EXPECT_EQ(bytes.substr(95), std::string(205, '\xee'));
        EXPECT_EQ(r.pkt_password(), c.value.substr(0, 8));
        EXPECT_EQ(r.areafix_password(), c.value.substr(0, 8));
        EXPECT_EQ(r.name(), c.value.substr(0, 35));
    }
    // a field that an older program filled to its end is read up to its end, never behind it
    NodeRecord full;
    full.assign(std::string(300, 'z').data(), 300);
    EXPECT_EQ(full.pkt_password(), std::string(9, 'z'));
    EXPECT_EQ(full.areafix_password(), std::string(9, 'z'));
    EXPECT_EQ(full.name(), std::string(36, 'z'));
}

TEST(NodeRecordFields, AddressesAreFourLittleEndianWords) {
    NodeRecord r;
    r.assign(std::string(100, '\0').data(), 100);
    r.set_address({0x0102, 0x0304, 0x0506, 0x0708});
    r.set_second_address({0xa1b2, 0, 0xffff, 1});
    std::string bytes(r.data(), 16);
    EXPECT_EQ(bytes, std::string("\x02\x01\x04\x03\x06\x05\x08\x07"
                                 "\xb2\xa1\x00\x00\xff\xff\x01\x00",
                                 16));
    EXPECT_EQ(r.address(), (Address{0x0102, 0x0304, 0x0506, 0x0708}));
    EXPECT_EQ(morvane::record_address(r.data(), r.size()), r.address());
}

// Events seen during a check.
struct Seen : morvane::WalkEvents {
    int count = -1;
    int matches = 0;
    std::string template_name;
    void header_read(const morvane::Header& h) override { count = h.node_count; }
    void default_entry_found() override { ++matches; }
    void template_chosen(const NodeRecord& t) override { template_name = t.name(); }
};

struct Walked {
    WalkEnd end;
    std::string out;  // the file after the change (for kReady)
    Seen seen;
    morvane::Plan plan;
};

// Checks `file` and, when the check passes, writes the change through a rewrite.
Walked walk(const std::string& file, const morvane::Request& request) {
    support::TempDir dir;
    dir.write("FASTECHO.CFG", file);
    platform::Rewrite rw;
    EXPECT_TRUE(
        rw.open((dir / "FASTECHO.CFG").string(), {.temp_name = "morvane.$$$", .backup = ""}).ok());
    Walked w{};
    w.end = morvane::plan_change(rw.source(), rw.source_size(), request, &w.plan, w.seen).end;
    if (w.end == WalkEnd::kReady) {
        EXPECT_TRUE(morvane::write_change(rw, w.plan)) << rw.status().message();
        EXPECT_TRUE(rw.commit().ok()) << rw.status().message();
    }
    w.out = dir.read("FASTECHO.CFG");
    return w;
}

const morvane::Request kPoint{morvane::Job::kAdd, {2, 240, 5, 17}, {2, 240, 5, 0},
                              "Hans Muster",      "PKTPASS1",      "AFIXPASS"};

// The entry the walk must append, made from the template `t`.
Node expected_node(const Node& t) {
    return Node{{2, 240, 5, 17}, std::nullopt, "Hans Muster", "PKTPASS1",
                "AFIXPASS",      t.areas,      t.seed};
}

// A node whose second address differs from its first; its other bytes follow from `seed`.
Node node(const fixtures::Address& a, std::string name, std::uint32_t seed) {
    return Node{a, fixtures::Address{9, 9, 9, 9}, std::move(name), "old", "oldafix", {1, 4}, seed};
}

// A configuration with node records of `size` bytes (MaxAreas (size - 95) x 8).
Config sized(std::size_t size) {
    Config c;
    c.max_areas = static_cast<std::uint16_t>((size - fastecho::kNodeFixed) * 8);
    return c;
}

TEST(Walk, CopiesEverythingAndAppendsOneRecordFromTheLastDefaultEntry) {
    struct Case {
        const char* what;
        std::uint16_t size;
        std::size_t extension;
        std::vector<Node> nodes;
        std::size_t template_index;
        int matches;
    } cases[] = {
        {"one default, no extension", 200, 0, {node({2, 240, 5, 0}, "Boss", 0x11)}, 0, 1},
        {"extension of exactly one block",
         95,
         4096,
         {node({1, 1, 1, 0}, "Other", 0x21), node({2, 240, 5, 0}, "Boss", 0x22)},
         1,
         1},
        {"extension one byte over a block",
         1024,
         4097,
         {node({2, 240, 5, 0}, "Boss", 0x31), node({3, 3, 3, 3}, "Other", 0x32)},
         0,
         1},
        // (linked to other areas than the first: FastEcho's own bytes of both records are 0,
        // so only the areas tell which one the new record was copied from)
        {"two defaults: the second is the template",
         300,
         70000,
         {node({2, 240, 5, 0}, "First", 0x41), node({2, 240, 5, 1}, "Point", 0x42),
          Node{{2, 240, 5, 0},
               fixtures::Address{9, 9, 9, 9},
               "Second",
               "old",
               "oldafix",
               {2, 7},
               0x43}},
         2,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg = sized(c.size);
        cfg.extension = morvane_test::extension_of(c.extension, 3);
        cfg.nodes = c.nodes;
        cfg.trailing = fixtures::pattern(9000, 4);  // area records and whatever follows
        const std::string old = fastecho::build(cfg);
        Walked w = walk(old, kPoint);
        ASSERT_EQ(w.end, WalkEnd::kReady);
        const Node& t = c.nodes[c.template_index];
        EXPECT_TRUE(same_bytes(w.out, morvane_test::with_added(cfg, expected_node(t))));
        // the new record, field by field, from the template's bytes
        const fastecho::Layout l = fastecho::layout(cfg);
        EXPECT_EQ(
            w.out.substr(l.areas, c.size),
            morvane_test::record_from(old.substr(l.node_list + c.template_index * c.size, c.size),
                                      {2, 240, 5, 17}, "Hans Muster", "PKTPASS1", "AFIXPASS"));
        EXPECT_EQ(w.seen.count, static_cast<int>(c.nodes.size()));
        EXPECT_EQ(w.seen.matches, c.matches);
    }
}

// An address never gets a second entry: a file whose records hold the new address as a
// first address is refused once every other check has passed, and left as it was, without
// a template chosen. A record that carries it as its second address only does not hold it.
TEST(Walk, NeverAddsASecondEntryForAnAddress) {
    const Node same = node({2, 240, 5, 17}, "Same", 0x51);
    const Node boss = node({2, 240, 5, 0}, "Boss", 0x52);
    const Node second_only{{7, 7, 7, 7}, fixtures::Address{2, 240, 5, 17}, "Second", "p", "a", {},
                           0x53};
    std::vector<Node> full_table{same, boss};
    for (std::uint16_t i = 1; i <= 6; ++i) full_table.push_back(node({3, 3, 3, i}, "n", 0x54));
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        std::uint16_t max_nodes;
        WalkEnd end;
    } cases[] = {
        {"before the default entry", {same, boss}, 512, WalkEnd::kAlreadyThere},
        {"behind the default entry", {boss, same}, 512, WalkEnd::kAlreadyThere},
        {"as a second address only", {boss, second_only}, 512, WalkEnd::kReady},
        {"there, but the node table is full", full_table, 8, WalkEnd::kNodeTableFull},
        {"there, but no default entry", {same}, 512, WalkEnd::kDefaultMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg = sized(200);
        cfg.max_nodes = c.max_nodes;
        cfg.nodes = c.nodes;
        const std::string file = fastecho::build(cfg);
        Walked w = walk(file, kPoint);
        EXPECT_EQ(w.end, c.end);
        if (c.end == WalkEnd::kReady) {
            EXPECT_TRUE(same_bytes(w.out, morvane_test::with_added(cfg, expected_node(boss))));
            continue;
        }
        EXPECT_EQ(w.out, file);
        EXPECT_EQ(w.seen.template_name, "");
    }
}

TEST(Walk, MatchesOnAllFourPartsOfTheFirstAddressOnly) {
    Config cfg = sized(100);
    // each differs from 2:240/5.0 in one part; the last carries it as its second address
    for (fixtures::Address a :
         {fixtures::Address{2, 240, 5, 1}, {1, 240, 5, 0}, {2, 241, 5, 0}, {2, 240, 6, 0}})
        cfg.nodes.push_back(node(a, "n", 0x61));
    cfg.nodes.push_back(
        Node{{7, 7, 7, 7}, fixtures::Address{2, 240, 5, 0}, "second", "p", "a", {}, 0x62});
    Walked w = walk(fastecho::build(cfg), kPoint);
    EXPECT_EQ(w.end, WalkEnd::kDefaultMissing);
    EXPECT_EQ(w.seen.matches, 0);
}

TEST(Walk, RefusesWhatItCannotHandle) {
    Config good = sized(200);
    good.extension = morvane_test::extension_of(10, 5);
    good.nodes = {node({2, 240, 5, 0}, "Boss", 0x71), node({2, 240, 5, 3}, "Point", 0x72)};
    good.trailing = "areas";
    const std::string file = fastecho::build(good);
    const std::size_t list_at = fastecho::layout(good).node_list;
    ASSERT_EQ(list_at, morvane::kHeaderSize + 10);

    auto with = [&](auto change) {
        Config c = good;
        change(c);
        return fastecho::build(c);
    };
    const auto record_size = [](std::uint16_t size) {
        return [size](Config& c) {
            c.patches.push_back({fastecho::kNodeRecordSizeAt, fixtures::le16(size)});
        };
    };
    struct Case {
        const char* what;
        std::string file;
        WalkEnd end;
    } cases[] = {
        {"empty file", "", WalkEnd::kShort},
        {"ends in the revision", file.substr(0, 1), WalkEnd::kShort},
        {"revision 5", with([](Config& c) { c.revision = 5; }), WalkEnd::kWrongRevision},
        {"revision 7 and nothing behind it", std::string("\x07\x00", 2), WalkEnd::kWrongRevision},
        {"ends in the header", file.substr(0, 3000), WalkEnd::kShort},
        {"ends in the extension", file.substr(0, morvane::kHeaderSize + 2), WalkEnd::kShort},
        {"ends in the first record", file.substr(0, list_at + 100), WalkEnd::kShort},
        {"ends between records", file.substr(0, list_at + 200), WalkEnd::kShort},
        {"ends in the last record", file.substr(0, list_at + 399), WalkEnd::kShort},
        {"node count beyond the records", with([](Config& c) { c.node_count = 5; }),
         WalkEnd::kShort},
        {"record size 0", with(record_size(0)), WalkEnd::kBadRecordSize},
        {"record size 1025", with(record_size(1025)), WalkEnd::kBadRecordSize},
        {"node count at its limit", with([](Config& c) { c.node_count = 0xffff; }),
         WalkEnd::kNodeListFull},
        {"no node at all", with([](Config& c) { c.nodes.clear(); }), WalkEnd::kDefaultMissing},
        // the rest may be empty: the node list is complete
        {"ends right behind the node list", file.substr(0, list_at + 400), WalkEnd::kReady},
    };
    for (const auto& c : cases) {
        Walked w = walk(c.file, kPoint);
        EXPECT_EQ(w.end, c.end) << c.what;
    }
}

TEST(Walk, ReportsAFailedWriteAndLeavesTheOldFile) {
    Config cfg = sized(200);
    cfg.nodes = {node({2, 240, 5, 0}, "Boss", 0x11)};
    const std::string old = fastecho::build(cfg);
    support::TempDir dir;
    dir.write("FASTECHO.CFG", old);
    // a folder at the temporary name: the new file cannot be made
    std::filesystem::create_directory(dir / "morvane.$$$");
    platform::Rewrite rw;
    ASSERT_TRUE(
        rw.open((dir / "FASTECHO.CFG").string(), {.temp_name = "morvane.$$$", .backup = ""}).ok());
    morvane::Plan plan;
    morvane::WalkEvents none;
    ASSERT_EQ(morvane::plan_change(rw.source(), rw.source_size(), kPoint, &plan, none).end,
              WalkEnd::kReady);
    EXPECT_FALSE(morvane::write_change(rw, plan));
    EXPECT_EQ(rw.fault(), platform::Rewrite::Fault::Write);
    EXPECT_FALSE(rw.commit().ok());
    EXPECT_TRUE(same_bytes(dir.read("FASTECHO.CFG"), old));
}

// FastEcho's MaxNodes: the group defaults have a bit for that many nodes, no more.
TEST(Walk, AddsNoNodeBeyondMaxNodes) {
    struct Case {
        const char* what;
        std::uint16_t max_nodes;
        std::size_t nodes;
        WalkEnd end;
    } cases[] = {
        {"room for one more", 8, 7, WalkEnd::kReady},
        {"the table is full", 8, 8, WalkEnd::kNodeTableFull},
        {"more nodes than the table holds", 8, 9, WalkEnd::kNodeTableFull},
        {"MaxNodes 0 is not kept, so not checked", 0, 9, WalkEnd::kReady},
        {"the largest table", 65528, 9, WalkEnd::kReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg = sized(200);
        cfg.max_nodes = c.max_nodes;
        for (std::size_t i = 0; i < c.nodes; ++i)
            cfg.nodes.push_back(node({2, 240, 5, static_cast<std::uint16_t>(i)}, "n", 0x11));
        const std::string file = fastecho::build(cfg);
        Walked w = walk(file, kPoint);
        EXPECT_EQ(w.end, c.end);
        if (c.end != WalkEnd::kReady) {
            EXPECT_EQ(w.out, file);
        }
    }
}

const morvane::Request kRemove17{morvane::Job::kRemove, {2, 240, 5, 17}, {}, "", "", ""};

TEST(Walk, RemovesTheLastEntryWithTheAddressAndLowersTheCount) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> points;  // the node list: points of 2:240/5
        std::size_t gone;                   // the index of the record that goes
    } cases[] = {
        {"the only one", {17}, 0},
        {"the first of three", {17, 1, 2}, 0},
        {"in the middle", {1, 17, 2}, 1},
        {"the last", {1, 2, 17}, 2},
        {"the last of two with the address", {17, 1, 17, 2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg = sized(150);
        // no group defaults: the extension data has no bitmap to keep
        cfg.extension = morvane_test::extension_of(3000, 7);
        for (std::size_t i = 0; i < c.points.size(); ++i)
            cfg.nodes.push_back(node({2, 240, 5, c.points[i]}, "n" + std::to_string(i),
                                     static_cast<std::uint32_t>(0x30 + i)));
        cfg.trailing = fixtures::pattern(5000, 8);
        Walked w = walk(fastecho::build(cfg), kRemove17);
        ASSERT_EQ(w.end, WalkEnd::kReady);
        EXPECT_EQ(w.plan.index, c.gone);
        Config after = cfg;
        after.nodes.erase(after.nodes.begin() + static_cast<std::ptrdiff_t>(c.gone));
        EXPECT_TRUE(same_bytes(w.out, fastecho::build(after)));
    }
    Config none = sized(200);
    none.nodes = {node({2, 240, 5, 1}, "n", 0x11)};
    EXPECT_EQ(walk(fastecho::build(none), kRemove17).end, WalkEnd::kNotFound);
    none.nodes.clear();
    EXPECT_EQ(walk(fastecho::build(none), kRemove17).end, WalkEnd::kNotFound);
}

TEST(NodeBitmaps, ANodeTakenOutMovesTheBitsBehindItDown) {
    struct Case {
        std::string before;  // bit n of the bitmap is character n
        std::size_t index, count;
        std::string after;
    } cases[] = {
        {"1111000000000000", 3, 4, "1110000000000000"},  // the last node
        {"1011000000000000", 0, 4, "0110000000000000"},  // the first
        {"1101100100000000", 2, 9, "1111001000000000"},  // across a byte
        {"1111111111111111", 15, 16, "1111111111111110"},
        {"0000000000000001", 3, 16, "0000000000000010"},
        {"1110000000000011", 1, 4, "1100000000000011"},   // bits beyond the list stay
        {"1111000000000000", 5, 4, "1111000000000000"},   // no such node: nothing moves
        {"1111111111111111", 0, 40, "1111111111111110"},  // more nodes than bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " without " + std::to_string(c.index));
        std::string bitmap(c.before.size() / 8, '\0');
        for (std::size_t n = 0; n < c.before.size(); ++n)
            if (c.before[n] == '1') bitmap[n / 8] |= static_cast<char>(1 << n % 8);
        morvane::remove_node_bit(bitmap.data(), bitmap.size(), c.index, c.count);
        std::string got;
        for (std::size_t n = 0; n < c.before.size(); ++n)
            got += (static_cast<unsigned char>(bitmap[n / 8]) >> n % 8 & 1) ? '1' : '0';
        EXPECT_EQ(got, c.after);
    }
}

// A file as FastEcho's setup writes it, its group defaults (one per entry of `linked`,
// linking the nodes the entry names) in two blocks of their own: the first group's in
// front of the group names, the others behind them, and an empty block of packers last.
Config with_group_defaults(const std::vector<std::uint16_t>& points,
                           const std::vector<std::vector<std::size_t>>& linked) {
    Config cfg = sized(135);
    cfg.max_nodes = 24;
    cfg.akas = {{2, 240, 5, 0}, {2, 240, 0, 0}};
    for (std::size_t g = 0; g < linked.size(); ++g)
        cfg.areas.push_back({"AREA." + std::to_string(g), static_cast<std::uint8_t>(g),
                             static_cast<std::uint32_t>(0x60 + g)});
    for (std::size_t i = 0; i < points.size(); ++i)
        cfg.nodes.push_back(
            node({2, 240, 5, points[i]}, "n", static_cast<std::uint32_t>(0x40 + i)));
    std::string defaults;
    for (std::size_t g = 0; g < linked.size(); ++g)
        defaults += fastecho::group_default(cfg, static_cast<std::uint8_t>(g), linked[g]);
    const std::size_t one = fastecho::group_default_size(cfg);
    const auto standard = [&](std::uint16_t type) {
        for (const fastecho::ExtensionBlock& b : fastecho::standard_extension(cfg))
            if (b.type == type) return b;
        ADD_FAILURE() << "no standard block of type " << type;
        return fastecho::ExtensionBlock{};
    };
    cfg.extension = std::vector<fastecho::ExtensionBlock>{
        standard(fastecho::kAkas),  // the node's own addresses
        {fastecho::kGroupDefaults, defaults.substr(0, one)},
        standard(fastecho::kGroups),  // the group names
        {fastecho::kGroupDefaults, defaults.substr(one)},
        {fastecho::kPackers, ""},
    };
    return cfg;
}

TEST(Walk, ARemovedNodeLeavesTheGroupDefaultsConsistent) {
    const Config before = with_group_defaults({1, 2, 17, 3}, {{0, 2, 3}, {2}, {1, 3}});
    // node 2 (the point 17) goes: node 3 becomes node 2
    const Config after = with_group_defaults({1, 2, 3}, {{0, 2}, {}, {1, 2}});
    Walked w = walk(fastecho::build(before), kRemove17);
    ASSERT_EQ(w.end, WalkEnd::kReady);
    EXPECT_EQ(w.plan.bitmaps.size(), 3u);
    Config want = after;
    for (std::size_t i = 0; i < 3; ++i) want.nodes[i] = before.nodes[i == 2 ? 3 : i];
    EXPECT_TRUE(same_bytes(w.out, fastecho::build(want)));
}

TEST(Walk, ARemovalNeedsGroupDefaultsItCanFind) {
    const Config good = with_group_defaults({1, 17}, {{0}, {1}});
    auto with = [&](auto change) {
        Config c = good;
        change(c);
        return c;
    };
    struct Case {
        const char* what;
        Config cfg;
        WalkEnd end;
    } cases[] = {
        {"a block crosses the end", with([](Config& c) {
             c.extension->push_back({fastecho::kGroups, "abc", 100});
         }),
         WalkEnd::kBadExtension},
        {"a block header crosses the end", with([](Config& c) {
             // the first 4 of the 6 bytes of a group defaults block's header
             c.extension->push_back({0,
                                     fixtures::le16(fastecho::kGroupDefaults) + fixtures::le16(1),
                                     std::nullopt, true});
         }),
         WalkEnd::kBadExtension},
        {"group defaults of another size", with([](Config& c) {
             c.patches.push_back(
                 {fastecho::kGroupDefaultSizeAt,
                  fixtures::le16(static_cast<std::uint16_t>(fastecho::group_default_size(c) + 1))});
         }),
         WalkEnd::kBadExtension},
        {"MaxNodes not a multiple of 8", with([](Config& c) {
             c.patches.push_back({fastecho::kMaxNodesAt, fixtures::le16(23)});
         }),
         WalkEnd::kBadExtension},
        {"a bitmap larger than its record", with([](Config& c) {
             c.patches.push_back({fastecho::kGroupDefaultSizeAt, fixtures::le16(2)});
         }),
         WalkEnd::kBadExtension},
        // the bitmap lies behind the area record: one of another size leaves it unknown
        {"area records one byte longer than the group default's", with([](Config& c) {
             c.patches.push_back({fastecho::kAreaRecordSizeAt, fixtures::le16(191)});
         }),
         WalkEnd::kBadExtension},
        {"no group defaults: their sizes are not looked at", with([](Config& c) {
             std::erase_if(*c.extension, [](const fastecho::ExtensionBlock& b) {
                 return b.type == fastecho::kGroupDefaults;
             });
             c.patches.push_back({fastecho::kAreaRecordSizeAt, fixtures::le16(191)});
         }),
         WalkEnd::kReady},
        {"MaxNodes 0: no bitmaps to keep, the extension is copied", with([](Config& c) {
             c.max_nodes = 0;
             // bytes that form no block
             c.extension = std::vector<fastecho::ExtensionBlock>{
                 {0, fixtures::pattern(77, 3), std::nullopt, true}};
         }),
         WalkEnd::kReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = fastecho::build(c.cfg);
        Walked w = walk(file, kRemove17);
        EXPECT_EQ(w.end, c.end);
        if (c.end != WalkEnd::kReady) {
            EXPECT_EQ(w.out, file);
        }
    }
}

}  // namespace
