// The FASTECHO.CFG layer and the walk over the file, on files built byte by byte.
#include "fecfg.h"

#include <string>
#include <vector>

#include "fixture.h"
#include "gtest/gtest.h"
#include "platform/file.h"
#include "tests/support/support.h"
#include "walk.h"

namespace {

using morvane::Address;
using morvane::NodeRecord;
using morvane::WalkEnd;
using morvane_test::Config;
using morvane_test::Node;
using morvane_test::node_record;

TEST(NodeRecordFields, TextsAreCutAndPaddedToTheirWidth) {
    struct Case {
        std::string value;
        std::string pkt_bytes;   // the 9 bytes at offset 27
        std::string name_bytes;  // the 36 bytes at offset 59
    } cases[] = {
        {"", std::string(9, '\0'), std::string(36, '\0')},
        {"ABCDEFGH", "ABCDEFGH" + std::string(1, '\0'), "ABCDEFGH" + std::string(28, '\0')},
        // as wide as the field: no terminating NUL
        {"ABCDEFGHI", "ABCDEFGHI", "ABCDEFGHI" + std::string(27, '\0')},
        {std::string(36, 'n'), "nnnnnnnnn", std::string(36, 'n')},
        {std::string(40, 'x'), "xxxxxxxxx", std::string(36, 'x')},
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
        // reading stops at the first NUL or at the field's end, never behind it
        EXPECT_EQ(r.pkt_password(), c.value.substr(0, 9));
        EXPECT_EQ(r.areafix_password(), c.value.substr(0, 9));
        EXPECT_EQ(r.name(), c.value.substr(0, 36));
    }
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

// Events seen during a walk.
struct Seen : morvane::WalkEvents {
    int count = -1;
    int matches = 0;
    std::string template_name;
    void header_copied(const morvane::Header& h) override { count = h.node_count; }
    void default_entry_found() override { ++matches; }
    void template_chosen(const NodeRecord& t) override { template_name = t.name(); }
};

struct Walked {
    WalkEnd end;
    std::string out;
    Seen seen;
};

Walked walk(const std::string& file, const morvane::NewPoint& point) {
    support::TempDir dir;
    dir.write("FASTECHO.CFG", file);
    platform::File in, out;
    EXPECT_TRUE(platform::File::open((dir / "FASTECHO.CFG").string(), platform::kRead, &in).ok());
    EXPECT_TRUE(
        platform::File::open((dir / "new").string(), platform::kWrite | platform::kCreate, &out)
            .ok());
    Walked w{};
    std::uint16_t revision = 0;
    morvane::StepResult r = morvane::read_revision(in, &revision);
    if (!r.ok()) {
        w.end = WalkEnd::kShort;
        EXPECT_EQ(r.fault, morvane::Fault::kShort);
        return w;
    }
    w.end = morvane::add_point(in, out, revision, point, w.seen).end;
    out.close();
    w.out = dir.read("new");
    return w;
}

const morvane::NewPoint kPoint{
    {2, 240, 5, 17}, {2, 240, 5, 0}, "Hans Muster", "PKTPASS1", "AFIXPASS2"};

// The record the walk must append, for a template with this fill byte and size.
std::string expected_record(std::size_t size, std::uint8_t fill) {
    return node_record(
        size, Node{{2, 240, 5, 17}, {2, 240, 5, 17}, "PKTPASS1", "AFIXPASS2", "Hans Muster", fill});
}

Node node(morvane_test::Addr a, std::string name, std::uint8_t fill) {
    return Node{a, {9, 9, 9, 9}, "old", "oldafix", std::move(name), fill};
}

TEST(Walk, CopiesEverythingAndAppendsOneRecordFromTheLastDefaultEntry) {
    struct Case {
        const char* what;
        std::uint16_t size;
        std::size_t extension;
        std::vector<Node> nodes;
        std::uint8_t template_fill;
        int matches;
    } cases[] = {
        {"one default, no extension", 200, 0, {node({2, 240, 5, 0}, "Boss", 0x11)}, 0x11, 1},
        {"extension of exactly one block",
         95,
         4096,
         {node({1, 1, 1, 0}, "Other", 0x21), node({2, 240, 5, 0}, "Boss", 0x22)},
         0x22,
         1},
        {"extension one byte over a block",
         1024,
         4097,
         {node({2, 240, 5, 0}, "Boss", 0x31), node({3, 3, 3, 3}, "Other", 0x32)},
         0x31,
         1},
        {"two defaults: the second is the template",
         300,
         70000,
         {node({2, 240, 5, 0}, "First", 0x41), node({2, 240, 5, 1}, "Point", 0x42),
          node({2, 240, 5, 0}, "Second", 0x43)},
         0x43,
         2},
        {"the new address exists already",
         200,
         10,
         {node({2, 240, 5, 17}, "Same", 0x51), node({2, 240, 5, 0}, "Boss", 0x52)},
         0x52,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg;
        cfg.record_size = c.size;
        cfg.extension = morvane_test::pattern(c.extension, 3);
        for (const auto& n : c.nodes) cfg.records.push_back(node_record(c.size, n));
        cfg.rest = morvane_test::pattern(9000, 4);
        Walked w = walk(morvane_test::build(cfg), kPoint);
        ASSERT_EQ(w.end, WalkEnd::kAdded);
        EXPECT_TRUE(morvane_test::same_bytes(
            w.out, morvane_test::with_added(cfg, expected_record(c.size, c.template_fill))));
        EXPECT_EQ(w.seen.count, static_cast<int>(c.nodes.size()));
        EXPECT_EQ(w.seen.matches, c.matches);
    }
}

TEST(Walk, MatchesOnAllFourPartsOfTheFirstAddressOnly) {
    Config cfg;
    cfg.record_size = 100;
    // each differs from 2:240/5.0 in one part; the last carries it as its second address
    for (morvane_test::Addr a :
         {morvane_test::Addr{2, 240, 5, 1}, {1, 240, 5, 0}, {2, 241, 5, 0}, {2, 240, 6, 0}})
        cfg.records.push_back(node_record(100, node(a, "n", 0x61)));
    cfg.records.push_back(
        node_record(100, Node{{7, 7, 7, 7}, {2, 240, 5, 0}, "p", "a", "second", 0x62}));
    Walked w = walk(morvane_test::build(cfg), kPoint);
    EXPECT_EQ(w.end, WalkEnd::kDefaultMissing);
    EXPECT_EQ(w.seen.matches, 0);
}

TEST(Walk, RefusesWhatItCannotHandle) {
    Config good;
    good.record_size = 200;
    good.extension = "ext";
    good.records = {node_record(200, node({2, 240, 5, 0}, "Boss", 0x71)),
                    node_record(200, node({2, 240, 5, 3}, "Point", 0x72))};
    good.rest = "areas";
    const std::string file = morvane_test::build(good);
    const std::size_t list_at = morvane::kHeaderSize + 3;

    auto with = [&](auto change) {
        Config c = good;
        change(c);
        return morvane_test::build(c);
    };
    struct Case {
        const char* what;
        std::string file;
        WalkEnd end;
    } cases[] = {
        {"empty file", "", WalkEnd::kShort},
        {"ends in the revision", file.substr(0, 1), WalkEnd::kShort},
        {"ends in the header", file.substr(0, 3000), WalkEnd::kShort},
        {"ends in the extension", file.substr(0, morvane::kHeaderSize + 2), WalkEnd::kShort},
        {"ends in the first record", file.substr(0, list_at + 100), WalkEnd::kShort},
        {"ends between records", file.substr(0, list_at + 200), WalkEnd::kShort},
        {"ends in the last record", file.substr(0, list_at + 399), WalkEnd::kShort},
        {"node count beyond the records", with([](Config& c) { c.node_count = 5; }),
         WalkEnd::kShort},
        {"record size 0", with([](Config& c) { c.record_size = 0; }), WalkEnd::kBadRecordSize},
        {"record size 1025", with([](Config& c) { c.record_size = 1025; }),
         WalkEnd::kBadRecordSize},
        {"node count at its limit", with([](Config& c) { c.node_count = 0xffff; }),
         WalkEnd::kNodeListFull},
        {"no node at all", with([](Config& c) { c.records.clear(); }), WalkEnd::kDefaultMissing},
        // the rest may be empty: the node list is complete
        {"ends right behind the node list", file.substr(0, list_at + 400), WalkEnd::kAdded},
    };
    for (const auto& c : cases) {
        Walked w = walk(c.file, kPoint);
        EXPECT_EQ(w.end, c.end) << c.what;
    }
}

TEST(Walk, ReportsAFailedWrite) {
    Config cfg;
    cfg.records = {node_record(200, node({2, 240, 5, 0}, "Boss", 0x11))};
    support::TempDir dir;
    dir.write("FASTECHO.CFG", morvane_test::build(cfg));
    dir.write("new", "");
    platform::File in, out;
    ASSERT_TRUE(platform::File::open((dir / "FASTECHO.CFG").string(), platform::kRead, &in).ok());
    // opened for reading only, so every write fails
    ASSERT_TRUE(platform::File::open((dir / "new").string(), platform::kRead, &out).ok());
    std::uint16_t revision = 0;
    ASSERT_TRUE(morvane::read_revision(in, &revision).ok());
    morvane::WalkEvents none;
    EXPECT_EQ(morvane::add_point(in, out, revision, kPoint, none).end, WalkEnd::kWriteFailed);
}

}  // namespace
