// The built program against what a node's file system may hold: runs at once that name
// different flag folders, links planted at the program's own names, the configuration on
// another file system, a file-size limit, a read-only configuration.
#include <algorithm>
#include <filesystem>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "runs.h"

namespace {

namespace fs = std::filesystem;
using morvane_test::Config;
using morvane_test::control_lines;
using morvane_test::cp437;
using morvane_test::full;
using morvane_test::join;
using morvane_test::morvane;
using morvane_test::names_in;
using morvane_test::sample_added;
using morvane_test::sample_config;

// Eight runs started together, each naming a flag folder of its own (one a folder that
// does not exist, one none at all): FastEcho's flags keep none of them from the others,
// the lock on FASTECHO.CFG does. Every point is kept, each once.
TEST(MorvaneSafety, EightRunsAtOnceWithDifferentFlagFoldersKeepEveryPoint) {
    support::TempDir dir;
    Config cfg = sample_config();
    // a large extension makes each run last long enough for unguarded runs to overlap
    cfg.extension = morvane_test::extension_of(4 << 20, 7);
    const std::string old = morvane_test::fastecho::build(cfg);
    dir.write("FASTECHO.CFG", old);
    constexpr int kRuns = 8;
    std::vector<std::string> added;
    for (int k = 0; k < kRuns; ++k) {
        const int point = 20 + k;
        auto lines = control_lines();
        lines.push_back("Pointnummer=2:240/5." + std::to_string(point));
        lines.push_back("Name=Point " + std::to_string(point));
        if (k < kRuns - 2) {
            fs::create_directories(dir / ("flags" + std::to_string(k)));
            lines.push_back("Flag_Dir=flags" + std::to_string(k));
        } else if (k == kRuns - 2) {
            lines.push_back("Flag_Dir=no/such/folder");
        }
        dir.write("run" + std::to_string(k) + ".cfg", join(lines));
        added.push_back(morvane_test::fastecho::node_record(
            cfg,
            sample_added(static_cast<std::uint16_t>(point), "Point " + std::to_string(point))));
    }

    std::vector<support::RunResult> results(kRuns);
    std::latch ready(kRuns);
    std::vector<std::thread> threads;
    for (int k = 0; k < kRuns; ++k) {
        threads.emplace_back([&, k] {
            ready.arrive_and_wait();
            results[k] = morvane(dir, {"run" + std::to_string(k) + ".cfg"});
        });
    }
    for (auto& t : threads) t.join();
    for (int k = 0; k < kRuns; ++k) EXPECT_EQ(results[k].exit_code, 0) << results[k].out;

    const std::string now = dir.read("FASTECHO.CFG");
    const std::size_t list_end = morvane_test::fastecho::layout(cfg).areas;
    ASSERT_EQ(now.size(), old.size() + kRuns * 200u);
    EXPECT_EQ(support::get_u16(now, 6), cfg.nodes.size() + kRuns);
    EXPECT_EQ(now.substr(8, list_end - 8), old.substr(8, list_end - 8));
    EXPECT_EQ(now.substr(list_end + kRuns * 200), old.substr(list_end));
    std::multiset<std::string> got, want(added.begin(), added.end());
    for (int k = 0; k < kRuns; ++k) got.insert(now.substr(list_end + k * 200u, 200));
    EXPECT_TRUE(got == want) << "points lost or doubled";
    for (int k = 0; k < kRuns - 2; ++k)
        EXPECT_TRUE(names_in(dir / ("flags" + std::to_string(k))).empty());
    EXPECT_FALSE(dir.exists("morvane.$$$"));
}

// Whatever stands at the program's own names (its temporary file, its backup, its busy
// flag) is never written through: a link to another file, to the configuration itself,
// or to nowhere.
TEST(MorvaneSafety, NothingIsWrittenThroughLinksPlantedAtItsOwnNames) {
    struct Case {
        const char* at;  // the planted name
        const char* to;  // "victim", "FASTECHO.CFG" or "nowhere"
        int code;
        bool hard = false;  // a hard link instead of a symbolic one
    } cases[] = {
        {"morvane.$$$", "victim", 0, true},
        {"morvane.bak", "FASTECHO.CFG", 0, true},
        {"morvane.$$$", "victim", 0},
        {"morvane.$$$", "FASTECHO.CFG", 0},
        {"morvane.$$$", "nowhere", 0},
        {"morvane.bak", "victim", 0},
        {"morvane.bak", "FASTECHO.CFG", 0},
        {"morvane.bak", "nowhere", 0},
        // a flag that leads to a file looks like FastEcho's own: the run waits and gives up
        {"flags/febusy.0", "victim", 18},
        {"flags/febusy.0", "nowhere", 0},  // no flag, and none can be raised there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.at) + (c.hard ? " = " : " -> ") + c.to);
        support::TempDir dir;
        const Config cfg = sample_config();
        const std::string old = morvane_test::fastecho::build(cfg);
        dir.write("FASTECHO.CFG", old);
        dir.write("victim", "victim's bytes");
        fs::permissions(dir / "victim", fs::perms(0600));
        const fs::perms victim_mode = fs::status(dir / "victim").permissions();
        fs::create_directory(dir / "flags");
#ifdef _WIN32
        // a symbolic link needs a right of its own on Windows: the hard links stand for
        // the planted names there
        if (!c.hard) continue;
#endif
        if (c.hard)
            fs::create_hard_link(dir / c.to, dir / c.at);
        else
            fs::create_symlink(dir / c.to, dir / c.at);
        auto lines = control_lines();
        lines.push_back("Flag_Dir=flags");
        lines.push_back("Flag_Wartezeit=1");
        dir.write("morvane.cfg", join(lines));

        auto r = morvane(dir, {"morvane.cfg"});
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_EQ(dir.read("victim"), "victim's bytes");
        EXPECT_EQ(fs::status(dir / "victim").permissions(), victim_mode);
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        EXPECT_FALSE(fs::is_symlink(dir / "FASTECHO.CFG"));
        const std::string want = c.code == 0 ? morvane_test::with_added(cfg, sample_added()) : old;
        EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), want));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "morvane.$$$")));
        if (c.code == 0) {
            EXPECT_FALSE(fs::is_symlink(dir / "morvane.bak"));
            EXPECT_TRUE(morvane_test::same_bytes(dir.read("morvane.bak"), old));
        }
    }
}

