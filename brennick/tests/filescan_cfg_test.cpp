// The walk of FILESCAN.CFG on its own, in process: what it refuses and why.
#include "filescan_cfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "copy_stream.h"
#include "fixture.h"
#include "platform/file.h"
#include "tests/support/support.h"

namespace brennick {
namespace {

const fixture::Addr kDefault{2, 240, 1, 0};
const Address kDefaultAddress{2, 240, 1, 0};
const NewLink kNewLink{Address{2, 240, 5, 17}, "New Link", "secret"};

struct Outcome {
    WalkResult result = WalkResult::Failed;
    CopyStream::Fault fault = CopyStream::Fault::None;
    std::string part;
    int matches = 0;
    std::string output;
};

// Walks the file at `in_path` (whose revision is valid) into `out_path`.
Outcome walk(const std::string& in_path, const std::string& out_path) {
    platform::File in, out;
    EXPECT_TRUE(platform::File::open(in_path, platform::kRead, &in).ok());
    EXPECT_TRUE(platform::File::open(
                    out_path, platform::kWrite | platform::kCreate | platform::kTruncate, &out)
                    .ok());
    std::uint8_t rev[2] = {0, 0};
    EXPECT_TRUE(in.read_exact(rev, 2).ok());
    Outcome o;
    CopyStream cfg(in, out, 2);
    WalkListener listener;
    listener.on_match = [&o] { ++o.matches; };
    o.result = add_link(cfg, *revision_from(static_cast<std::uint16_t>(rev[0] | rev[1] << 8)),
                        kDefaultAddress, kNewLink, listener);
    o.fault = cfg.fault();
    o.part = cfg.part();
    out.close();
    if (out_path != "/dev/null") o.output = support::read_file(out_path);
    return o;
}

fixture::Config config_with_default(std::uint16_t revision) {
    fixture::Config c;
    c.revision = revision;
    fixture::Link other{"Other", "pw", {2, 240, 9, 0}, {"a", "bb"}, {{2, 240, 9, 0}}, 40};
    fixture::Link def{"Default", "dpw", kDefault, {std::string(200, 'c')}, {kDefault}, 50};
    c.links = {other, def};
    return c;
}

// Every file that stops short of a whole configuration, wherever it stops, is refused
// as ending early, never taken as a configuration with fewer or emptier parts. Every cut
// up to the end of the link list is tried, and a few in the tail.
TEST(BrennickWalk, EveryCutShortFileIsRefused) {
    for (std::uint16_t revision : {std::uint16_t{0x0158}, std::uint16_t{0x0160}}) {
        support::TempDir dir;
        const std::string in_path = (dir / "FILESCAN.CFG").string();
        const fixture::Built built = fixture::build(config_with_default(revision));
        const std::string whole = built.file();
        const std::size_t links_end = built.head.size() + 2 + built.links.size();
        support::write_file(in_path, whole);
        Outcome full = walk(in_path, "/dev/null");
        ASSERT_EQ(full.result, WalkResult::Added) << std::hex << revision;
        ASSERT_EQ(full.matches, 1);

        platform::File cut;
        ASSERT_TRUE(platform::File::open(in_path, platform::kReadWrite, &cut).ok());
        for (std::size_t size = whole.size() - 1; size >= 2; --size) {
            const std::size_t into_tail = size - std::min(size, links_end);
            if (into_tail > 2 && into_tail != built.tail.size() / 2 && size != whole.size() - 1)
                continue;
            ASSERT_TRUE(cut.truncate(size).ok());
            Outcome o = walk(in_path, "/dev/null");
            ASSERT_EQ(o.result, WalkResult::Failed)
                << std::hex << revision << std::dec << " cut to " << size;
            ASSERT_EQ(o.fault, CopyStream::Fault::Short) << "cut to " << size;
        }
    }
}

TEST(BrennickWalk, PartNamedWhereTheFileEnds) {
    const fixture::Config c = config_with_default(0x0160);
    const fixture::Built b = fixture::build(c);
    struct Case {
        std::size_t size;
        const char* part;
    };
    const Case cases[] = {
        {40, "header"},
        {b.head.size() - 10, "lists behind the groups"},
        {b.head.size() + 1, "link list"},
        {b.head.size() + 2 + b.links.size() + 10, "tail"},
    };
    support::TempDir dir;
    for (const Case& k : cases) {
        support::write_file(dir / "in", b.file().substr(0, k.size));
        Outcome o = walk((dir / "in").string(), (dir / "out").string());
        EXPECT_EQ(o.fault, CopyStream::Fault::Short) << k.size;
        EXPECT_EQ(o.part, k.part) << k.size;
    }
}

TEST(BrennickWalk, LinkCountThatCannotBeRaised) {
    struct Case {
        std::uint16_t revision;
        std::uint16_t count;
        WalkResult result;
    };
    const Case cases[] = {
        {0x0158, 0x7FFF, WalkResult::Full},  // 1.58 counts links in a signed word
        {0x0160, 0xFFFF, WalkResult::Full},
        {0x0158, 0x8000, WalkResult::NoDefault},  // negative: no links at all
        {0x0158, 0xFFFF, WalkResult::NoDefault},
    };
    support::TempDir dir;
    for (const Case& k : cases) {
        fixture::Built b = fixture::build(config_with_default(k.revision));
        b.count = k.count;
        support::write_file(dir / "in", b.file());
        Outcome o = walk((dir / "in").string(), (dir / "out").string());
        EXPECT_EQ(o.result, k.result) << std::hex << k.revision << " " << k.count;
        EXPECT_EQ(o.matches, 0);
    }
}

// Lists of fixed-size entries longer than any one buffer are copied whole.
TEST(BrennickWalk, LongListsAreCopiedExactly) {
    fixture::Config c = config_with_default(0x0158);
    c.entries8 = 20000;  // 160,000 bytes
    c.entries48 = 3000;  // 144,000 bytes
    c.entries91 = 1000;  // 91,000 bytes
    c.tail = 300000;
    const fixture::Built b = fixture::build(c);
    support::TempDir dir;
    support::write_file(dir / "in", b.file());
    Outcome o = walk((dir / "in").string(), (dir / "out").string());
    ASSERT_EQ(o.result, WalkResult::Added);
    const std::string expected =
        b.head + support::Bytes().u16(3).str() + b.links +
        fixture::new_link_bytes(c, c.links[1], kNewLink.name, kNewLink.password, {2, 240, 5, 17}) +
        b.tail;
    EXPECT_TRUE(o.output == expected)
        << "output differs; sizes " << o.output.size() << " and " << expected.size();
}

}  // namespace
}  // namespace brennick
