// One run of ZELM: add or delete one entry of a FrontDoor session password file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// Return codes. 0 also covers the usage text, --help and --version, an action that is not
// known (nothing is done), a delete that finds no entry, and (asked for through
// QUILDAR_IDEMPOTENT) an add of an address that has an entry already. Every code but 0
// leaves the file as it was.
enum ExitCode : int {
    kOk = 0,
    kAlreadyPresent = 5,   // "ADD"/"ADD!": the address has an entry already (not idempotent)
    kBadAddress = 6,       // a part of the address could not be read
    kCannotOpen = 7,       // the file could not be opened and "ADD!" was not given
    kCannotCreate = 8,     // "ADD!": the file could neither be opened nor created
    kPasswordTooLong = 9,  // more than 8 characters
    kWriteFailed = 10,     // the new file could not be written, or (ADD) put in place
    kReplaceFailed = 11,   // DEL: the file without the entry could not be put in place
    kBadLength = 12,       // the length is not a whole number of records
    kReadFailed = 13,      // the file could not be read
    // 14 stood for a lock that could not be taken; the lock now comes with the opening
    // of the file, whose failure is 7 or 8.
    kReadOnly = 15,   // the file may not be written
    kBadOption = 16,  // a first argument beginning with "-" that ZELM does not know
};

// Receives the console text (code page 437) piece by piece.
using Output = std::function<void(std::string_view)>;

// `args` are the command line arguments without the program name, in code page 437.
// `dry_run_env` is the value of QUILDAR_DRYRUN, when set: anything but "" or "0" makes
// the run a dry run, as --dry-run does. `idempotent_env` is the value of
// QUILDAR_IDEMPOTENT, read the same way: an add of an address that has an entry already
// then ends with 0 and writes nothing.
int run(const std::vector<std::string>& args, const Output& out,
        const std::string& dry_run_env = {}, const std::string& idempotent_env = {});

}  // namespace zelm
