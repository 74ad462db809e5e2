// FASTECHO.CFG in FastEcho's own layout through the built program: the sample node's file
// from nodegen, and a file with every kind of block FastEcho keeps (group defaults in their
// own blocks of type 6, group names in type 12, the OS/2 packers, pack routes, forward
// areafix entries, a BBS's own blocks). What the program writes FastEcho can walk again, and
// every group default keeps the node bits of the nodes that stay.
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runs.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using morvane_test::Config;
using morvane_test::join;
using morvane_test::morvane;
using morvane_test::Node;
using morvane_test::same_bytes;
namespace fastecho = fixtures::fastecho;

// The header's counts of the extension blocks' records, and where they stand.
const std::size_t kCountsAt[] = {
    fastecho::kGroupDefaultCountAt, fastecho::kAkaCountAt,     fastecho::kOriginCountAt,
    fastecho::kRouteCountAt,        fastecho::kPackerCountAt,  fastecho::kUnpackerCountAt,
    fastecho::kGroupCountAt,        fastecho::kForwardCountAt,
};

// The data of every extension block of `type`, in file order.
std::vector<std::string> blocks_of(const std::string& b, std::uint16_t type) {
    std::vector<std::string> found;
    const std::size_t end = fastecho::kHeader + support::get_u32(b, fastecho::kExtensionLengthAt);
    for (std::size_t at = fastecho::kHeader; at + 6 <= end;) {
        const std::size_t length = support::get_u32(b, at + 2);
        if (support::get_u16(b, at) == type) found.push_back(b.substr(at + 6, length));
        at += 6 + length;
    }
    return found;
}

// The nodes a group default record links: bit n of the bitmap behind its area record.
std::vector<std::size_t> linked(const std::string& record, std::size_t area_size) {
    std::vector<std::size_t> nodes;
    for (std::size_t n = 0; (16 + area_size + n / 8) < record.size(); ++n)
        if (static_cast<unsigned char>(record[16 + area_size + n / 8]) >> n % 8 & 1)
            nodes.push_back(n);
    return nodes;
}

std::string removal(const std::string& config, const std::string& address) {
    return join({"FastEcho.CFG=" + config, "Pointnummer=" + address, "Flag_Dir=flags"});
}

