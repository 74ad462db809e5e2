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
                   const Address& wanted = kDefaultAddress,
                   const std::optional<Address>& added = std::nullopt) {
    Outcome o;
    const Revision rev = *revision_from(support::get_u16(file, 0));
    o.result =
        scan(read_from_bytes(file), file.size(), rev, change, wanted, &o.list, &o.fault, added);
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

// An add looks for the new link's address among all links (an address never gets a second
// link), but decides it last: a full link list, a missing template and a short tail are
// reported first. A removal, too, finds the file whole before it says no link has the
// address. In 1.60 a link's address is its address list's last entry, never its record's
// own field.
TEST(BrennickScan, WhetherTheAddressIsThereIsDecidedLast) {
    const Address other{2, 240, 9, 0};
    const Address fresh{2, 240, 5, 17};
    const Address unknown{7, 7, 7, 7};
    enum class Spoil { None, TailShort, CountFull };
    struct Case {
        const char* what;
        std::uint16_t revision;
        Change change;
        Address wanted;
        std::optional<Address> added;
        Spoil spoil;
        ScanResult result;
    };
    const Case cases[] = {
        {"another link's address", 0x0158, Change::Add, kDefaultAddress, other, Spoil::None,
         ScanResult::AlreadyThere},
        {"another link's address", 0x0160, Change::Add, kDefaultAddress, other, Spoil::None,
         ScanResult::AlreadyThere},
        {"the template's own address", 0x0160, Change::Add, kDefaultAddress, kDefaultAddress,
         Spoil::None, ScanResult::AlreadyThere},
        // the link "NoList" carries `fresh` in its record, which is its address in 1.58 only
        {"an address only a record field holds", 0x0158, Change::Add, kDefaultAddress, fresh,
         Spoil::None, ScanResult::AlreadyThere},
        {"an address only a record field holds", 0x0160, Change::Add, kDefaultAddress, fresh,
         Spoil::None, ScanResult::Ok},
        {"a new address", 0x0160, Change::Add, kDefaultAddress, unknown, Spoil::None,
         ScanResult::Ok},
        {"there, but the tail is short", 0x0160, Change::Add, kDefaultAddress, other,
         Spoil::TailShort, ScanResult::Failed},
        {"there, but the list is full", 0x0158, Change::Add, kDefaultAddress, other,
         Spoil::CountFull, ScanResult::Full},
        {"there, but no template", 0x0160, Change::Add, unknown, other, Spoil::None,
         ScanResult::NotFound},
        {"a removal of no link, the tail short", 0x0158, Change::Remove, unknown, std::nullopt,
         Spoil::TailShort, ScanResult::Failed},
        {"a removal of no link", 0x0158, Change::Remove, unknown, std::nullopt, Spoil::None,
         ScanResult::NotFound},
        {"a removal of no link, the tail short", 0x0160, Change::Remove, unknown, std::nullopt,
         Spoil::TailShort, ScanResult::Failed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.what) + (k.revision == 0x0158 ? " (1.58)" : " (1.60)"));
        filescan::Config c = config_with_default(k.revision);
        c.links.push_back(brennick_test::link("NoList", "nl", {2, 240, 5, 17}, {}, {}, 60));
        filescan::Built b = filescan::parts(c);
        if (k.spoil == Spoil::CountFull) b.count = 0x7FFF;
        std::string file = b.file();
        if (k.spoil == Spoil::TailShort) file.pop_back();
        const Outcome o = scan_bytes(file, k.change, k.wanted, k.added);
        EXPECT_EQ(o.result, k.result);
        if (k.result == ScanResult::Failed) {
            EXPECT_EQ(o.fault.part, "tail");
        }
    }
}

}  // namespace
}  // namespace brennick
