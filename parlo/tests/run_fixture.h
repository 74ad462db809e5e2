// What the end-to-end runs of PARLO share: node files and IMAIL.CFG from the product-fixture
// library, and a fixture that runs the built program in a fresh directory.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "examples/generator/fixtures.h"
#include "tests/support/support.h"

namespace parlo_test {

using support::Bytes;

inline constexpr std::size_t kRecord = 1024;

// A link record as IMail's setup writes it; the bytes that are not its fields follow a
// pattern of `seed`.
inline std::string link(const fixtures::Address& a, std::uint32_t seed) {
    fixtures::imail::Link l;
    l.address = a;
    l.seed = seed;
    return fixtures::imail::link_record(l);
}

// A record whose first byte, 0xFF, ends the list.
inline std::string end_mark(const fixtures::Address& a) {
    fixtures::imail::Link l;
    l.address = a;
    l.end_mark = true;
    l.seed = 0xEE;
    return fixtures::imail::link_record(l);
}

inline std::string header() {
    return fixtures::imail::header(7);
}

inline std::string joined(const std::vector<std::string>& records) {
    std::string all;
    for (const auto& r : records) all += r;
    return all;
}

// IMAIL.CFG cut or stretched to `size` bytes; a new link takes 0x11 from offset 10,743.
inline std::string config(std::string_view semaphore_dir = "", std::uint8_t version = 7,
                          std::uint8_t sub = 2, std::size_t size = fixtures::imail::kConfig) {
    fixtures::imail::Settings s;
    s.semaphore_dir = semaphore_dir;
    s.version = version;
    s.version2 = sub;
    s.at10743 = 0x11;
    std::string b = fixtures::imail::config_file(s);
    b.resize(size);
    return b;
}

inline support::RunOptions options(const std::filesystem::path& cwd,
                                   std::vector<std::pair<std::string, std::string>> env = {}) {
    support::RunOptions o;
    o.cwd = cwd;
    o.env = std::move(env);
    return o;
}

inline std::string record_at(const std::string& file, std::size_t index) {
    return file.substr(kRecord + index * kRecord, kRecord);
}

class ParloRun : public ::testing::Test {
  protected:
    void SetUp() override { dir.write("IMAIL.CFG", config()); }

    void nodes(const std::vector<std::string>& records) {
        dir.write("NODES.DAT", header() + joined(records));
    }

    support::RunResult parlo(const std::vector<std::string>& args,
                             support::RunOptions options = {}) {
        options.unset_env.insert(options.unset_env.end(),
                                 {"IMAIL", "TASK", "QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"});
        bool has_imail = false;
        for (const auto& [k, v] : options.env) has_imail |= k == "IMAIL" || k == "imail";
        if (!has_imail && !no_imail) options.env.push_back({"IMAIL", dir.path().string()});
        return support::run(support::program("parlo"), args, options);
    }

    // The log as "<mark><text>" per line, "" for the empty line between runs; every line
    // must carry a well-formed stamp.
    std::vector<std::string> log_entries(const std::string& name = "PARLO.LOG") {
        static const std::regex stamped(
            "(.) [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
            "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] PRLO (.*)\r");
        std::vector<std::string> out;
        for (const std::string& line : support::lines_of(dir.read(name))) {
            std::smatch m;
            if (line == "\r") {
                out.push_back("");
            } else if (std::regex_match(line, m, stamped)) {
                out.push_back(m[1].str() + m[3].str());
            } else {
                ADD_FAILURE() << "log line without a stamp: " << line;
            }
        }
        return out;
    }

    void expect_no_semaphores(const std::string& sem_dir = "") {
        for (const char* name : {"PARLO.BSY", "IMAIL.LCK", "PARLO.$$$"}) {
            EXPECT_FALSE(dir.exists(sem_dir + name)) << name;
        }
    }

    // Every entry under the directory (links not followed): its kind, mode and bytes or
    // link target. Two equal snapshots mean that nothing was created, removed or changed.
    std::map<std::string, std::string> snapshot() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
#ifdef _WIN32
            // Windows keeps no mode: the type, the read-only attribute and the time stamp (a
            // file replaced by a new one shows by its stamp)
            const fs::file_status st = fs::symlink_status(e.path());
            std::string what =
                std::to_string(static_cast<int>(st.type())) + " " +
                std::to_string(support::mode_of(e.path())) + " " +
                std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()) + ":";
#else
            struct stat st {};
            lstat(e.path().c_str(), &st);
            std::string what = std::to_string(st.st_mode) + ":";
#endif
            if (e.is_symlink()) {
                what += "-> " + fs::read_symlink(e.path()).string();
            } else if (e.is_regular_file()) {
                what += support::read_file(e.path());
            }
            out[fs::relative(e.path(), dir.path()).string()] = what;
        }
        return out;
    }

    support::TempDir dir;
    bool no_imail = false;
};

inline const std::vector<std::string> kArgs{"/A2:345/6.7", "/NFirst_Point", "/PAsecret", "/S20"};
inline const std::string kBegin = "+begin, PARLO 1.0.3; ";
inline const std::string kEnd = "+end, PARLO 1.0.3";

}  // namespace parlo_test
