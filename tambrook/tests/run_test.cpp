/*
 * Runs the built program as a child process in a temporary folder and judges it from outside: exit
 * code, both output streams and the bytes of the files it leaves. A test typically lays out a node
 * file, perhaps an old index, and a control file, starts the run through tambrook(), and compares
 * the result with records and index entries built by the fixtures. The order matters: contents and
 * attributes that must survive are captured after the setup and before the run. Two tests also
 * change conditions outside the folder, one through a process-wide file size limit and one through
 * a lock held while two runs wait.
 */
#include "run.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "node_index.h"
#include "nodefile.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "tests/run_fixtures.h"
#include "tests/support/support.h"

namespace tambrook {
namespace {

namespace fs = std::filesystem;
using support::TempDir;
using testing::index_entry;
using testing::node_record;
using testing::same_bytes;

using namespace testing::run;

// The empty argument list replaces the helper's default of T.CFG, so the program really starts
// without arguments. That counts as a request for help: exit code 0 and nothing on the error
// stream.
TEST(TambrookRun, WithoutArgumentShowsTheUsageLine) {
    TempDir dir;
    support::RunResult r = tambrook(dir, {});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines = support::lines_of(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("TAMBROOK v1.00"), std::string::npos);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Aufruf : TAMBROOK.EXE <TAMBROOK.CFG>");
    // not a terminal: no screen clearing sequence
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// The full successful run, with the control file in one folder and the node file in another, so
// the folder has to come from the NODEFILE line and not from where the control file lies. The
// second argument must change nothing.
TEST(TambrookRun, AddsThePointToThreeRecordsAndRebuildsTheIndex) {
    TempDir dir;
    ThreeRecords three;
    dir.write("ALLFIX/NODEFILE.FIX", three.fix());
    dir.write("ALLFIX/NODEFILE.IDX", three.idx());
    dir.write("cfg/T.CFG", control("NODEFILE=" + (dir / "ALLFIX").string()));
    const fs::path fix = dir / "ALLFIX/NODEFILE.FIX";
    // The two files get different modes, so a backup or a new index that took over the other
    // file's mode would show.
    fs::permissions(fix, fs::perms(0640));
    fs::permissions(dir / "ALLFIX/NODEFILE.IDX", fs::perms(0604));
    // what the files keep (Windows keeps only the read-only attribute)
    const fs::perms fix_mode = fs::status(fix).permissions();
    // The modes are read back instead of comparing with 0640 and 0604, because a platform may keep
    // only part of what was set.
    const fs::perms idx_mode = fs::status(dir / "ALLFIX/NODEFILE.IDX").permissions();
    // whole seconds: every file system keeps them (Windows counts in 100 ns)
    const auto stamp = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                                std::chrono::hours(24 * 400));
    // The time is set after the last write to the file, as a later write would renew it. It lies
    // 400 days back, so a backup stamped with the time of the run cannot match by chance.
    fs::last_write_time(fix, stamp);

    support::RunResult r = tambrook(dir, {"cfg/T.CFG", "ignored"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = support::lines_of(r.out);
    // A hard stop, because the comparison below builds its range from lines.begin() + 1 and needs
    // a first line to skip.
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_NE(lines[0].find("v1.00"), std::string::npos);
    // the name is longer than its field: it is cut, and the run says so
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{
                  "", "Lese cfg/T.CFG",
                  platform::T("Warnung: NAME ist länger als 35 Zeichen, gespeichert wird \"") +
                      kName40.substr(0, 35) + "\"",
                  "Lese Allfix-Konfiguration.", "Neuer Point-Eintrag geschrieben.",
                  "Erstelle neuen Index.", "Fertig !"}));
    EXPECT_EQ(r.err, "");

    // The three old records must come out untouched with one record behind them: 3 * 388 = 1164
    // bytes grow to 1552. The new one is the default's record with address, name and passwords
    // replaced, so the template's seeded pattern has to reappear in the other bytes.
    EXPECT_TRUE(
        same_bytes(dir.read("ALLFIX/NODEFILE.FIX"), three.fix() + new_record(three.r1, kNew)));
    // every record is numbered by its place: the old index's wrong numbers are mended
    EXPECT_TRUE(same_bytes(dir.read("ALLFIX/NODEFILE.IDX"),
                           index_entry(kThird, 2) + index_entry(kNew, 3) + index_entry(kFirst, 0) +
                               index_entry(kDefault, 1)));
    EXPECT_EQ(fs::status(dir / "ALLFIX/NODEFILE.IDX").permissions(), idx_mode);

    // The backup holds the state before the run, without the new point, and carries the old file's
    // time and mode.
    EXPECT_TRUE(same_bytes(dir.read("ALLFIX/NODEFILE.BAK"), three.fix()));
    EXPECT_EQ(fs::last_write_time(dir / "ALLFIX/NODEFILE.BAK"), stamp);
    EXPECT_EQ(fs::status(dir / "ALLFIX/NODEFILE.BAK").permissions(), fix_mode);
    EXPECT_FALSE(dir.exists("ALLFIX/tambrook.$$$"));
}

// A point never gets a second record: the same control file a second time is refused with
// 13 (in a dry run too), and the node file, the index and the first run's backup stay byte
// for byte. The default point's own address is there from the start.
TEST(TambrookRun, TheSameControlFileTwiceIsRefusedTheSecondTime) {
    TempDir dir;
    ThreeRecords three;
    three.lay_out(dir);
    // The empty argument leaves a blank first line and no NODEFILE setting, so the run uses the
    // node file in its working folder, which the helper sets to dir.
    dir.write("T.CFG", control(""));
    dir.write("DEFAULT.CFG", control("", "2:240/5.1"));
    ASSERT_EQ(tambrook(dir).exit_code, 0);
    ASSERT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.fix() + new_record(three.r1, kNew)));
    // The baseline is what the first run left, four records and their index, not the fixture. The
    // backup still holds three records, so a refused run that made a new backup would be caught by
    // the different size.
    const std::string fix = dir.read("NODEFILE.FIX");
    const std::string idx = dir.read("NODEFILE.IDX");
    const std::string bak = dir.read("NODEFILE.BAK");
    const struct {
        std::vector<std::string> args;
        std::string point;
    } cases[] = {
        {{"T.CFG"}, "1:234/56.7"},
        {{"--dry-run", "T.CFG"}, "1:234/56.7"},
        {{"DEFAULT.CFG"}, "2:240/5.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        support::RunResult r = tambrook(dir, c.args);
        EXPECT_EQ(r.exit_code, kAlreadyThere) << r.out << r.err;
        // The whole error text is compared. It names the point without the "@fidonet" that the
        // control file's POINTNUMMER carries.
        EXPECT_EQ(r.err, "\nPoint " + c.point + " steht schon in " +
                             (dir / "NODEFILE.FIX").string() +
                             ", ein zweiter Eintrag wird nicht angelegt, Programm abgebrochen !\n");
        EXPECT_EQ(r.out.find("Fertig"), std::string::npos);
        EXPECT_EQ(r.out.find("Vorlage"), std::string::npos) << r.out;
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), fix));
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), idx));
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.BAK"), bak));
        EXPECT_FALSE(dir.exists("tambrook.$$$"));
    }
}

