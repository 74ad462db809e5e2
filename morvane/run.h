// One run of MORVANE: read the control file, wait for FastEcho, check FASTECHO.CFG and
// plan the change, then write the changed file through one rewrite that keeps a backup.
#pragma once

#include <string>
#include <vector>

namespace morvane {

// Return codes.
enum class Exit : int {
    kDone = 0,  // point added, entry removed, or a dry run that would do so; help
    kUsage = 1,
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
    kNodeTableFull = 15,    // the node count has reached FastEcho's MaxNodes
    kPasswordTooLong = 16,  // a password longer than 8 characters
    kNotFound = 17,         // --remove: no entry has the address
    kFlagStays = 18,        // a FastEcho busy flag still stood when the wait ran out
    kBadControlLine = 19,   // a key line that cannot be used
    kReadOnly = 20,         // FASTECHO.CFG may not be written
    kBadExtension = 21,     // --remove: the group defaults cannot be found
    kAlreadyThere = 22,     // adding: an entry has the address already
    kDefaultPoint = 23,     // --remove: the address is the default entry's, every add's template
};

// `args` are the program's arguments (without the program name), CP437.
int run(const std::vector<std::string>& args);

}  // namespace morvane
