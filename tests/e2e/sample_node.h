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

// The sample node's scripts start programs through the command interpreter. On Windows
// that is cmd.exe, which runs the node's variants for it (quildar-win.cfg,
// entfernen-win.cfg): they start PARLO directly and expect IMail's folder in QUILDAR's
// own environment (IMAIL=imail, as the node's demo.cmd sets it).
#ifdef _WIN32
inline const std::string kParloStart = "PARLO.EXE";
#else
inline const std::string kParloStart = "parlo";
#endif

// QUILDAR's arguments for this system: on Windows the Windows variant of the script named
// (or of quildar.cfg, the one QUILDAR reads by default).
inline std::vector<std::string> for_this_system(std::vector<std::string> args) {
#ifdef _WIN32
    bool named = false, runs_script = false;
    for (std::string& arg : args) {
        if (arg == "-cfg:entfernen.cfg") arg = "-cfg:entfernen-win.cfg";
        if (arg.starts_with("-cfg:")) named = true;
        if (arg.starts_with("-c") && !arg.starts_with("-cfg")) runs_script = true;
    }
    if (runs_script && !named) args.push_back("-cfg:quildar-win.cfg");
#endif
    return args;
}

// How the operator runs QUILDAR in the node folder: the programs found along PATH, bin/
// first, and nothing of the caller's own settings for the products.
inline support::RunOptions quildar_options(const fs::path& node) {
    support::RunOptions o;
    o.cwd = node;
    const char* path = std::getenv("PATH");
#ifdef _WIN32
    o.env = {{"PATH", (node / "bin").string() + support::kPathListSeparator +
                          (path ? path : "C:\\windows\\system32")},
             {"IMAIL", "imail"}};
    o.unset_env = {"TASK", "QUILDAR_DRYRUN"};
#else
    o.env = {{"PATH", (node / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
    o.unset_env = {"IMAIL", "TASK", "COMSPEC", "QUILDAR_DRYRUN"};
#endif
    return o;
}

// One sample node in a folder of its own.
class SampleNode {
  public:
    SampleNode() {
        node_ = tmp_.path() / "node";
        fs::copy(SAMPLE_NODE_DIR, node_, fs::copy_options::recursive);
        const support::RunResult made =
            support::run(support::program("nodegen"), {"sample", node_.string()});
        if (made.exit_code != 0) ADD_FAILURE() << "nodegen: " << made.err;
        for (const char* name :
             {"quildar", "orvel", "zelm", "brennick", "morvane", "parlo", "tambrook"})
            support::install_program(name, node_ / "bin");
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
        return support::run(support::program("quildar"), for_this_system(args),
                            quildar_options(node_));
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
