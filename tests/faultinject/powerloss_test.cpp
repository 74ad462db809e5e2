// The power-loss model itself: it must find the states that careless replacements leave,
// and none but the old and the new file for the platform's rewrite.
#include "tests/faultinject/powerloss.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

std::set<std::string> contents_of(const powerloss::Traced& t, const std::string& name) {
    std::set<std::string> out;
    for (const auto& state : t.states) {
        auto it = state.find(name);
        out.insert(it == state.end() ? "<missing>" : it->second);
    }
    return out;
}

const std::string kOld(120, 'o');

TEST(PowerLossModel, ARenameWithoutSyncCanLeaveAnEmptyFile) {
    support::TempDir dir;
    dir.write("CFG", kOld);
    auto t = powerloss::run_traced(support::test_program("careless_replace"), {"rename", "CFG"}, {},
                                   dir.path());
    ASSERT_EQ(t.result.exit_code, 0) << t.result.err;
    const std::string changed = dir.read("CFG");
    std::set<std::string> seen = contents_of(t, "CFG");
    EXPECT_TRUE(seen.count(kOld));
    EXPECT_TRUE(seen.count(changed));
    EXPECT_TRUE(seen.count(""));  // the rename reached the disk, the data did not
}

TEST(PowerLossModel, WritesInPlaceCanBeTorn) {
    support::TempDir dir;
    dir.write("CFG", kOld);
    auto t = powerloss::run_traced(support::test_program("careless_replace"), {"inplace", "CFG"},
                                   {}, dir.path());
    ASSERT_EQ(t.result.exit_code, 0) << t.result.err;
    std::set<std::string> seen = contents_of(t, "CFG");
    seen.erase(kOld);
    seen.erase(dir.read("CFG"));
    EXPECT_FALSE(seen.empty());  // states that are neither old nor new
}

TEST(PowerLossModel, TheRewriteLeavesTheOldOrTheNewFileOnly) {
    support::TempDir dir;
    std::string old(5000, 'x');
    dir.write("CFG", old);
    auto t = powerloss::run_traced(support::test_program("rewrite_probe"),
                                   {"CFG", "cfg.$$$", "cfg.bak"}, {}, dir.path());
    ASSERT_EQ(t.result.exit_code, 0) << t.result.err;
    EXPECT_GT(t.calls, 4);
    EXPECT_GT(t.states.size(), 2u);
    const std::set<std::string> allowed = {old, dir.read("CFG")};
    for (const std::string& c : contents_of(t, "CFG")) EXPECT_TRUE(allowed.count(c)) << c.size();
    // the backup, where there is one, is the old file
    for (const auto& state : t.states) {
        auto it = state.find("cfg.bak");
        if (it != state.end()) {
            EXPECT_EQ(it->second, old);
        }
    }
}

}  // namespace
