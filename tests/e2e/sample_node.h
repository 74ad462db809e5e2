// The sample node of examples/node in a temporary folder, its products' files written by
// nodegen and the programs beside ORVEL's control file in bin/, as an operator keeps it;
// QUILDAR run in it as the operator runs it. Used by the tests that take points on and
// off the node and by the attacks on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace e2e {

namespace fs = std::filesystem;

// The files of the node that a point changes: the six products' files and both text
// configurations (the registry apart).
inline const std::vector<std::string>& node_files() {
    static const std::vector<std::string> files = {"fastecho/FASTECHO.CFG",
                                                   "filescan/FILESCAN.CFG",
                                                   "fmail/FMAIL.NOD",
                                                   "fd/PASSWORD.FD",
                                                   "imail/NODES.DAT",
                                                   "imail/IMAIL.CFG",
                                                   "allfix/NODEFILE.FIX",
                                                   "allfix/NODEFILE.IDX",
                                                   "binkd.cfg",
                                                   "tosser.cfg"};
    return files;
}

// Bytes that a product keeps as a time stamp of its own: FMail's node file notes when it
// was last changed (a 32-bit count of seconds at offset 42). They are blanked for a compare.
inline std::string without_time_stamps(const std::string& name, std::string bytes) {
    if (name == "fmail/FMAIL.NOD" && bytes.size() >= 46) bytes.replace(42, 4, 4, '\0');
    return bytes;
}

// One sample node in a folder of its own.
class SampleNode {
  public:
    SampleNode() {
        node_ = tmp_.path() / "node";
        fs::copy(SAMPLE_NODE_DIR, node_, fs::copy_options::recursive);
        const support::RunResult made =
            support::run(support::program("nodegen"), {"sample", node_});
        if (made.exit_code != 0) ADD_FAILURE() << "nodegen: " << made.err;
        for (const char* name :
             {"quildar", "orvel", "zelm", "brennick", "morvane", "parlo", "tambrook"})
            fs::create_symlink(support::program(name), node_ / "bin" / name);
    }

    const fs::path& path() const { return node_; }
    std::string file(const std::string& name) const { return support::read_file(node_ / name); }
    void write(const std::string& name, const std::string& bytes) const {
        support::write_file(node_ / name, bytes);
    }

    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& name : node_files()) files[name] = file(name);
        return files;
    }

    // QUILDAR in the node folder, the programs found along PATH (bin/ first).
    support::RunResult quildar(const std::vector<std::string>& args) const {
        support::RunOptions o;
        o.cwd = node_;
        const char* path = std::getenv("PATH");
        o.env = {{"PATH", (node_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
        o.unset_env = {"IMAIL", "TASK", "COMSPEC", "QUILDAR_DRYRUN"};
        return support::run(support::program("quildar"), args, o);
    }

  private:
    support::TempDir tmp_;
    fs::path node_;
};

// The return code logged for the first program started whose line holds `word`, or
// nothing when it was not started; -1 when it was not found.
inline std::optional<int> returned(const std::string& log, const std::string& word) {
    bool started = false;
    for (const std::string& line : support::lines_of(log)) {
        if (line.find("QDR    Starte ") != std::string::npos)
            started = line.find(word) != std::string::npos;
        if (!started) continue;
        if (line.find("Programm nicht gefunden") != std::string::npos) return -1;
        const std::size_t at = line.find("Returncode: ");
        if (at != std::string::npos) return std::stoi(line.substr(at + 12));
    }
    return std::nullopt;
}

class SampleNodeTest : public testing::Test, public SampleNode {};

}  // namespace e2e
