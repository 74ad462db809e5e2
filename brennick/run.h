// One run of BRENNICK: read the control file, wait for FileScan, add the link.
#pragma once

#include <string>
#include <vector>

namespace brennick {

// Return codes.
enum Exit : int {
    kAdded = 0,
    kUsage = 1,
    kNoControlFile = 2,
    kNoConfig = 3,
    kNoName = 4,
    kNoPassword = 5,
    kNoNewAddress = 6,
    kNoDefaultAddress = 7,
    kBadRevision = 8,
    kNoDefaultEntry = 9,
    kNoTempFile = 10,
    kConfigShort = 11,
    kLinkListFull = 12,
    kNotReplaced = 13,
    kNoResourceFile = 255,
};

// `args` are the arguments behind the program name, in CP437.
int run(const std::vector<std::string>& args);

}  // namespace brennick
