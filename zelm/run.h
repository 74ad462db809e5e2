// One run of ZELM: add or delete one entry of a FrontDoor session password file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// Return codes. 0 also covers the usage text, an action that is not known (nothing is
// done) and a delete that finds no entry.
enum ExitCode : int {
    kOk = 0,
    kAlreadyPresent = 5,   // "ADD"/"ADD!": the address has an entry already
    kBadAddress = 6,       // a part of the address could not be read
    kCannotOpen = 7,       // the file could not be opened and "ADD!" was not given
    kCannotCreate = 8,     // "ADD!": the file could neither be opened nor created
    kPasswordTooLong = 9,  // more than 8 characters
    kWriteFailed = 10,     // writing or committing the file failed
    kShortenFailed = 11,   // the file could not be cut after a delete
    kBadLength = 12,       // the length is not a whole number of records
    kReadFailed = 13,      // the file could not be read
    kLockFailed = 14,      // the file could not be locked
};

// Receives the console text (code page 437) piece by piece.
using Output = std::function<void(std::string_view)>;

// `args` are the command line arguments without the program name, in code page 437.
int run(const std::vector<std::string>& args, const Output& out);

}  // namespace zelm
