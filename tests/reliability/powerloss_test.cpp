// A loss of power at any moment of a run that adds a point: in every state the disk could
// be left in, each product file is byte for byte the old one or the new one, and the next
// run (for another point) succeeds.
#include "tests/faultinject/powerloss.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/nodes.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using rel::Invocation;
using rel::Subject;
using support::TempDir;

const std::string kPassword = "Pw4Loss";

std::string describe(const Subject& s, const std::vector<std::string>& before,
                     const std::vector<std::string>& after, const std::vector<std::string>& now) {
    std::string out;
    for (std::size_t i = 0; i < now.size(); ++i) {
        out += s.products[i] + ": ";
        out += now[i] == before[i]  ? "old"
               : now[i] == after[i] ? "new"
                                    : "neither (" + std::to_string(now[i].size()) + " bytes)";
        out += "; ";
    }
    return out;
}

void every_state(const Subject& s) {
    TempDir dir;
    s.setup(dir);
    const Invocation inv = s.invocation(dir, 17, kPassword);
    const std::vector<std::string> before = rel::snapshot(s, dir);
    const powerloss::Traced t = powerloss::run_traced(inv.exe, inv.args, inv.options, dir.path());
    ASSERT_EQ(t.result.exit_code, 0) << t.result.out << t.result.err;
    const std::vector<std::string> after = rel::snapshot(s, dir);
    ASSERT_NE(before, after);
    ASSERT_GT(t.calls, 0) << "nothing was traced";

    int checked = 0;
    for (const powerloss::Files& state : t.states) {
        TempDir crashed;
        powerloss::write_folder(crashed.path(), state, dir.path());
        const std::vector<std::string> now = rel::snapshot(s, crashed);
        const std::string what = describe(s, before, after, now);
        SCOPED_TRACE(what);
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE(now[i] == before[i] || now[i] == after[i]);
        // the operator removes a flag the lost run left; then the next run goes through
        for (const auto& flag : s.stale_flags) fs::remove(crashed / flag);
        const Invocation next = s.invocation(crashed, 18, kPassword);
        const support::RunResult r = support::run(next.exe, next.args, next.options);
        EXPECT_EQ(r.exit_code, 0) << "the next run\n" << r.out << r.err;
        ++checked;
    }
    std::printf("[ power    ] %s: %ld calls, %d states\n", s.label.c_str(), t.calls, checked);
}

TEST(PowerLoss, Orvel) {
    every_state(rel::orvel_node());
}
TEST(PowerLoss, Zelm) {
    every_state(rel::zelm_node());
}
TEST(PowerLoss, Brennick) {
    every_state(rel::brennick_node());
}
TEST(PowerLoss, Morvane) {
    every_state(rel::morvane_node());
}
TEST(PowerLoss, Parlo) {
    every_state(rel::parlo_node());
}
TEST(PowerLoss, Tambrook) {
    every_state(rel::tambrook_node());
}
TEST(PowerLoss, QuildarRegistry) {
    every_state(rel::quildar_registry_node());
}
TEST(PowerLoss, QuildarScriptEdit) {
    every_state(rel::quildar_script_node());
}

}  // namespace
