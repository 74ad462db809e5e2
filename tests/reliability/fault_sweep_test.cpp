// Every file call of a run that adds a point fails in turn, or the process dies there. After
// each run every product file is byte for byte the old one or the new one; a run that says
// it failed left them all old, said why, and left no temporary file or busy flag behind; a
// run that was killed may leave its leftovers, and the next ordinary run still adds the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/nodes.h"
#include "tests/support/fault.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using rel::Invocation;
using rel::Subject;
using support::Fault;
using support::RunResult;
using support::TempDir;

const std::string kPassword = "Kx7Qz2";
constexpr int kPoint = 17;

std::string without_digits(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return (c >= '0' && c <= '9') || c == '\r'; }),
               text.end());
    return text;
}

// Console and log lines with their digits taken out, so that time stamps and numbers of
// calls do not make two runs differ.
std::set<std::string> lines_shown(const Subject& s, const TempDir& dir, const RunResult& r) {
    std::string text = r.out + "\n" + r.err;
    for (const auto& log : s.logs)
        if (fs::is_regular_file(dir / log)) text += "\n" + dir.read(log);
    std::set<std::string> out;
    for (const std::string& line : support::lines_of(text)) out.insert(without_digits(line));
    return out;
}

std::string leftovers_in(const Subject& s, const TempDir& dir) {
    std::string found;
    for (const auto& name : s.leftovers)
        if (fs::exists(fs::symlink_status(dir / name))) found += name + " ";
    return found;
}

const char* const kAllButUnlink = "open,read,write,fsync,rename,link,ftruncate,close";

// The faults of a sweep: a failure at each counted call (the errors take turns) and a crash
// at each. A failed unlink is swept on its own: what it was to remove may then stay, and
// only then, as long as the run says so.
struct Planned {
    Fault fault;
    std::string calls;
};

std::vector<Planned> sweep_faults(long all, long all_but_unlink, long unlinks) {
    static const char* const errors[] = {"ENOSPC", "EIO", "EACCES"};
    std::vector<Planned> out;
    for (long at = 1; at <= all_but_unlink; ++at)
        out.push_back({Fault{at, errors[at % 3], false}, kAllButUnlink});
    for (long at = 1; at <= unlinks; ++at)
        out.push_back({Fault{at, errors[at % 3], false}, "unlink"});
    for (long at = 1; at <= all; ++at)
        out.push_back({Fault{at, "EIO", true}, support::kAllFileCalls});
    return out;
}

struct Learned {
    std::vector<std::string> before, after;
    std::set<std::string> shown;
    long calls = -1, all_but_unlink = -1, unlinks = -1;
};

Learned learn(const Subject& s) {
    Learned l;
    TempDir dir;
    s.setup(dir);
    const Invocation inv = s.invocation(dir, kPoint, kPassword);
    l.before = rel::snapshot(s, dir);
    TempDir scratch;
    support::RunOptions o = support::with_fault(inv.options, Fault{});
    o.env.emplace_back("FAULT_COUNT_FILE", (scratch / "count").string());
    const RunResult r = support::run(inv.exe, inv.args, o);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    l.after = rel::snapshot(s, dir);
    l.shown = lines_shown(s, dir, r);
    if (scratch.exists("count")) l.calls = std::stol(scratch.read("count"));
    TempDir again;
    s.setup(again);
    const Invocation inv2 = s.invocation(again, kPoint, kPassword);
    l.all_but_unlink = support::count_file_calls(inv2.exe, inv2.args, inv2.options, kAllButUnlink);
    l.unlinks = l.calls - l.all_but_unlink;
    for (std::size_t i = 0; i < s.products.size(); ++i)
        EXPECT_NE(l.before[i], l.after[i]) << s.products[i] << " did not change";
    EXPECT_EQ(leftovers_in(s, dir), "");
    return l;
}

// "old", "new", "missing" or a size, for each product: short enough for a failure message.
std::string states(const Subject& s, const Learned& l, const std::vector<std::string>& now) {
    std::string out;
    for (std::size_t i = 0; i < now.size(); ++i) {
        out += s.products[i] + ": ";
        if (now[i] == l.before[i]) {
            out += "old";
        } else if (now[i] == l.after[i]) {
            out += "new";
        } else if (now[i] == rel::kMissing) {
            out += "missing";
        } else {
            out += "neither (" + std::to_string(now[i].size()) + " bytes)";
        }
        out += "; ";
    }
    return out;
}

struct Row {
    Subject subject;
    // a failing line of a script is logged and skipped, and the run still ends with 0
    bool undone_may_end_with_0 = false;
    // codes that report a change made while something else failed (QUILDAR's 2: the point
    // is given out, the log could not take it; 1: a later script step failed)
    std::set<int> done_but_codes = {};
};