// FASTECHO.CFG a link to a file on another file system: the new file is written beside
// the link's target, so the rename never crosses file systems, and the link stays.
TEST(MorvaneSafety, AConfigurationBehindALinkToAnotherFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#endif
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm: no second file system here";
    support::set_env("TMPDIR", "/dev/shm");
    auto other = std::make_unique<support::TempDir>();
    support::set_env("TMPDIR", nullptr);
    support::TempDir dir;
    const Config cfg = sample_config();
    const std::string old = morvane_test::fastecho::build(cfg);
    support::write_file(*other / "FASTECHO.CFG", old);
    fs::create_symlink(*other / "FASTECHO.CFG", dir / "FASTECHO.CFG");
    dir.write("morvane.cfg", join(control_lines()));

    auto r = morvane(dir, {"morvane.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir / "FASTECHO.CFG"));
    EXPECT_TRUE(morvane_test::same_bytes(support::read_file(*other / "FASTECHO.CFG"),
                                         morvane_test::with_added(cfg, sample_added())));
    // the backup stands beside the name the control file gives
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("morvane.bak"), old));
    EXPECT_EQ(names_in(other->path()), std::set<std::string>{"FASTECHO.CFG"});
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"FASTECHO.CFG", "morvane.bak", "morvane.cfg"}));
}

// A file-size limit a little above the old file's size cuts the new file short: the write
// fails like a full disk, the old file stays, no signal ends the run.
TEST(MorvaneSafety, AFileSizeLimitLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (sh's ulimit -f)";
#endif
    support::TempDir dir;
    Config cfg = sample_config();
    // node records of 1,024 bytes: more than one 512-byte block of the limit
    cfg.max_areas = (1024 - morvane_test::fastecho::kNodeFixed) * 8;
    cfg.nodes = {{{2, 240, 5, 0}, std::nullopt, "Boss", "B", "B", {}, 0x11}};
    const std::string old = morvane_test::fastecho::build(cfg);
    dir.write("FASTECHO.CFG", old);
    dir.write("morvane.bak", "an older backup");
    dir.write("morvane.cfg", join(control_lines()));
    const std::size_t blocks = old.size() / 512 + 1;  // above the old size, below the new
    ASSERT_LT(blocks * 512, old.size() + 1024);

    support::RunOptions o;
    o.cwd = dir.path();
    auto r = support::run("/bin/sh",
                          {"-c", "ulimit -f " + std::to_string(blocks) + "; exec " +
                                     support::program("morvane").string() + " morvane.cfg"},
                          o);
    EXPECT_EQ(r.exit_code, 10) << r.out << r.err;
    EXPECT_NE(r.out.find(cp437("\nTemporärdatei '" + full(dir) +
                               "morvane.$$$' kann nicht geschrieben werden (")),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
    EXPECT_EQ(dir.read("morvane.bak"), "an older backup");
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"FASTECHO.CFG", "morvane.bak", "morvane.cfg"}));
}

// A configuration without write permission is refused, even for a user (root) whom the
// system would let write it: FastEcho's own platform refuses it too.
TEST(MorvaneSafety, AReadOnlyConfigurationIsRefused) {
    support::TempDir dir;
    const std::string old = morvane_test::fastecho::build(sample_config());
    dir.write("FASTECHO.CFG", old);
    fs::permissions(dir / "FASTECHO.CFG", fs::perms(0444));
    dir.write("morvane.cfg", join(control_lines()));
    auto r = morvane(dir, {"morvane.cfg"});
    EXPECT_EQ(r.exit_code, 20) << r.out;
    EXPECT_NE(
        r.out.find(cp437("\nFE-Config '" + full(dir) +
                         "FASTECHO.CFG' darf nicht geändert werden (FASTECHO.CFG is read-only")),
        std::string::npos)
        << r.out;
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
#ifdef _WIN32
    // Windows keeps only the read-only attribute
    EXPECT_EQ(fs::status(dir / "FASTECHO.CFG").permissions() & fs::perms(0222), fs::perms::none);
#else
    EXPECT_EQ(fs::status(dir / "FASTECHO.CFG").permissions(), fs::perms(0444));
#endif
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"FASTECHO.CFG", "morvane.cfg"}));
}

}  // namespace
