// Eight runs started at the same moment, each for a point of its own, on one node. Each run
// either adds its point or gives way with its program's "busy" code; no point that a run
// reported as added is lost, none is added twice, and the file is whole afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/nodes.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using rel::Invocation;
using rel::Subject;
using support::RunResult;
using support::TempDir;

constexpr int kRuns = 8;
constexpr int kFirstPoint = 11;  // points 11 to 18

std::string password_of(int point) {
    return "Pw" + std::to_string(point) + "x";
}

std::vector<RunResult> at_once(const std::vector<Invocation>& runs) {
    std::vector<RunResult> results(runs.size());
    std::latch ready(static_cast<std::ptrdiff_t>(runs.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        threads.emplace_back([&, i] {
            ready.arrive_and_wait();
            results[i] = support::run(runs[i].exe, runs[i].args, runs[i].options);
        });
    }
    for (auto& t : threads) t.join();
    return results;
}

std::string file_of(const Subject& s, const TempDir& dir, const std::string& name) {
    std::string bytes = dir.read(name);
    return s.normalise ? s.normalise(name, std::move(bytes)) : bytes;
}

// The record a run for `point` adds, learned from a run of its own on a fresh node.
std::string record_added_alone(const Subject& s, int point, const std::string& old) {
    const rel::Insertion& ins = *s.insertion;
    TempDir dir;
    s.setup(dir);
    const Invocation inv = s.invocation(dir, point, password_of(point));
    const RunResult r = support::run(inv.exe, inv.args, inv.options);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string now = file_of(s, dir, ins.file);
    EXPECT_EQ(now.size(), old.size() + ins.size);
    return now.size() >= ins.at + ins.size ? now.substr(ins.at, ins.size) : std::string();
}

// `turn`: how the runs take turns across the replacement of the file on Windows ("" the
// global name every logon session sees, "file" the lock file beside the file, as when the
// global name cannot be had). POSIX needs no turn: the old file's lock is held until the
// new file stands.
void eight_at_once(const Subject& s, const std::string& turn = "") {
    ASSERT_TRUE(s.insertion.has_value());
    const rel::Insertion& ins = *s.insertion;
    TempDir dir;
    s.setup(dir);
    const std::string old = file_of(s, dir, ins.file);

    std::map<int, std::string> records;  // point -> the record its run adds
    for (int k = 0; k < kRuns; ++k)
        records[kFirstPoint + k] = record_added_alone(s, kFirstPoint + k, old);

    std::vector<Invocation> runs;
    for (int k = 0; k < kRuns; ++k) {
        runs.push_back(s.invocation(dir, kFirstPoint + k, password_of(kFirstPoint + k)));
        if (!turn.empty()) runs.back().options.env.emplace_back("SUITE_TURN", turn);
    }
    const std::vector<RunResult> results = at_once(runs);
#ifdef _WIN32
    // the lock file is made only where the turn is taken by it
    EXPECT_EQ(fs::exists(dir / (ins.file + ".turn")), turn == "file");
#endif

    std::multiset<std::string> want;
    std::vector<int> added;
    std::string codes;
    for (int k = 0; k < kRuns; ++k) {
        const RunResult& r = results[k];
        codes += std::to_string(r.exit_code) + " ";
        if (r.exit_code == 0) {
            want.insert(records[kFirstPoint + k]);
            added.push_back(kFirstPoint + k);
        } else {
            EXPECT_TRUE(s.busy_codes.count(r.exit_code))
                << "point " << kFirstPoint + k << " ended with " << r.exit_code << "\n"
                << r.out << r.err;
        }
    }
    std::printf("[ at once  ] %s: codes %s\n", s.label.c_str(), codes.c_str());
    EXPECT_FALSE(added.empty());

    // the old file with exactly the reported points added, in one block where they belong
    const std::string now = file_of(s, dir, ins.file);
    const std::size_t n = added.size();
    ASSERT_EQ(now.size(), old.size() + n * ins.size) << "codes " << codes;
    std::string expect_head = old.substr(0, ins.at);
    if (ins.count_at) {
        const std::uint16_t count = support::get_u16(old, *ins.count_at);
        expect_head.replace(*ins.count_at, 2,
                            support::Bytes().u16(static_cast<std::uint16_t>(count + n)).str());
    }
    EXPECT_TRUE(now.compare(0, ins.at, expect_head) == 0) << "the part in front differs";
    EXPECT_TRUE(now.compare(ins.at + n * ins.size, std::string::npos, old, ins.at) == 0)
        << "the part behind differs";
    std::multiset<std::string> got;
    std::vector<std::string> in_order;
    for (std::size_t i = 0; i < n; ++i) {
        in_order.push_back(now.substr(ins.at + i * ins.size, ins.size));
        got.insert(in_order.back());
    }
    EXPECT_TRUE(got == want) << "the records added are not those of the runs that reported "
                                "success (codes "
                             << codes << ")";
    if (ins.ordered) {
        std::vector<std::string> sorted_want;
        for (int p : added) sorted_want.push_back(records[p]);
        EXPECT_TRUE(in_order == sorted_want) << "the new records are out of order";
    }
    for (const auto& name : s.leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
    if (s.consistency) {
        EXPECT_EQ(s.consistency(dir), "");
    }
}

TEST(AtOnce, Orvel) {
    eight_at_once(rel::orvel_node());
}
TEST(AtOnce, Zelm) {
    eight_at_once(rel::zelm_node());
}
TEST(AtOnce, Brennick) {
    eight_at_once(rel::brennick_node());
}
TEST(AtOnce, Morvane) {
    eight_at_once(rel::morvane_node());
}
TEST(AtOnce, Parlo) {
    eight_at_once(rel::parlo_node());
}
TEST(AtOnce, Tambrook) {
    eight_at_once(rel::tambrook_node());
}
TEST(AtOnce, TurnsTakenByTheLockFile) {
    eight_at_once(rel::morvane_node(), "file");
    eight_at_once(rel::parlo_node(), "file");
}

// Eight QUILDAR runs on one registry give out eight different numbers: the lowest free
// ones, each recorded once.
TEST(AtOnce, QuildarRegistry) {
    const Subject s = rel::quildar_registry_node();
    TempDir dir;
    s.setup(dir);
    const std::string old = dir.read("QUILDAR.TXT");
    std::vector<Invocation> runs;
    for (int k = 1; k <= kRuns; ++k) runs.push_back(s.invocation(dir, k, "geheim"));
    const std::vector<RunResult> results = at_once(runs);

    static const std::regex result_line(R"(Ergebnis: Point-Nr\.: (\d+),)");
    std::multiset<int> given;
    for (int k = 1; k <= kRuns; ++k) {
        EXPECT_EQ(results[k - 1].exit_code, 0) << results[k - 1].out << results[k - 1].err;
        const std::string log = dir.read("run" + std::to_string(k) + ".log");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(log, m, result_line)) << log;
        given.insert(std::stoi(m[1].str()));
    }
    EXPECT_EQ(given, (std::multiset<int>{4, 6, 7, 8, 9, 10, 11, 12}));

    const std::string now = dir.read("QUILDAR.TXT");
    ASSERT_EQ(now.compare(0, old.size(), old), 0) << now;
    std::multiset<int> recorded;
    for (const std::string& line : support::lines_of(now.substr(old.size()))) {
        ASSERT_TRUE(std::regex_match(line, std::regex(R"(\d+\r)"))) << "[" << line << "]";
        recorded.insert(std::stoi(line));
    }
    EXPECT_EQ(recorded, given);
}

}  // namespace
