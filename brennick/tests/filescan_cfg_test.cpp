// The check of FILESCAN.CFG and the splice it plans, in process: what it refuses and why,
// and the bytes a change makes.
#include "filescan_cfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "configs.h"
#include "tests/support/support.h"

namespace brennick {
namespace {

namespace filescan = fixtures::filescan;

const fixtures::Address kDefault{2, 240, 1, 0};
const Address kDefaultAddress{2, 240, 1, 0};
const NewLink kNewLink{Address{2, 240, 5, 17}, "New Link", "secret"};

struct Outcome {
    ScanResult result = ScanResult::Failed;
    ScanFault fault;
    LinkList list;
};

Outcome scan_bytes(std::string_view file, Change change = Change::Add,
                   const Address& wanted = kDefaultAddress) {
    Outcome o;
    const Revision rev = *revision_from(support::get_u16(file, 0));
    o.result = scan(read_from_bytes(file), file.size(), rev, change, wanted, &o.list, &o.fault);
    return o;
}

filescan::Config config_with_default(std::uint16_t revision) {
    filescan::Config c = brennick_test::config(revision);
    filescan::Link other =
        brennick_test::link("Other", "pw", {2, 240, 9, 0}, {"a", "bb"}, {{2, 240, 9, 0}}, 40);
    filescan::Link def =
        brennick_test::link("Default", "dpw", kDefault, {std::string(200, 'c')}, {kDefault}, 50);
    c.links = {other, def};
    return c;
}

// Every file that stops short of a whole configuration, wherever it stops, is refused
// as ending early, never taken as a configuration with fewer or emptier parts. Every cut
// up to the end of the link list is tried, and a few in the tail.
TEST(BrennickScan, EveryCutShortFileIsRefused) {
    for (std::uint16_t revision : {std::uint16_t{0x0158}, std::uint16_t{0x0160}}) {
        const filescan::Built built = filescan::parts(config_with_default(revision));
        const std::string whole = built.file();
        const std::size_t links_end = built.head.size() + 2 + built.links.size();
        for (Change change : {Change::Add, Change::Remove}) {
            const Outcome full = scan_bytes(whole, change);
            ASSERT_EQ(full.result, ScanResult::Ok) << std::hex << revision;
            ASSERT_EQ(full.list.matches, 1);
        }
        for (std::size_t size = whole.size() - 1; size >= 2; --size) {
            const std::size_t into_tail = size - std::min(size, links_end);
            if (into_tail > 2 && into_tail != built.tail.size() / 2 && size != whole.size() - 1)
                continue;
            const Outcome o = scan_bytes(std::string_view(whole).substr(0, size));
            ASSERT_EQ(o.result, ScanResult::Failed)
                << std::hex << revision << std::dec << " cut to " << size;
            ASSERT_TRUE(o.fault.is_short) << "cut to " << size;
            ASSERT_EQ(o.fault.offset, size);
        }
    }
}

TEST(BrennickScan, PartNamedWhereTheFileEnds) {
    const filescan::Config c = config_with_default(0x0160);
    const filescan::Built b = filescan::parts(c);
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
    const std::string whole = b.file();
    for (const Case& k : cases) {
        const Outcome o = scan_bytes(std::string_view(whole).substr(0, k.size));
        EXPECT_TRUE(o.fault.is_short) << k.size;
        EXPECT_EQ(o.fault.part, k.part) << k.size;
    }
}

// A disk that fails is no short file: the scan names the error.
TEST(BrennickScan, AReadErrorIsReportedAsSuch) {
    const std::string whole = filescan::parts(config_with_default(0x0158)).file();
    const ReadAt failing = [](std::uint64_t, void*, std::size_t) {
        return platform::Status::Error(EIO, "read FILESCAN.CFG");
    };
    LinkList list;
    ScanFault fault;
    EXPECT_EQ(
        scan(failing, whole.size(), Revision::V158, Change::Add, kDefaultAddress, &list, &fault),
        ScanResult::Failed);
    EXPECT_FALSE(fault.is_short);
    EXPECT_EQ(fault.part, "header");
    EXPECT_EQ(fault.status.context(), "read FILESCAN.CFG");
}

TEST(BrennickScan, LinkCountThatCannotBeRaised) {
    struct Case {
        std::uint16_t revision;
        std::uint16_t count;
        Change change;
        ScanResult result;
    };
    const Case cases[] = {
        {0x0158, 0x7FFF, Change::Add, ScanResult::Full},  // 1.58 counts links in a signed word
        {0x0160, 0xFFFF, Change::Add, ScanResult::Full},
        {0x0158, 0x8000, Change::Add, ScanResult::NotFound},  // negative: no links at all
        {0x0158, 0xFFFF, Change::Add, ScanResult::NotFound},
        {0x0158, 0xFFFF, Change::Remove, ScanResult::NotFound},
        // a removal never raises the count: a full list is read link by link (and here
        // ends early, since it holds two links only)
        {0x0160, 0xFFFF, Change::Remove, ScanResult::Failed},
    };
    for (const Case& k : cases) {
        filescan::Built b = filescan::parts(config_with_default(k.revision));
        b.count = k.count;
        const Outcome o = scan_bytes(b.file(), k.change);
        EXPECT_EQ(o.result, k.result) << std::hex << k.revision << " " << k.count;
        if (k.result != ScanResult::Failed) {
            EXPECT_EQ(o.list.matches, 0);
        }
    }
}

// The add puts the new link behind the last one and raises the count; removing that link
// again gives back the old file byte for byte. Lists longer than any buffer are kept whole.
TEST(BrennickScan, AddThenRemoveGivesBackTheOldFile) {
    for (std::uint16_t revision : {std::uint16_t{0x0158}, std::uint16_t{0x0160}}) {
        SCOPED_TRACE(revision);
        filescan::Config c = config_with_default(revision);
        c.own.assign(20000, {3, 3, 3, 0});  // 160,000 bytes
        c.entries48 = 3000;                 // 144,000 bytes
        c.entries86 = 2000;                 // 172,000 bytes
        c.entries91 = 1000;                 // 91,000 bytes
        c.tail = 300000;
        const filescan::Built b = filescan::parts(c);
        const std::string old = b.file();

        const Outcome add = scan_bytes(old);
        ASSERT_EQ(add.result, ScanResult::Ok);
        const std::string added = apply_splice(old, add_splice(add.list, kNewLink));
        const std::string expected =
            b.head + support::Bytes().u16(3).str() + b.links +
            brennick_test::new_link_bytes(c, c.links[1], kNewLink.name, kNewLink.password,
                                          {2, 240, 5, 17}) +
            b.tail;
        EXPECT_TRUE(added == expected)
            << "output differs; sizes " << added.size() << " and " << expected.size();

        const Outcome remove = scan_bytes(added, Change::Remove, kNewLink.address);
        ASSERT_EQ(remove.result, ScanResult::Ok);
        EXPECT_EQ(remove.list.matches, 1);
        EXPECT_TRUE(apply_splice(added, remove_splice(remove.list)) == old);

        // removing the template itself takes out its lists too
        const Outcome again = scan_bytes(old, Change::Remove);
        ASSERT_EQ(again.result, ScanResult::Ok);
        const std::string other_only =
            b.head + support::Bytes().u16(1).str() + filescan::link_bytes(c, c.links[0]) + b.tail;
        EXPECT_TRUE(apply_splice(old, remove_splice(again.list)) == other_only);
    }
}

}  // namespace
}  // namespace brennick
