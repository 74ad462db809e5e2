// A change that fails or is cut off at any file call leaves the session file as it was
// or as it is meant to be, never in between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "tests/support/fault.h"
#include "tests/support/support.h"

namespace {

using namespace support;
namespace frontdoor = fixtures::frontdoor;

constexpr char kFile[] = "PASSWORD.FD";

constexpr std::size_t kRec = 18;

// A record as FrontDoor may leave it: bytes behind the password's NUL and a status other
// than 1, which a move must carry over unchanged.
std::string old_record(const fixtures::Address& a, const std::string& password) {
    return fixtures::frontdoor::record({a, password, "junk####", 0x20});
}

struct Scenario {
    std::string name;
    std::vector<std::string> args;
    std::string before;
    std::string after;
};

std::string records(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += old_record(
            {3, static_cast<std::uint16_t>(i / 1000), static_cast<std::uint16_t>(i % 1000), 0},
            "p");
    return s;
}

std::vector<Scenario> scenarios() {
    const std::string a = old_record({1, 2, 3, 4}, "aaa");
    const std::string b = old_record({2, 240, 5, 17}, "bbb");
    const std::string c = old_record({1, 2, 3, 5}, "ccc");
    const std::string many = records(8000);
    return {
        {"add",
         {kFile, "ADD", "4:5/6.7", "secret"},
         a + b,
         a + b + frontdoor::record({{4, 5, 6, 7}, "secret", "", 1})},
        {"delete the middle one", {kFile, "DEL", "2:240/5.17"}, a + b + c, a + c},
        {"delete the last one", {kFile, "DEL", "1:2/3.5"}, a + b + c, a + b},
        // records move in several blocks
        {"delete the second of many",
         {kFile, "DEL", "3:0/1.0"},
         many,
         many.substr(0, kRec) + many.substr(2 * kRec)},
    };
}

TEST(ZelmFaults, FailureOrCrashAtAnyFileCallLeavesTheFileWhole) {
    const auto exe = program("zelm");
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        RunOptions o;
        o.cwd = dir.path();
        dir.write(kFile, s.before);
        const long calls = count_file_calls(exe, s.args, o);
        ASSERT_GT(calls, 0);
        ASSERT_EQ(dir.read(kFile), s.after) << "the run without a fault";

        int failures = 0;
        for (const Fault& f : faults_for(calls, {"EIO", "ENOSPC"})) {
            SCOPED_TRACE(f.describe());
            dir.write(kFile, s.before);
            RunResult r = run(exe, s.args, with_fault(o, f));
            const std::string now = dir.read(kFile);
            if (f.crash) {
                EXPECT_EQ(r.exit_code, 128 + 9);
                // the new file is put in place in one step: never a record twice
                EXPECT_TRUE(now == s.before || now == s.after) << now.size() << " bytes";
                if (now == s.before) {
                    // a leftover temporary file does not stand in the way of the next run
                    RunResult again = run(exe, s.args, o);
                    EXPECT_EQ(again.exit_code, 0) << again.out;
                    EXPECT_EQ(dir.read(kFile), s.after);
                    EXPECT_FALSE(dir.exists("zelm.$$$"));
                }
                continue;
            }
            if (r.exit_code == 0) {
                EXPECT_EQ(now, s.after);
            } else {
                ++failures;
                EXPECT_EQ(now, s.before) << r.out;
                EXPECT_EQ(r.out.find("OK!"), std::string::npos) << r.out;
                // a failed write says that the file stands as it was
                if (r.exit_code == 10 || r.exit_code == 11) {
                    EXPECT_NE(r.out.find("File left unchanged."), std::string::npos) << r.out;
                }
                EXPECT_FALSE(dir.exists("zelm.$$$"));
            }
        }
        EXPECT_GT(failures, 0) << "no injected failure reached the program";
    }
}

}  // namespace
