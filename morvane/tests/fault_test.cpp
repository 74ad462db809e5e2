// Every file call of a run failing in turn, or the process dying there: FASTECHO.CFG is
// always the old file or the new one, and a run that reports a failure changed nothing.
#include "tests/support/fault.h"

#include <set>
#include <string>

#include "gtest/gtest.h"
#include "runs.h"
#include "tests/support/support.h"

namespace {

using morvane_test::Config;
using morvane_test::Node;

TEST(MorvaneFaults, AFailureOrCrashAnywhereLeavesTheOldOrTheNewFile) {
    Config cfg;
    cfg.max_areas = (120 - morvane_test::fastecho::kNodeFixed) * 8;  // records of 120 bytes
    cfg.extension = morvane_test::extension_of(5000, 8);
    cfg.nodes = {{{2, 240, 5, 0}, std::nullopt, "Boss", "B", "B", {}, 0x21}};
    cfg.trailing = fixtures::pattern(3000, 9);
    const std::string old = morvane_test::fastecho::build(cfg);
    const std::string added = morvane_test::with_added(
        cfg, Node{{2, 240, 5, 9}, std::nullopt, "Neu", "PKT", "AFIX", {}, 0x21});
    const std::string control =
        "FastEcho.CFG=fe/FASTECHO.CFG\r\nPointnummer=2:240/5.9\r\nDefault_Point=2:240/5.0\r\n"
        "Name=Neu\r\nPKT_Passwort=PKT\r\nAfix_Passwort=AFIX\r\nFlag_Dir=flags\r\n";

    support::TempDir dir;
    auto fresh = [&] {
        std::filesystem::remove_all(dir / "fe");
        std::filesystem::remove_all(dir / "flags");
        dir.write("fe/FASTECHO.CFG", old);
        dir.write("fe/morvane.bak", "an older backup");
        std::filesystem::create_directory(dir / "flags");
        dir.write("morvane.cfg", control);
    };
    support::RunOptions o;
    o.cwd = dir.path();
    const auto exe = support::program("morvane");

    fresh();
    const long calls = support::count_file_calls(exe, {"morvane.cfg"}, o);
    ASSERT_GT(calls, 10);
    ASSERT_TRUE(morvane_test::same_bytes(dir.read("fe/FASTECHO.CFG"), added));

    const std::set<int> failure_codes = {2, 3, 10, 11, 13};
    int failures = 0;
    for (const support::Fault& f : support::faults_for(calls, {"EIO", "ENOSPC"})) {
        SCOPED_TRACE(f.describe());
        fresh();
        support::RunResult r = support::run(exe, {"morvane.cfg"}, support::with_fault(o, f));
        const std::string now = dir.read("fe/FASTECHO.CFG");
        EXPECT_TRUE(now == old || now == added);
        if (f.crash) {
            EXPECT_EQ(r.exit_code, 128 + 9);
            continue;
        }
        if (r.exit_code == 0) {
            EXPECT_EQ(now, added);
            EXPECT_TRUE(morvane_test::same_bytes(dir.read("fe/morvane.bak"), old));
            continue;
        }
        ++failures;
        EXPECT_TRUE(failure_codes.count(r.exit_code)) << r.exit_code << r.out;
        EXPECT_EQ(now, old);
        // the replacement may have got as far as the backup: the older one is gone, or
        // the backup already holds the file as it still stands
        if (dir.exists("fe/morvane.bak")) {
            const std::string backup = dir.read("fe/morvane.bak");
            EXPECT_TRUE(backup == "an older backup" || backup == old);
        }
        EXPECT_FALSE(dir.exists("fe/morvane.$$$"));
        EXPECT_FALSE(dir.exists("flags/febusy.0"));
        EXPECT_EQ(r.out.find("Ok."), std::string::npos);
    }
    EXPECT_GT(failures, 0);
}

// Asked to be idempotent, a run looks before it raises its busy flag; when there is
// something to do it raises the flag all the same before it writes: a run killed as it
// syncs the new file leaves FastEcho's flag standing (and the old file in place).
TEST(MorvaneFaults, AnIdempotentRunThatChangesTheFileRaisesItsFlagFirst) {
    const Config cfg = morvane_test::sample_config();
    const std::string old = morvane_test::fastecho::build(cfg);
    support::TempDir dir;
    dir.write("FASTECHO.CFG", old);
    std::filesystem::create_directory(dir / "flags");
    auto lines = morvane_test::control_lines();
    lines.push_back("Flag_Dir=flags");
    dir.write("morvane.cfg", morvane_test::join(lines));
    support::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"QUILDAR_IDEMPOTENT", "1"}};
    support::RunResult r = support::run(support::program("morvane"), {"morvane.cfg"},
                                        support::with_fault(o, {1, "EIO", true}, "fsync"));
    EXPECT_EQ(r.exit_code, 128 + 9) << r.out;
    EXPECT_TRUE(dir.exists("flags/febusy.0"));
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
}

}  // namespace
