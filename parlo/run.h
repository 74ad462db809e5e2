// PARLO's run from start to end.
#pragma once

#include <string>
#include <vector>

namespace parlo {

namespace exit_code {
constexpr int kWritten = 0;           // the node file was written
constexpr int kFailed = 1;            // an open, read or write failed
constexpr int kNoImailDir = 40;       // IMAIL unset or empty, and no IMAIL.CFG here
constexpr int kOtherRun = 42;         // PARLO.BSY exists
constexpr int kImailBusy = 43;        // IMAIL.LCK or IMAIL.BSY exists
constexpr int kNoNodeFile = 50;       // NODES.DAT not found
constexpr int kDamagedNodeFile = 51;  // NODES.DAT ends inside its header or a record
constexpr int kDuplicate = 100;       // the address is there; also: PARLO.BSY unreadable
constexpr int kNoConfig = 245;        // IMAIL.CFG not found
constexpr int kShortConfig = 246;     // IMAIL.CFG shorter than 13,312 bytes
constexpr int kConfigVersion = 247;   // IMAIL.CFG of another version
constexpr int kUsage = 251;           // the usage text was shown
}  // namespace exit_code

// `args` are the program's arguments (CP437). Returns the exit code.
int run(const std::vector<std::string>& args);

}  // namespace parlo
