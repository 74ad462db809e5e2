// One run of TAMBROOK: read the control file, add (or remove) the point, rebuild the index.
#pragma once

#include <string>
#include <vector>

namespace tambrook {

// Exit codes: what failed. Every check comes before anything is written, and a failed
// run leaves NODEFILE.FIX and NODEFILE.IDX as they were: both are written whole beside
// themselves and put in place in one step each, the index first; when the node file then
// cannot be put in place, the old index is put back.
enum ExitCode : int {
    kDone = 0,              // point added or removed; or the usage, --help, --version
    kNodeFileUnusable = 1,  // NODEFILE.FIX missing, not openable, or not readable
    kNodeFileDamaged = 2,   // its length is not a multiple of the record size
    kDefaultMissing = 3,    // no record carries the default point's address
    kBackupFailed = 4,      // NODEFILE.BAK could not be made
    kWriteFailed = 5,       // the new NODEFILE.FIX could not be written or put in place
    kIndexFailed = 6,       // the new NODEFILE.IDX could not be written or put in place
    kNodeFileFull = 7,      // 65,536 records already: no number left for another
    kControlUnusable = 8,   // the control file cannot be opened or read, or is too large
    kBadControlValue = 9,   // a value the run needs is missing, unreadable or too long
    kPointMissing = 10,     // --remove: no record carries the point's address
    kReadOnly = 11,         // NODEFILE.FIX or NODEFILE.IDX may not be written
    kBadOption = 12,        // an option TAMBROOK does not know
    kAlreadyThere = 13,     // adding: a record carries the point's address already
    kDefaultPoint = 14,     // --remove: the point is the default point, every add's template
};

// `args` are the program's arguments (CP437). `dry_run_env` is the value of
// QUILDAR_DRYRUN: anything but "" or "0" makes the run a dry run, as --dry-run does.
// `idempotent_env` is the value of QUILDAR_IDEMPOTENT: anything but "" or "0" makes adding
// a point that is there already, and removing one that is not, a run that ends with 0 and
// writes nothing.
int run(const std::vector<std::string>& args, const std::string& dry_run_env = {},
        const std::string& idempotent_env = {});

}  // namespace tambrook
