// One run of MORVANE: read the control file, wait for FastEcho, copy FASTECHO.CFG with
// the new point added, put the copy in place keeping a backup.
#pragma once

#include <string>
#include <vector>

namespace morvane {

// Return codes.
enum Exit : int {
    kAdded = 0,
    kNoArgument = 1,
    kNoControlFile = 2,
    kNoConfig = 3,
    kNoName = 4,
    kNoPassword = 5,
    kNoNewAddress = 6,
    kNoDefaultAddress = 7,
    kWrongRevision = 8,
    kDefaultMissing = 9,
    kTempFailed = 10,
    kConfigShort = 11,
    kBadNodeList = 12,
    kReplaceFailed = 13,
    kNodeListFull = 14,
};

// `args` are the program's arguments (without the program name), CP437.
int run(const std::vector<std::string>& args);

}  // namespace morvane