TEST(TambrookRun, NodeFileFolderForms) {
    // One folder written with and without a closing separator, with either slash, in lower case
    // and relative to the current folder. The folder on disk is ALLFIX, so on a case-sensitive
    // file system "allfix" is found only if the program matches names without regard to case.
    for (const std::string line : {"NODEFILE=ALLFIX", "NODEFILE=ALLFIX\\", "NODEFILE=ALLFIX/",
                                   "nodefile=allfix", "NODEFILE=./ALLFIX"}) {
        SCOPED_TRACE(line);
        TempDir dir;
        ThreeRecords three;
        dir.write("ALLFIX/NODEFILE.FIX", three.fix());
        dir.write("T.CFG", control(line));
        support::RunResult r = tambrook(dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Four records show that the run found this folder's file and added to it. No index was
        // laid out, so the one checked next was created by the run.
        EXPECT_EQ(dir.read("ALLFIX/NODEFILE.FIX").size(), 4 * kRecordSize);
        EXPECT_TRUE(dir.exists("ALLFIX/NODEFILE.IDX"));
        EXPECT_TRUE(dir.exists("ALLFIX/NODEFILE.BAK"));
    }
}

TEST(TambrookRun, OldIndexForms) {
    ThreeRecords three;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> setup;
        // The index expected after the run; an empty string marks the case in which the run must
        // be refused.
        std::string want;
    };
    // Entries ascend by address while their numbers are places in the node file. The order is
    // 1:234/56.0, 1:234/56.7, 2:240/5.0, 2:240/5.1, and the new record was appended fourth, so it
    // has number 3 although its entry is second.
    const std::string by_place = index_entry(kThird, 2) + index_entry(kNew, 3) +
                                 index_entry(kFirst, 0) + index_entry(kDefault, 1);
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, by_place},
        {"empty", [](const TempDir& d) { d.write("NODEFILE.IDX", ""); }, by_place},
        {"a folder", [](const TempDir& d) { fs::create_directory(d / "NODEFILE.IDX"); }, ""},
        // whatever the old index held, every record gets its own place
        {"damaged: two entries and a partial one",
         [&](const TempDir& d) {
             d.write("NODEFILE.IDX",
                     index_entry(kFirst, 2) + index_entry(kDefault, 0) + "\x01\x00\x02");
         },
         by_place},
        {"addresses that are not in the node file, numbers past its end",
         [&](const TempDir& d) {
             // The file has places 0 to 2 before the run, so 3 and 500 lie past its end, and
             // 9:9/9.9 belongs to no record. None of these entries may survive into the new index.
             d.write("NODEFILE.IDX", index_entry({9, 9, 9, 9}, 1) + index_entry(kThird, 0) +
                                         index_entry(kFirst, 3) + index_entry(kDefault, 500));
         },
         by_place},
        {"right", [&](const TempDir& d) { d.write("NODEFILE.IDX", three.idx()); }, by_place},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("NODEFILE.FIX", three.fix());
        dir.write("T.CFG", control(""));
        c.setup(dir);
        support::RunResult r = tambrook(dir);
        if (c.want.empty()) {
            // an index that cannot be replaced ends the run before the node file is written
            EXPECT_EQ(r.exit_code, kIndexFailed);
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.fix()));
            continue;
        }
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), c.want));
    }
}

