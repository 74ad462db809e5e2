// ORVEL's exit codes: each tells which step of the run stopped it. The step counter of the
// point insertion runs 2 to 9, jumps by 100 once the node file is open, goes down by 100
// for what the file holds (11 to 13) and up by 100 again once the change is written. 14
// came later: a removal that would take away the default point.
#pragma once

namespace orvel {

enum class Exit : int {
    kOk = 0,                // point added or removed; help or version shown
    kUsage = 1,             // usage screen shown
    kBadDefaultPoint = 2,   // DefaultPoint has zone 0 or net 0
    kNoNodeFile = 3,        // FMAIL.NOD not found
    kNoPointCtl = 4,        // the point control file not found
    kCantReadPointCtl = 5,  // the point control file cannot be read
    kNoPointName = 6,
    kBadPointAka = 7,  // the point's zone, net or point is 0
    kNoPassword = 8,
    kPasswordTooLong = 9,
    kDefaultNotFound = 11,  // no record of the default point
    kPointExists = 12,      // the new point has a record already
    kPointNotFound = 13,    // --remove: the point has no record
    kRemoveDefault = 14,    // --remove: the point is the default point, every add's template
    kCantUse = 109,         // FMAIL.NOD cannot be opened or fails the header checks
    kReadDefault = 110,     // read failure while searching the default point
    kReadScan = 112,        // read failure while looking for the point
    kReadTemplate = 113,    // read failure on the default point's record
    kCantChange = 213,      // the new file cannot be written
    kCantClose = 214,       // the new file cannot be put in place
    kNoBufferMemory = 252,  // no memory for a file object's buffer
    kTooManyFiles = 253,    // more than 255 file objects
    kCloseFailed = 254,     // a file could not be closed while stopping
    kOutOfMemory = 255,
};

constexpr int code(Exit e) {
    return static_cast<int>(e);
}

}  // namespace orvel
