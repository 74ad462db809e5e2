// A small node for each program of the suite: the product files it changes, built byte by
// byte, and the run that adds one point to them. The fault sweeps, the concurrent runs and
// the password checks all work on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"

namespace rel {

// One program started for one point.
struct Invocation {
    std::filesystem::path exe;
    std::vector<std::string> args;
    support::RunOptions options;
};

// Where a run puts its new record: `size` bytes at `at` in `file`, with the record count
// (a 16-bit word) at `count_at` raised by one.
struct Insertion {
    std::string file;
    std::size_t at = 0;
    std::size_t size = 0;
    std::optional<std::size_t> count_at;
    bool ordered = false;  // the new records stand in ascending order of their points
};

struct Subject {
    std::string label;
    // the files the run changes, relative to the node's folder
    std::vector<std::string> products;
    // temporary files and busy flags: never left behind by a run that ended on its own
    std::vector<std::string> leftovers;
    // flags a run that was killed leaves behind for the operator to remove (the programs
    // cannot tell a stale flag from one whose owner is still at work)
    std::vector<std::string> stale_flags;
    // the log files the run writes (besides the console)
    std::vector<std::string> logs;
    // the codes with which a run gives way to another run at work
    std::set<int> busy_codes;
    // lays out the node: the product files and everything every run needs
    std::function<void(const support::TempDir&)> setup;
    // the run that adds point 2:240/5.<point> with the given password (its own control file
    // is written here)
    std::function<Invocation(const support::TempDir&, int point, const std::string& password)>
        invocation;
    // bytes of a product that differ from run to run by design (a time stamp), cleared
    std::function<std::string(std::string_view product, std::string bytes)> normalise;
    std::optional<Insertion> insertion;
    // what is wrong between the node's files once every run has ended (empty: nothing)
    std::function<std::string(const support::TempDir&)> consistency;
};

Subject orvel_node();
Subject zelm_node();
Subject brennick_node();
Subject morvane_node();
Subject parlo_node();
Subject tambrook_node();
Subject quildar_registry_node();
Subject quildar_script_node();

// The passwords of the existing entries of the nodes (the templates and their neighbours).
const std::vector<std::string>& template_passwords();

// The product files of a node, normalised; a missing file reads as "<missing>".
std::vector<std::string> snapshot(const Subject& s, const support::TempDir& dir);

// The text of a product as it must never be found: missing.
inline const char* kMissing = "<missing>";

}  // namespace rel
