/*
 * Runs the probe once without faults to count its file calls, then again for each fault made from
 * that count. After each run the target must hold the whole old or the whole new text.
 */
#include "gtest/gtest.h"
#include "tests/support/fault.h"

namespace {

using namespace support;

TEST(FaultInjection, EveryFailureOrCrashLeavesTheOldOrTheNewFile) {
    const auto probe = test_program("fault_probe");
    TempDir dir;
    dir.write("f.cfg", "old");
    RunOptions o;
    o.cwd = dir.path();
    long calls = count_file_calls(probe, {"f.cfg", "+new"}, o);
    ASSERT_GT(calls, 5);  // open, read, write, fsync, link, rename at least
    EXPECT_EQ(dir.read("f.cfg"), "old+new");

    int failures = 0;
    for (const Fault& f : faults_for(calls, {"EIO", "ENOSPC"})) {
        dir.write("f.cfg", "old");
        // A backup kept by an earlier run would change where this one starts.
        std::filesystem::remove(dir / "f.cfg.bak");
        RunResult r = run(probe, {"f.cfg", "+new"}, with_fault(o, f));
        std::string now = dir.read("f.cfg");
        EXPECT_TRUE(now == "old" || now == "old+new") << f.describe() << ": " << now;
        // A crash leaves no chance to clean up, so the temporary file is checked only after an
        // ordinary failure.
        if (f.crash) {
            EXPECT_EQ(r.exit_code, 137) << f.describe();
            continue;
        }
        if (r.exit_code != 0) {
            ++failures;
            EXPECT_EQ(now, "old") << f.describe();
            EXPECT_FALSE(dir.exists("f.cfg.$$$")) << f.describe();
        }
    }
    EXPECT_GT(failures, 0);  // the injected failures did reach the program
}

}  // namespace
