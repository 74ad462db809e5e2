// End-to-end runs of the built program against node files made in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "run_fixture.h"
#include "tests/support/support.h"

namespace {

using namespace parlo_test;
using support::Bytes;

// A link added without /DN is built fresh and put in front of the existing records, which must
// follow byte for byte. With two old links the file becomes header, new link, old[0], old[1]: 4
// records of 1024 bytes.
TEST_F(ParloRun, FreshLinkGoesFirst) {
    const std::vector<std::string> old{link({1, 1, 1, 0}, 1), link({0, 0, 0, 0}, 2)};
    nodes(old);
    // The run writes a new node file, so the mode is set to an unusual value first; finding 0640
    // again afterwards shows that the old file's mode was carried over.
    std::filesystem::permissions(dir / "NODES.DAT", std::filesystem::perms(0640));
    // The link's time stamp can't be predicted, so it is bracketed by two clock readings. The
    // packed DOS format puts the year in the highest bits, so a later time is a larger number and
    // plain comparisons work.
    const std::uint32_t before = platform::dos_datetime(platform::local_now());
    auto r = parlo(kArgs);
    const std::uint32_t after = platform::dos_datetime(platform::local_now());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::string file = dir.read("NODES.DAT");
    ASSERT_EQ(file.size(), kRecord * 4);
    EXPECT_EQ(file.substr(0, kRecord), header());
    const std::string fresh = record_at(file, 0);
    // A record starts with a status byte, 0 here where an end mark has 0xFF, then four 16-bit
    // numbers: zone at 1, net at 3, node at 5, point at 7. The name therefore starts at 9, and 9 +
    // 37 = 46 is where the password starts.
    EXPECT_EQ(fresh.substr(0, 9), Bytes().u8(0).addr(2, 345, 6, 7).str());
    EXPECT_EQ(fresh.substr(9, 37), Bytes().padded("First Point", 37).str());
    // The password was given as "secret" and is stored in capitals, just as the underscore in
    // /NFirst_Point is stored as a space.
    EXPECT_EQ(fresh.substr(46, 21), Bytes().padded("SECRET", 21).str());
    EXPECT_EQ(support::get_u16(fresh, 102), 20);
    EXPECT_EQ(static_cast<std::uint8_t>(fresh[92]), 0x11);  // taken from IMAIL.CFG
    EXPECT_GE(support::get_u32(fresh, 114), before);
    EXPECT_LE(support::get_u32(fresh, 114), after);
    // A fresh link carries its own address a second time at 294.
    EXPECT_EQ(fresh.substr(294, 8), Bytes().addr(2, 345, 6, 7).str());
    EXPECT_EQ(record_at(file, 1), old[0]);
    EXPECT_EQ(record_at(file, 2), old[1]);  // 0:0/0.0 is a record like any other

#ifdef _WIN32
    // Windows keeps only the read-only attribute: the new file is as writable as the old
    EXPECT_EQ(support::mode_of(dir / "NODES.DAT"), 0666u);
#else
    EXPECT_EQ(support::mode_of(dir / "NODES.DAT"), 0640u);
#endif
    expect_no_semaphores();

    EXPECT_NE(r.out.find("adding new link:\n  Name: First Point\n  Security: 20\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // no colours into a pipe
    EXPECT_EQ(log_entries(), (std::vector<std::string>{kBegin, "   Name: First Point",
                                                       "   Security: 20", kEnd, ""}));
    // The log lists name and security but must not show the password; the search is for its stored
    // spelling in capitals.
    EXPECT_EQ(dir.read("PARLO.LOG").find("SECRET"), std::string::npos);

    // a second run appends to the log, separated by the empty line
    r = parlo({"/A2:345/6.8", "/NSecond", "/PAx"});
    EXPECT_EQ(r.exit_code, 0);
    // Each successful run writes five entries: begin, name, security, end and the empty line, so
    // two runs make ten. The node file likewise grows from 4 to 5 records.
    EXPECT_EQ(log_entries().size(), 10u);
    EXPECT_EQ(dir.read("NODES.DAT").size(), kRecord * 5);
}

// A node file with a header and no links is valid, not damaged. The new link becomes record 0, so
// its net number lies at 1024 + 3.
TEST_F(ParloRun, HeaderOnly) {
    nodes({});
    auto r = parlo(kArgs);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string file = dir.read("NODES.DAT");
    ASSERT_EQ(file.size(), 2 * kRecord);
    EXPECT_EQ(support::get_u16(file, kRecord + 3), 345);
}

// With /DN the new link is a copy of the default node's record with only the given switches
// changed, and it is placed directly in front of that record. An address that occurs twice gets
// two copies.
TEST_F(ParloRun, DefaultNodePlacesCopiesInFront) {
    const std::string a = link({1, 1, 1, 0}, 1), b = link({1, 1, 2, 0}, 2),
                      c = link({1, 1, 3, 0}, 3), b2 = link({1, 1, 2, 0}, 4);
    struct Case {
        std::vector<std::string> records;
        std::vector<std::string> want;  // "copy:" marks a copy made from the record behind it
    };
    const Case cases[] = {
        {{a, b, c}, {a, "copy:", b, c}},
        {{b, a, b2}, {"copy:", b, a, "copy:", b2}},  // in front of each record with that address
    };
    for (const Case& cs : cases) {
        nodes(cs.records);
        // Runs append to the log, so it is removed before each case; otherwise the exact
        // comparison below would also see the entries of the case before.
        std::filesystem::remove(dir / "PARLO.LOG");
        auto r = parlo({"/A2:345/6.7", "/NNew", "/PAsecret", "/DN1:1/2", "/GM"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string file = dir.read("NODES.DAT");
        // The size counts the header plus the wanted list: 5 records for the first case, 6 for the
        // second, where two copies are added.
        ASSERT_EQ(file.size(), kRecord * (1 + cs.want.size()));
        for (std::size_t i = 0; i < cs.want.size(); ++i) {
            const std::string got = record_at(file, i);
            if (cs.want[i] != "copy:") {
                EXPECT_EQ(got, cs.want[i]) << i;
                continue;
            }
            // The source of a copy is the next entry in the list, so "copy:" must never be the
            // last entry of a case.
            const std::string& from = cs.want[i + 1];
            EXPECT_EQ(got.substr(0, 9), Bytes().u8(0).addr(2, 345, 6, 7).str());
            EXPECT_EQ(got.substr(9, 37), Bytes().padded("New", 37).str());
            EXPECT_EQ(got.substr(302, 32), std::string(32, '\0'));  // the empty /GM
            // everything the command line does not give stays the default node's
            EXPECT_EQ(got.substr(76, 302 - 76), from.substr(76, 302 - 76)) << i;
            EXPECT_EQ(got.substr(334, 672 - 334), from.substr(334, 672 - 334)) << i;
            // The three ranges leave out 46 to 75 and 672 to 692. They do cover the address at
            // 294, which a fresh link fills with its own: in a copy it stays as the default node
            // has it.
            EXPECT_EQ(got.substr(693), from.substr(693)) << i;
        }
        // The report shows security 0 because /S was not given, while the value at 102 in the
        // record stays the default node's, as it lies inside the first range compared above.
        EXPECT_NE(r.out.find("adding new link:\n  Name: New\n  Security: 0\n"
                             "  using defaultnode 1:1/2.0\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(log_entries(),
                  (std::vector<std::string>{kBegin, "   Name: New", "   Security: 0",
                                            "   using defaultnode 1:1/2.0", kEnd, ""}));
        expect_no_semaphores();
    }
}

// A default node that no link carries leaves nothing to copy: the run says so, naming it,
// and ends with 103, NODES.DAT as it was (it used to end with 0, having added nothing).
TEST_F(ParloRun, DefaultNodeThatNoLinkCarriesIsRefused) {
    const std::string a = link({1, 1, 1, 0}, 1), c = link({1, 1, 3, 0}, 3);
    // a record behind the end mark is no link: it is no default node either
    for (const std::string& records : {a + c, a + end_mark({1, 1, 2, 0}) + link({1, 1, 2, 0}, 2)}) {
        // The two cases have 2 and 3 records, so the count tells in a failure message which one
        // was running.
        SCOPED_TRACE(records.size() / kRecord);
        dir.write("NODES.DAT", header() + records);
        std::filesystem::remove(dir / "PARLO.LOG");
        auto r = parlo({"/A2:345/6.7", "/NNew", "/PAsecret", "/DN1:1/2"});
        EXPECT_EQ(r.exit_code, 103) << r.out << r.err;
        EXPECT_EQ(dir.read("NODES.DAT"), header() + records);
        expect_no_semaphores();
        EXPECT_NE(r.out.find("default node 1:1/2.0 not found - no link added\n"), std::string::npos)
            << r.out;
        // The refusal comes after the name, security and default node were logged, and the run
        // still closes its log with the end line.
        EXPECT_EQ(log_entries(),
                  (std::vector<std::string>{
                      kBegin, "   Name: New", "   Security: 0", "   using defaultnode 1:1/2.0",
                      "?default node 1:1/2.0 not found - no link added", kEnd, ""}));
    }
}

TEST_F(ParloRun, ReadingEndsAtTheEndMark) {
    const std::string a = link({1, 1, 1, 0}, 1), behind = link({1, 1, 9, 0}, 9);
    // the end mark carries the default node's and then the new link's address: it is no link,
    // so it is neither copied nor a duplicate; it and what lies behind it are not written
    nodes({a, end_mark({1, 1, 1, 0}), behind});
    auto r = parlo({"/A2:345/6.7", "/NNew", "/PAx", "/DN1:1/1"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string file = dir.read("NODES.DAT");
    ASSERT_EQ(file.size(), 3 * kRecord);  // one copy, in front of the one link
    // Offset 1 of a record is the zone, and only the new link has zone 2, so this recognises the
    // copy.
    EXPECT_EQ(support::get_u16(record_at(file, 0), 1), 2);
    EXPECT_EQ(record_at(file, 1), a);

    // The 7 stray bytes make the file length no multiple of 1024, yet the run succeeds because
    // reading stops at the end mark before them. Without an end mark such a tail gives exit code
    // 51, as DamagedNodeFileIsNotTouched shows.
    nodes({a, end_mark({2, 345, 6, 7}), behind + "partial"});
    r = parlo(kArgs);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    file = dir.read("NODES.DAT");
    ASSERT_EQ(file.size(), 3 * kRecord);
    EXPECT_EQ(record_at(file, 1), a);
}

TEST_F(ParloRun, ManyRecordsAcrossReadChunks) {
    // more records than one read takes; the end mark, the default node and the duplicate lie
    // past the first read
    std::vector<std::string> records;
    for (std::uint16_t i = 0; i < 150; ++i) records.push_back(link({1, 2, i, 0}, 1));
    // The mark replaces link 140, so links 0 to 139 count and records 141 to 149 lie behind the
    // end.
    records[140] = end_mark({1, 2, 140, 0});
    nodes(records);
    auto r = parlo({"/A3:3/3", "/NNew", "/PAx", "/DN1:2/100"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string file = dir.read("NODES.DAT");
    // 140 links that count plus one copy make 141 records behind the header. The default node
    // 1:2/100 was record 100; the copy takes that place and every later record moves up by one, so
    // records[139] ends at 140.
    ASSERT_EQ(file.size(), kRecord * (1 + 141));
    EXPECT_EQ(support::get_u16(record_at(file, 100), 1), 3);
    EXPECT_EQ(record_at(file, 101), records[100]);
    EXPECT_EQ(record_at(file, 140), records[139]);

    // The first run dropped the end mark and everything behind it, so the file is written again.
    // 1:2/130 lies in front of the mark and is a duplicate; the refused run must leave even the
    // records behind the mark in place.
    nodes(records);
    r = parlo({"/A1:2/130", "/NNew", "/PAx"});
    EXPECT_EQ(r.exit_code, 100);
    EXPECT_EQ(dir.read("NODES.DAT"), header() + joined(records));
}

TEST_F(ParloRun, HundredThousandRecords) {
    std::string all = header();
    all.reserve(kRecord * 100001);
    const std::string base = link({0, 0, 0, 0}, 5);
    for (std::uint32_t i = 0; i < 100000; ++i) {
        std::string rec = base;
        // Only the 8 address bytes behind the status byte differ between the records. Net and node
        // come from i, so each address is unique: i = 99999 gives 1:99/999, the last one.
        rec.replace(1, 8,
                    Bytes().addr(1, static_cast<std::uint16_t>(i / 1000),
                                 static_cast<std::uint16_t>(i % 1000), 0));
        all += rec;
    }
    dir.write("NODES.DAT", all);
    auto r = parlo({"/A2:2/2", "/NNew", "/PAx", "/DN1:99/999"});  // the last record
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string file = dir.read("NODES.DAT");
    ASSERT_EQ(file.size(), all.size() + kRecord);
    // compare() gives a plain number, so a failure prints that and not two strings of about 100
    // MB.
    EXPECT_EQ(file.compare(0, all.size() - kRecord, all, 0, all.size() - kRecord), 0);
    // The copy takes index 99999, in front of the default node, which moves to 100000.
    EXPECT_EQ(support::get_u16(record_at(file, 99999), 1), 2);
    EXPECT_EQ(record_at(file, 100000), all.substr(all.size() - kRecord));
}

// The matching link is the last of three, so the whole list has to be read before the run may
// decide to add anything.
TEST_F(ParloRun, DuplicateLeavesEverythingAsItWas) {
    const std::vector<std::string> old{link({1, 1, 1, 0}, 1), link({1, 1, 2, 0}, 2),
                                       link({2, 345, 6, 7}, 3)};
    nodes(old);
    auto r = parlo(kArgs);
    // Exit code 100 also stands for a busy semaphore that can't be opened
    // (BusySemaphoreThatCannotBeOpened); the log tells the two apart.
    EXPECT_EQ(r.exit_code, 100);
    EXPECT_EQ(dir.read("NODES.DAT"), header() + joined(old));
    expect_no_semaphores();
    EXPECT_NE(r.out.find("duplicate AKA - no link added\n"), std::string::npos) << r.out;
    EXPECT_EQ(log_entries(),
              (std::vector<std::string>{kBegin, "   Name: First Point", "   Security: 20",
                                        "?duplicate AKA - no link added", kEnd, ""}));
}

TEST_F(ParloRun, DamagedNodeFileIsNotTouched) {
    const std::string rec = link({1, 1, 1, 0}, 1);
    std::string sixty_five;
    for (int i = 0; i < 65; ++i) sixty_five += rec;
    struct Case {
        std::string file;
        std::string logged;
    };
    // The lengths are 0, 1023, 2148 and 67594 bytes. The first two fall short of the 1024-byte
    // header; the others leave 100 and 10 bytes over after the last whole record.
    const Case cases[] = {
        {"", "!NODES.DAT is shorter than its header!"},
        {header().substr(0, 1023), "!NODES.DAT is shorter than its header!"},
        {header() + rec + rec.substr(0, 100), "!NODES.DAT ends inside a link record!"},
        {header() + sixty_five + "0123456789", "!NODES.DAT ends inside a link record!"},
    };
    for (const Case& c : cases) {
        dir.write("NODES.DAT", c.file);
        std::filesystem::remove(dir / "PARLO.LOG");
        auto r = parlo(kArgs);
        EXPECT_EQ(r.exit_code, 51) << c.file.size();
        EXPECT_EQ(dir.read("NODES.DAT"), c.file);
        // The error goes to the error stream as well as to the log, and the damaged file must come
        // through the run byte for byte.
        EXPECT_NE(r.err.find("NODES.DAT"), std::string::npos) << r.err;
        expect_no_semaphores();
        EXPECT_EQ(log_entries(), (std::vector<std::string>{kBegin, "   Name: First Point",
                                                           "   Security: 20", c.logged, kEnd, ""}));
    }
}

// SetUp writes only IMAIL.CFG, so leaving out nodes() is what makes the file missing. The run must
// not create one, and its code is 50, not the 51 of a damaged file.
TEST_F(ParloRun, NodeFileMissing) {
    auto r = parlo(kArgs);
    EXPECT_EQ(r.exit_code, 50);
    EXPECT_NE(r.out.find("NODES.DAT not found - aborting!\n"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("NODES.DAT"));
    expect_no_semaphores();
    EXPECT_EQ(log_entries(),
              (std::vector<std::string>{kBegin, "   Name: First Point", "   Security: 20",
                                        "!NODES.DAT not found!", kEnd, ""}));
}

TEST_F(ParloRun, AnotherRunHoldsTheBusySemaphore) {
    const std::string sem = (dir / "sem").string();
    dir.write("IMAIL.CFG", config(sem));
    dir.write("sem/PARLO.BSY", "");
    nodes({link({1, 1, 1, 0}, 1)});
    const std::string before = dir.read("NODES.DAT");
    // the message names the semaphore, so the operator knows what to delete
    const std::string names_it =
        "  " + sem + support::native("/PARLO.BSY") + " exists; delete it when no PARLO is running";
    // A run that finds PARLO.BSY did not create it and so must not delete it. That is why the
    // second run ends just like the first, and why the log holds the same five entries twice.
    for (int run = 0; run < 2; ++run) {  // a leftover stops every later run
        auto r = parlo(kArgs);
        EXPECT_EQ(r.exit_code, 42);
        EXPECT_NE(r.out.find("parlo running - aborted\n" + names_it + "\n"), std::string::npos)
            << r.out;
        EXPECT_TRUE(dir.exists("sem/PARLO.BSY"));
        // PARLO.BSY is settled before IMail's lock is claimed, so a run stopped here leaves no
        // IMAIL.LCK.
        EXPECT_FALSE(dir.exists("sem/IMAIL.LCK"));
    }
    EXPECT_EQ(dir.read("NODES.DAT"), before);
    const std::vector<std::string> one{kBegin, "?parlo running - aborted", "?" + names_it, kEnd,
                                       ""};
    std::vector<std::string> two = one;
    two.insert(two.end(), one.begin(), one.end());
    EXPECT_EQ(log_entries(), two);
}

TEST_F(ParloRun, ImailAtWork) {
    // The directory is given with a closing slash here and without one in
    // AnotherRunHoldsTheBusySemaphore; both spellings must lead to the same files.
    const std::string sem = (dir / "sem").string() + "/";
    dir.write("IMAIL.CFG", config(sem));
    nodes({link({1, 1, 1, 0}, 1)});
    const std::string before = dir.read("NODES.DAT");
    for (const char* held : {"IMAIL.LCK", "IMAIL.BSY"}) {
        std::filesystem::remove(dir / "PARLO.LOG");
        // The contents serve as a marker: if the run replaced or emptied IMail's file, the
        // comparison after it would fail.
        dir.write(std::string("sem/") + held, "IMail's");
        auto r = parlo(kArgs);
        EXPECT_EQ(r.exit_code, 43) << held;
        EXPECT_EQ(r.out.find("adding"), std::string::npos);
        EXPECT_NE(
            r.out.find("IMail is busy - aborted\n  " + (dir / "sem" / held).string() + " exists\n"),
            std::string::npos)
            << r.out;
        EXPECT_EQ(dir.read(std::string("sem/") + held), "IMail's");  // never touched
        EXPECT_FALSE(dir.exists("sem/PARLO.BSY"));
        EXPECT_EQ(dir.read("NODES.DAT"), before);
        // Unlike the stop with code 42, this one logs neither a reason nor an end line; the reason
        // appears only in the output.
        EXPECT_EQ(log_entries(), std::vector<std::string>{kBegin});  // no end line
        // The file is removed so that the next pass meets IMAIL.BSY alone and shows that either
        // name is enough to stop a run.
        std::filesystem::remove(dir / "sem" / held);
    }
}

TEST_F(ParloRun, BusySemaphoreThatCannotBeOpened) {
    dir.write("PARLO.BSY", "");
    nodes({link({1, 1, 1, 0}, 1)});
    platform::File held;
    ASSERT_TRUE(platform::File::open((dir / "PARLO.BSY").string(), platform::kRead, &held).ok());
    // The lock is what sets this case apart: a PARLO.BSY that is merely present ends the run at
    // once with 42, while one that can't be opened is tried again and ends with 100. It has to be
    // held until the run is over.
    ASSERT_TRUE(held.lock(platform::Lock::Exclusive, false).ok());
    auto start = std::chrono::steady_clock::now();
    auto r = parlo(kArgs);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 100);
    // Ten full pauses would be 5000 ms; the bound leaves half a second of slack.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));  // ten retries at 500 ms
    EXPECT_TRUE(dir.exists("PARLO.BSY"));
    EXPECT_FALSE(dir.exists("IMAIL.LCK"));
    EXPECT_EQ(log_entries(), std::vector<std::string>{kBegin});
}

TEST_F(ParloRun, ConfigHeldForAMomentIsWaitedFor) {
    nodes({});
    platform::File held;
    ASSERT_TRUE(platform::File::open((dir / "IMAIL.CFG").string(), platform::kRead, &held).ok());
    ASSERT_TRUE(held.lock(platform::Lock::Exclusive, false).ok());
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        held.close();
    });
    // No ASSERT may stand between starting the thread and join(): it would return from the test
    // and destroy a thread that is still joinable, which ends the whole test program.
    auto r = parlo(kArgs);
    release.join();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("NODES.DAT").size(), 2 * kRecord);
}

TEST_F(ParloRun, SemaphoreDirectoryMissing) {
    dir.write("IMAIL.CFG", config((dir / "nosuch").string()));
    nodes({});
    const std::string before = dir.read("NODES.DAT");
    auto r = parlo(kArgs);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("PARLO.BSY"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("NODES.DAT"), before);
    const auto entries = log_entries();
    // The entries are begin, the error, end and the empty line. Name and security are missing
    // because the semaphore fails before they are logged. The count is asserted first since the
    // lines below index into the list.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], kBegin);
    EXPECT_EQ(entries[1].substr(0, 1), "!");
    EXPECT_EQ(entries[2], kEnd);
}

TEST_F(ParloRun, FailureAfterClaimingGivesTheSemaphoresBack) {
    nodes({link({1, 1, 1, 0}, 1)});
    const std::string before = dir.read("NODES.DAT");
    // A directory with the name of the temporary file blocks its creation, and that happens only
    // after both semaphores were claimed.
    std::filesystem::create_directory(dir / "PARLO.$$$");  // the new node file cannot be made
    auto r = parlo(kArgs);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("PARLO.$$$"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("NODES.DAT"), before);
    // expect_no_semaphores() can't be used here: it also demands that PARLO.$$$ is gone, and the
    // directory made above is still there.
    EXPECT_FALSE(dir.exists("PARLO.BSY"));
    EXPECT_FALSE(dir.exists("IMAIL.LCK"));
    const auto entries = log_entries();
    // Name and security were already logged this time, so the error is entry 3 and the end line
    // entry 4.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[3].substr(0, 1), "!");
    EXPECT_EQ(entries[4], kEnd);
}

// A log that can't be opened stops the run before the node file is changed; the error can then
// only go to the error stream.
TEST_F(ParloRun, LogThatCannotBeOpened) {
    nodes({});
    auto r = parlo({"/A2:345/6.7", "/NX", "/PAx", "/L" + (dir / "nosuch").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("PARLO.LOG"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("NODES.DAT"), header());
    expect_no_semaphores();
}

TEST_F(ParloRun, WhereTheImailDirectoryComesFrom) {
    nodes({});
    // no IMAIL and no IMAIL.CFG here: 40, even with an empty command line
    no_imail = true;
    support::TempDir elsewhere;
    // An empty command line would otherwise give the usage text and 251, so 40 for both lists
    // shows that the directory is looked for first. An IMAIL that is set but empty counts as not
    // set.
    for (const auto& args : {std::vector<std::string>{}, kArgs}) {
        auto r = parlo(args, options(elsewhere.path()));
        EXPECT_EQ(r.exit_code, 40);
        r = parlo(args, options(elsewhere.path(), {{"IMAIL", ""}}));
        EXPECT_EQ(r.exit_code, 40);
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

    // the current directory, when it holds IMAIL.CFG
    auto r = parlo(kArgs, options(dir.path()));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(dir.exists("PARLO.LOG"));

    // IMAIL looked up case-blind; the files found case-blind
    no_imail = false;
    support::TempDir lower;
    lower.write("imail.cfg", config());
    lower.write("nodes.dat", header());
    // The current directory holds no IMAIL.CFG, so the files can only be found through the
    // variable, here spelled in lower case. The fixture sees that spelling too and adds no IMAIL
    // of its own.
    r = parlo(kArgs, options(elsewhere.path(), {{"imail", lower.path().string()}}));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(lower.read("nodes.dat").size(), 2 * kRecord);
#ifdef _WIN32
    // a case-blind file system finds nodes.dat under either name: the folder's listing
    // tells which name stands there
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(lower.path()))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted; capitals come first in
    // byte order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PARLO.LOG", "imail.cfg", "nodes.dat"}));
#else
    EXPECT_FALSE(lower.exists("NODES.DAT"));
#endif
}

TEST_F(ParloRun, ConfigProblems) {
    nodes({link({1, 1, 1, 0}, 1)});
    const std::string before = dir.read("NODES.DAT");
    struct Case {
        std::string config;  // "" for none
        int code;
    };
    const Case cases[] = {
        {"", 245},
        {config("", 6, 2), 247},
        {config("", 7, 1), 247},
        {config("", 7, 2, 13311), 246},
        {config("", 7, 2, 0), 246},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "IMAIL.CFG");
        // An empty string stands for two cases: with 245 the file stays missing, with 246 it is
        // written with 0 bytes.
        if (!c.config.empty() || c.code == 246) dir.write("IMAIL.CFG", c.config);
        auto r = parlo(kArgs);
        EXPECT_EQ(r.exit_code, c.code) << c.config.size();
        EXPECT_EQ(r.out.find("adding"), std::string::npos);
        // The configuration is checked before the log is opened, so these failures leave no trace
        // in it.
        EXPECT_FALSE(dir.exists("PARLO.LOG"));
        EXPECT_EQ(dir.read("NODES.DAT"), before);
        expect_no_semaphores();
    }
}

TEST_F(ParloRun, UsageText) {
    nodes({});
    const std::string usage =
        "The program recognizes the following commands:\n"
        "\n"
        "  /A  - AKA               [requiered]\n"
        "  /N  - Name              [requiered] (spaces replaced with underscores '-')\n"
        "  /PA - Arealink-Password [requiered]\n"
        "  /PP - PKT-Password\n"
        "  /PT - TIC-Password\n"
        "  /L  - Logfile           path to PARLO.LOG\n"
        "  /GM - Mailgroup(s)      i.e. /GM1-10,12,30-40\n"
        "  /GF - Filegroup(s)      i.e. /GF3-12,14,21-32\n"
        "  /S  - Security\n"
        "  /DN - AKA               default-node already defined in isetup\n"
        "\n"
        "Options, in front of the switches:\n"
        "  --remove   remove the link with the address /A names: parlo --remove /A<address>\n"
        "  --dry-run  check everything and show the link, change no file\n"
        "             (also when QUILDAR_DRYRUN is set to anything but empty or 0)\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "\n";
    const std::string banner =
        "\n[  PARLO  -  Version 1.0.3  ]\n*** PUBLIC BETA - USE ON YOUR OWN RISK***\n";
    // In order: no switches, a group that is no number, an empty item in a group list, an unknown
    // switch, a missing /PA, and an argument without its slash.
    const std::vector<std::vector<std::string>> bad{{},
                                                    {"/GMx"},
                                                    {"/A1:2/3", "/NX", "/PAx", "/GM1,,2"},
                                                    {"/A1:2/3", "/NX", "/PX5"},
                                                    {"/A1:2/3", "/NX"},
                                                    {"A1:2/3", "/NX", "/PAx"}};
    for (const auto& args : bad) {
        auto r = parlo(args);
        EXPECT_EQ(r.exit_code, 251) << args.size();
        EXPECT_EQ(r.out.substr(0, banner.size()), banner);
        // If the output were shorter than the usage text, the subtraction below would wrap around
        // and substr() would throw; the check stops the test first.
        ASSERT_GE(r.out.size(), usage.size());
        // Only the start and the end of the output are compared, so text between banner and usage
        // is allowed.
        EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage);
        EXPECT_FALSE(dir.exists("PARLO.LOG"));
        expect_no_semaphores();
        EXPECT_EQ(dir.read("NODES.DAT"), header());
    }
}

TEST_F(ParloRun, TaskAndLogDirectory) {
    nodes({});
    // This makes the directory exist before the run; /L with a missing directory fails, as
    // LogThatCannotBeOpened shows.
    dir.write("logs/keep", "");
    auto r = parlo({"/A2:345/6.7", "/NX", "/PAx", "/L" + (dir / "logs").string()},
                   options({}, {{"task", "3"}}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_FALSE(dir.exists("PARLO.LOG"));
    const auto entries = log_entries("logs/PARLO.LOG");
    ASSERT_FALSE(entries.empty());
    // The task number is added to the usual begin line, and the variable is found although it is
    // spelled "task" here.
    EXPECT_EQ(entries[0], "+begin, PARLO 1.0.3; , TASK=3");
}

TEST_F(ParloRun, NameInCodePage437) {
    nodes({});
    // in a UTF-8 locale the argument arrives as UTF-8 and is stored as CP437
    support::RunOptions utf8 = options({}, {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    utf8.c_locale = false;
    auto r = parlo({"/A2:345/6.7", "/NM\xC3\xBCller_\xC3\x9F", "/PAx"}, utf8);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string rec = record_at(dir.read("NODES.DAT"), 0);
    // Each letter takes one byte in CP437, 0x81 for ü and 0xE1 for ß, where UTF-8 takes two, so
    // the conversion has to come before the name is padded to 37 bytes.
    EXPECT_EQ(rec.substr(9, 37), Bytes().padded("M\x81ller \xE1", 37).str());
#ifdef _WIN32
    // redirected output on Windows is the CP437 bytes, whatever the locale
    EXPECT_NE(r.out.find("  Name: M\x81ller \xE1\n"), std::string::npos) << r.out;
#else
    EXPECT_NE(r.out.find("  Name: M\xC3\xBCller \xC3\x9F\n"), std::string::npos) << r.out;
#endif
    // The log keeps the CP437 bytes on every platform, whatever the output shows.
    EXPECT_EQ(log_entries()[1], "   Name: M\x81ller \xE1");
}

}  // namespace
