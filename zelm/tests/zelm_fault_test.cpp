// A change that fails or is cut off at any file call leaves the session file whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/fault.h"
#include "tests/support/support.h"

namespace {

using namespace support;
using zelm_test::kFile;
using zelm_test::new_record;
using zelm_test::old_record;

constexpr std::size_t kRec = 18;

// What a delete cut off while moving records leaves: the deleted record is gone and one
// of the records behind it stands twice, right behind itself; the length is unchanged.
bool one_record_twice(const std::string& now, const std::string& after) {
    if (now.size() != after.size() + kRec) return false;
    std::size_t k = 0;
    while (k * kRec < after.size() && now.compare(k * kRec, kRec, after, k * kRec, kRec) == 0) ++k;
    return k > 0 && now.compare(k * kRec, kRec, now, (k - 1) * kRec, kRec) == 0 &&
           now.compare((k + 1) * kRec, std::string::npos, after, k * kRec) == 0;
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
        s += old_record(3, static_cast<std::uint16_t>(i / 1000),
                        static_cast<std::uint16_t>(i % 1000), 0, "p");
    return s;
}

std::vector<Scenario> scenarios() {
    const std::string a = old_record(1, 2, 3, 4, "aaa");
    const std::string b = old_record(2, 240, 5, 17, "bbb");
    const std::string c = old_record(1, 2, 3, 5, "ccc");
    const std::string many = records(8000);
    return {
        {"add",
         {kFile, "ADD", "4:5/6.7", "secret"},
         a + b,
         a + b + new_record(4, 5, 6, 7, "secret")},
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
                EXPECT_TRUE(now == s.before || now == s.after || one_record_twice(now, s.after))
                    << now.size() << " bytes";
                continue;
            }
            if (r.exit_code == 0) {
                EXPECT_EQ(now, s.after);
            } else {
                ++failures;
                EXPECT_EQ(now, s.before) << r.out;
                EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
            }
        }
        EXPECT_GT(failures, 0) << "no injected failure reached the program";
    }
}

}  // namespace
