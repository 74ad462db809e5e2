// End-to-end runs of the built program inside a fresh node directory.
#pragma once

#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "tests/support/support.h"

namespace quildar::e2e {

struct Node {
    support::TempDir dir;

    support::RunResult run(const std::vector<std::string>& args,
                           support::RunOptions options = {}) const {
        if (options.cwd.empty()) options.cwd = dir.path();
        return support::run(support::program("quildar"), args, options);
    }

    // The log's entries as "<tag> <text>" (CP437), each checked against the entry format.
    std::vector<std::string> log(std::string_view name = "quildar.log") const {
        std::vector<std::string> out;
        const std::string text = dir.read(name);
        static const std::regex entry(
            R"(^([-+!?]) \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
            R"(\d\d:\d\d:\d\d QDR  ([\s\S]*)$)");
        std::size_t pos = 0;
        while (pos <= text.size()) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            if (line.empty()) continue;
            std::smatch m;
            if (!std::regex_match(line, m, entry)) {
                ADD_FAILURE() << "not a log entry: '" << line << "'";
                continue;
            }
            out.push_back(m[1].str() + " " + m[3].str());
        }
        return out;
    }
};

// Command lines that end with 0 and 1 through the command interpreter (cmd.exe on Windows,
// which has no "true" and "false").
#ifdef _WIN32
inline constexpr const char* kTrue = "exit 0";
inline constexpr const char* kFalse = "exit 1";
#else
inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";
#endif

// Starts a run for each list of arguments in the node's folder, all at once, each from a
// thread of its own, and waits for them; their exit codes.
inline std::vector<int> runs_at_once(const Node& node,
                                     const std::vector<std::vector<std::string>>& runs) {
    std::vector<int> codes(runs.size(), -1);
    std::latch start(static_cast<std::ptrdiff_t>(runs.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            codes[i] = node.run(runs[i]).exit_code;
        });
    for (auto& t : threads) t.join();
    return codes;
}

inline std::string T(std::string_view utf8) {
    return platform::T(utf8);
}

// True when `lines` holds `wanted` in this order (other lines may stand between them).
inline ::testing::AssertionResult in_order(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const auto& w : wanted) {
        const std::string cp = T(w);
        while (at < lines.size() && lines[at] != cp) ++at;
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines) all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "missing (in order): '" << w << "' in\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline bool contains(const std::vector<std::string>& lines, std::string_view utf8) {
    const std::string cp = T(utf8);
    for (const auto& l : lines)
        if (l == cp) return true;
    return false;
}

}  // namespace quildar::e2e
