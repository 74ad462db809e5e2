// FASTECHO.CFG as nodegen writes it: every count of the header and of the extension blocks
// agrees with what follows, so that FastEcho and the tools that read its setup can walk it.
// The walker itself (fastecho::check) is shown to catch every kind of disagreement.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "tests/support/support.h"

namespace {

using namespace fixtures;
using support::get_u16;
using support::get_u32;

struct Generated {
    std::vector<std::string> options;
    std::size_t records, areas, max_nodes, max_areas;
};

void PrintTo(const Generated& g, std::ostream* os) {
    *os << g.records << " records, " << g.areas << " areas";
    for (const auto& o : g.options) *os << " " << o;
}

class GeneratedFastEcho : public testing::TestWithParam<Generated> {};

TEST_P(GeneratedFastEcho, CountsAgreeWithWhatFollows) {
    const Generated& g = GetParam();
    support::TempDir dir;
    std::vector<std::string> args{"fastecho", dir.path().string()};
    args.insert(args.end(), g.options.begin(), g.options.end());
    const auto made = support::run(support::program("nodegen"), args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string b = dir.read("FASTECHO.CFG");

    ASSERT_GE(b.size(), fastecho::kHeader);
    EXPECT_EQ(get_u16(b, 0), 6);
    EXPECT_EQ(get_u16(b, fastecho::kNodeCountAt), g.records);
    EXPECT_EQ(get_u16(b, fastecho::kAreaCountAt), g.areas);
    EXPECT_EQ(get_u16(b, fastecho::kMaxNodesAt), g.max_nodes);
    EXPECT_EQ(get_u16(b, fastecho::kMaxAreasAt), g.max_areas);
    EXPECT_EQ(get_u16(b, fastecho::kNodeRecordSizeAt), 95 + g.max_areas / 8);
    EXPECT_EQ(get_u16(b, fastecho::kGroupDefaultSizeAt), 16 + 190 + g.max_nodes / 8);
    EXPECT_EQ(get_u16(b, fastecho::kAreaRecordSizeAt), 190);

    // the blocks as a reader meets them: the node's two AKAs come first
    const std::size_t ext = get_u32(b, fastecho::kExtensionLengthAt);
    EXPECT_EQ(get_u16(b, 4644), fastecho::kAkas);
    EXPECT_EQ(get_u32(b, 4646), 2 * fastecho::kAkaEntry);
    std::size_t blocks = 0, sum = 0;
    for (std::size_t at = 4644; at + 6 <= 4644 + ext; ++blocks) {
        sum += 6 + get_u32(b, at + 2);
        at += 6 + get_u32(b, at + 2);
    }
    EXPECT_EQ(blocks, 6u);
    EXPECT_EQ(sum, ext);
    EXPECT_EQ(b.size(), 4644 + ext + g.records * (95 + g.max_areas / 8) + g.areas * 190);
    EXPECT_EQ(fastecho::check(b), "");
}

INSTANTIATE_TEST_SUITE_P(
    , GeneratedFastEcho,
    testing::Values(
        Generated{{}, 4, 8, 72, 1024},
        Generated{{"--records", "300", "--record-size", "1024"}, 300, 8, 368, 7432},
        Generated{{"--records=8", "--max-nodes=8", "--areas=0"}, 8, 0, 8, 1024},
        Generated{{"--max-areas", "8", "--areas", "8"}, 4, 8, 72, 8},
        Generated{{"--records", "65528", "--max-areas", "0", "--areas", "0"}, 65528, 0, 65528, 0}),
    [](const testing::TestParamInfo<Generated>& info) {
        return std::to_string(info.param.records) + "_records_" +
               std::to_string(info.param.max_areas) + "_max_areas_" + std::to_string(info.index);
    });

// FastEcho's tables in the extension data: the block type, where the header counts its
// records, and the size of one (0: the header's group default size; pack routes have none).
struct Table {
    std::uint16_t type;
    std::size_t count_at;
    std::size_t record;
};
const Table kTables[] = {
    {0x0006, fastecho::kGroupDefaultCountAt, 0}, {0x0007, fastecho::kAkaCountAt, 42},
    {0x0008, fastecho::kOriginCountAt, 62},      {0x0009, fastecho::kRouteCountAt, 0},
    {0x000A, fastecho::kPackerCountAt, 74},      {0x100A, fastecho::kPackerCountAt, 74},
    {0x000B, fastecho::kUnpackerCountAt, 64},    {0x100B, fastecho::kUnpackerCountAt, 64},
    {0x000C, fastecho::kGroupCountAt, 36},       {0x000D, fastecho::kForwardCountAt, 160},
};

struct FoundBlock {
    std::uint16_t type;
    std::size_t at, length;  // the data's offset and length
};

// The blocks of the extension data, each with its data's place.
std::vector<FoundBlock> blocks_of(const std::string& b) {
    std::vector<FoundBlock> found;
    const std::size_t end = 4644 + get_u32(b, fastecho::kExtensionLengthAt);
    for (std::size_t at = 4644; at + 6 <= end; at += 6 + get_u32(b, at + 2))
        found.push_back({get_u16(b, at), at + 6, get_u32(b, at + 2)});
    return found;
}

// Every count the header keeps against the block it counts: "" when each block of a counted
// type holds its count of records and every count above 0 has its block.
std::string counts_against_blocks(const std::string& b) {
    std::string wrong;
    std::map<std::size_t, bool> has_block;
    for (const FoundBlock& f : blocks_of(b)) {
        for (const Table& t : kTables) {
            if (t.type != f.type) continue;
            has_block[t.count_at] = true;
            const std::size_t count = get_u16(b, t.count_at);
            const std::size_t record =
                t.type == 0x0006 ? get_u16(b, fastecho::kGroupDefaultSizeAt) : t.record;
            // pack routes have no fixed size: their records share the length evenly
            if (record == 0 ? (count == 0) != (f.length == 0) || (count && f.length % count)
                            : count * record != f.length)
                wrong += "block " + std::to_string(t.type) + " of " + std::to_string(f.length) +
                         " bytes counted " + std::to_string(count) + "; ";
        }
    }
    for (const Table& t : kTables)
        if (get_u16(b, t.count_at) != 0 && !has_block[t.count_at])
            wrong += "a count at " + std::to_string(t.count_at) + " without its block; ";
    return wrong;
}

// The sample node's FASTECHO.CFG as FastEcho reads it: every table where FastEcho looks for
// it, each as long as its count says, a packer for the packer every node names, area records
// of 190 bytes, the group defaults in their own blocks with a node bitmap behind their area
// record.
TEST(FastEchoLayout, TheSampleNodesFileHoldsEveryTableWhereFastEchoLooks) {
    support::TempDir dir;
    const auto made = support::run(support::program("nodegen"), {"sample", dir.path().string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string b = dir.read("fastecho/FASTECHO.CFG");
    ASSERT_EQ(fastecho::check(b), "");
    EXPECT_EQ(counts_against_blocks(b), "");

    std::map<std::uint16_t, FoundBlock> found;
    for (const FoundBlock& f : blocks_of(b)) EXPECT_TRUE(found.emplace(f.type, f).second);
    // the node's two AKAs and their origins, ZIP, ARJ and LHA, groups A and B
    const std::map<std::uint16_t, std::size_t> want = {{0x0007, 2}, {0x0008, 2}, {0x000A, 3},
                                                       {0x000B, 3}, {0x000C, 2}, {0x0006, 2}};
    for (const auto& [type, records] : want) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(found.count(type));
        for (const Table& t : kTables) {
            if (t.type == type) {
                EXPECT_EQ(get_u16(b, t.count_at), records);
            }
        }
    }
    EXPECT_EQ(found.size(), want.size());
    EXPECT_EQ(b.substr(found.at(0x000A).at, 6), std::string("ZIP\0\0\0", 6));
    EXPECT_EQ(b.substr(found.at(0x000C).at, 9), std::string("Gruppe A\0", 9));

    const std::size_t nodes = get_u16(b, 6), areas = get_u16(b, 8);
    const std::size_t record = get_u16(b, 4638), max_nodes = get_u16(b, 4636);
    const std::size_t list = 4644 + get_u32(b, 4640);
    ASSERT_EQ(nodes, 4u);
    EXPECT_EQ(get_u16(b, 4630), 190);
    EXPECT_EQ(b.size(), list + nodes * record + areas * 190);
    EXPECT_EQ(b.substr(list + nodes * record, 13), std::string("HH.ALLGEMEIN\0", 13));
    EXPECT_EQ(b.substr(list + nodes * record + 190, 11), std::string("HH.TECHNIK\0", 11));
    // FastEcho's own bytes of every node are 0: each names packer 0, which the table holds
    for (std::size_t k = 0; k < nodes; ++k) {
        const std::size_t at = list + k * record;
        EXPECT_EQ(b.substr(at + 16, 11), std::string(11, '\0')) << "node " << k;
        EXPECT_EQ(b.substr(at + 45, 14), std::string(14, '\0')) << "node " << k;
    }
    // each group default: its group, 15 bytes, an area record, the bitmap linking node 0
    const std::size_t size = get_u16(b, 4632);
    ASSERT_EQ(size, 16 + 190 + max_nodes / 8);
    for (std::size_t g = 0; g < 2; ++g) {
        const std::size_t at = found.at(0x0006).at + g * size;
        EXPECT_EQ(static_cast<std::size_t>(b[at]), g);
        EXPECT_EQ(b.substr(at + 206, max_nodes / 8),
                  std::string(1, '\1') + std::string(max_nodes / 8 - 1, '\0'));
    }
}

// Every block type FastEcho keeps, the OS/2 packers and unpackers beside the DOS ones, and
// blocks of types it does not count (a BBS's own), which are passed over by their length.
TEST(FastEchoLayout, EveryBlockTypeWalksCleanly) {
    fastecho::Config c;
    c.akas = {{2, 2448, 1000, 0}, {242, 4900, 1000, 0}};
    c.max_nodes = 16;
    c.max_areas = 16;
    c.areas = {{"ONE", 0, 1}, {"TWO", 1, 2}, {"THREE", 2, 3}};
    c.nodes = {{{2, 2448, 1000, 1}, {}, "Anna", "PKT", "FIX", {0, 2}, 3},
               {{2, 2448, 1000, 2}, {}, "Bernd", "PKT", "FIX", {1}, 4}};
    std::map<std::uint16_t, std::string> standard;
    for (const auto& block : fastecho::standard_extension(c)) standard[block.type] = block.data;
    ASSERT_EQ(standard.size(), 6u);
    const std::string routes = pattern(2 * 24, 7);  // two pack routes, their bytes opaque here
    const std::string forwards = pattern(2 * 160, 8);
    const std::string bbs = pattern(13, 9);

    using Blocks = std::vector<fastecho::ExtensionBlock>;
    const auto all = [&](std::size_t os2_packers, const std::string& route_bytes) {
        return Blocks{
            {0x0101, bbs},
            {fastecho::kAkas, standard.at(fastecho::kAkas)},
            {fastecho::kOrigins, standard.at(fastecho::kOrigins)},
            {fastecho::kRoutes, route_bytes, std::nullopt, false, 2},
            {fastecho::kPackers, standard.at(fastecho::kPackers)},
            {fastecho::kOs2Packers, standard.at(fastecho::kPackers).substr(0, os2_packers * 74)},
            {fastecho::kUnpackers, standard.at(fastecho::kUnpackers)},
            {0x0200, ""},
            {fastecho::kOs2Unpackers, standard.at(fastecho::kUnpackers)},
            {fastecho::kGroups, standard.at(fastecho::kGroups)},
            {fastecho::kForwards, forwards},
            {fastecho::kGroupDefaults, standard.at(fastecho::kGroupDefaults)},
            {0x01FF, bbs + bbs},
        };
    };
    c.extension = all(3, routes);
    const std::string b = fastecho::build(c);
    EXPECT_EQ(fastecho::check(b), "");
    EXPECT_EQ(counts_against_blocks(b), "");
    const struct {
        std::size_t at, count;
    } counts[] = {{fastecho::kGroupDefaultCountAt, 3}, {fastecho::kAkaCountAt, 2},
                  {fastecho::kOriginCountAt, 2},       {fastecho::kRouteCountAt, 2},
                  {fastecho::kPackerCountAt, 3},       {fastecho::kUnpackerCountAt, 3},
                  {fastecho::kGroupCountAt, 3},        {fastecho::kForwardCountAt, 2}};
    for (const auto& n : counts) EXPECT_EQ(get_u16(b, n.at), n.count) << "count at " << n.at;
    EXPECT_EQ(blocks_of(b).size(), 13u);
    EXPECT_EQ(b.substr(4644 + 6, 13), bbs);

    // the counts a block shares or keeps for itself, and the blocks FastEcho needs
    const auto without = [&](Blocks blocks, std::uint16_t type) {
        std::erase_if(blocks, [&](const fastecho::ExtensionBlock& x) { return x.type == type; });
        return blocks;
    };
    const struct {
        const char* what;
        Blocks blocks;
        bool counts_agree;
        bool clean;
    } cases[] = {
        {"OS/2 packers only", without(all(3, routes), fastecho::kPackers), true, true},
        {"no pack routes, no forward areafix entries",
         without(without(all(3, routes), fastecho::kRoutes), fastecho::kForwards), true, true},
        {"OS/2 packers one fewer than the DOS ones", all(2, routes), false, false},
        {"two routes of unequal length", all(3, routes + "x"), false, false},
        {"no packer for the packer the nodes name",
         without(without(all(3, routes), fastecho::kPackers), fastecho::kOs2Packers), true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        c.extension = k.blocks;
        const std::string file = fastecho::build(c);
        EXPECT_EQ(counts_against_blocks(file) == "", k.counts_agree) << counts_against_blocks(file);
        EXPECT_EQ(fastecho::check(file) == "", k.clean) << fastecho::check(file);
    }
}

// One small configuration and a fault put into it: the walker names each one.
TEST(FastEchoCheck, FindsEveryCountThatDisagrees) {
    fastecho::Config c;
    c.akas = {{2, 2448, 1000, 0}};
    c.max_nodes = 16;
    c.max_areas = 16;
    c.areas = {{"ONE", 0, 1}, {"TWO", 1, 2}};
    c.nodes = {{{2, 2448, 1000, 1}, {}, "Anna", "PKT", "FIX", {0, 1}, 3},
               {{2, 2448, 1000, 2}, {}, "Bernd", "PKT", "FIX", {1}, 4}};
    const std::string good = fastecho::build(c);
    ASSERT_EQ(fastecho::check(good), "");
    const fastecho::Layout l = fastecho::layout(c);
    ASSERT_EQ(good.size(), l.end);

    // the offset of each block's header, by type
    std::map<std::uint16_t, std::size_t> block;
    for (std::size_t at = 4644; at < l.node_list; at += 6 + get_u32(good, at + 2))
        block[get_u16(good, at)] = at;
    ASSERT_EQ(block.size(), 6u);

    const auto with = [&](std::size_t at, const std::string& bytes) {
        return patched(good, {{at, bytes}});
    };
    const auto count = [&](std::size_t at, int by) {
        return with(at, le16(static_cast<std::uint16_t>(get_u16(good, at) + by)));
    };
    const std::size_t defaults = block.at(fastecho::kGroupDefaults) + 6;
    const struct {
        const char* fault;
        std::string file;
    } cases[] = {
        {"a node count one too high", with(6, le16(3))},
        {"an area count one too high", with(8, le16(3))},
        {"MaxNodes below the node count", with(4636, le16(0))},
        {"MaxAreas not a multiple of 8", with(4634, le16(17))},
        {"a node record size off by one", with(4638, le16(95 + 2 + 1))},
        {"an area record size of the old 128 bytes", with(4630, le16(128))},
        {"a group default size off by one", with(4632, le16(206 + 2 + 1))},
        {"an extension length one too long",
         with(4640, le32(static_cast<std::uint32_t>(l.extension_length + 1)))},
        {"a block length one too long",
         with(block.at(fastecho::kOrigins) + 2, le32(fastecho::kOriginEntry + 1))},
        {"a block of half an entry",
         with(block.at(fastecho::kAkas) + 2, le32(fastecho::kAkaEntry / 2))},
        {"the group defaults one too many", count(fastecho::kGroupDefaultCountAt, 1)},
        {"the AKAs one too few", count(fastecho::kAkaCountAt, -1)},
        {"the origins one too many", count(fastecho::kOriginCountAt, 1)},
        {"the packers one too many", count(fastecho::kPackerCountAt, 1)},
        {"the unpackers one too few", count(fastecho::kUnpackerCountAt, -1)},
        {"the group names one too many", count(fastecho::kGroupCountAt, 1)},
        {"pack routes counted, no block of them", count(fastecho::kRouteCountAt, 1)},
        {"forward areafix entries counted, no block of them", count(fastecho::kForwardCountAt, 1)},
        {"the packers' block taken for pack routes",
         with(block.at(fastecho::kPackers), le16(0x0009))},
        {"the group names' block taken for forward areafix entries",
         with(block.at(fastecho::kGroups), le16(0x000D))},
        {"the unpackers' block taken for group defaults",
         with(block.at(fastecho::kUnpackers), le16(0x0006))},
        {"two blocks of packers", with(block.at(fastecho::kUnpackers), le16(0x000A))},
        {"nodes and no packer", patched(good, {{block.at(fastecho::kPackers), le16(0x0150)},
                                               {fastecho::kPackerCountAt, le16(0)}})},
        {"the file one byte short", good.substr(0, good.size() - 1)},
        {"a byte behind the last area", good + '\0'},
        {"a node linked to an area past the count", with(l.node_list + 95, std::string(1, '\x04'))},
        {"a group default linking a node past the count",
         with(defaults + 206, std::string(1, '\x05'))},
        {"a group default of no group", with(defaults, std::string(1, '\x09'))},
        {"an area in no group", with(l.areas + 52, std::string(1, '\x02'))},
    };
    for (const auto& c : cases) EXPECT_NE(fastecho::check(c.file), "") << c.fault;
    // the same bytes as a block of a type FastEcho does not count are passed over: a file
    // may do without unpackers, not without the packer its nodes name
    EXPECT_EQ(fastecho::check(patched(good, {{block.at(fastecho::kUnpackers), le16(0x0150)},
                                             {fastecho::kUnpackerCountAt, le16(0)}})),
              "");
}

// Extension data a test sets by hand: group defaults linking chosen nodes, a block whose
// header claims another length, bytes without a block header. Each lands as written, and the
// header's extension length counts the bytes that are there.
TEST(FastEchoExtension, OddBlocksAndGroupDefaultsAsGiven) {
    fastecho::Config c;
    c.max_nodes = 16;
    c.nodes = {{{2, 2448, 1000, 1}, {}, "Anna", "PKT", "FIX", {}, 3}};
    const std::string linked = fastecho::group_default(c, 1, {1, 3, 9, 16});
    ASSERT_EQ(linked.size(), 16u + 190 + 2);
    EXPECT_EQ(linked[0], 1);
    EXPECT_EQ(linked.substr(1, 15), std::string(15, '\0'));
    EXPECT_EQ(linked.substr(16, 190), fastecho::area_record({"", 1, 0x6D1}));
    EXPECT_EQ(linked.substr(206), std::string("\x0A\x02", 2));  // node 16 has no bit
    // the records standard_extension() writes are those linking the first node
    const auto standard = fastecho::standard_extension(c);
    ASSERT_EQ(standard.back().type, fastecho::kGroupDefaults);
    EXPECT_EQ(standard.back().data, fastecho::group_default(c, 0, {0}));

    c.extension = std::vector<fastecho::ExtensionBlock>{
        {fastecho::kGroupDefaults, linked},
        {fastecho::kGroups, "abc", 100},
        {0, std::string("\x0C\x00\x01\x00", 4), std::nullopt, true},
    };
    const std::string b = fastecho::build(c);
    const std::string want = le16(fastecho::kGroupDefaults) + le32(208) + linked +
                             le16(fastecho::kGroups) + le32(100) + "abc" +
                             std::string("\x0C\x00\x01\x00", 4);
    EXPECT_EQ(get_u32(b, fastecho::kExtensionLengthAt), want.size());
    EXPECT_EQ(b.substr(fastecho::kHeader, want.size()), want);
    EXPECT_EQ(fastecho::layout(c).node_list, fastecho::kHeader + want.size());
    EXPECT_EQ(b.size(), fastecho::layout(c).end);
    // the counts follow the blocks as given: one group default, no whole group name
    EXPECT_EQ(get_u16(b, fastecho::kGroupDefaultCountAt), 1);
    EXPECT_EQ(get_u16(b, fastecho::kGroupCountAt), 0);
    EXPECT_NE(fastecho::check(b), "");
}

}  // namespace