// Refusals: a code, a message, and the node file and index as they were.
TEST(TambrookRun, Refusals) {
    ThreeRecords three;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> setup;
        int code;
        std::string message;
    };
    const std::string cfg = control("");
    const Case cases[] = {
        {"no node file", [&](const TempDir& d) { d.write("T.CFG", cfg); }, kNodeFileUnusable,
         "NODEFILE.FIX kann nicht ge"},
        {"node file is a folder",
         [&](const TempDir& d) {
             d.write("T.CFG", cfg);
             fs::create_directory(d / "NODEFILE.FIX");
         },
         kNodeFileUnusable, "NODEFILE.FIX kann nicht ge"},
        {"empty node file",
         [&](const TempDir& d) {
             d.write("T.CFG", cfg);
             // Zero bytes are a multiple of 388, so an empty file passes as undamaged and fails
             // only at the search for the default point.
             d.write("NODEFILE.FIX", "");
         },
         kDefaultMissing, "Default Point-Eintrag nicht gefunden, Programm abgebrochen !"},
        {"387 bytes",
         [&](const TempDir& d) {
             d.write("T.CFG", cfg);
             // One byte short of a record, cut from the default point's own record: the size check
             // has to win over a search that could otherwise find the address.
             d.write("NODEFILE.FIX", three.r1.substr(0, 387));
         },
         kNodeFileDamaged, "387 Bytes sind kein Vielfaches von 388"},
        {"three records and a byte",
         [&](const TempDir& d) {
             d.write("T.CFG", cfg);
             // Three whole records are 1164 bytes, and the extra one makes the 1165 in the
             // message.
             d.write("NODEFILE.FIX", three.fix() + "x");
         },
         kNodeFileDamaged, "1165 Bytes sind kein Vielfaches von 388"},
        {"default point not there",
         [&](const TempDir& d) {
             d.write("T.CFG", control("", "1:234/56.7", "2:240/5.2"));
             d.write("NODEFILE.FIX", three.fix());
             d.write("NODEFILE.IDX", three.idx());
         },
         kDefaultMissing, "Default Point-Eintrag nicht gefunden, Programm abgebrochen !"},
        {"no control file: it is named",
         [&](const TempDir& d) {
             d.write("NODEFILE.FIX", three.fix());
             d.write("NODEFILE.IDX", three.idx());
         },
         kControlUnusable, "/T.CFG kann nicht gelesen werden, Programm abgebrochen !"},
        {"backup cannot be written",
         [&](const TempDir& d) {
             d.write("T.CFG", cfg);
             d.write("NODEFILE.FIX", three.fix());
             d.write("NODEFILE.IDX", three.idx());
             // A folder under the backup's name makes creating the backup fail whatever rights the
             // tests run with, which a read-only file would not do for a privileged user.
             fs::create_directory(d / "NODEFILE.BAK");
         },
         kBackupFailed, "/NODEFILE.BAK kann nicht angelegt werden"},
        {"temporary index cannot be created",
         [&](const TempDir& d) {
             d.write("T.CFG", cfg);
             d.write("NODEFILE.FIX", three.fix());
             d.write("NODEFILE.IDX", three.idx());
             fs::create_directory(d / "tambrook.$$$");
         },
         kIndexFailed, "/NODEFILE.IDX kann nicht geschrieben werden, Programm abgebrochen !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setup(dir);
        // Only a regular file can be read and compared later; one case puts a folder under this
        // name and others have no node file at all.
        const bool had_fix = fs::is_regular_file(dir / "NODEFILE.FIX");
        const std::string fix = had_fix ? dir.read("NODEFILE.FIX") : "";
        const bool had_idx = dir.exists("NODEFILE.IDX");
        const std::string idx = had_idx ? dir.read("NODEFILE.IDX") : "";
        const bool had_bak = dir.exists("NODEFILE.BAK");

        support::RunResult r = tambrook(dir);
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(support::native(c.message)), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Fertig"), std::string::npos);
        if (had_fix) {
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), fix));
        }
        EXPECT_EQ(dir.exists("NODEFILE.IDX"), had_idx);
        if (had_idx) {
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), idx));
        }
        // a refused run writes no backup either
        EXPECT_EQ(dir.exists("NODEFILE.BAK"), had_bak);
        // One case puts a folder under the temporary name itself, and that may stay. A regular
        // file there would be a leftover of the run.
        EXPECT_FALSE(dir.exists("tambrook.$$$") && !fs::is_directory(dir / "tambrook.$$$"));
    }
}