// The sample node's FASTECHO.CFG (nodegen sample) taking a point and giving it back, and
// giving up points it had: every file written is one FastEcho walks, each count of the
// header matching its block, the counts and the extension data as they were.
TEST(MorvaneLayout, TheSampleNodesFileStaysWalkableThroughAddsAndRemovals) {
    support::TempDir dir;
    const auto made = support::run(support::program("nodegen"), {"sample", dir.path().string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::create_directory(dir / "flags");
    const std::string sample = dir.read("fastecho/FASTECHO.CFG");
    ASSERT_EQ(fastecho::check(sample), "");
    const std::size_t list = fastecho::kHeader + support::get_u32(sample, 4640);
    const auto unchanged_but_the_nodes = [&](const std::string& now) {
        for (std::size_t at : kCountsAt)
            EXPECT_EQ(support::get_u16(now, at), support::get_u16(sample, at)) << "count at " << at;
        EXPECT_EQ(now.substr(8, list - 8), sample.substr(8, list - 8));
    };

    dir.write("add.cfg", join({"FastEcho.CFG=fastecho/FASTECHO.CFG", "Pointnummer=2:2448/1000.5",
                               "Default_Point=2:2448/1000.1", "Name=Eva Beispiel",
                               "PKT_Passwort=PKTPW5", "Afix_Passwort=AFIXPW5", "Flag_Dir=flags"}));
    auto r = morvane(dir, {"add.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string added = dir.read("fastecho/FASTECHO.CFG");
    EXPECT_EQ(fastecho::check(added), "");
    EXPECT_EQ(support::get_u16(added, fastecho::kNodeCountAt), 5);
    unchanged_but_the_nodes(added);

    dir.write("remove.cfg", removal("fastecho/FASTECHO.CFG", "2:2448/1000.5"));
    r = morvane(dir, {"--remove", "remove.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(same_bytes(dir.read("fastecho/FASTECHO.CFG"), sample));

    // the sample's group defaults link the first node, .1
    const struct {
        const char* address;
        bool first_linked;
    } cases[] = {{"2:2448/1000.2", true}, {"2:2448/1000.4", true}, {"2:2448/1000.1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        dir.write("fastecho/FASTECHO.CFG", sample);
        dir.write("remove.cfg", removal("fastecho/FASTECHO.CFG", c.address));
        r = morvane(dir, {"--remove", "remove.cfg"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string now = dir.read("fastecho/FASTECHO.CFG");
        EXPECT_EQ(fastecho::check(now), "");
        EXPECT_EQ(support::get_u16(now, fastecho::kNodeCountAt), 3);
        for (std::size_t at : kCountsAt)
            EXPECT_EQ(support::get_u16(now, at), support::get_u16(sample, at)) << "count at " << at;
        const std::vector<std::string> defaults = blocks_of(now, fastecho::kGroupDefaults);
        ASSERT_EQ(defaults.size(), 1u);
        const std::size_t size = support::get_u16(now, fastecho::kGroupDefaultSizeAt);
        ASSERT_EQ(defaults[0].size(), 2 * size);
        for (std::size_t g = 0; g < 2; ++g)
            EXPECT_EQ(linked(defaults[0].substr(g * size, size), 190),
                      c.first_linked ? std::vector<std::size_t>{0} : std::vector<std::size_t>{})
                << "group " << g;
    }
}

// Three nodes and eight group defaults, one for each set of them the defaults can link, in a
// file that holds every block FastEcho keeps and two of a BBS's own.
const Node kNodes[] = {
    {{2, 240, 5, 1}, std::nullopt, "Anna", "PKTA", "FIXA", {0, 3}, 0x31},
    {{2, 240, 5, 2}, std::nullopt, "Bernd", "PKTB", "FIXB", {1, 4, 7}, 0x32},
    {{2, 240, 5, 3}, std::nullopt, "Carla", "PKTC", "FIXC", {2}, 0x33},
};

// The group default of group g links the nodes whose numbers are the bits of g.
std::vector<std::size_t> set_of(std::size_t g, std::size_t nodes) {
    std::vector<std::size_t> set;
    for (std::size_t n = 0; n < nodes; ++n)
        if (g >> n & 1) set.push_back(n);
    return set;
}

// `nodes` with the group defaults' sets given; `sets[g]` is the set of group g.
Config every_block(const std::vector<Node>& nodes,
                   const std::vector<std::vector<std::size_t>>& sets) {
    Config c;
    c.akas = {{2, 240, 5, 0}, {242, 4900, 5, 0}};
    c.max_nodes = 24;
    c.max_areas = 16;
    for (std::uint8_t g = 0; g < 8; ++g)
        c.areas.push_back({"AREA." + std::to_string(g), g, 0x50u + g});
    c.nodes = nodes;
    c.seed = 0x77;
    std::string defaults;
    for (std::size_t g = 0; g < sets.size(); ++g)
        defaults += fastecho::group_default(c, static_cast<std::uint8_t>(g), sets[g]);
    std::vector<fastecho::ExtensionBlock> blocks;
    blocks.push_back({0x0101, fixtures::pattern(77, 1)});
    for (const fastecho::ExtensionBlock& b : fastecho::standard_extension(c)) {
        if (b.type == fastecho::kGroupDefaults) {
            blocks.push_back(
                {fastecho::kRoutes, fixtures::pattern(2 * 40, 2), std::nullopt, false, 2});
            blocks.push_back({fastecho::kForwards, fixtures::pattern(160, 3)});
            blocks.push_back({fastecho::kGroupDefaults, defaults});
            blocks.push_back({0x0180, fixtures::pattern(300, 4)});
            continue;
        }
        blocks.push_back(b);
        if (b.type == fastecho::kPackers) blocks.push_back({fastecho::kOs2Packers, b.data});
        if (b.type == fastecho::kUnpackers) blocks.push_back({fastecho::kOs2Unpackers, b.data});
    }
    c.extension = blocks;
    return c;
}

std::vector<std::vector<std::size_t>> all_sets(std::size_t nodes) {
    std::vector<std::vector<std::size_t>> sets;
    for (std::size_t g = 0; g < 8; ++g) sets.push_back(set_of(g, nodes));
    return sets;
}

// Taking a node out takes its bit out of every group default and moves the bits of the nodes
// behind it down one place: each node that stays keeps the group defaults it had. Every other
// byte of the extension data (every other block, a BBS's own too) stays as it was.
TEST(MorvaneLayout, ARemovalKeepsEveryOtherNodesGroupDefaults) {
    const std::vector<Node> three(std::begin(kNodes), std::end(kNodes));
    const Config before = every_block(three, all_sets(3));
    const std::string old = fastecho::build(before);
    ASSERT_EQ(fastecho::check(old), "");
    for (std::size_t gone = 0; gone < 3; ++gone) {
        SCOPED_TRACE("node " + std::to_string(gone) + " removed");
        support::TempDir dir;
        fs::create_directory(dir / "flags");
        dir.write("FASTECHO.CFG", old);
        dir.write("remove.cfg", removal("FASTECHO.CFG", "2:240/5." + std::to_string(gone + 1)));
        auto r = morvane(dir, {"--remove", "remove.cfg"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string now = dir.read("FASTECHO.CFG");
        EXPECT_EQ(fastecho::check(now), "");

        // read back: group g linked the nodes of set g; the nodes that stay, renumbered
        const std::vector<std::string> blocks = blocks_of(now, fastecho::kGroupDefaults);
        ASSERT_EQ(blocks.size(), 1u);
        const std::size_t size = support::get_u16(now, fastecho::kGroupDefaultSizeAt);
        ASSERT_EQ(size, 16u + 190 + 3);
        ASSERT_EQ(blocks[0].size(), 8 * size);
        std::vector<std::vector<std::size_t>> after;
        for (std::size_t g = 0; g < 8; ++g) {
            std::vector<std::size_t> want;
            for (std::size_t n : set_of(g, 3))
                if (n != gone) want.push_back(n < gone ? n : n - 1);
            EXPECT_EQ(linked(blocks[0].substr(g * size, size), 190), want) << "group " << g;
            after.push_back(want);
        }
        std::vector<Node> two = three;
        two.erase(two.begin() + static_cast<std::ptrdiff_t>(gone));
        EXPECT_TRUE(same_bytes(now, fastecho::build(every_block(two, after))));
    }
}

// Adding a node leaves every group default as it was: the new node is linked to none.
TEST(MorvaneLayout, AnAddLeavesEveryGroupDefaultAsItWas) {
    const std::vector<Node> three(std::begin(kNodes), std::end(kNodes));
    const Config before = every_block(three, all_sets(3));
    support::TempDir dir;
    fs::create_directory(dir / "flags");
    dir.write("FASTECHO.CFG", fastecho::build(before));
    dir.write("add.cfg",
              join({"FastEcho.CFG=FASTECHO.CFG", "Pointnummer=2:240/5.4", "Default_Point=2:240/5.2",
                    "Name=Dora", "PKT_Passwort=PKTD", "Afix_Passwort=FIXD", "Flag_Dir=flags"}));
    auto r = morvane(dir, {"add.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string now = dir.read("FASTECHO.CFG");
    EXPECT_EQ(fastecho::check(now), "");
    Node dora = kNodes[1];
    dora.address = {2, 240, 5, 4};
    dora.name = "Dora";
    dora.packet_password = "PKTD";
    dora.areafix_password = "FIXD";
    std::vector<Node> four = before.nodes;
    four.push_back(dora);
    EXPECT_TRUE(same_bytes(now, fastecho::build(every_block(four, all_sets(3)))));
    const std::vector<std::string> blocks = blocks_of(now, fastecho::kGroupDefaults);
    ASSERT_EQ(blocks.size(), 1u);
    const std::size_t size = support::get_u16(now, fastecho::kGroupDefaultSizeAt);
    for (std::size_t g = 0; g < 8; ++g)
        EXPECT_EQ(linked(blocks[0].substr(g * size, size), 190), set_of(g, 3)) << "group " << g;
}

}  // namespace
