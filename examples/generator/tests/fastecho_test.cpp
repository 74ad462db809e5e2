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
    EXPECT_EQ(get_u16(b, fastecho::kGroupDefaultSizeAt), 16 + 128 + g.max_nodes / 8);
    EXPECT_EQ(get_u16(b, fastecho::kAreaRecordSizeAt), 128);

    // the blocks as a reader meets them: the node's two AKAs come first
    const std::size_t ext = get_u32(b, fastecho::kExtensionLengthAt);
    EXPECT_EQ(get_u16(b, 4644), fastecho::kAkas);
    EXPECT_EQ(get_u32(b, 4646), 2 * fastecho::kAkaEntry);
    std::size_t blocks = 0, sum = 0;
    for (std::size_t at = 4644; at + 6 <= 4644 + ext; ++blocks) {
        sum += 6 + get_u32(b, at + 2);
        at += 6 + get_u32(b, at + 2);
    }
    EXPECT_EQ(blocks, 5u);
    EXPECT_EQ(sum, ext);
    EXPECT_EQ(b.size(), 4644 + ext + g.records * (95 + g.max_areas / 8) + g.areas * 128);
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
    ASSERT_EQ(block.size(), 5u);

    const auto with = [&](std::size_t at, const std::string& bytes) {
        return patched(good, {{at, bytes}});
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
        {"a group default size off by one", with(4632, le16(144 + 2 + 1))},
        {"an extension length one too long",
         with(4640, le32(static_cast<std::uint32_t>(l.extension_length + 1)))},
        {"a block length one too long",
         with(block.at(fastecho::kOrigins) + 2, le32(fastecho::kOriginEntry + 1))},
        {"a block of half an entry",
         with(block.at(fastecho::kAkas) + 2, le32(fastecho::kAkaEntry / 2))},
        {"a block of an unknown type", with(block.at(fastecho::kPackers), le16(0x7777))},
        {"the file one byte short", good.substr(0, good.size() - 1)},
        {"a byte behind the last area", good + '\0'},
        {"a node linked to an area past the count", with(l.node_list + 95, std::string(1, '\x04'))},
        {"a group default linking a node past the count",
         with(defaults + 144, std::string(1, '\x05'))},
        {"a group default of no group", with(defaults, std::string(1, '\x09'))},
        {"an area in no group", with(l.areas + 52, std::string(1, '\x02'))},
    };
    for (const auto& c : cases) EXPECT_NE(fastecho::check(c.file), "") << c.fault;
}

// Extension data a test sets by hand: group defaults linking chosen nodes, a block whose
// header claims another length, bytes without a block header. Each lands as written, and the
// header's extension length counts the bytes that are there.
TEST(FastEchoExtension, OddBlocksAndGroupDefaultsAsGiven) {
    fastecho::Config c;
    c.max_nodes = 16;
    c.nodes = {{{2, 2448, 1000, 1}, {}, "Anna", "PKT", "FIX", {}, 3}};
    const std::string linked = fastecho::group_default(c, 1, {1, 3, 9, 16});
    ASSERT_EQ(linked.size(), 144u + 2);
    EXPECT_EQ(linked[0], 1);
    EXPECT_EQ(linked.substr(144), std::string("\x0A\x02", 2));  // node 16 has no bit
    // the records standard_extension() writes are those linking the first node
    EXPECT_EQ(fastecho::standard_extension(c)[4].data, fastecho::group_default(c, 0, {0}));

    c.extension = std::vector<fastecho::ExtensionBlock>{
        {fastecho::kGroupDefaults, linked},
        {fastecho::kGroups, "abc", 100},
        {0, std::string("\x0C\x00\x01\x00", 4), std::nullopt, true},
    };
    const std::string b = fastecho::build(c);
    const std::string want = le16(fastecho::kGroupDefaults) + le32(146) + linked +
                             le16(fastecho::kGroups) + le32(100) + "abc" +
                             std::string("\x0C\x00\x01\x00", 4);
    EXPECT_EQ(get_u32(b, fastecho::kExtensionLengthAt), want.size());
    EXPECT_EQ(b.substr(fastecho::kHeader, want.size()), want);
    EXPECT_EQ(fastecho::layout(c).node_list, fastecho::kHeader + want.size());
    EXPECT_EQ(b.size(), fastecho::layout(c).end);
    EXPECT_NE(fastecho::check(b), "");
}

}  // namespace