TEST(TambrookRun, DefaultPointMessageFollowsAnEmptyLine) {
    TempDir dir;
    ThreeRecords three;
    dir.write("NODEFILE.FIX", three.fix());
    // 9:9/9.9 is in none of the three records, while the new point is free, so the missing default
    // is the only reason to refuse.
    dir.write("T.CFG", control("", "1:234/56.7", "9:9/9.9"));
    support::RunResult r = tambrook(dir);
    EXPECT_EQ(r.exit_code, kDefaultMissing);
    EXPECT_EQ(r.err, "\nDefault Point-Eintrag nicht gefunden, Programm abgebrochen !\n");
    std::vector<std::string> lines = support::lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    // Progress stops at the reading step: no later step may have been announced before the
    // refusal.
    EXPECT_EQ(lines.back(), "Lese Allfix-Konfiguration.");
}

// The write of the new node file fails part way (the file size limit stops it 100 bytes
// behind the old records): the new index is taken back, nothing is left behind.
TEST(TambrookRun, FailedAppendIsTakenBack) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (RLIMIT_FSIZE)";
#else
    TempDir dir;
    ThreeRecords three;
    three.lay_out(dir);
    dir.write("T.CFG", control(""));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The limit is 1164 + 100 = 1264 bytes. The backup's 1164 and the new index's 40 bytes stay
    // below it, but the new node file needs 1552, so that is the write that fails. Only the soft
    // limit is lowered, which lets the process raise it again without special rights.
    limited.rlim_cur = three.fix().size() + 100;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);  // the child inherits it: EFBIG, no signal
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    support::RunResult r = tambrook(dir);
    // Limit and signal handler belong to the whole test process, so they are put back before any
    // check can leave the test or another file is written.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(r.exit_code, kWriteFailed) << r.out << r.err;
    EXPECT_NE(r.err.find("Neuer Point-Eintrag kann nicht geschrieben werden"), std::string::npos);
    EXPECT_EQ(r.out.find("Neuer Point-Eintrag geschrieben."), std::string::npos);
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.fix()));
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), three.idx()));
    EXPECT_FALSE(dir.exists("NODEFILE.BAK"));
    EXPECT_FALSE(dir.exists("tambrook.$$$"));
