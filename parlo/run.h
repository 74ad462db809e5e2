// PARLO's run from start to end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace parlo {

enum class ExitCode : int {
    kDone = 0,                 // the node file was written; also --help and --version
    kFailed = 1,               // an open, read or write failed
    kNoImailDir = 40,          // IMAIL unset or empty, and no IMAIL.CFG here
    kOtherRun = 42,            // PARLO.BSY exists
    kImailBusy = 43,           // IMAIL.LCK or IMAIL.BSY exists
    kNoNodeFile = 50,          // NODES.DAT not found
    kDamagedNodeFile = 51,     // NODES.DAT ends inside its header or a record
    kReadOnlyNodeFile = 52,    // NODES.DAT may not be written
    kDuplicate = 100,          // the address is there; also: PARLO.BSY unreadable
    kNotFound = 101,           // removing: no link has the address
    kRemoveDefaultNode = 102,  // removing: the address is the default node (/DN)
    kNoDefaultNode = 103,      // adding: no link has the default node's address
    kNoConfig = 245,           // IMAIL.CFG not found
    kShortConfig = 246,        // IMAIL.CFG shorter than 13,312 bytes
    kConfigVersion = 247,      // IMAIL.CFG of another version
    kBadValue = 248,           // an empty name, or a value that must not reach the node file
    kUsage = 251,              // the usage text was shown
};

// `args` are the program's arguments (CP437); `unrepresentable` lists the indices of
// arguments that were typed with a character code page 437 cannot hold. Returns the exit
// code.
ExitCode run(const std::vector<std::string>& args,
             const std::vector<std::size_t>& unrepresentable = {});

}  // namespace parlo
