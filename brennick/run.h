// One run of BRENNICK: read the control file, wait for FileScan, add or remove the link.
#pragma once

#include <string>
#include <vector>

namespace brennick {

// Return codes.
enum class Exit : int {
    kDone = 0,  // link added (or removed, or the dry run found nothing in the way)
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
    kNoSuchLink = 14,      // --remove: no link has the address
    kReadOnly = 15,        // the configuration may not be written
    kBadControlLine = 16,  // a line of the control file is refused
    kAlreadyThere = 17,    // adding: a link has the address already
    kDefaultPoint = 18,    // --remove: the address is the default point's, every add's template
    kNoResourceFile = 255,
};

// `args` are the arguments behind the program name, in CP437.
int run(const std::vector<std::string>& args);

}  // namespace brennick