void sweep(const Row& row) {
    const Subject& s = row.subject;
    const Learned l = learn(s);
    ASSERT_GT(l.calls, 0) << "the run was not counted";
    int failures = 0, crashes_rerun = 0;
    std::map<int, int> codes;  // of the failed runs, for the record
    for (const Planned& p : sweep_faults(l.calls, l.all_but_unlink, l.unlinks)) {
        const Fault& f = p.fault;
        SCOPED_TRACE(f.describe() + " of " + p.calls);
        TempDir dir;
        s.setup(dir);
        const Invocation inv = s.invocation(dir, kPoint, kPassword);
        const RunResult r =
            support::run(inv.exe, inv.args, support::with_fault(inv.options, f, p.calls));
        const std::vector<std::string> now = rel::snapshot(s, dir);
        const std::string state = states(s, l, now);
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE(now[i] == l.before[i] || now[i] == l.after[i]) << state;
        if (f.crash) {
            EXPECT_EQ(r.exit_code, 128 + 9);
            if (now != l.before) continue;
            // nothing was changed yet: the next run must not trip over what was left
            for (const auto& flag : s.stale_flags) fs::remove(dir / flag);
            const RunResult again = support::run(inv.exe, inv.args, inv.options);
            EXPECT_EQ(again.exit_code, 0) << "the run after the crash\n" << again.out << again.err;
            const std::vector<std::string> then = rel::snapshot(s, dir);
            EXPECT_TRUE(then == l.after) << "the run after the crash: " << states(s, l, then);
            EXPECT_EQ(leftovers_in(s, dir), "") << "after the run that followed the crash";
            ++crashes_rerun;
            continue;
        }
        const std::set<std::string> shown = lines_shown(s, dir, r);
        const auto new_line = [&](const std::string& naming) {
            const std::string part = without_digits(naming);
            return std::any_of(shown.begin(), shown.end(), [&](const std::string& line) {
                return !l.shown.count(line) && line.find(part) != std::string::npos;
            });
        };
        for (const auto& name : s.leftovers) {
            if (!fs::exists(fs::symlink_status(dir / name))) continue;
            // a file whose removal failed stays; the run must say so
            const bool said = p.calls == "unlink" && new_line(fs::path(name).filename().string());
            EXPECT_TRUE(said) << name << " left behind; code " << r.exit_code << "\n"
                              << r.out << r.err;
        }
        if (r.exit_code == 0 && now == l.after) continue;  // the failure was overcome
        if (row.done_but_codes.count(r.exit_code) && now == l.after) {
            EXPECT_TRUE(new_line("")) << "no message; code " << r.exit_code << "\n" << r.out;
            continue;
        }
        if (r.exit_code == 0) {
            EXPECT_TRUE(row.undone_may_end_with_0) << "undone, yet code 0";
        }
        ++failures;
        ++codes[r.exit_code];
        EXPECT_TRUE(now == l.before) << "code " << r.exit_code << " after a change: " << state;
        // the failure is reported: a line that the successful run did not show
        EXPECT_TRUE(new_line("")) << "no message; code " << r.exit_code << "\n" << r.out << r.err;
    }
    EXPECT_GT(failures, 0) << "no injected failure reached the program";
    EXPECT_GT(crashes_rerun, 0) << "no crash came before the change";
    std::string seen;
    for (const auto& [code, n] : codes)
        seen += " " + std::to_string(code) + "x" + std::to_string(n);
    std::printf("[ sweep    ] %s: %ld calls; failures reported with codes%s\n", s.label.c_str(),
                l.calls, seen.c_str());
}

TEST(FaultSweep, Zelm) {
    // ZELM writes its file whole beside itself as zelm.$$$ and renames it into place
    rel::Subject zelm = rel::zelm_node();
    zelm.leftovers.push_back("zelm.$$$");
    sweep({zelm});
}
TEST(FaultSweep, Orvel) {
    sweep({rel::orvel_node()});
}
TEST(FaultSweep, Brennick) {
    sweep({rel::brennick_node()});
}
TEST(FaultSweep, Morvane) {
    sweep({rel::morvane_node()});
}
TEST(FaultSweep, Parlo) {
    sweep({rel::parlo_node()});
}
TEST(FaultSweep, Tambrook) {
    sweep({rel::tambrook_node()});
}
TEST(FaultSweep, QuildarRegistry) {
    sweep({rel::quildar_registry_node(), false, {2}});
}
TEST(FaultSweep, QuildarScriptEdit) {
    sweep({rel::quildar_script_node(), true, {1, 2}});
}

}  // namespace