#endif
}

// Far more records than the old fixed table of 2,000 held, the default the last of them.
TEST(TambrookRun, FiveThousandRecords) {
    TempDir dir;
    std::string fix;
    fix.reserve(5001 * kRecordSize);
    // Zones run 5, 4, 3, 2, 1 over and over while node numbers fall from 4999 to 1, so the file is
    // far from address order and the index has to be truly sorted. No address occurs twice.
    for (std::uint16_t i = 0; i < 4999; ++i)
        fix += node_record(
            {static_cast<std::uint16_t>(5 - i % 5), 100, static_cast<std::uint16_t>(4999 - i), 0},
            "", "", static_cast<std::uint8_t>(i));
    fix += node_record(kDefault, "Default", "DefPw", 1);
    dir.write("NODEFILE.FIX", fix);
    dir.write("T.CFG", control(""));
    support::RunResult r = tambrook(dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string after = dir.read("NODEFILE.FIX");
    ASSERT_EQ(after.size(), 5001 * kRecordSize);
    // The default is at place 4999 and the new record at 5000. Both substrings run to the end of
    // their data and so hold exactly one record, which new_record needs because it copies the
    // template's tail to its end.
    EXPECT_TRUE(same_bytes(after.substr(5000 * kRecordSize),
                           new_record(fix.substr(4999 * kRecordSize), kNew)));
    const std::string idx = dir.read("NODEFILE.IDX");
    expect_index_matches(after, idx);
    // Zone 1 occurs where i % 5 is 4. The last such i is 4994, with node 4999 - 4994 = 5, the
    // lowest node in that zone, so this entry must come first.
    EXPECT_TRUE(same_bytes(idx.substr(0, kEntrySize), index_entry({1, 100, 5, 0}, 4994)));
}

// Record numbers are 16 bits wide: 65,535 records take one more, 65,536 take none.
TEST(TambrookRun, RecordNumberLimit) {
    const std::string dflt = node_record({0, 0, 0, 0}, "Null", "pw", 4);
    {
        TempDir dir;
        dir.write("NODEFILE.FIX", dflt);
        // Growing the file fills it with zero bytes, which is a quick way to 65536 records. The
        // first one is the default point, so the search succeeds and the record limit is what
        // stops the run.
        fs::resize_file(dir / "NODEFILE.FIX", 65536 * kRecordSize);
        dir.write("T.CFG", control("", "1:234/56.7", "0:0/0.0"));
        support::RunResult r = tambrook(dir);
        EXPECT_EQ(r.exit_code, kNodeFileFull) << r.err;
        EXPECT_NE(r.err.find("65536"), std::string::npos) << r.err;
        EXPECT_EQ(fs::file_size(dir / "NODEFILE.FIX"), 65536 * kRecordSize);
        EXPECT_FALSE(dir.exists("NODEFILE.IDX"));
        EXPECT_FALSE(dir.exists("NODEFILE.BAK"));
    }
    {
        TempDir dir;
        dir.write("NODEFILE.FIX", dflt);
        fs::resize_file(dir / "NODEFILE.FIX", 65535 * kRecordSize);
        dir.write("T.CFG", control("", "1:234/56.7", "0:0/0.0"));
        support::RunResult r = tambrook(dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string idx = dir.read("NODEFILE.IDX");
        ASSERT_EQ(idx.size(), 65536 * kEntrySize);
        // The highest 16-bit number, 65535, is still used. The added point's address is above
        // 0:0/0.0, so its entry sorts to the very end.
        EXPECT_TRUE(same_bytes(idx.substr(idx.size() - kEntrySize), index_entry(kNew, 65535)));
    }
}

// The inode's waiters in /proc/locks: runs that have opened the node file and wait for
// its lock.
int lock_waiters(const fs::path& file) {
#ifdef _WIN32
    (void)file;
    return -1;  // Windows shows no lock's waiters
#else
    struct stat st {};
    // -1 means that waiters cannot be counted here, and the caller must keep it apart from 0,
    // which means that none has arrived yet.
    if (stat(file.c_str(), &st) != 0) return -1;
    std::ifstream locks("/proc/locks");
    if (!locks) return -1;
    // The colon before and the space after make the whole number match, so inode 12 is not found
    // inside 112 or 123. Lines with "->" are blocked requests; the holder's own line has none.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    int n = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++n;
    return n;
#endif
}

TEST(TambrookRun, TwoRunsAtOnceAddBothPoints) {
    TempDir dir;
    ThreeRecords three;
    dir.write("NODEFILE.FIX", three.fix());
    dir.write("NODEFILE.IDX",
              index_entry(kThird, 2) + index_entry(kFirst, 0) + index_entry(kDefault, 1));
    dir.write("A.CFG", control("", "1:234/56.8"));
    dir.write("B.CFG", control("", "1:234/56.9"));

    // Hold the node file's lock, so both runs stand at it before either may go on.
    platform::File hold;
    ASSERT_TRUE(platform::File::open((dir / "NODEFILE.FIX").string(), platform::kRead, &hold).ok());
    ASSERT_TRUE(hold.lock(platform::Lock::Exclusive, true).ok());
    // Each thread writes only its own result, and both are read only after the joins.
    support::RunResult ra, rb;
    std::thread ta([&] { ra = tambrook(dir, {"A.CFG"}); });
    std::thread tb([&] { rb = tambrook(dir, {"B.CFG"}); });
    int waiting = 0;
    // Polls for at most 300 * 50 ms = 15 seconds and stops early once both runs wait or the count
    // is unavailable.
    for (int i = 0; i < 300 && (waiting = lock_waiters(dir / "NODEFILE.FIX")) >= 0 && waiting < 2;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waiting < 0) std::this_thread::sleep_for(std::chrono::seconds(2));  // no /proc/locks
    EXPECT_EQ(waiting < 0 ? 2 : waiting, 2);
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.fix()))
        << "a run wrote without the lock";
    // let go as a run ends (Windows renames over no file that is still open)
    ASSERT_TRUE(hold.close().ok());
    // The joins must come after the lock is released: both runs wait for it, so joining first
    // would never end.
    ta.join();
    tb.join();

    EXPECT_EQ(ra.exit_code, 0) << ra.err;
    EXPECT_EQ(rb.exit_code, 0) << rb.err;
    const std::string fix = dir.read("NODEFILE.FIX");
    // Five records prove that the second run read the file again once it had the lock. Had it
    // worked from the three-record state, it would have overwritten the first run's point and left
    // four.
    ASSERT_EQ(fix.size(), 5 * kRecordSize);
    EXPECT_TRUE(same_bytes(fix.substr(0, 3 * kRecordSize), three.fix()));
    const std::string a = new_record(three.r1, {1, 234, 56, 8});
    const std::string b = new_record(three.r1, {1, 234, 56, 9});
    // Which run gets the lock first is open, so either order of the two new records is right.
    const std::string tail = fix.substr(3 * kRecordSize);
    EXPECT_TRUE(tail == a + b || tail == b + a);
    const std::string idx = dir.read("NODEFILE.IDX");
    expect_index_matches(fix, idx);
    EXPECT_EQ(parse_index(idx).size(), 5u);
}

}  // namespace
}  // namespace tambrook
